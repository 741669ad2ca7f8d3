/*
 * Reads and writes the "WEDB" table format and supplies the three built-in schemas. The three
 * reading entry points share one validator, parseLayout, which checks the header, then the
 * descriptors, then the room for the records, and reports where the records lie; each entry point
 * then decides whether to copy, take over or merely count them. Results are built in a local table
 * and moved to the caller only after success. Writing goes the other way: serializeHeader lays out
 * a zeroed block and serializeTable appends the records.
 */
#include "tables/TableFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace quorvel::tables {
namespace {

// The layout is documented at the top of TableFile.h; these name its offsets.
constexpr std::size_t kHeaderSize = 116;
constexpr std::size_t kMagicOffset = 0;
constexpr std::size_t kVersionOffset = 4;
constexpr std::size_t kStampOffset = 8;
constexpr std::size_t kRecordCountOffset = 16;
constexpr std::size_t kNextRecordOffset = 20;
constexpr std::size_t kRecordLengthOffset = 24;
constexpr std::size_t kFieldCountOffset = 112;

constexpr std::size_t kDescriptorSize = 72;
constexpr std::size_t kNameSize = 20;
constexpr std::size_t kNameLimit = 17;  // the terminating zero lies within these bytes
constexpr std::size_t kTypeOffset = 20;
constexpr std::size_t kFieldOffsetOffset = 24;
constexpr std::size_t kWidthOffset = 28;

constexpr char kMagic[4] = {'W', 'E', 'D', 'B'};
// Equals 65536, the number spelt out in the BadVersion message.
constexpr std::uint32_t kVersion = 0x00010000;
// Also the size of the record number that opens a record, which makes it the smallest record
// length and the smallest offset a field may have.
constexpr std::int32_t kIntegerSize = 4;

// 2020-08-24 as days since 1899-12-30.
constexpr double kBuiltInStamp = 44067.0;

// The bytes are joined by shifts, so the host's byte order does not matter, and read as unsigned
// so that a byte of 0x80 or more is not sign-extended into the higher ones. There is no bounds
// check: the caller must know that four bytes exist at `at`. Bytes 74 00 00 00 (hex) give 116.
std::uint32_t getU32(std::string_view bytes, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Four bytes of FF come out as -1, which is how a damaged count reaches parseLayout's tests for
// negative values.
std::int32_t getI32(std::string_view bytes, std::size_t at) { return static_cast<std::int32_t>(getU32(bytes, at)); }

// The low half comes first in the file; the two halves are joined as bits, not converted as
// numbers.
double getF64(std::string_view bytes, std::size_t at) {
    const std::uint64_t low = getU32(bytes, at);
    const std::uint64_t high = getU32(bytes, at + 4);
    return std::bit_cast<double>(low | high << 32);
}

// Overwrites four existing bytes and does not grow the string, so the buffer must already have its
// full size.
void putU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

void putI32(std::string& bytes, std::size_t at, std::int32_t value) {
    putU32(bytes, at, static_cast<std::uint32_t>(value));
}

void putF64(std::string& bytes, std::size_t at, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    putU32(bytes, at, static_cast<std::uint32_t>(bits));
    putU32(bytes, at + 4, static_cast<std::uint32_t>(bits >> 32));
}

FieldDef text(std::string name, std::int32_t offset) { return {std::move(name), FieldType::Text, offset, 20}; }
// Width 0 is what the file stores for an integer; code that needs the bytes it takes must ask
// fieldSize, which answers 4.
FieldDef integer(std::string name, std::int32_t offset) { return {std::move(name), FieldType::Integer, offset, 0}; }

// The field names in GBK, spelt as bytes so that the file format does not hang on the codec.
const std::string kNumber = "\xD1\xA7\xBA\xC5";                          // 学号
const std::string kName = "\xD0\xD5\xC3\xFB";                            // 姓名
const std::string kGender = "\xD0\xD4\xB1\xF0";                          // 性别
const std::string kScore1 = "\xD6\xB8\xB1\xEA\xB7\xD6\xCA\xFD\xD2\xBB";  // 指标分数一
const std::string kScore2 = "\xD6\xB8\xB1\xEA\xB7\xD6\xCA\xFD\xB6\xFE";  // 指标分数二
const std::string kTotal = "\xD7\xDC\xB7\xD6";                           // 总分
const std::string kClass = "\xB0\xE0\xBC\xB6";                           // 班级

// Callers that want no message pass null. An empty message clears the text, which parseLayout uses
// on success.
void fail(std::string* detail, std::string message) {
    if (detail != nullptr) {
        *detail = std::move(message);
    }
}

}  // namespace

// Built on the first call and kept for the program's life, so the reference stays valid. Offsets
// step by 20 from 4, after the record number, and the last text ends at 124 + 20 = 144, the record
// length. Moving a field means adjusting the later offsets and the length together.
const Schema& rosterSchema() {
    static const Schema schema{{text(kNumber, 4), text(kName, 24), text(kGender, 44), text(kScore1, 64),
                                text(kScore2, 84), text(kTotal, 104), text(kClass, 124)},
                               144,
                               171};
    return schema;
}

// The three scores take 4 bytes each here, so the last text starts at 76 and ends at 96, the
// record length.
const Schema& stagedSchema() {
    static const Schema schema{{text(kNumber, 4), text(kName, 24), text(kGender, 44), integer(kScore1, 64),
                                integer(kScore2, 68), integer(kTotal, 72), text(kClass, 76)},
                               96,
                               233};
    return schema;
}

// Differs from the staged layout only in its last field, an integer: 76 + 4 = 80. The offsets of
// all fields agree between the two, but the record lengths do not, so records cannot be copied
// across as a block.
const Schema& divisionSchema() {
    static const Schema schema{{text(kNumber, 4), text(kName, 24), text(kGender, 44), integer(kScore1, 64),
                                integer(kScore2, 68), integer(kTotal, 72), integer(kClass, 76)},
                               80,
                               321};
    return schema;
}

// With no records set the count comes out as 0, and only the header and seven descriptors remain:
// 116 + 7 × 72 = 620 bytes.
std::string emptyTableImage(const Schema& schema) {
    TableData table;
    table.fields = schema.fields;
    table.nextRecordNumber = schema.nextRecordNumber;
    table.recordLength = schema.recordLength;
    table.stamp = kBuiltInStamp;
    return serializeTable(table);
}

const char* describe(ParseError error) {
    switch (error) {
        case ParseError::None:
            return "no error";
        case ParseError::TooShort:
            return "the file is shorter than a table header";
        case ParseError::BadMagic:
            return "the file does not begin with \"WEDB\"";
        case ParseError::BadVersion:
            return "the table file version is newer than this program reads";
        case ParseError::BadFieldName:
            return "a field name is not terminated within its first 17 bytes";
        case ParseError::BadFieldType:
            return "a field has an unknown type code";
        case ParseError::BadLayout:
            return "the header or a field descriptor holds an impossible value";
        case ParseError::Truncated:
            return "the file ends before its field descriptors or records";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new code lacks its text.
    return "unknown error";
}

ParseError parseTable(std::string_view bytes, TableData& out) { return parseTable(bytes, out, nullptr); }

namespace {

// Everything but the records' bytes, which the caller takes from `bytes` at recordsStart.
// `fileSize`: the size of the whole file, of which `bytes` holds at least the header and descriptors
// (when the file is that long).
ParseError parseLayout(std::string_view bytes, std::uint64_t fileSize, TableData& table, std::string* detail,
                       std::size_t& recordsAt, std::size_t& recordsSize) {
    // Sets the message and yields the code in one expression, so that a refusal below is a single
    // return.
    auto error = [detail](ParseError code, std::string message) {
        fail(detail, std::move(message));
        return code;
    };
    // Two sizes are tested because they answer different questions: fileSize is what the file has,
    // bytes.size() what may be read here. They differ when only the head of a file was loaded.
    if (fileSize < kHeaderSize || bytes.size() < kHeaderSize) {
        return error(ParseError::TooShort,
                     "the file has " + std::to_string(fileSize) + " bytes, a table header needs 116");
    }
    if (std::memcmp(bytes.data() + kMagicOffset, kMagic, sizeof kMagic) != 0) {
        return error(ParseError::BadMagic, "the file does not begin with \"WEDB\"");
    }
    const std::uint32_t version = getU32(bytes, kVersionOffset);
    if (version > kVersion) {
        return error(ParseError::BadVersion, "version " + std::to_string(version) + " is above 65536");
    }
    const std::int32_t recordCount = getI32(bytes, kRecordCountOffset);
    const std::int32_t nextRecordNumber = getI32(bytes, kNextRecordOffset);
    const std::int32_t recordLength = getI32(bytes, kRecordLengthOffset);
    const std::int32_t fieldCount = getI32(bytes, kFieldCountOffset);
    if (recordCount < 0) {
        return error(ParseError::BadLayout, "negative record count " + std::to_string(recordCount));
    }
    if (nextRecordNumber < 1) {
        return error(ParseError::BadLayout, "next record number " + std::to_string(nextRecordNumber) + " is below 1");
    }
    // The lower bound leaves room for the record number and keeps the record size from being zero
    // where parseTableHeader divides by it.
    if (recordLength < kIntegerSize || recordLength > kMaxRecordLength) {
        return error(ParseError::BadLayout, "record length " + std::to_string(recordLength) + " is out of range");
    }
    if (fieldCount < 0) {
        return error(ParseError::BadLayout, "negative field count " + std::to_string(fieldCount));
    }
    // Computed in 64 bits, since a field count near 2^31 times 72 would not fit in 32. The test
    // that follows also comes before the reserve, so a huge false count is refused rather than
    // allocated.
    const std::uint64_t recordsStart = kHeaderSize + kDescriptorSize * static_cast<std::uint64_t>(fieldCount);
    if (fileSize < recordsStart || bytes.size() < recordsStart) {
        return error(ParseError::Truncated, "the file has " + std::to_string(fileSize) + " bytes, the " +
                                                std::to_string(fieldCount) + " field descriptors end at " +
                                                std::to_string(recordsStart));
    }

    table.nextRecordNumber = nextRecordNumber;
    table.recordLength = recordLength;
    table.stamp = getF64(bytes, kStampOffset);
    table.fields.reserve(static_cast<std::size_t>(fieldCount));
    for (std::int32_t i = 0; i < fieldCount; ++i) {
        const std::size_t at = kHeaderSize + kDescriptorSize * static_cast<std::size_t>(i);
        const std::string number = "field " + std::to_string(i + 1);
        const std::string_view nameBytes = bytes.substr(at, kNameSize);
        const std::size_t nameEnd = nameBytes.find('\0');
        // The terminator may sit at index 16 at the latest, so a name has at most 16 bytes. An
        // empty name passes.
        if (nameEnd == std::string_view::npos || nameEnd >= kNameLimit) {
            return error(ParseError::BadFieldName, number + ": the name is not terminated within 17 bytes");
        }
        FieldDef field;
        field.name = std::string(nameBytes.substr(0, nameEnd));
        const std::int32_t type = getI32(bytes, at + kTypeOffset);
        // Checked before the cast: the code after it treats whatever is not Text as an integer.
        if (type != static_cast<std::int32_t>(FieldType::Text) &&
            type != static_cast<std::int32_t>(FieldType::Integer)) {
            return error(ParseError::BadFieldType, number + ": unknown type code " + std::to_string(type));
        }
        field.type = static_cast<FieldType>(type);
        field.offset = getI32(bytes, at + kFieldOffsetOffset);
        const std::int32_t width = getI32(bytes, at + kWidthOffset);
        if (field.type == FieldType::Text) {
            field.width = width;
            if (width < 1) {
                return error(ParseError::BadLayout, number + ": text width " + std::to_string(width));
            }
        } else if (width != 0 && width != kIntegerSize) {
            // Both 0 and 4 are accepted, but the width is not stored in the field, which keeps 0.
            return error(ParseError::BadLayout, number + ": integer width " + std::to_string(width));
        }
        // The 64-bit size makes the sum below 64-bit too, so an offset near the 32-bit maximum
        // cannot overflow past the test. In a record of 144 bytes a 20-byte text fits at offset
        // 124 (ends at 144) but not at 125.
        const std::int64_t size = field.type == FieldType::Text ? field.width : kIntegerSize;
        if (field.offset < kIntegerSize || field.offset + size > recordLength) {
            return error(ParseError::BadLayout, number + ": offset " + std::to_string(field.offset) +
                                                    " lies outside the record of " + std::to_string(recordLength) +
                                                    " bytes");
        }
        table.fields.push_back(std::move(field));
    }

    // Fields may leave gaps, but two fields sharing bytes would make each write clobber the other.
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    for (const FieldDef& field : table.fields) {
        spans.emplace_back(field.offset, field.offset + fieldSize(field));
    }
    // Once sorted by start, comparing neighbours is enough: if any two spans overlap, some
    // adjacent pair does. The ends are exclusive, so fields at 4 to 24 and 24 to 44 merely touch
    // and pass.
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].first < spans[i - 1].second) {
            return error(ParseError::BadLayout, "two fields overlap at offset " + std::to_string(spans[i].first));
        }
    }

