/*
 * Wraps one byte stream in a compound file that holds a root entry and a single "Workbook" stream.
 * The image is built front to back in one string: header, FAT sectors, DIFAT sectors, one
 * directory sector, then the stream. The sector counts are settled first, because the header and
 * every chain refer to sector numbers that depend on them. Sections must be appended in exactly
 * that order, each filling whole sectors, since a sector's number follows purely from its place in
 * the output.
 */
#include "workbook/write/CompoundFile.h"

#include <cstdint>
#include <vector>

#include "workbook/common/LittleEndian.h"

namespace quorvel::workbook {
namespace {

constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

constexpr std::size_t kEntriesPerFatSector = kSectorSize / 4;             // 128
constexpr std::size_t kEntriesPerDifatSector = kEntriesPerFatSector - 1;  // 127, the last links on
// The fixed header fields take 76 bytes, and 109 entries of 4 bytes fill the rest of the 512.
constexpr std::size_t kHeaderDifatEntries = 109;
constexpr std::size_t kDirectoryEntrySize = 128;

std::size_t ceilDiv(std::size_t a, std::size_t b) { return (a + b - 1) / b; }

// Directory entry, 128 bytes:
//   0 64 name, UTF-16LE with its terminating zero    64 2 name length in bytes, the zero included
//  66  1 object type (0 unused, 2 stream, 5 root)     67 1 colour (1 black)
//  68  4 left sibling  72 4 right sibling  76 4 child (NOSTREAM when none)
//  80 16 CLSID  96 4 state bits  100 8 creation time  108 8 modified time (all zero here)
// 116  4 starting sector  120 8 stream size
void putDirectoryEntry(std::string& out, std::u16string_view name, std::uint8_t type, std::uint32_t child,
                       std::uint32_t start, std::uint64_t size) {
    const std::size_t at = out.size();
    out.append(kDirectoryEntrySize, '\0');
    // An unused entry ignores the other arguments, but its links must still say NOSTREAM, since
    // zero would point at entry 0, the root.
    if (type == 0) {
        for (std::size_t off : {68u, 72u, 76u}) {
            patchU32(out, at + off, kNoStream);
        }
        return;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        patchU16(out, at + 2 * i, name[i]);
    }
    // "Workbook" has 8 units, so 18 is stored. The name field holds at most 31 units plus the
    // zero; a longer name would run into this length.
    patchU16(out, at + 64, static_cast<std::uint16_t>(2 * (name.size() + 1)));
    out[at + 66] = static_cast<char>(type);
    out[at + 67] = 1;
    patchU32(out, at + 68, kNoStream);
    patchU32(out, at + 72, kNoStream);
    patchU32(out, at + 76, child);
    patchU32(out, at + 116, start);
    patchU32(out, at + 120, static_cast<std::uint32_t>(size));
    patchU32(out, at + 124, static_cast<std::uint32_t>(size >> 32));
}

}  // namespace

std::optional<std::string> compoundFileImage(std::string_view stream) {
    // A stream below the cutoff would be looked up in the mini stream, which this image does not
    // have.
    if (stream.size() < kMiniStreamCutoff || stream.size() > kMaxStreamSize) {
        return std::nullopt;
    }
    const std::size_t streamSectors = ceilDiv(stream.size(), kSectorSize);

    // The FAT must also cover its own sectors and the DIFAT sectors, which in turn depend on the FAT's
    // size: grow both until they cover everything.
    std::size_t fatSectors = 1;
    std::size_t difatSectors = 0;
    // Needs never shrink as the counts grow, so the loop settles. With 13900 stream sectors the
    // passes ask for 109 FAT and 0 DIFAT sectors, then 110 and 1, which the third pass confirms.
    for (;;) {
        const std::size_t total = fatSectors + difatSectors + 1 + streamSectors;
        const std::size_t needFat = ceilDiv(total, kEntriesPerFatSector);
        const std::size_t needDifat =
            needFat > kHeaderDifatEntries ? ceilDiv(needFat - kHeaderDifatEntries, kEntriesPerDifatSector) : 0;
        if (needFat == fatSectors && needDifat == difatSectors) {
            break;
        }
        fatSectors = needFat;
        difatSectors = needDifat;
    }
    const auto firstDifat = static_cast<std::uint32_t>(fatSectors);
    const auto directorySector = static_cast<std::uint32_t>(fatSectors + difatSectors);
    const std::uint32_t firstStreamSector = directorySector + 1;
    const std::size_t totalSectors = firstStreamSector + streamSectors;

    std::string out;
    out.reserve(kSectorSize * (1 + totalSectors));

    // Header.
    out.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    out.append(16, '\0');
    putU16(out, 0x003E);
    putU16(out, 0x0003);
    putU16(out, 0xFFFE);
    // Sector size as a power of two: 1 << 9 is 512 and must agree with kSectorSize.
    putU16(out, 9);
    putU16(out, 6);
    out.append(6, '\0');
    putU32(out, 0);
    putU32(out, static_cast<std::uint32_t>(fatSectors));
    putU32(out, directorySector);
    putU32(out, 0);
    putU32(out, static_cast<std::uint32_t>(kMiniStreamCutoff));
    putU32(out, kEndOfChain);
    putU32(out, 0);
    putU32(out, difatSectors > 0 ? firstDifat : kEndOfChain);
    putU32(out, static_cast<std::uint32_t>(difatSectors));
    // FAT sectors come first in the file, so the i-th one is simply sector i.
    for (std::size_t i = 0; i < kHeaderDifatEntries; ++i) {
        putU32(out, i < fatSectors ? static_cast<std::uint32_t>(i) : kFreeSect);
    }

    // FAT.
    std::vector<std::uint32_t> fat(fatSectors * kEntriesPerFatSector, kFreeSect);
    for (std::size_t i = 0; i < fatSectors; ++i) {
        fat[i] = kFatSect;
    }
    for (std::size_t i = 0; i < difatSectors; ++i) {
        fat[firstDifat + i] = kDifSect;
    }
    fat[directorySector] = kEndOfChain;
    // For 4096 bytes and one FAT sector, the directory is sector 1 and the stream runs from 2 to
    // 9: entry 2 holds 3, and entry 9 ends the chain.
    for (std::size_t i = 0; i < streamSectors; ++i) {
        fat[firstStreamSector + i] =
            i + 1 < streamSectors ? static_cast<std::uint32_t>(firstStreamSector + i + 1) : kEndOfChain;
    }
    for (std::uint32_t entry : fat) {
        putU32(out, entry);
    }

    // DIFAT sectors: FAT sector numbers 109 onwards.
    std::size_t nextFat = kHeaderDifatEntries;
    for (std::size_t d = 0; d < difatSectors; ++d) {
        for (std::size_t i = 0; i < kEntriesPerDifatSector; ++i, ++nextFat) {
            putU32(out, nextFat < fatSectors ? static_cast<std::uint32_t>(nextFat) : kFreeSect);
        }
        putU32(out, d + 1 < difatSectors ? static_cast<std::uint32_t>(firstDifat + d + 1) : kEndOfChain);
    }

    // Directory: the root has no mini stream, so no starting sector and size 0.
    putDirectoryEntry(out, u"Root Entry", 5, 1, kEndOfChain, 0);
    // This is entry 1, the child the root names. Two unused entries after it complete the 512-byte
    // sector, so the stream starts on a sector boundary.
    putDirectoryEntry(out, u"Workbook", 2, kNoStream, firstStreamSector, stream.size());
    putDirectoryEntry(out, {}, 0, 0, 0, 0);
    putDirectoryEntry(out, {}, 0, 0, 0, 0);

    out.append(stream);
    // Fills up the last sector: 5000 bytes take 10 sectors, leaving 120 zeros.
    out.append(kSectorSize * (1 + totalSectors) - out.size(), '\0');
    return out;
}

}  // namespace quorvel::workbook
