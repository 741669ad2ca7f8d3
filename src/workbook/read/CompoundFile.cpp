// Compound file reading ([MS-CFB]). All integers are little-endian.
//
// Header (the first 512 bytes; in version 4 the rest of the first 4096-byte sector is zero):
//   offset size  meaning
//   0      8     signature D0 CF 11 E0 A1 B1 1A E1
//   24     2     minor version
//   26     2     major version: 3 (512-byte sectors) or 4 (4096-byte sectors)
//   28     2     byte order mark FFFE
//   30     2     sector shift: 9 or 12
//   32     2     mini sector shift: 6 (64-byte mini sectors)
//   40     4     number of directory sectors (0 in version 3)
//   44     4     number of FAT sectors
//   48     4     first directory sector
//   56     4     mini stream cutoff: 4096. A stream SHORTER than this lives in the mini stream; a stream
//                of exactly 4096 bytes lives in ordinary sectors.
//   60     4     first mini FAT sector
//   64     4     number of mini FAT sectors
//   68     4     first DIFAT sector
//   72     4     number of DIFAT sectors
//   76     436   the first 109 FAT sector numbers (the head of the DIFAT)
//
// Sector n starts at byte (n + 1) × sector size. The FAT gives for each sector the next one of its
// chain; the special values below end or mark chains. DIFAT sectors hold (sector size / 4 − 1) more
// FAT sector numbers and, in their last 4 bytes, the next DIFAT sector.
//
// Directory entry (128 bytes, in the chain from "first directory sector"):
//   0   64  name, UTF-16LE, zero-terminated      64  2  name length in bytes, terminator included
//   66  1   type: 1 storage, 2 stream, 5 root      68  4  left sibling   72  4  right sibling
//   76  4   child (root of the storage's tree)     116 4  starting sector
//   120 8   stream size (version 3 writers may leave garbage in the high 4 bytes)
// The root entry's chain and size are those of the mini stream, which the mini FAT divides into
// 64-byte mini sectors.
//
// Every number read from the file is checked before use: sector numbers against the file, chains
// against a visited set and the file's sector count (so a loop is an error, never a hang), sizes
// against what the chains can hold.

#include "workbook/read/CompoundFile.h"

#include <algorithm>

#include "text/AsciiCase.h"
#include "workbook/common/LittleEndian.h"