    // The count is below 2^31 and the length at most 2^20, so the product fits easily in 64 bits.
    const std::uint64_t recordBytes =
        static_cast<std::uint64_t>(recordCount) * static_cast<std::uint64_t>(recordLength);
    // Subtracting cannot wrap, because the file was shown above to reach at least recordsStart.
    if (fileSize - recordsStart < recordBytes) {
        return error(ParseError::Truncated, std::to_string(recordCount) + " records of " +
                                                std::to_string(recordLength) + " bytes need " +
                                                std::to_string(recordsStart + recordBytes) + " bytes, the file has " +
                                                std::to_string(fileSize));
    }
    // Bytes after the last record are ignored: the record count governs.
    recordsAt = static_cast<std::size_t>(recordsStart);
    recordsSize = static_cast<std::size_t>(recordBytes);
    // Clears a message left in the caller's string by an earlier parse.
    fail(detail, {});
    return ParseError::None;
}

}  // namespace

ParseError parseTable(std::string_view bytes, TableData& out, std::string* detail) {
    TableData table;
    std::size_t at = 0;
    std::size_t size = 0;
    const ParseError error = parseLayout(bytes, bytes.size(), table, detail, at, size);
    if (error == ParseError::None) {
        // Copies just the counted records, so the table does not depend on the caller's buffer
        // afterwards.
        table.records.assign(bytes.substr(at, size));
        out = std::move(table);
    }
    return error;
}

