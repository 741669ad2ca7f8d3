#include "workbook/write/ZipWriter.h"

#include <zlib.h>

#include <algorithm>

#include "workbook/common/LittleEndian.h"

namespace quorvel::workbook {
namespace {

// The records written, little-endian (PKWARE APPNOTE 6.3, sections 4.3.7, 4.3.9, 4.3.12, 4.3.16):
//
// Local file header, before each entry's data (30 bytes + name)
//   0  4  0x04034B50
//   4  2  version needed to extract: 20 (deflate)
//   6  2  flags: bit 3, the CRC and sizes follow the data (they are zero here)
//   8  2  method: 8, deflate
//  10  2  time, 12  2  date (MS-DOS): 00:00, 1980-01-01, as libxlsxwriter writes them
//  14  4  CRC-32, 18  4  compressed size, 22  4  size: 0
//  26  2  name length, 28  2  extra field length: 0
// Data descriptor, after the data (16 bytes)
//   0  4  0x08074B50, 4  4  CRC-32, 8  4  compressed size, 12  4  size
// Central directory header, one per entry after all entries (46 bytes + name)
//   0  4  0x02014B50
//   4  2  version made by: 20 (MS-DOS attributes), 6  2  version needed: 20
//   8  2  flags, 10  2  method, 12  2  time, 14  2  date: as in the local header
//  16  4  CRC-32, 20  4  compressed size, 24  4  size
//  28  2  name length, 30  2  extra length, 32  2  comment length: 0
//  34  2  disk number, 36  2  internal attributes: 0, 38  4  external attributes: 0
//  42  4  offset of the local header
// End of central directory record (22 bytes)
//   0  4  0x06054B50, 4  2  this disk, 6  2  disk of the directory: 0
//   8  2  entries on this disk, 10  2  entries in all, 12  4  directory size, 16  4  directory offset
//  20  2  comment length: 0
constexpr std::uint32_t kLocalHeader = 0x04034B50;
constexpr std::uint32_t kDataDescriptor = 0x08074B50;
constexpr std::uint32_t kCentralHeader = 0x02014B50;
constexpr std::uint32_t kEndOfDirectory = 0x06054B50;
constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kSizesFollow = 0x0008;
constexpr std::uint16_t kDeflate = 8;
constexpr std::uint16_t kDosTime = 0;
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

// What is handed to the sink at a time, and zlib's input at most per call (its counts are 32-bit).
constexpr std::size_t kChunk = 1 << 16;
constexpr std::size_t kMaxInput = 1u << 30;

}  // namespace

struct ZipWriter::Deflater {
    z_stream stream{};
    bool ready = false;

    ~Deflater() {
        if (ready) {
            deflateEnd(&stream);
        }
    }
};

ZipWriter::ZipWriter(Sink sink, std::uint64_t maxSize)
    : m_sink(std::move(sink)), m_maxSize(std::min(maxSize, kMaxSize)), m_deflater(std::make_unique<Deflater>()) {
    m_output.reserve(kChunk);
}

ZipWriter::~ZipWriter() = default;

bool ZipWriter::fail(Status status, std::error_code error) {
    if (m_status == Status::Ok) {
        m_status = status;
        m_error = error;
    }
    return false;
}

bool ZipWriter::flushOutput() {
    if (m_output.empty()) {
        return true;
    }
    if (m_written + m_output.size() > m_maxSize) {
        return fail(Status::TooLarge);
    }
    if (const std::error_code code = m_sink(m_output)) {
        return fail(Status::WriteFailed, code);
    }
    m_written += m_output.size();
    m_output.clear();
    return true;
}

bool ZipWriter::put(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t n = std::min(bytes.size(), kChunk - m_output.size());
        m_output.append(bytes.substr(0, n));
        bytes.remove_prefix(n);
        if (m_output.size() == kChunk && !flushOutput()) {
            return false;
        }
    }
    return true;
}

