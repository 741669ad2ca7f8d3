/*
 * Pins down the binary layout of a table file and how parseTable and serializeTable handle it. A
 * file is 116 bytes of header, 72 bytes per field descriptor, then the records. Values are read
 * and altered through the local helpers getI32 and setI32, so an error in the code under test is
 * not hidden by using that code on both sides. sampleTable builds a table of three records for a
 * schema; the cases serialise it, parse it back, cut it short or damage one value, and check that
 * a refused file leaves the result object as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tables/TableFile.h"

namespace quorvel::tables {
namespace {

// Assembles a little-endian value from the highest byte down, whatever the byte order of the host:
// AB 00 00 00 gives 171. The cast to unsigned char matters, since a plain char of 0x80 or above
// may be negative and would set all higher bits.
std::int32_t getI32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return static_cast<std::int32_t>(value);
}

// Writes the lowest byte first. Shifting the unsigned copy keeps negative values well defined: -1
// becomes four bytes of FF.
void setI32(std::string& bytes, std::size_t at, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
}

bool allZero(const std::string& bytes, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        if (bytes[i] != '\0') {
            return false;
        }
    }
    return true;
}

// The GBK names of the student row, spelt out byte by byte.
const char* const kNames[7] = {"\xD1\xA7\xBA\xC5",
                               "\xD0\xD5\xC3\xFB",
                               "\xD0\xD4\xB1\xF0",
                               "\xD6\xB8\xB1\xEA\xB7\xD6\xCA\xFD\xD2\xBB",
                               "\xD6\xB8\xB1\xEA\xB7\xD6\xCA\xFD\xB6\xFE",
                               "\xD7\xDC\xB7\xD6",
                               "\xB0\xE0\xBC\xB6"};

// One built-in schema with the numbers its file must contain. They are written out here and not
// taken from the schema, so a changed schema fails the test.
struct BuiltIn {
    const char* name;
    const Schema& (*schema)();
    std::int32_t recordLength;
    std::int32_t next;
    std::int32_t offsets[7];
    FieldType types[7];
};

constexpr FieldType T = FieldType::Text;
constexpr FieldType I = FieldType::Integer;

// A record is a 4-byte record number followed by 20 bytes for each text and 4 for each integer.
// Roster: 4 + 7 * 20 = 144. Staged: 4 + 60 + 12 + 20 = 96. Division: 4 + 60 + 16 = 80.
const BuiltIn kBuiltIns[] = {
    {"roster", rosterSchema, 144, 171, {4, 24, 44, 64, 84, 104, 124}, {T, T, T, T, T, T, T}},
    {"staged", stagedSchema, 96, 233, {4, 24, 44, 64, 68, 72, 76}, {T, T, T, I, I, I, T}},
    {"division", divisionSchema, 80, 321, {4, 24, 44, 64, 68, 72, 76}, {T, T, T, I, I, I, I}},
};

class BuiltInTable : public ::testing::TestWithParam<BuiltIn> {};

TEST_P(BuiltInTable, imageIsThe620ByteEmptyTableOfItsSchema) {
    const BuiltIn& expected = GetParam();
    const std::string image = emptyTableImage(expected.schema());
    ASSERT_EQ(image.size(), 620u);
    EXPECT_EQ(image.substr(0, 4), "WEDB");
    EXPECT_EQ(getI32(image, 4), 0x00010000);
    double stamp = 0;
    std::memcpy(&stamp, image.data() + 8, sizeof stamp);
    EXPECT_EQ(stamp, 44067.0);  // 2020-08-24
    EXPECT_EQ(getI32(image, 16), 0);
    EXPECT_EQ(getI32(image, 20), expected.next);
    EXPECT_EQ(getI32(image, 24), expected.recordLength);
    EXPECT_TRUE(allZero(image, 28, 112));
    EXPECT_EQ(getI32(image, 112), 7);
    for (std::size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i + 1);
        // Descriptor layout from here: 20 bytes of name, then type at 20, offset at 24, width at
        // 28 and zeros up to 72. The third one, for instance, starts at 116 + 144 = 260.
        const std::size_t at = 116 + 72 * i;
        const std::size_t nameLength = std::strlen(kNames[i]);
        EXPECT_EQ(image.substr(at, nameLength), kNames[i]);
        EXPECT_TRUE(allZero(image, at + nameLength, at + 20));
        EXPECT_EQ(getI32(image, at + 20), static_cast<std::int32_t>(expected.types[i]));
        EXPECT_EQ(getI32(image, at + 24), expected.offsets[i]);
        EXPECT_EQ(getI32(image, at + 28), expected.types[i] == T ? 20 : 0);
        EXPECT_TRUE(allZero(image, at + 32, at + 72));
    }

    TableData parsed;
    ASSERT_EQ(parseTable(image, parsed), ParseError::None);
    EXPECT_EQ(parsed.records.size(), 0u);
    EXPECT_EQ(parsed.nextRecordNumber, expected.next);
    EXPECT_EQ(parsed.recordLength, expected.recordLength);
    ASSERT_EQ(parsed.fields.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(parsed.fields[i].name, kNames[i]);
        EXPECT_EQ(parsed.fields[i].type, expected.types[i]);
        EXPECT_EQ(parsed.fields[i].offset, expected.offsets[i]);
    }
}

// Three records that use every byte a field can hold: a text of exactly the width (no terminating
// zero), an empty text, a double-byte text, and integers at both 32-bit limits.
TableData sampleTable(const Schema& schema) {
    TableData table;
    table.fields = schema.fields;
    table.recordLength = schema.recordLength;
    // The records below take the numbers next, next + 1 and next + 2, so the header has to point
    // past them.
    table.nextRecordNumber = schema.nextRecordNumber + 3;
    table.stamp = 45000.25;
    const std::int32_t integers[3] = {2147483647, -2147483647 - 1, 0};
    const std::string texts[3] = {"01234567890123456789", "", "\xC4\xD0"};
    for (int r = 0; r < 3; ++r) {
        std::string record(static_cast<std::size_t>(schema.recordLength), '\0');
        setI32(record, 0, schema.nextRecordNumber + r);
        for (const FieldDef& field : schema.fields) {
            const auto at = static_cast<std::size_t>(field.offset);
            if (field.type == FieldType::Text) {
                // Record r puts the same text in each of its text fields. The copy may fill the
                // width to the last byte; shorter texts leave the zeros the record was made with.
                std::memcpy(record.data() + at, texts[r].data(), texts[r].size());
            } else {
                setI32(record, at, integers[r]);
            }
        }
        table.records += record;
    }
    return table;
}

TEST_P(BuiltInTable, serializedTableParsesBackEqual) {
    const TableData table = sampleTable(GetParam().schema());
    const std::string bytes = serializeTable(table);
    EXPECT_EQ(bytes.size(), 620u + 3u * static_cast<std::size_t>(GetParam().recordLength));

    TableData parsed;
    ASSERT_EQ(parseTable(bytes, parsed), ParseError::None);
    EXPECT_EQ(parsed.records, table.records);
    EXPECT_EQ(parsed.nextRecordNumber, table.nextRecordNumber);
    EXPECT_EQ(parsed.recordLength, table.recordLength);
    EXPECT_EQ(parsed.stamp, table.stamp);
    ASSERT_EQ(parsed.fields.size(), table.fields.size());
    for (std::size_t i = 0; i < table.fields.size(); ++i) {
        EXPECT_EQ(parsed.fields[i].name, table.fields[i].name);
        EXPECT_EQ(parsed.fields[i].type, table.fields[i].type);
        EXPECT_EQ(parsed.fields[i].offset, table.fields[i].offset);
        EXPECT_EQ(parsed.fields[i].width, table.fields[i].width);
    }
    // Writing the parsed table again must give identical bytes, which also covers parts of the
    // file that the comparisons above do not look at.
    EXPECT_EQ(serializeTable(parsed), bytes);
}

TEST_P(BuiltInTable, fileCutShortAnywhereIsRefusedWithoutTouchingTheResult) {
    // Every length short of the whole file, so every boundary of the header, of each descriptor
    // and of each record is among them.
    const std::string bytes = serializeTable(sampleTable(GetParam().schema()));
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        TableData out;
        // A marker that none of the schemas uses, so a parser that stores values before it has
        // checked the whole file is caught.
        out.nextRecordNumber = 99;
        // The field count is the last header value, at 112 to 115. With fewer than 116 bytes the
        // header itself is incomplete. From 116 on the counts are known and the data they promise
        // is missing, even at 620, where the table would end if it had no records.
        const ParseError expected = length < 116 ? ParseError::TooShort : ParseError::Truncated;
        ASSERT_EQ(parseTable(std::string_view(bytes).substr(0, length), out), expected);
        EXPECT_EQ(out.nextRecordNumber, 99);
        EXPECT_TRUE(out.fields.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, BuiltInTable, ::testing::ValuesIn(kBuiltIns),
                         [](const auto& row) { return std::string(row.param.name); });

struct Damage {
    const char* name;
    // Several entries sit just past a limit. A record length of 95 cuts the last text, which needs
    // bytes 76 to 95; an integer moved to 94 ends at 98 in a record of 96; a text moved to 14 runs
    // into the one at 4 to 23. A name needs a zero within its first 17 bytes. Negative counts are
    // layout errors, while counts that are too large are truncation.
    std::function<void(std::string&)> poke;  // applied to a staged table holding three records
    ParseError expected;
};

// Descriptor i (from 0) starts at 116 + 72 i; the staged table's records start at 620.
const Damage kDamages[] = {
    {"otherMagic", [](std::string& b) { b[3] = 'F'; }, ParseError::BadMagic},
    {"versionJustAbove", [](std::string& b) { setI32(b, 4, 0x00010001); }, ParseError::BadVersion},
    {"versionWithHighBit", [](std::string& b) { setI32(b, 4, -1); }, ParseError::BadVersion},
    {"nameWithoutZeroInFirst17Bytes", [](std::string& b) { std::memset(b.data() + 116 + 72 * 2, 'A', 17); },
     ParseError::BadFieldName},
    {"nameFillingAllTwentyBytes", [](std::string& b) { std::memset(b.data() + 116, 'A', 20); },
     ParseError::BadFieldName},
    {"typeCodeSeven", [](std::string& b) { setI32(b, 116 + 72 * 4 + 20, 7); }, ParseError::BadFieldType},
    {"typeCodeZero", [](std::string& b) { setI32(b, 116 + 20, 0); }, ParseError::BadFieldType},
    {"recordCountPastTheEnd", [](std::string& b) { setI32(b, 16, 4); }, ParseError::Truncated},
    {"recordCountHuge", [](std::string& b) { setI32(b, 16, 0x7FFFFFFF); }, ParseError::Truncated},
    {"recordCountNegative", [](std::string& b) { setI32(b, 16, -1); }, ParseError::BadLayout},
    {"fieldCountPastTheEnd", [](std::string& b) { setI32(b, 112, 100); }, ParseError::Truncated},
    {"fieldCountHuge", [](std::string& b) { setI32(b, 112, 0x7FFFFFFF); }, ParseError::Truncated},
    {"fieldCountNegative", [](std::string& b) { setI32(b, 112, -7); }, ParseError::BadLayout},
    {"nextRecordNumberZero", [](std::string& b) { setI32(b, 20, 0); }, ParseError::BadLayout},
    {"recordLengthBelowTheRecordNumber", [](std::string& b) { setI32(b, 24, 3); }, ParseError::BadLayout},
    {"recordLengthNegative", [](std::string& b) { setI32(b, 24, -96); }, ParseError::BadLayout},
    {"recordLengthHuge", [](std::string& b) { setI32(b, 24, 0x7FFFFFFF); }, ParseError::BadLayout},
    {"lastTextBeyondTheRecord", [](std::string& b) { setI32(b, 24, 95); }, ParseError::BadLayout},
    {"integerBeyondTheRecord", [](std::string& b) { setI32(b, 116 + 72 * 5 + 24, 94); }, ParseError::BadLayout},
    {"fieldOverTheRecordNumber", [](std::string& b) { setI32(b, 116 + 24, 0); }, ParseError::BadLayout},
    {"fieldsOverlapping", [](std::string& b) { setI32(b, 116 + 72 * 1 + 24, 14); }, ParseError::BadLayout},
    {"integersOverlapping", [](std::string& b) { setI32(b, 116 + 72 * 4 + 24, 66); }, ParseError::BadLayout},
    {"textWidthZero", [](std::string& b) { setI32(b, 116 + 72 * 1 + 28, 0); }, ParseError::BadLayout},
    {"textWidthNegative", [](std::string& b) { setI32(b, 116 + 72 * 1 + 28, -20); }, ParseError::BadLayout},
    {"integerWidthTwenty", [](std::string& b) { setI32(b, 116 + 72 * 3 + 28, 20); }, ParseError::BadLayout},
};

class DamagedTable : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedTable, isRefusedWithItsOwnError) {
    std::string bytes = serializeTable(sampleTable(stagedSchema()));
    GetParam().poke(bytes);
    TableData out;
    std::string detail;
    EXPECT_EQ(parseTable(bytes, out, &detail), GetParam().expected);
    EXPECT_FALSE(detail.empty());
    EXPECT_TRUE(out.fields.empty());
    EXPECT_TRUE(out.records.empty());
}

INSTANTIATE_TEST_SUITE_P(Pokes, DamagedTable, ::testing::ValuesIn(kDamages),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(TableFile, acceptsWhatTheLayoutAllows) {
    const std::string good = serializeTable(sampleTable(stagedSchema()));
    struct Case {
        const char* name;
        std::function<void(std::string&)> poke;
    };
    // These are accepted neighbours of the damaged cases. A name of 16 bytes still has its zero at
    // the 17th, and a version below the 0x00010000 that is written passes, while one above it is
    // refused.
    const Case cases[] = {
        {"sixteenByteName", [](std::string& b) { std::memset(b.data() + 116, 'A', 16); }},
        {"olderVersion", [](std::string& b) { setI32(b, 4, 0x00000001); }},
        {"integerWidthFour", [](std::string& b) { setI32(b, 116 + 72 * 3 + 28, 4); }},
        {"gapBeforeTheLastField",
         [](std::string& b) {
             // The last text moves to 80 and ends at 100, which leaves 76 to 79 belonging to no
             // field.
             setI32(b, 24, 100);
             setI32(b, 116 + 72 * 6 + 24, 80);
             b.resize(620);  // no records: the old ones were 96 bytes long
             // Count and bytes have to change together: three records promised in a file of 620
             // bytes would be Truncated.
             setI32(b, 16, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        c.poke(bytes);
        TableData out;
        EXPECT_EQ(parseTable(bytes, out), ParseError::None);
    }
}

TEST(TableFile, bytesAfterTheLastRecordAreIgnored) {
    const TableData table = sampleTable(divisionSchema());
    std::string bytes = serializeTable(table);
    const std::size_t size = bytes.size();
    bytes += std::string(79, '\x1A');  // less than one more record

    TableData parsed;
    ASSERT_EQ(parseTable(bytes, parsed), ParseError::None);
    EXPECT_EQ(parsed.records, table.records);
    EXPECT_EQ(serializeTable(parsed).size(), size);

    // Handing over the file's buffer gives the same table.
    TableData taken;
    // A copy is handed over, since this form may take the buffer's contents. The 79 bytes of tail
    // must be absent from its records too.
    ASSERT_EQ(parseTable(std::string(bytes), taken, nullptr), ParseError::None);
    EXPECT_EQ(taken.records, table.records);
    EXPECT_EQ(serializeTable(taken), serializeTable(parsed));
}

TEST(TableFile, everyErrorHasItsOwnDescription) {
    const ParseError errors[] = {ParseError::TooShort,     ParseError::BadMagic,     ParseError::BadVersion,
                                 ParseError::BadFieldName, ParseError::BadFieldType, ParseError::BadLayout,
                                 ParseError::Truncated};
    // Compares each unordered pair once, 21 for 7 errors. EXPECT_STRNE looks at the text, so two
    // separate but equal strings would fail.
    for (std::size_t i = 0; i < std::size(errors); ++i) {
        for (std::size_t j = i + 1; j < std::size(errors); ++j) {
            EXPECT_STRNE(describe(errors[i]), describe(errors[j]));
        }
    }
}

}  // namespace
}  // namespace quorvel::tables