ParseError parseTableHeader(std::string_view head, std::uint64_t fileSize, TableData& out, std::size_t& heldRecords,
                            std::string* detail) {
    TableData table;
    std::size_t at = 0;
    std::size_t size = 0;
    const ParseError error = parseLayout(head, fileSize, table, detail, at, size);
    if (error == ParseError::None) {
        // The size is the record count times the record length, so this recovers the header's
        // count. Callers need it because the table handed out has no records and its own
        // recordCount() gives 0.
        heldRecords = table.recordSize() == 0 ? 0 : size / table.recordSize();
        out = std::move(table);
    }
    return error;
}

// Chosen when the caller passes a temporary or a moved string. The buffer is altered only after
// the layout has been accepted; on failure the caller still has its bytes.
ParseError parseTable(std::string&& bytes, TableData& out, std::string* detail) {
    TableData table;
    std::size_t at = 0;
    std::size_t size = 0;
    const ParseError error = parseLayout(bytes, bytes.size(), table, detail, at, size);
    if (error == ParseError::None) {
        // The file's own buffer becomes the records: no second copy of a large table.
        bytes.resize(at + size);
        // Dropping the tail first means that only the records are shifted down to the front.
        bytes.erase(0, at);
        table.records = std::move(bytes);
        out = std::move(table);
    }
    return error;
}