bool ZipWriter::deflateInto(std::string_view bytes, bool last) {
    z_stream& z = m_deflater->stream;
    Entry& entry = m_entries.back();
    do {
        const std::size_t piece = std::min(bytes.size(), kMaxInput);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z.avail_in = static_cast<uInt>(piece);
        bytes.remove_prefix(piece);
        const int flush = last && bytes.empty() ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        do {
            // Straight into the free end of the output buffer.
            const std::size_t used = m_output.size();
            m_output.resize(kChunk);
            z.next_out = reinterpret_cast<Bytef*>(m_output.data() + used);
            z.avail_out = static_cast<uInt>(kChunk - used);
            result = deflate(&z, flush);
            const std::size_t produced = kChunk - used - z.avail_out;
            m_output.resize(used + produced);
            entry.compressed += produced;
            if (result == Z_STREAM_ERROR) {
                return fail(Status::NoMemory);
            }
            if (m_output.size() == kChunk && !flushOutput()) {
                return false;
            }
        } while (z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    } while (!bytes.empty());
    return true;
}

bool ZipWriter::begin(std::string_view name) {
    if (m_open && !end()) {
        return false;
    }
    if (m_status != Status::Ok) {
        return false;
    }
    if (m_entries.size() >= kMaxEntries) {
        return fail(Status::TooLarge);
    }
    z_stream& z = m_deflater->stream;
    if (!m_deflater->ready) {
        if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            return fail(Status::NoMemory);
        }
        m_deflater->ready = true;
    } else if (deflateReset(&z) != Z_OK) {
        return fail(Status::NoMemory);
    }
    Entry& entry = m_entries.emplace_back();
    entry.name = std::string(name);
    entry.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    entry.offset = m_written + m_output.size();
    m_open = true;

    std::string header;
    putU32(header, kLocalHeader);
    putU16(header, kVersion);
    putU16(header, kSizesFollow);
    putU16(header, kDeflate);
    putU16(header, kDosTime);
    putU16(header, kDosDate);
    putU32(header, 0);
    putU32(header, 0);
    putU32(header, 0);
    putU16(header, static_cast<std::uint16_t>(name.size()));
    putU16(header, 0);
    header += name;
    return put(header);
}

bool ZipWriter::add(std::string_view bytes) {
    if (m_status != Status::Ok || !m_open) {
        return false;
    }
    Entry& entry = m_entries.back();
    if (bytes.size() > m_maxSize - entry.size) {
        return fail(Status::TooLarge);
    }
    entry.size += bytes.size();
    for (std::string_view rest = bytes; !rest.empty();) {
        const std::size_t piece = std::min(rest.size(), kMaxInput);
        entry.crc = static_cast<std::uint32_t>(
            crc32(entry.crc, reinterpret_cast<const Bytef*>(rest.data()), static_cast<uInt>(piece)));
        rest.remove_prefix(piece);
    }
    return deflateInto(bytes, false);
}

bool ZipWriter::end() {
    if (m_status != Status::Ok || !m_open) {
        return false;
    }
    m_open = false;
    if (!deflateInto({}, true)) {
        return false;
    }
    const Entry& entry = m_entries.back();
    std::string descriptor;
    putU32(descriptor, kDataDescriptor);
    putU32(descriptor, static_cast<std::uint32_t>(entry.crc));
    putU32(descriptor, static_cast<std::uint32_t>(entry.compressed));
    putU32(descriptor, static_cast<std::uint32_t>(entry.size));
    return put(descriptor);
}

bool ZipWriter::finish() {
    if (m_open && !end()) {
        return false;
    }
    if (m_status != Status::Ok) {
        return false;
    }
    const std::uint64_t start = m_written + m_output.size();
    std::string directory;
    for (const Entry& entry : m_entries) {
        putU32(directory, kCentralHeader);
        putU16(directory, kVersion);
        putU16(directory, kVersion);
        putU16(directory, kSizesFollow);
        putU16(directory, kDeflate);
        putU16(directory, kDosTime);
        putU16(directory, kDosDate);
        putU32(directory, static_cast<std::uint32_t>(entry.crc));
        putU32(directory, static_cast<std::uint32_t>(entry.compressed));
        putU32(directory, static_cast<std::uint32_t>(entry.size));
        putU16(directory, static_cast<std::uint16_t>(entry.name.size()));
        putU16(directory, 0);
        putU16(directory, 0);
        putU16(directory, 0);
        putU16(directory, 0);
        putU32(directory, 0);
        putU32(directory, static_cast<std::uint32_t>(entry.offset));
        directory += entry.name;
        if (directory.size() >= kChunk) {
            if (!put(directory)) {
                return false;
            }
            directory.clear();
        }
    }
    const std::uint64_t size = m_written + m_output.size() + directory.size() - start;
    putU32(directory, kEndOfDirectory);
    putU16(directory, 0);
    putU16(directory, 0);
    putU16(directory, static_cast<std::uint16_t>(m_entries.size()));
    putU16(directory, static_cast<std::uint16_t>(m_entries.size()));
    putU32(directory, static_cast<std::uint32_t>(size));
    putU32(directory, static_cast<std::uint32_t>(start));
    putU16(directory, 0);
    return put(directory) && flushOutput();
}

}  // namespace quorvel::workbook
