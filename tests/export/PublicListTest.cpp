// The list for posting: names and 学号 masked by the stated rule, the saved workbook holding no score,
// no gender and no unmasked name, its order, its footer, and the PDF written.

#include <gtest/gtest.h>

#include <algorithm>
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

// What a reader does not see as a character of the name is not counted: every kind of space, joining
// punctuation, zero-width characters, combining marks. None survives between the kept ends, so a name of
// two characters so written is never shown whole.
TEST(Masking, whatAReaderDoesNotSeeIsNotCountedAndNeverShown) {
    const struct {
        const char* name;
        const char* masked;
    } cases[] = {
        {"张　三", "张*"},            // ideographic space
        {"张 三", "张*"},             // blank
        {"王\t明", "王*"},            // tab
        {"王\u00A0明", "王*"},        // no-break space
        {"王\u2003明", "王*"},        // em space
        {"王\u202F明", "王*"},        // narrow no-break space
        {"王・明", "王*"},            // katakana middle dot
        {"王·明", "王*"},             // middle dot
        {"李-明", "李*"},             // hyphen
        {"李.明", "李*"},             // full stop
        {"李\u2010明", "李*"},        // hyphen
        {"李\uFF0E明", "李*"},        // full-width full stop
        {"张\u200B三", "张*"},        // zero-width space
        {"张\u200D三", "张*"},        // zero-width joiner
        {"张\u2060三", "张*"},        // word joiner
        {"张\uFEFF三", "张*"},        // zero-width no-break space
        {"张\u202E三", "张*"},        // right-to-left override
        {"张\u0301三", "张*"},        // combining acute accent
        {"张\uFE0F三", "张*"},        // variation selector
        {"\u200B张三\u200B", "张*"},  // at the ends too
        {"买买提・艾力", "买*力"},    // a name joined by a dot keeps its ends
        {"欧阳　晓明", "欧*明"},      // a compound surname, spaced
        {"Jean-Luc", "J*c"},          // Latin, joined
        {"Zoe\u0308", "Z*e"},         // Latin with a combining mark on its last letter
        {"😀😃", "😀*"},                 // emoji
        {"👨\u200D👩\u200D👧", "👨*👧"},   // emoji joined by zero-width joiners
        {"𠀀𠀁", "𠀀*"},              // CJK Extension B
        {"\u3000\u200B", ""},         // nothing seen
        {"-", ""},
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

// 学号 masked alike: the rows are in the order of what they show (the masked 学号, then the
// masked name), so row k does not give away 学号 2026000+k, nor the division list's order.
TEST(PublicList, maskedRowsAreInTheOrderOfWhatTheyShowNotOfWhatTheyHide) {
    std::vector<std::vector<std::string>> rows;
    const char* names[] = {"赵一", "钱二", "孙三", "李四", "周五", "吴六", "郑七", "王八", "冯九"};
    for (int i = 0; i < 9; ++i) {
        rows.push_back(
            {"2026" + std::to_string(i + 1) + "01", names[i], "男", "1", "2", "3", std::to_string(i % 2 + 1)});
    }
    PublicListSettings settings;
    settings.maskNames = settings.maskNumbers = true;
    const std::vector<PublicEntry> entries = publicEntries(divisionOf(rows), settings);
    std::vector<std::string> shown;
    for (const PublicEntry& entry : entries) {
        EXPECT_EQ(entry.number.substr(0, 2), "20");
        shown.push_back(entry.number + " " + entry.name);
    }
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << ::testing::PrintToString(shown);
    // 学号 2026101…2026901 all show as 20***01: by the shown name, never by the hidden 学号.
    std::vector<std::string> order;
    for (const PublicEntry& entry : entries) {
        order.push_back(entry.name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"冯*", "吴*", "周*", "孙*", "李*", "王*", "赵*", "郑*", "钱*"}));

    settings.byClass = true;
    const std::vector<PublicEntry> byClass = publicEntries(divisionOf(rows), settings);
    for (std::size_t i = 1; i < byClass.size(); ++i) {
        EXPECT_LE(byClass[i - 1].classNumber, byClass[i].classNumber);
    }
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
