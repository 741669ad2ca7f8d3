// The roster's extra columns on the class lists: a roster with a subject (语文, with a blank and a
// text among its scores) and two categories is imported as a user imports it, divided, and the
// per-class workbook read back and checked cell by cell against the roster itself; the PDF's pages
// read back with pdftotext. Without an extra table of the staged roster the class sheets have only the
// usual columns, and an extra table that cannot be read refuses the export.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "core/Paths.h"
#include "division/PlainDivision.h"
#include "division/balanced/Command.h"
#include "export/ClassExports.h"
#include "import/ImportWindow.h"
#include "import/Staging.h"
#include "support/RosterImport.h"
#include "support/TestSession.h"
#include "tables/ExtraTable.h"
#include "text/Gb18030.h"
#include "workbook/read/WorkbookReader.h"

namespace quorvel::exporting {
namespace {

namespace fs = std::filesystem;
using testing::TestSession;
using testing::utf8;
using Type = workbook::Cell::Type;

struct RosterRow {
    std::string number, name, gender;
    int score1 = 0, score2 = 0;
    std::string chinese;  // 语文: a number, blank, or a text (a missing score either way)
    std::string boarder;  // 住校
    std::string school;   // 原小学; blank is the value （空）
};

// Twelve students; 学号 with leading zeros, a blank and a text among the 语文 scores, a blank 原小学.
std::vector<RosterRow> roster() {
    const char* schools[] = {"实验小学", "东风小学", "城南小学"};
    std::vector<RosterRow> rows;
    for (int i = 0; i < 12; ++i) {
        char number[12];
        std::snprintf(number, sizeof number, "%03d", i + 1);
        const std::string chinese = i == 4   ? ""
                                    : i == 9 ? "缺考"
                                             : std::to_string(60 + (i * 7) % 40) + (i % 3 ? "" : ".5");
        rows.push_back({number, "学生" + std::to_string(i + 1), i % 2 ? "女" : "男", 50 + (i * 13) % 50,
                        40 + (i * 17) % 60, chinese, i % 3 == 0 ? "是" : "否", i == 6 ? "" : schools[i % 3]});
    }
    return rows;
}

fs::path writeRoster(const fs::path& path, const std::vector<RosterRow>& rows) {
    std::ofstream out(path, std::ios::binary);
    out << "学号,姓名,性别,指标分数一,指标分数二,总分,语文,住校,原小学\r\n";
    for (const RosterRow& r : rows) {
        out << r.number << ',' << r.name << ',' << r.gender << ',' << r.score1 << ',' << r.score2 << ','
            << r.score1 + r.score2 << ',' << r.chinese << ',' << r.boarder << ',' << r.school << "\r\n";
    }
    return path;
}

// The roster imported with 语文 taken as a subject although one of its cells is a text.
void importRoster(TestSession& session) {
    testing::ChoosingWindow window(
        writeRoster(session.dir.path() / "roster.csv", roster()),
        [](import::ImportWindow& w) { w.setColumnKind(6, tables::ExtraColumn::Kind::Subject); });
    session.context.importWindow = &window;
    ASSERT_TRUE(core::runCommand(session.context, &import::runImportCommand).isDone());
    session.context.importWindow = nullptr;
}

void divide(TestSession& session, int classes, bool balanced) {
    session.desktop.inputAnswers = {std::to_string(classes)};
    ASSERT_TRUE(core::runCommand(session.context,
                                 balanced ? &division::runBalancedDivisionCommand : &division::runDivisionCommand)
                    .isDone());
    ASSERT_EQ(session.window.classCount, classes);
}

std::string run(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, n);
        }
        pclose(pipe);
    }
    return output;
}

std::string quoted(const fs::path& path) { return "'" + core::utf8FromPath(path) + "'"; }

workbook::ReadResult exportedWorkbook(TestSession& session) {
    const fs::path target = session.dir.path() / "classes.xlsx";
    EXPECT_EQ(utf8(exportClassLists(session.context, ExportFormat::ClassWorkbook, target)), "");
    return workbook::readWorkbook(target);
}

const std::vector<std::string> kUsualTitles = {"学号", "姓名", "性别", "指标分数一", "指标分数二", "总分", "班级"};

// Every class sheet, row by row, against the roster: the usual cells (学号 text, figures as numbers),
// then 语文 as a number or blank, 住校 and 原小学 as texts. Every student on exactly one sheet.
class ExtraColumnsOnClassSheets : public ::testing::TestWithParam<bool> {};