std::string serializeHeader(const TableData& table) {
    const std::size_t recordsStart = kHeaderSize + kDescriptorSize * table.fields.size();
    // Starts as zeros at its full size: the put functions need existing bytes, and the reserved
    // areas, the name padding and each name's terminator are simply left untouched.
    std::string bytes(recordsStart, '\0');
    std::memcpy(bytes.data() + kMagicOffset, kMagic, sizeof kMagic);
    putU32(bytes, kVersionOffset, kVersion);
    putF64(bytes, kStampOffset, table.stamp);
    // Derived from the size of the records block, not from a separately kept count, so header and
    // records agree.
    putI32(bytes, kRecordCountOffset, static_cast<std::int32_t>(table.recordCount()));
    putI32(bytes, kNextRecordOffset, table.nextRecordNumber);
    putI32(bytes, kRecordLengthOffset, table.recordLength);
    putI32(bytes, kFieldCountOffset, static_cast<std::int32_t>(table.fields.size()));
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
        const FieldDef& field = table.fields[i];
        const std::size_t at = kHeaderSize + kDescriptorSize * i;
        // A longer name could not be read back; the schemas' names are at most 10 bytes.
        const std::size_t nameLength = std::min(field.name.size(), kNameLimit - 1);
        std::memcpy(bytes.data() + at, field.name.data(), nameLength);
        putI32(bytes, at + kTypeOffset, static_cast<std::int32_t>(field.type));
        putI32(bytes, at + kFieldOffsetOffset, field.offset);
        putI32(bytes, at + kWidthOffset, field.type == FieldType::Text ? field.width : 0);
    }
    return bytes;
}

std::string serializeTable(const TableData& table) {
    std::string bytes = serializeHeader(table);
    // Counts whole records only, so an incomplete one at the end is left out: with a length of 80,
    // a block of 170 bytes gives 2 records and 160 bytes written.
    const std::size_t recordBytes = table.recordCount() * table.recordSize();
    bytes.append(table.records, 0, recordBytes);
    return bytes;
}

std::int32_t fieldSize(const FieldDef& field) { return field.type == FieldType::Text ? field.width : kIntegerSize; }

}  // namespace quorvel::tables
