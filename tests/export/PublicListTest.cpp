// The list for posting: names and 学号 masked by the stated rule, the saved workbook holding no score,
// no gender and no unmasked name, its order, its footer, and the PDF written.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "export/PublicList.h"
#include "support/TestSession.h"
#include "text/Gb18030.h"
#include "workbook/read/WorkbookReader.h"

namespace quorvel::exporting {
namespace {

TEST(Masking, namesKeepTheFirstAndFromThreeCharactersTheLast) {
    const struct {
        const char* name;
        const char* masked;
    } cases[] = {
        {"张", "*"},        {"张三", "张*"}, {"张小明", "张*明"}, {"欧阳晓明", "欧*明"}, {"司马相如", "司*如"},
        {" 李四　", "李*"}, {"Anne", "A*e"}, {"Li", "L*"},        {"Anne Smith", "A*h"}, {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(maskedName(c.name), c.masked) << c.name;
    }
}

TEST(Masking, numbersKeepTheirFirstAndLastTwoCharacters) {
    const struct {
        const char* number;
        const char* masked;
    } cases[] = {
        {"2024001", "20***01"}, {"12345", "12*45"}, {"1234", "1**4"}, {"123", "1*3"},
        {"12", "**"},           {"1", "*"},         {"", ""},         {"学2024号", "学2**4号"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(maskedNumber(c.number), c.masked) << c.number;
    }
}

ui::ReportList divisionOf(const std::vector<std::vector<std::string>>& rows) {
    ui::ReportList list(ui::studentColumns());
    for (const auto& cells : rows) {
        const int row = list.insertRow(list.rowCount());
        for (std::size_t column = 0; column < cells.size(); ++column) {
            list.setCellText(row, static_cast<int>(column), text::gbk(cells[column]));
        }
    }
    return list;
}

const std::vector<std::vector<std::string>> kDivision = {
    {"2024003", "王小明", "男", "91", "87", "178", "2"},
    {"2024001", "张三", "女", "77", "66", "143", "1"},
    {"2024002", "欧阳晓明", "男", "55", "99", "154", "2"},
};

std::vector<std::vector<std::string>> savedCells(const ui::ReportList& list, const PublicListSettings& settings,
                                                 const std::filesystem::path& target) {
    const workbook::WriteResult written = savePublicList(list, settings, target);
    EXPECT_TRUE(written.ok()) << workbook::describe(written);
    const workbook::ReadResult read = workbook::readWorkbook(target);
    EXPECT_TRUE(read.ok()) << read.message;
    std::vector<std::vector<std::string>> cells;
    const workbook::Sheet* sheet = read.ok() ? read.workbook.findSheet("公示名单") : nullptr;
    EXPECT_NE(sheet, nullptr);
    for (int row = 0; sheet != nullptr && row < sheet->rowCount(); ++row) {
        std::vector<std::string>& line = cells.emplace_back();
        for (int column = 0; column < 3; ++column) {
            const workbook::Cell cell = sheet->cell(row, column);
            line.push_back(cell.type == workbook::Cell::Type::Number ? std::to_string(static_cast<int>(cell.number))
                                                                     : std::string(cell.text));
        }
    }
    return cells;
}

TEST(PublicList, theWorkbookHoldsNoScoreNoGenderAndNoUnmaskedName) {
    quorvel::testing::TempDir dir;
    PublicListSettings settings;
    settings.maskNames = settings.maskNumbers = true;
    settings.rosterFingerprint = "aaaaaaaa bbbbbbbb cccccccc dddddddd eeeeeeee ffffffff 00000000 11111111";
    settings.drawNumber = 20260901;
    settings.date = "2026-09-01";
    const auto cells = savedCells(divisionOf(kDivision), settings, dir.path() / u8"公示.xlsx");
    const std::vector<std::vector<std::string>> expected = {
        {"学号", "姓名", "班级"},
        {"20***01", "张*", "1"},
        {"20***02", "欧*明", "2"},
        {"20***03", "王*明", "2"},
        {"", "", ""},
        {"名册指纹：" + settings.rosterFingerprint, "", ""},
        {"摇号号码：20260901", "", ""},
        {"日期：2026-09-01", "", ""},
    };
    EXPECT_EQ(cells, expected);
    for (const auto& row : cells) {
        for (const std::string& cell : row) {
            for (const auto& student : kDivision) {
                for (std::size_t column : {1u, 2u, 3u, 4u, 5u}) {  // 姓名, 性别 and the scores
                    EXPECT_NE(cell, student[column]) << "shows " << student[column];
                }
            }
        }
    }
}

// The list for posting reads well in a spreadsheet: its titles bold and frozen, its columns as wide as
// the list (a 学号 of 7 digits, a name of four CJK characters), not as the long footer lines below it.
TEST(PublicList, theWorkbooksColumnsFitTheListNotItsFooter) {
    PublicListSettings settings;
    settings.rosterFingerprint = "aaaaaaaa bbbbbbbb cccccccc dddddddd eeeeeeee ffffffff 00000000 11111111";
    const workbook::OutWorkbook book = publicListWorkbook(publicEntries(divisionOf(kDivision), settings), settings);
    ASSERT_EQ(book.sheets.size(), 1u);
    EXPECT_TRUE(book.sheets[0].titleRow);
    EXPECT_EQ(book.sheets[0].columnWidths, (std::vector<double>{9, 10, 6}));
}

TEST(PublicList, unmaskedByClassThenNumberWithoutADraw) {
    PublicListSettings settings;
    settings.byClass = true;
    const std::vector<PublicEntry> entries = publicEntries(divisionOf(kDivision), settings);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].number, "2024001");
    EXPECT_EQ(entries[1].number, "2024002");
    EXPECT_EQ(entries[1].name, "欧阳晓明");
    EXPECT_EQ(entries[2].classNumber, 2);
    EXPECT_EQ(publicFooterLines(settings)[1], "摇号号码：无");
    EXPECT_TRUE(isPublicListPath("a.PDF"));
    EXPECT_FALSE(isPublicListPath("a.xls"));
}

TEST(PublicList, thePdfIsWrittenWhole) {
    quorvel::testing::TempDir dir;
    PublicListSettings settings;
    settings.rosterFingerprint = "x";
    const auto target = dir.path() / u8"公示.pdf";
    const workbook::WriteResult written = savePublicList(divisionOf(kDivision), settings, target);
    ASSERT_TRUE(written.ok()) << workbook::describe(written);
    std::ifstream in(target, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_TRUE(bytes.starts_with("%PDF"));
    EXPECT_NE(bytes.find("%%EOF"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::exporting