TEST_P(ExtraColumnsOnClassSheets, carryEachStudentsOwnCellsWithScoresAsNumbers) {
    TestSession session;
    importRoster(session);
    divide(session, 3, GetParam());
    const workbook::ReadResult read = exportedWorkbook(session);
    ASSERT_TRUE(read.ok()) << read.message;
    ASSERT_EQ(read.workbook.sheets.size(), 4u);

    std::map<std::string, RosterRow> byNumber;
    for (const RosterRow& r : roster()) {
        byNumber[r.number] = r;
    }
    std::vector<std::string> titles = kUsualTitles;
    titles.insert(titles.end(), {"语文", "住校", "原小学"});
    std::multiset<std::string> seen;
    for (int c = 1; c <= 3; ++c) {
        const workbook::Sheet& sheet = read.workbook.sheets[static_cast<std::size_t>(c) - 1];
        ASSERT_EQ(sheet.columnCount(), 10) << sheet.name();
        for (int k = 0; k < 10; ++k) {
            EXPECT_EQ(sheet.cell(0, k).text, titles[static_cast<std::size_t>(k)]) << sheet.name();
        }
        for (int row = 1; row < sheet.rowCount(); ++row) {
            const auto cell = [&](int k) { return sheet.cell(row, k); };
            ASSERT_EQ(cell(0).type, Type::Text) << sheet.name() << " row " << row;
            const std::string number(cell(0).text);
            seen.insert(number);
            ASSERT_TRUE(byNumber.count(number)) << number;
            const RosterRow& r = byNumber.at(number);
            const double figures[] = {static_cast<double>(r.score1), static_cast<double>(r.score2),
                                      static_cast<double>(r.score1 + r.score2), static_cast<double>(c)};
            for (int k = 3; k <= 6; ++k) {
                EXPECT_EQ(cell(k).type, Type::Number) << number << " column " << k;
                EXPECT_EQ(cell(k).number, figures[k - 3]) << number << " column " << k;
            }
            const bool chineseIsNumber = !r.chinese.empty() && r.chinese != "缺考";
            EXPECT_EQ(cell(7).type, chineseIsNumber ? Type::Number : Type::Empty) << number;
            if (chineseIsNumber) {
                EXPECT_EQ(cell(7).number, std::stod(r.chinese)) << number;
            }
            EXPECT_EQ(cell(8).type, Type::Text) << number;
            EXPECT_EQ(cell(8).text, r.boarder) << number;
            EXPECT_EQ(cell(9).text, r.school.empty() ? "（空）" : r.school) << number;
        }
    }
    std::multiset<std::string> everyoneOnce;
    for (const RosterRow& r : roster()) {
        everyoneOnce.insert(r.number);
    }
    EXPECT_EQ(seen, everyoneOnce);
}

INSTANTIATE_TEST_SUITE_P(Divisions, ExtraColumnsOnClassSheets, ::testing::Bool(),
                         [](const auto& testCase) { return testCase.param ? "balanced" : "plain"; });

// Students with the same 学号 and the same cells otherwise still get each their own extra cells.
TEST(ExtraColumnsOnClassSheets, keepTwinRowsApart) {
    TestSession session;
    std::vector<RosterRow> rows = roster();
    rows[1] = rows[0];
    rows[1].boarder = rows[0].boarder == "是" ? "否" : "是";
    testing::ChoosingWindow window(writeRoster(session.dir.path() / "twins.csv", rows));
    session.context.importWindow = &window;
    ASSERT_TRUE(core::runCommand(session.context, &import::runImportCommand).isDone());
    session.context.importWindow = nullptr;
    session.writeRules("[zd]\r\na=" + rows[0].number + "\r\na1=1\r\n");  // both twins in class 1
    divide(session, 2, false);
    const workbook::ReadResult read = exportedWorkbook(session);
    ASSERT_TRUE(read.ok()) << read.message;
    const workbook::Sheet& sheet = read.workbook.sheets.front();
    std::multiset<std::string> boarders;
    for (int row = 1; row < sheet.rowCount(); ++row) {
        if (sheet.cell(row, 0).text == rows[0].number) {
            boarders.insert(std::string(sheet.cell(row, 8).text));
        }
    }
    EXPECT_EQ(boarders, (std::multiset<std::string>{"否", "是"}));
}

