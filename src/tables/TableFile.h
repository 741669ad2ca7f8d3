#pragma once
// The table file format and the three tables' schemas. Layout (all numbers little-endian):
//
//   Header, 116 bytes
//   offset size  content
//        0    4  magic "WEDB"
//        4    4  version 0x00010000 (files of a higher version are refused)
//        8    8  date-time stamp, IEEE double, days since 1899-12-30 (never read)
//       16    4  record count, signed
//       20    4  next record number, signed, at least 1
//       24    4  record length in bytes, counting the 4-byte record number
//       28   84  reserved, zero
//      112    4  field count
//
//   Field descriptor, 72 bytes each, the first at 116
//        0   20  field name, GBK, zero-terminated within the first 17 bytes, zero after it
//       20    4  type code: 10 text of fixed width, 3 signed 32-bit integer
//       24    4  offset of the field within a record
//       28    4  width in bytes of a text field; 0 for an integer field (always 4 bytes)
//       32   40  reserved, zero
//
//   Records from 116 + 72 × field count: the 4-byte record number, then each field at its offset
//   (text padded with zero bytes to the width; a text of exactly the width has no terminating zero).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::tables {

enum class FieldType : std::int32_t { Integer = 3, Text = 10 };

struct FieldDef {
    std::string name;  // GBK
    FieldType type = FieldType::Text;
    std::int32_t offset = 0;
    std::int32_t width = 0;  // text width; 0 for integers
};

// Bytes a field takes in a record: its width for a text, 4 for an integer.
std::int32_t fieldSize(const FieldDef& field);

// The longest record a table file may declare. Ours are at most 144 bytes; the limit keeps a damaged
// header from making an added record cost gigabytes.
constexpr std::int32_t kMaxRecordLength = 1 << 20;

struct Schema {
    std::vector<FieldDef> fields;
    std::int32_t recordLength = 0;
    std::int32_t nextRecordNumber = 1;  // of the built-in empty table
};

// 学号 姓名 性别 指标分数一 指标分数二 总分 班级, with each table's types.
const Schema& rosterSchema();    // xinxi.edb: seven texts of 20 bytes; next record number 171
const Schema& stagedSchema();    // banji.edb: scores integers, 班级 text; 233
const Schema& divisionSchema();  // fenban.edb: scores and 班级 integers; 321

// The 620-byte file image of an empty table of that schema.
std::string emptyTableImage(const Schema& schema);

// A table held in memory.
struct TableData {
    std::vector<FieldDef> fields;
    std::int32_t nextRecordNumber = 1;
    std::int32_t recordLength = 0;
    double stamp = 0.0;
    // The records one after another, each recordLength bytes with its record number first: one block
    // for the whole table rather than a string per record.
    std::string records;

    std::size_t recordCount() const {
        return recordLength > 0 ? records.size() / static_cast<std::size_t>(recordLength) : 0;
    }
    const char* record(std::size_t index) const { return records.data() + index * recordSize(); }
    char* record(std::size_t index) { return records.data() + index * recordSize(); }
    std::size_t recordSize() const { return static_cast<std::size_t>(recordLength); }
    // The field of that number (from 1) or name; nullptr when there is none.
    const FieldDef* field(int number) const {
        return number >= 1 && static_cast<std::size_t>(number) <= fields.size()
                   ? &fields[static_cast<std::size_t>(number - 1)]
                   : nullptr;
    }
    const FieldDef* field(std::string_view name) const {
        for (const FieldDef& candidate : fields) {
            if (candidate.name == name) {
                return &candidate;
            }
        }
        return nullptr;
    }
};

// A text field's bytes in a record, up to its first zero byte.
inline std::string_view textIn(const char* record, const FieldDef& field) {
    const std::string_view bytes(record + field.offset, static_cast<std::size_t>(field.width));
    return bytes.substr(0, bytes.find('\0'));
}

// A field of a record as the commands show it: a text as it is, an integer in decimal, and "" for a
// field the table does not have (nullptr).
std::string fieldTextIn(const char* record, const FieldDef* field);
// The same as a number: an integer as it is, a text by the text-to-number conversion, no field as 0.
double fieldNumberIn(const char* record, const FieldDef* field);

// The little-endian 32-bit integer at that offset of a record.
inline std::int32_t integerAt(const char* record, std::size_t offset) {
    const auto* p = reinterpret_cast<const unsigned char*>(record + offset);
    return static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                     std::uint32_t{p[3]} << 24);
}

// An integer field's value in a record.
inline std::int32_t integerIn(const char* record, const FieldDef& field) {
    return integerAt(record, static_cast<std::size_t>(field.offset));
}

// The record number a record carries in its first four bytes.
inline std::int32_t recordNumberIn(const char* record) { return integerAt(record, 0); }

enum class ParseError { None, TooShort, BadMagic, BadVersion, BadFieldName, BadFieldType, BadLayout, Truncated };
const char* describe(ParseError error);

// Parses a whole table file. Never reads out of bounds; on failure `out` is left as it was and
// `detail` (when given) says which value is wrong, in English, for logs. A file is refused when its
// magic or version is wrong, a name is unterminated, a type code unknown, the header or the
// descriptors or the records its count promises do not fit in the file, a count is negative, the next
// record number is below 1, or a field overlaps another or lies outside the record. Bytes after the
// last record are ignored: the record count governs, and a rewrite drops them.
ParseError parseTable(std::string_view bytes, TableData& out);
ParseError parseTable(std::string_view bytes, TableData& out, std::string* detail);
// Parses only the header and field descriptors of a file of `fileSize` bytes, of which `head` holds the
// first ones (the header and descriptors at least, when the file is that long): the same checks as
// parseTable, the records counted (heldRecords) but not read; `out` gets no records.
ParseError parseTableHeader(std::string_view head, std::uint64_t fileSize, TableData& out, std::size_t& heldRecords,
                            std::string* detail);
// The same, taking over the file's bytes as the records' block.
ParseError parseTable(std::string&& bytes, TableData& out, std::string* detail);
std::string serializeTable(const TableData& table);
// The header and field descriptors alone: serializeTable is this followed by the records.
std::string serializeHeader(const TableData& table);

}  // namespace quorvel::tables
