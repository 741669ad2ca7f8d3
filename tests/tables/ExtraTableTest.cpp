// The extra table: its file round trip, damaged files refused with the place named, never a crash,
// and the two readings the division takes of its cells.

#include <gtest/gtest.h>

#include <fstream>

#include "TempDir.h"
#include "tables/ExtraTable.h"
#include "text/Gb18030.h"

namespace quorvel::tables {
namespace {

using Kind = ExtraColumn::Kind;

// Each row of cells has one entry per column, and numbers runs parallel to the rows. The second
// row has no number and the third an empty category, so the round trip covers blanks. The first
// title is two double-byte characters, 4 bytes, which the offset case relies on.
ExtraTable sample() {
    ExtraTable table;
    table.columns = {{text::gbk("体育"), Kind::Subject}, {text::gbk("是否住校（含走读申请）"), Kind::Category}};
    table.numbers = {"001", "", text::gbk("三号")};
    table.cells = {{"85", text::gbk("住校")}, {"", blankCategoryText()}, {text::gbk("缺考"), ""}};
    return table;
}

TEST(ExtraTable, aTableComesBackAsItWasWrittenThroughTheDataFolder) {
    testing::TempDir dir;
    const DataPaths paths{dir.path()};
    std::string error;
    // A false result has two meanings, told apart by error: empty when there is no table yet,
    // filled when something at the path could not be read.
    EXPECT_FALSE(readExtraTable(paths, error)) << "none yet";
    EXPECT_EQ(error, "") << "no table is no error";

    ASSERT_TRUE(writeExtraTable(paths, sample(), error)) << error;
    EXPECT_EQ(paths.extras().filename(), "fujia.edb");
    const auto read = readExtraTable(paths, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(*read, sample());

    ExtraTable noRows = sample();
    noRows.numbers.clear();
    noRows.cells.clear();
    ASSERT_TRUE(writeExtraTable(paths, noRows, error));
    EXPECT_EQ(readExtraTable(paths, error), noRows);

    ASSERT_TRUE(removeExtraTable(paths, error));
    EXPECT_FALSE(std::filesystem::exists(paths.extras()));
    EXPECT_TRUE(removeExtraTable(paths, error)) << "removing what is not there is no failure";
}

TEST(ExtraTable, theHeaderLiesAtItsDocumentedOffsets) {
    const std::string bytes = serializeExtraTable(sample());
    EXPECT_EQ(bytes.substr(0, 4), "WEXT");
    // The length is passed because the literal contains zero bytes; without it the string would
    // end after the first byte. Numbers are 32-bit little-endian.
    EXPECT_EQ(bytes.substr(4, 12), std::string("\x01\0\0\0\x02\0\0\0\x03\0\0\0", 12));  // version, columns, rows
    EXPECT_EQ(bytes.substr(16, 8), std::string("\x01\0\0\0\x04\0\0\0", 8));             // subject, title of 4 bytes
    EXPECT_EQ(bytes.substr(24, 4), text::gbk("体育"));
}

// Each cut of a valid file ends inside some value: every one is refused, none reads past the end.
TEST(ExtraTable, everyTruncationIsRefused) {
    const std::string bytes = serializeExtraTable(sample());
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        std::string error;
        EXPECT_FALSE(parseExtraTable(std::string_view(bytes).substr(0, size), error)) << size;
        EXPECT_FALSE(error.empty()) << size;
    }
}

struct Damage {
    const char* name;
    // The offsets used are those of the header: 4 version, 8 column count, 12 row count, then 16
    // kind and 20 title length of the first column.
    std::size_t offset;
    std::string bytes;  // written over the valid file at offset; appended when offset is past its end
    const char* words;  // in the error
};

class DamagedExtraTable : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedExtraTable, isRefusedWithWhatIsWrong) {
    const Damage& damage = GetParam();
    std::string bytes = serializeExtraTable(sample());
    // npos is beyond any size and so selects appending. Otherwise as many bytes are replaced as
    // are given, which keeps the length and the position of the values that follow.
    if (damage.offset >= bytes.size()) {
        bytes += damage.bytes;
    } else {
        bytes.replace(damage.offset, damage.bytes.size(), damage.bytes);
    }
    std::string error;
    EXPECT_FALSE(parseExtraTable(bytes, error));
    EXPECT_NE(error.find(damage.words), std::string::npos) << error;
}

// The column count 0x0FFFFFFF and the row count 0xFFFFFFFF promise far more than the file holds,
// so they have to be refused by comparing them with the bytes present.
INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedExtraTable,
    ::testing::Values(Damage{"badMagic", 0, "WEDB", "bad magic"},
                      Damage{"laterVersion", 4, std::string("\x02\0\0\0", 4), "version 2"},
                      Damage{"noColumns", 8, std::string("\0\0\0\0", 4), "column count 0"},
                      Damage{"columnsPastTheEnd", 8, std::string("\xFF\xFF\xFF\x0F", 4), "does not fit"},
                      Damage{"rowsPastTheEnd", 12, std::string("\xFF\xFF\xFF\xFF", 4), "does not fit"},
                      Damage{"unknownKind", 16, std::string("\x03\0\0\0", 4), "unknown column kind"},
                      Damage{"titlePastTheEnd", 20, std::string("\xFF\xFF\xFF\x7F", 4), "title past the end"},
                      Damage{"bytesAfterTheLastRow", std::string::npos, "x", "after the last row"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ExtraTable, aFolderInItsPlaceIsAnErrorNamingTheFile) {
    testing::TempDir dir;
    const DataPaths paths{dir.path()};
    // Puts a folder at the table's path. std::filesystem::remove would delete an empty folder, so
    // a removal that refuses it has to look at the type first.
    std::filesystem::create_directories(paths.extras());
    std::string error;
    EXPECT_FALSE(readExtraTable(paths, error));
    EXPECT_NE(error.find("fujia.edb"), std::string::npos) << error;
    EXPECT_FALSE(writeExtraTable(paths, sample(), error));
    EXPECT_FALSE(removeExtraTable(paths, error)) << "a folder is not taken for the table";
}

TEST(ExtraTable, aFullDiskKeepsTheEarlierTableWhole) {
    testing::TempDir dir;
    const DataPaths paths{dir.path()};
    std::string error;
    ASSERT_TRUE(writeExtraTable(paths, sample(), error));
    ExtraTable later = sample();
    later.cells[0][0] = "99";
    // One byte less than the new table needs, the tightest budget that must fail. The earlier file
    // still has to read back unchanged.
    DiskSpace space = serializeExtraTable(later).size() - 1;
    EXPECT_FALSE(writeExtraTable(paths, later, error, &space));
    EXPECT_NE(error.find("fujia.edb"), std::string::npos) << error;
    EXPECT_EQ(readExtraTable(paths, error), sample());

    // Set afresh, because the call receives a pointer and may have used up part of the budget.
    space = serializeExtraTable(later).size();
    EXPECT_TRUE(writeExtraTable(paths, later, error, &space)) << "one byte more is enough";
    EXPECT_EQ(readExtraTable(paths, error), later);
}

struct HundredthsCase {
    const char* cell;
    std::int32_t hundredths;
};

class SubjectHundredths : public ::testing::TestWithParam<HundredthsCase> {};

TEST_P(SubjectHundredths, ofACell) {
    EXPECT_EQ(subjectHundredths(GetParam().cell), GetParam().hundredths) << GetParam().cell;
}

INSTANTIATE_TEST_SUITE_P(
    Cells, SubjectHundredths,
    ::testing::Values(HundredthsCase{"85", 8500}, HundredthsCase{"92.5", 9250}, HundredthsCase{"0.125", 13},
                      HundredthsCase{"-0.125", -13}, HundredthsCase{"0", 0}, HundredthsCase{"-3", -300},
                      HundredthsCase{"21474836.47", INT32_MAX}, HundredthsCase{"1e300", INT32_MAX},
                      HundredthsCase{"-21474836.47", -INT32_MAX}, HundredthsCase{"-21474836.48", -INT32_MAX},
                      HundredthsCase{"", kMissingHundredths}, HundredthsCase{"\xC8\xB1\xBF\xBC", kMissingHundredths},
                      HundredthsCase{"85 ", kMissingHundredths}, HundredthsCase{"inf", kMissingHundredths},
                      HundredthsCase{"nan", kMissingHundredths}));

TEST(ExtraTable, aColumnsDistinctValuesComeInTheOrderFirstSeen) {
    ExtraTable table;
    table.columns = {{"a", Kind::Category}, {"b", Kind::Category}};
    table.cells = {{"z", "1"}, {"y", "1"}, {"z", "2"}, {blankCategoryText(), "1"}, {"y", "3"}};
    // Column indexes start at 0. The first column reads z, y, z, blank, y, so repeats are dropped
    // and the blank category stays as a value of its own.
    EXPECT_EQ(distinctValues(table, 0), (std::vector<std::string>{"z", "y", blankCategoryText()}));
    EXPECT_EQ(distinctValues(table, 1), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_TRUE(distinctValues(table, 2).empty()) << "no such column";
}

}  // namespace
}  // namespace quorvel::tables