namespace quorvel::workbook::detail {

namespace {

constexpr std::uint32_t kMaxRegular = 0xFFFFFFFA;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::size_t kEntrySize = 128;
constexpr std::size_t kMiniSectorSize = 64;

}  // namespace

std::string_view CompoundFile::sector(std::uint32_t id) const {
    const std::size_t offset = (static_cast<std::size_t>(id) + 1) * m_sectorSize;
    if (offset >= m_bytes.size()) {
        return {};
    }
    // The last sector may be cut short: writers do not always pad the file to a whole sector.
    return m_bytes.substr(offset, m_sectorSize);
}

bool CompoundFile::chain(const std::vector<std::uint32_t>& table, std::uint32_t start, std::size_t limit,
                         std::size_t needed, std::vector<std::uint32_t>& out, std::string_view what,
                         std::string& error) const {
    out.clear();
    std::vector<bool> seen(limit, false);
    std::uint32_t id = start;
    while (out.size() < needed) {
        if (id == kEndOfChain) {
            if (needed == SIZE_MAX) {
                return true;
            }
            error = std::string(what) + " ends after " + std::to_string(out.size()) + " of " + std::to_string(needed) +
                    " sectors";
            return false;
        }
        if (id > kMaxRegular || id >= limit || id >= table.size()) {
            error = std::string(what) + " points to sector " + std::to_string(id) + ", outside the file";
            return false;
        }
        if (seen[id]) {
            error = std::string(what) + " loops back to sector " + std::to_string(id);
            return false;
        }
        seen[id] = true;
        out.push_back(id);
        id = table[id];
    }
    return true;
}

bool CompoundFile::open(std::string_view bytes, std::string& error) {
    m_bytes = bytes;
    return readHeader(error) && readFat(error) && readDirectory(error) && readMiniStream(error);
}

bool CompoundFile::readHeader(std::string& error) {
    if (m_bytes.size() < 512) {
        error = "the compound file is shorter than its 512-byte header";
        return false;
    }
    const std::uint16_t sectorShift = readU16(m_bytes, 30);
    if (sectorShift != 9 && sectorShift != 12) {
        error = "the compound file header gives a sector size of 2^" + std::to_string(sectorShift) + " bytes";
        return false;
    }
    if (readU16(m_bytes, 32) != 6) {
        error = "the compound file header gives a mini sector size other than 64 bytes";
        return false;
    }
    m_sectorSize = 1u << sectorShift;
    if (m_bytes.size() <= m_sectorSize) {
        error = "the compound file has no sectors after its header";
        return false;
    }
    m_sectorCount = static_cast<std::uint32_t>(
        std::min<std::size_t>((m_bytes.size() - m_sectorSize + m_sectorSize - 1) / m_sectorSize, kMaxRegular));
    m_miniCutoff = readU32(m_bytes, 56);
    if (m_miniCutoff != 4096) {
        error = "the compound file header gives a mini stream cutoff of " + std::to_string(m_miniCutoff) + " bytes";
        return false;
    }
    return true;
}

// FAT sector numbers: 109 in the header, the rest in the DIFAT chain.
bool CompoundFile::fatSectorNumbers(std::vector<std::uint32_t>& fatSectors, std::string& error) const {
    const std::uint32_t fatSectorCount = readU32(m_bytes, 44);
    if (fatSectorCount == 0 || fatSectorCount > m_sectorCount) {
        error = "the compound file header claims " + std::to_string(fatSectorCount) + " FAT sectors in a file of " +
                std::to_string(m_sectorCount) + " sectors";
        return false;
    }
    fatSectors.reserve(fatSectorCount);
    for (std::size_t i = 0; i < 109 && fatSectors.size() < fatSectorCount; ++i) {
        fatSectors.push_back(readU32(m_bytes, 76 + 4 * i));
    }
    std::uint32_t difat = readU32(m_bytes, 68);
    std::vector<bool> seenDifat(m_sectorCount, false);
    const std::size_t perDifat = m_sectorSize / 4 - 1;
    while (fatSectors.size() < fatSectorCount) {
        if (difat >= m_sectorCount) {
            error = "the compound file's DIFAT chain points to sector " + std::to_string(difat) +
                    ", outside the file, with " + std::to_string(fatSectorCount - fatSectors.size()) +
                    " FAT sectors still to find";
            return false;
        }
        if (seenDifat[difat]) {
            error = "the compound file's DIFAT chain loops back to sector " + std::to_string(difat);
            return false;
        }
        seenDifat[difat] = true;
        const std::string_view data = sector(difat);
        if (data.size() < m_sectorSize) {
            error = "the compound file's DIFAT sector " + std::to_string(difat) + " is cut off by the end of the file";
            return false;
        }
        for (std::size_t i = 0; i < perDifat && fatSectors.size() < fatSectorCount; ++i) {
            fatSectors.push_back(readU32(data, 4 * i));
        }
        difat = readU32(data, m_sectorSize - 4);
    }
    return true;
}

bool CompoundFile::readFat(std::string& error) {
    std::vector<std::uint32_t> fatSectors;
    if (!fatSectorNumbers(fatSectors, error)) {
        return false;
    }
    m_fat.clear();
    m_fat.reserve(fatSectors.size() * (m_sectorSize / 4));
    for (std::size_t i = 0; i < fatSectors.size(); ++i) {
        const std::uint32_t id = fatSectors[i];
        const std::string_view data = id < m_sectorCount ? sector(id) : std::string_view();
        if (data.size() < m_sectorSize) {
            error = "the compound file's FAT sector #" + std::to_string(i) + " (sector " + std::to_string(id) +
                    ") is outside the file";
            return false;
        }
        for (std::size_t k = 0; k < m_sectorSize; k += 4) {
            m_fat.push_back(readU32(data, k));
        }
    }
    return true;
}

bool CompoundFile::readDirectory(std::string& error) {
    std::vector<std::uint32_t> sectors;
    if (!chain(m_fat, readU32(m_bytes, 48), m_sectorCount, SIZE_MAX, sectors, "the compound file's directory chain",
               error)) {
        return false;
    }
    m_entries.clear();
    for (std::uint32_t id : sectors) {
        const std::string_view data = sector(id);
        for (std::size_t at = 0; at + kEntrySize <= data.size(); at += kEntrySize) {
            m_entries.push_back(entryAt(data.substr(at, kEntrySize)));
        }
    }
    if (m_entries.empty() || m_entries[0].type != 5) {
        error = "the compound file's directory has no root entry";
        return false;
    }
    return true;
}

CompoundFile::Entry CompoundFile::entryAt(std::string_view data) const {
    Entry entry;
    entry.type = static_cast<std::uint8_t>(data[66]);
    const std::size_t nameBytes = std::min<std::size_t>(readU16(data, 64), 64);
    for (std::size_t k = 0; k + 1 < nameBytes; k += 2) {
        const std::uint16_t unit = readU16(data, k);
        if (unit == 0) {
            break;
        }
        // Stream names here are ASCII; anything else only needs to compare unequal to them.
        entry.name.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    entry.left = readU32(data, 68);
    entry.right = readU32(data, 72);
    entry.child = readU32(data, 76);
    entry.start = readU32(data, 116);
    entry.size = readU32(data, 120);
    if (m_sectorSize == 4096) {
        entry.size |= static_cast<std::uint64_t>(readU32(data, 124)) << 32;
    }
    return entry;
}

// The mini FAT and the mini stream, needed only when some stream is shorter than the cutoff.
bool CompoundFile::readMiniStream(std::string& error) {
    m_miniFat.clear();
    m_miniStream.clear();
    const std::uint32_t miniFatStart = readU32(m_bytes, 60);
    if (miniFatStart == kEndOfChain || miniFatStart == kFree) {
        return true;
    }
    std::vector<std::uint32_t> sectors;
    if (!chain(m_fat, miniFatStart, m_sectorCount, SIZE_MAX, sectors, "the compound file's mini FAT chain", error)) {
        return false;
    }
    for (std::uint32_t id : sectors) {
        const std::string_view data = sector(id);
        for (std::size_t k = 0; k + 4 <= data.size(); k += 4) {
            m_miniFat.push_back(readU32(data, k));
        }
    }
    const Entry& root = m_entries[0];
    const std::uint64_t miniSize = root.size & 0xFFFFFFFFu;
    if (miniSize > m_bytes.size()) {
        error =
            "the compound file's mini stream claims " + std::to_string(miniSize) + " bytes, more than the whole file";
        return false;
    }
    const std::size_t needed = (miniSize + m_sectorSize - 1) / m_sectorSize;
    if (!chain(m_fat, root.start, m_sectorCount, needed, sectors, "the compound file's mini stream chain", error)) {
        return false;
    }
    m_miniStream.reserve(needed * m_sectorSize);
    for (std::uint32_t id : sectors) {
        m_miniStream.append(sector(id));
    }
    if (m_miniStream.size() < miniSize) {
        error = "the compound file's mini stream is cut off by the end of the file";
        return false;
    }
    m_miniStream.resize(miniSize);
    return true;
}

std::vector<int> CompoundFile::rootChildren() const {
    std::vector<int> result;
    std::vector<bool> seen(m_entries.size(), false);
    std::vector<std::uint32_t> pending{m_entries[0].child};
    while (!pending.empty()) {
        const std::uint32_t id = pending.back();
        pending.pop_back();
        if (id == kNoStream || id >= m_entries.size() || seen[id]) {
            continue;  // a broken or looping sibling tree only hides entries; it cannot make us spin
        }
        seen[id] = true;
        result.push_back(static_cast<int>(id));
        pending.push_back(m_entries[id].left);
        pending.push_back(m_entries[id].right);
    }
    return result;
}

int CompoundFile::findRootStream(std::string_view name) const {
    for (int id : rootChildren()) {
        if (m_entries[id].type == 2 && text::equalsIgnoringAsciiCase(m_entries[id].name, name)) {
            return id;
        }
    }
    return -1;
}

bool CompoundFile::hasRootEntry(std::string_view name) const {
    for (int id : rootChildren()) {
        if (text::equalsIgnoringAsciiCase(m_entries[id].name, name)) {
            return true;
        }
    }
    return false;
}

bool CompoundFile::readStream(int index, std::string& out, std::string& error) const {
    const Entry& entry = m_entries.at(static_cast<std::size_t>(index));
    const std::string what = "the compound file's stream \"" + entry.name + "\"";
    out.clear();
    if (entry.size > m_bytes.size()) {
        error = what + " claims " + std::to_string(entry.size) + " bytes, more than the whole file";
        return false;
    }
    const std::size_t size = static_cast<std::size_t>(entry.size);
    std::vector<std::uint32_t> sectors;
    if (size < m_miniCutoff) {
        const std::size_t needed = (size + kMiniSectorSize - 1) / kMiniSectorSize;
        const std::size_t miniSectors = (m_miniStream.size() + kMiniSectorSize - 1) / kMiniSectorSize;
        if (!chain(m_miniFat, entry.start, miniSectors, needed, sectors, what + " (in the mini stream)", error)) {
            return false;
        }
        out.reserve(size);
        for (std::uint32_t id : sectors) {
            out.append(m_miniStream, id * kMiniSectorSize, kMiniSectorSize);
        }
        if (out.size() < size) {
            error = what + " runs past the end of the mini stream";
            return false;
        }
    } else {
        const std::size_t needed = (size + m_sectorSize - 1) / m_sectorSize;
        if (!chain(m_fat, entry.start, m_sectorCount, needed, sectors, what, error)) {
            return false;
        }
        out.reserve(size);
        for (std::uint32_t id : sectors) {
            out.append(sector(id));
        }
        if (out.size() < size) {
            error = what + " is cut off by the end of the file after " + std::to_string(out.size()) + " of " +
                    std::to_string(size) + " bytes";
            return false;
        }
    }
    out.resize(size);
    return true;
}

}  // namespace quorvel::workbook::detail