// No extra table, or one left from another roster: the class sheets hold the seven usual columns.
TEST(ClassSheetsWithoutExtraColumns, haveTheUsualColumnsOnly) {
    for (const bool otherRoster : {false, true}) {
        TestSession session;
        session.stage({{"001", "甲", "男", "80", "70", "150"}, {"002", "乙", "女", "60", "90", "150"}});
        if (otherRoster) {
            tables::ExtraTable table{
                {{text::gbk("语文"), tables::ExtraColumn::Kind::Subject}}, {"001", "003"}, {{"85"}, {"90"}}};
            std::string error;
            ASSERT_TRUE(tables::writeExtraTable(session.context.paths, table, error)) << error;
        }
        divide(session, 2, false);
        const workbook::ReadResult read = exportedWorkbook(session);
        ASSERT_TRUE(read.ok()) << read.message;
        const workbook::Sheet& sheet = read.workbook.sheets.front();
        EXPECT_EQ(sheet.columnCount(), 7) << (otherRoster ? "another roster's" : "none");
        EXPECT_EQ(sheet.rowCount(), 2);
        EXPECT_EQ(sheet.cell(1, 0).type, Type::Text);
        EXPECT_EQ(sheet.cell(1, 5).type, Type::Number);
    }
}

TEST(ClassListsWithADamagedExtraTable, areRefusedAndNoFileIsWritten) {
    TestSession session;
    importRoster(session);
    divide(session, 2, false);
    std::ofstream(session.context.paths.extras(), std::ios::binary) << "WEXT but nothing after";
    for (const auto& [file, format] :
         {std::pair{"lists.xlsx", ExportFormat::ClassWorkbook}, std::pair{"lists.pdf", ExportFormat::ClassListPdf}}) {
        const fs::path target = session.dir.path() / file;
        EXPECT_EQ(utf8(exportClassLists(session.context, format, target)),
                  "无法读取附加列表“fujia.edb”，没有导出班级名单。");
        EXPECT_FALSE(fs::exists(target)) << file;
    }
}

// --- the PDF ----------------------------------------------------------------------------------------

bool havePdftotext() { return std::system("pdftotext -v >/dev/null 2>&1") == 0; }

std::vector<std::string> tokensOf(const std::string& line) {
    std::istringstream words(line);
    return {std::istream_iterator<std::string>(words), {}};
}

// Each student's line on its class page holds the usual cells and then the extra ones as the roster
// has them; the summary page has the balance items' columns of the 统计 sheet.
TEST(ExtraColumnsInThePdf, followEachStudentsRowAndTheItemsFollowTheSummary) {
    if (!havePdftotext()) {
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
    TestSession session;
    importRoster(session);
    divide(session, 3, true);
    const fs::path target = session.dir.path() / "classes.pdf";
    ASSERT_EQ(utf8(exportClassLists(session.context, ExportFormat::ClassListPdf, target)), "");
    const std::string text = run("pdftotext -layout " + quoted(target) + " -");
    // A page per class; the summary's seven item columns do not all fit beside its seven usual ones, so
    // it takes a second page of columns.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 5);

    std::map<std::string, std::vector<std::string>> rowOf;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> tokens = tokensOf(line);
        if (!tokens.empty() && tokens[0].size() == 3 && tokens[0][0] == '0') {
            rowOf[tokens[0]] = tokens;
        }
    }
    for (const RosterRow& r : roster()) {
        ASSERT_TRUE(rowOf.count(r.number)) << r.number;
        std::vector<std::string> expected = {r.number,
                                             r.name,
                                             r.gender,
                                             std::to_string(r.score1),
                                             std::to_string(r.score2),
                                             std::to_string(r.score1 + r.score2)};
        const std::vector<std::string>& row = rowOf.at(r.number);
        ASSERT_GE(row.size(), 7u) << r.number;
        EXPECT_EQ(std::vector<std::string>(row.begin(), row.begin() + 6), expected) << r.number;
        std::vector<std::string> extras;
        if (!r.chinese.empty()) {
            extras.push_back(r.chinese);
        }
        extras.push_back(r.boarder);
        extras.push_back(r.school.empty() ? "（空）" : r.school);
        EXPECT_EQ(std::vector<std::string>(row.begin() + 7, row.end()), extras) << r.number;
    }
    for (const char* title : {"语文平均分", "住校：是", "住校：否", "语文极差", "住校人数差", "原小学人数差"}) {
        EXPECT_NE(text.find(title), std::string::npos) << title;
    }
}

