/*
 * Checks two small helpers for workbook bytes and messages: naming a cell from its zero-based row
 * and column, and storing numbers low byte first in a string. Each naming case runs through both
 * the returning and the appending form, and the byte tests read at explicit offsets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "workbook/common/CellNames.h"
#include "workbook/common/LittleEndian.h"

namespace quorvel::workbook {
namespace {

struct CellNameCase {
    // Row and column count from 0: row 9, column 52 is BA10, since AZ is column 51.
    std::size_t row;
    std::size_t column;
    const char* name;
};

class CellNameTest : public testing::TestWithParam<CellNameCase> {};

TEST_P(CellNameTest, namesTheCellAsTheApplicationShowsIt) {
    const CellNameCase& c = GetParam();
    EXPECT_EQ(cellName(c.row, c.column), c.name);
    // Text already in the string must survive the append.
    std::string appended = "sheet!";
    appendCellName(appended, c.row, c.column);
    EXPECT_EQ(appended, std::string("sheet!") + c.name);
}

// Each step from one letter count to the next on both sides, and the last cell of a sheet.
INSTANTIATE_TEST_SUITE_P(Columns, CellNameTest,
                         testing::Values(CellNameCase{0, 0, "A1"}, CellNameCase{0, 25, "Z1"},
                                         CellNameCase{0, 26, "AA1"}, CellNameCase{9, 51, "AZ10"},
                                         CellNameCase{9, 52, "BA10"}, CellNameCase{0, 701, "ZZ1"},
                                         CellNameCase{0, 702, "AAA1"}, CellNameCase{1048575, 16383, "XFD1048576"}));

TEST(LittleEndianTest, readsBackWhatWasPut) {
    std::string bytes;
    putU16(bytes, 0xFFFE);
    putU32(bytes, 0x89ABCDEF);
    putF64(bytes, -1234.5);
    putF64(bytes, std::numeric_limits<double>::infinity());
    // The sizes 2 + 4 + 8 + 8 give the read offsets 0, 2, 6 and 14.
    ASSERT_EQ(bytes.size(), 22u);
    EXPECT_EQ(readU16(bytes, 0), 0xFFFE);
    EXPECT_EQ(readU32(bytes, 2), 0x89ABCDEFu);
    EXPECT_EQ(readF64(bytes, 6), -1234.5);
    EXPECT_TRUE(std::isinf(readF64(bytes, 14)));
}

TEST(LittleEndianTest, readsTheLowByteFirst) {
    const std::string bytes("\x01\x02\x03\x04\x80", 5);
    EXPECT_EQ(readU16(bytes, 0), 0x0201);
    EXPECT_EQ(readU16(bytes, 3), 0x8004);  // a high byte from 80 on stays unsigned
    EXPECT_EQ(readU32(bytes, 0), 0x04030201u);
    // An odd offset must work, and the top byte 0x80 must not turn the result negative.
    EXPECT_EQ(readU32(bytes, 1), 0x80040302u);
}

}  // namespace
}  // namespace quorvel::workbook