// More extra columns than a page is wide: the further ones go on a page of their own per class, under
// 学号 and 姓名 again, and no column or cell is left out.
TEST(ExtraColumnsInThePdf, thatDoNotFitGoOnFurtherPagesUnderTheStudentsNumberAndName) {
    if (!havePdftotext()) {
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
    TestSession session;
    session.stage({{"001", "甲", "男", "80", "70", "150"}, {"002", "乙", "女", "60", "90", "150"}});
    tables::ExtraTable table;
    table.numbers = {"001", "002"};
    table.cells.resize(2);
    for (int c = 0; c < 14; ++c) {
        table.columns.push_back({text::gbk("科" + std::to_string(c)), tables::ExtraColumn::Kind::Subject});
        table.cells[0].push_back(std::to_string(100 + c));
        table.cells[1].push_back(std::to_string(200 + c));
    }
    std::string error;
    ASSERT_TRUE(tables::writeExtraTable(session.context.paths, table, error)) << error;
    divide(session, 2, false);
    const fs::path target = session.dir.path() / "classes.pdf";
    ASSERT_EQ(utf8(exportClassLists(session.context, ExportFormat::ClassListPdf, target)), "");
    const std::string text = run("pdftotext -layout " + quoted(target) + " -");
    const int pages = static_cast<int>(std::count(text.begin(), text.end(), '\f'));
    EXPECT_EQ(pages, 5) << "each class over two pages of columns, and the summary";

    std::map<std::string, std::vector<std::string>> cellsOf;  // 学号 → every cell after 学号 over all its lines
    std::set<std::string> titles;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> tokens = tokensOf(line);
        if (!tokens.empty() && (tokens[0] == "001" || tokens[0] == "002")) {
            cellsOf[tokens[0]].insert(cellsOf[tokens[0]].end(), tokens.begin() + 1, tokens.end());
        }
        for (const std::string& token : tokens) {
            if (token.rfind("科", 0) == 0) {
                titles.insert(token);
            }
        }
    }
    EXPECT_EQ(titles.size(), 14u);
    for (const auto& [number, first] : {std::pair{"001", 100}, std::pair{"002", 200}}) {
        const std::vector<std::string>& cells = cellsOf[number];
        for (int c = 0; c < 14; ++c) {
            EXPECT_EQ(std::count(cells.begin(), cells.end(), std::to_string(first + c)), 1) << number << " " << c;
        }
    }
    EXPECT_NE(text.find("2班 学生名单（续）"), std::string::npos);
    EXPECT_NE(text.find("第 " + std::to_string(pages) + " 页，共 " + std::to_string(pages) + " 页"), std::string::npos);
}

// Five subjects and three categories (原小学 last) need a little more than a page's width: they are
// drawn narrower on the class's one page rather than 原小学 alone on a （续） page, every title whole.
TEST(ExtraColumnsInThePdf, aFewColumnsTooManyAreDrawnNarrowerOnTheClasssOwnPage) {
    if (!havePdftotext()) {
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
    TestSession session;
    session.stage({{"001", "甲", "男", "80", "70", "150"}, {"002", "乙", "女", "60", "90", "150"}});
    tables::ExtraTable table;
    table.numbers = {"001", "002"};
    table.cells.resize(2);
    const std::vector<std::pair<const char*, bool>> columns = {{"语文", true}, {"数学", true}, {"英语", true},
                                                               {"科学", true}, {"道德与法治", true}, {"住校", false},
                                                               {"班干部", false}, {"原小学", false}};
    for (const auto& [title, subject] : columns) {
        table.columns.push_back(
            {text::gbk(title), subject ? tables::ExtraColumn::Kind::Subject : tables::ExtraColumn::Kind::Category});
        table.cells[0].push_back(subject ? "91" : text::gbk("实验小学"));
        table.cells[1].push_back(subject ? "82" : text::gbk("东关小学"));
    }
    std::string error;
    ASSERT_TRUE(tables::writeExtraTable(session.context.paths, table, error)) << error;
    divide(session, 2, false);
    const fs::path target = session.dir.path() / "classes.pdf";
    ASSERT_EQ(utf8(exportClassLists(session.context, ExportFormat::ClassListPdf, target)), "");
    const std::string text = run("pdftotext -layout " + quoted(target) + " -");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 3) << "a page per class, and the summary";
    EXPECT_EQ(text.find("（续）"), std::string::npos);
    for (const auto& [title, subject] : columns) {
        EXPECT_NE(text.find(title), std::string::npos) << title;
    }
    EXPECT_EQ(text.find("…"), std::string::npos) << "no title or cell cut";
}

}  // namespace
}  // namespace quorvel::exporting
