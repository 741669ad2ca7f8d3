// The class lists after a division: the per-class workbook (read back by our reader and by openpyxl),
// the printable PDF (read back with pdftotext; refused without cairo and pango), the export dialog's
// entries deciding the format, and exports refused before there is a division.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "core/Paths.h"
#include "division/PlainDivision.h"
#include "division/balanced/Command.h"
#include "export/AverageAxis.h"
#include "export/ClassExports.h"
#include "export/ClassListPdf.h"
#include "export/ClassView.h"
#include "export/WorkbookExport.h"
#ifdef QUORVEL_PDF_CAIRO
#include "platform/pdf/PdfLibraries.h"
#endif
#include "support/TestSession.h"
#include "text/Gb18030.h"
#include "workbook/read/WorkbookReader.h"

namespace quorvel::exporting {
namespace {

using testing::Student;
using testing::TestSession;
using testing::utf8;

// Students 001, 002, … with scores that make every class's averages differ.
std::vector<Student> students(int count) {
    std::vector<Student> out;
    for (int i = 0; i < count; ++i) {
        char number[16];
        // Three padded digits make the number a text with leading zeros, such as 001. The workbook
        // tests rely on that: a cell that had turned into a number would lose the zeros and no
        // longer equal the class view's text.
        std::snprintf(number, sizeof number, "%03d", i + 1);
        // 37 shares no factor with 60, nor 53 with 70, so the first score repeats only after 60
        // students and the second after 70. They stay within 40 to 99 and 30 to 99. Student 1 gets
        // 40 and 30, student 2 gets 77 and 83, and student 3 gets 54 and 66.
        const int score1 = 40 + (i * 37) % 60;
        const int score2 = 30 + (i * 53) % 70;
        // Every third student from the first on is a girl: 001, 004, 007 and so on. All fields are
        // texts, and the total is computed here so that it agrees with the two scores.
        out.push_back({number, "学生" + std::to_string(i + 1), i % 3 == 0 ? "女" : "男", std::to_string(score1),
                       std::to_string(score2), std::to_string(score1 + score2)});
    }
    return out;
}

// Picks the command that divide runs. It is also the parameter of the workbook tests, because a
// balanced division adds rows to the 统计 sheet that a plain one does not have.
enum class Method { Plain, Balanced };

// Stages the generated roster, answers the command's question with the class count and runs the
// chosen command. The assertions end only this helper when they fail, so a calling test carries on
// with whatever state the session then has.
void divide(TestSession& session, int count, int classes, Method method = Method::Plain) {
    session.stage(students(count));
    // The answer must be in place before the command runs, since the scripted desktop has nobody
    // to ask. The check on classCount below shows that this answer was the one taken.
    session.desktop.inputAnswers = {std::to_string(classes)};
    const core::Outcome divided = method == Method::Balanced ? division::runBalancedDivisionCommand(session.context)
                                                             : division::runDivisionCommand(session.context);
    ASSERT_TRUE(divided.isDone());
    ASSERT_EQ(session.window.classCount, classes);
}

// What the class view shows for class c: titles, then the rows, as UTF-8.
std::vector<std::vector<std::string>> classView(TestSession& session, int c) {
    // The view command shows the class whose number is in this box, so the box is filled first.
    // This changes the session's visible list: a later call for another class replaces the rows
    // read here.
    session.window.classNumberBox.setText(std::to_string(c));
    EXPECT_TRUE(runViewCommand(session.context).isDone());
    const ui::ReportList& list = session.window.classList;
    std::vector<std::vector<std::string>> rows;
    // An empty list gives no rows at all, not even the titles, so a caller that compares row
    // counts sees 0 instead of a lone title row.
    if (list.rowCount() == 0) {
        return rows;
    }
    rows.emplace_back();
    for (int column = 0; column < list.columnCount(); ++column) {
        rows.back().push_back(utf8(list.columnTitle(column)));
    }
    for (int row = 0; row < list.rowCount(); ++row) {
        rows.emplace_back();
        for (int column = 0; column < list.columnCount(); ++column) {
            rows.back().push_back(utf8(list.cellText(row, column)));
        }
    }
    return rows;
}

// The figures of the summary box's class lines, as the user reads them: class → 指标分数一, 指标分数二,
// 总平均, 男生, 女生, 共.
std::map<int, std::vector<double>> summaryFigures(const TestSession& session) {
    // Group 1 is the class, groups 2 to 4 the averages, and groups 5 to 7 the boys, the girls and
    // the whole class. The runs of spaces must match the summary's wording exactly; a changed line
    // would simply not be found, which is why a caller checks how many classes came back.
    static const std::regex line(
        "(\\d+)班    指标分数一平均成绩为([-\\d.]+)分    指标分数二平均成绩为([-\\d.]+)分     总平均成绩为([-\\d.]+)分"
        "    男生人数(\\d+)  女生人数(\\d+)       共(\\d+)人");
    std::map<int, std::vector<double>> figures;
    const std::string text = utf8(session.window.summaryBox.text());
    // The matches point into text, so it is a named variable that outlives the loop. The
    // default-constructed iterator marks the end.
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
        auto& values = figures[std::stoi((*it)[1])];
        // Group 2 lands at index 0 and group 7 at index 5. Callers therefore read f[0] to f[2] as
        // the averages, f[3] as boys, f[4] as girls and f[5] as the head count.
        for (int group = 2; group <= 7; ++group) {
            values.push_back(std::stod((*it)[group]));
        }
    }
    return figures;
}

// Runs a shell command and returns what it writes to standard output. Its exit status and error
// output are not part of the result, so a command that fails to start shows up as an empty or
// short text in the caller's comparison.
std::string run(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        // With an element size of 1, fread returns the number of bytes, and 0 ends the loop.
        // Appending by length keeps every byte as it came, including the form feeds by which the
        // PDF tests count pages.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, n);
        }
        pclose(pipe);
    }
    return output;
}

// The single quotes make a path with spaces one word for the shell.
std::string quoted(const std::filesystem::path& path) { return "'" + core::utf8FromPath(path) + "'"; }

// --- the per-class workbook ---------------------------------------------------------------------

class ClassWorkbookFile : public ::testing::TestWithParam<Method> {};

// Writes the workbook, reads it back and compares each class sheet with what the class view shows
// for the same session, then the last sheet with the summary box. The expected values come from
// the screen, not from a second calculation, so the test pins that file and screen agree.
TEST_P(ClassWorkbookFile, holdsEachClassAsTheClassViewAndTheSummaryFiguresOnItsStatisticsSheet) {
    TestSession session;
    divide(session, 23, 3, GetParam());
    const auto target = session.dir.path() / "classes.xlsx";
    ASSERT_EQ(exportClassLists(session.context, ExportFormat::ClassWorkbook, target), "");

    const workbook::ReadResult read = workbook::readWorkbook(target);
    ASSERT_TRUE(read.ok()) << read.message;
    const auto& sheets = read.workbook.sheets;
    // Three class sheets and 统计. This has to stop the test on failure, because the sheets are
    // indexed up to 3 below.
    ASSERT_EQ(sheets.size(), 4u);
    for (int c = 1; c <= 3; ++c) {
        const workbook::Sheet& sheet = sheets[static_cast<std::size_t>(c) - 1];
        EXPECT_EQ(sheet.name(), std::to_string(c) + "班");
        const auto expected = classView(session, c);
        ASSERT_EQ(static_cast<std::size_t>(sheet.rowCount()), expected.size()) << sheet.name();
        for (std::size_t r = 0; r < expected.size(); ++r) {
            for (std::size_t k = 0; k < expected[r].size(); ++k) {
                const workbook::Cell& cell = sheet.cell(static_cast<int>(r), static_cast<int>(k));
                // 学号 姓名 性别 as texts (学号 001 keeps its zeros); the scores, 总分 and 班级 as numbers.
                if (r > 0 && k >= 3) {
                    EXPECT_EQ(cell.type, workbook::Cell::Type::Number) << sheet.name() << " row " << r << " column " << k;
                    // Exact equality is right here, because the staged scores are whole numbers,
                    // which a double holds without rounding. The averages further down are
                    // compared with a tolerance instead.
                    EXPECT_EQ(cell.number, std::stod(expected[r][k])) << sheet.name() << " row " << r << " column " << k;
                    continue;
                }
                EXPECT_EQ(cell.type, workbook::Cell::Type::Text) << sheet.name() << " row " << r << " column " << k;
                EXPECT_EQ(cell.text, expected[r][k]) << sheet.name() << " row " << r << " column " << k;
            }
        }
    }

    const workbook::Sheet& statistics = sheets[3];
    EXPECT_EQ(statistics.name(), "统计");
    const std::vector<std::string> titles = {
        "班级", "人数", "男生", "女生", "指标分数一平均分", "指标分数二平均分", "总分平均分"};
    for (std::size_t k = 0; k < titles.size(); ++k) {
        EXPECT_EQ(statistics.cell(0, static_cast<int>(k)).text, titles[k]);
    }
    const auto summary = summaryFigures(session);
    // Without this check, a summary whose wording no longer matched the pattern would give an
    // empty map, and the loop below would pass without comparing anything.
    ASSERT_EQ(summary.size(), 3u);
    for (const auto& [c, f] : summary) {
        // Row 0 holds the titles, so class c stands in row c and the class number serves as the
        // row index.
        EXPECT_EQ(statistics.cell(c, 0).text, std::to_string(c) + "班");
        // 人数 男生 女生 指标分数一 指标分数二 总分 against 共 男 女 and the three averages
        const double expected[] = {f[5], f[3], f[4], f[0], f[1], f[2]};
        for (int k = 1; k <= 6; ++k) {
            const workbook::Cell& cell = statistics.cell(c, k);
            EXPECT_EQ(cell.type, workbook::Cell::Type::Number) << "class " << c << " column " << k;
            // The expected figure was parsed from the summary's text, so a difference of 1e-9
            // leaves no room for extra decimals: the sheet must hold the averages as the summary
            // prints them.
            EXPECT_NEAR(cell.number, expected[k - 1], 1e-9) << "class " << c << " column " << k;
        }
    }
    if (GetParam() == Method::Balanced) {
        // The balance line's figures, below one empty row.
        std::smatch balance;
        const std::string text = utf8(session.window.summaryBox.text());
        // The match object refers into text, which must stay alive while the groups are read, and
        // a failed search must stop the test before balance[k + 1] is parsed.
        ASSERT_TRUE(std::regex_search(text, balance,
                                      std::regex("总分极差([\\d.]+)  指标分数一极差([\\d.]+)  指标分数二极差([\\d.]+)  "
                                                 "人数差(\\d+)  男生人数差(\\d+)  分数段人数差(\\d+)")));
        // The first 7 rows are the titles, three classes, an empty row, the balance titles (row 5)
        // and their figures (row 6). The other 17 are one empty row, the 15 rows under the
        // averages chart and the axis's range.
        EXPECT_EQ(statistics.rowCount(), 7 + 17) << "the table, the charts' rows and the axis's range";
        EXPECT_EQ(statistics.cell(5, 0).text, "总分极差");
        EXPECT_EQ(statistics.cell(5, 4).text, "男生人数差");
        EXPECT_EQ(statistics.cell(5, 5).text, "分数段人数差");
        // Column k of the figures row belongs to group k + 1 of the pattern, as group 0 is the
        // whole match.
        for (int k = 0; k < 6; ++k) {
            EXPECT_NEAR(statistics.cell(6, k).number, std::stod(balance[k + 1]), 1e-9) << "column " << k;
        }
    } else {
        EXPECT_EQ(statistics.rowCount(), 4 + 17) << "no balance rows after a plain division";
    }
}

// The generated names become part of the test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Divisions, ClassWorkbookFile, ::testing::Values(Method::Plain, Method::Balanced),
                         [](const auto& testCase) { return testCase.param == Method::Plain ? "plain" : "balanced"; });

// The parameterised suite registers with its prefix, as Divisions/ClassWorkbookFile, so this plain
// test can use the bare name beside it. It builds the whole text expected from the reading script
// and compares it in one piece, so a stray row or sheet fails it as well.
TEST(ClassWorkbookFile, readByOpenpyxlHasTheSameSheetsAndTwoChartsOnTheStatisticsSheet) {
    // The same interpreter path is tried here and used below. A Python found elsewhere on the path
    // might have other modules installed.
    if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "/usr/bin/python3 with openpyxl is not installed";
    }
    TestSession session;
    divide(session, 9, 2);
    const auto target = session.dir.path() / "classes.xlsx";
    ASSERT_EQ(exportClassLists(session.context, ExportFormat::ClassWorkbook, target), "");

    // The script's text has a line for each sheet with its name and number of charts, then the
    // rows with tabs between cells, and at the end the chart parts in the package.
    std::string expected;
    for (int c = 1; c <= 2; ++c) {
        expected += "sheet\t" + std::to_string(c) + "班\t0\n";
        const auto rows = classView(session, c);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t k = 0; k < rows[r].size(); ++k) {
                char figure[32];
                // Figures are compared with two decimals, so a score of 40 is expected as 40.00.
                // The 0.0 stands in for titles and text columns, as std::stod would throw on a
                // name.
                std::snprintf(figure, sizeof figure, "%.2f", r > 0 && k >= 3 ? std::stod(rows[r][k]) : 0.0);
                expected += (k ? "\t" : "") + (r > 0 && k >= 3 ? std::string(figure) : rows[r][k]);
            }
            expected += '\n';
        }
    }
    expected += "sheet\t统计\t2\n班级\t人数\t男生\t女生\t指标分数一平均分\t指标分数二平均分\t总分平均分\n";
    for (const auto& [c, f] : summaryFigures(session)) {
        char line[200];
        // The sheet puts the head counts before the averages while the summary has them last,
        // hence the order 5, 3, 4, 0, 1, 2.
        std::snprintf(line, sizeof line, "%d班\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\n", c, f[5], f[3], f[4], f[0], f[1],
                      f[2]);
        expected += line;
    }
    // The averages chart covers the 15 rows from its anchor, one row below the table; its axis's range
    // is the first cell under it.
    for (int row = 4; row < 20; ++row) {
        // Six tabs are seven empty cells, the table's width. With two classes the table ends at
        // row 3, so rows 4 to 19 are empty and the range stands in row 20, which is 3 + 17.
        expected += "\t\t\t\t\t\t\n";
    }
    std::vector<double> averages;
    for (const auto& [c, f] : summaryFigures(session)) {
        averages.push_back(f[2]);
    }
    // The range is computed with averageAxis from the averages the summary prints. This pins the
    // text and its place; the axis stored in the chart itself is checked by the layout test.
    expected += axisRangeText(averageAxis(averages)) + "\t\t\t\t\t\t\n";
    expected += "parts\txl/charts/chart1.xml,xl/charts/chart2.xml\n";
    const char* source = std::getenv("QUORVEL_SOURCE_DIR");
    // An unset variable must stop the test here, since building a std::string from a null pointer
    // is undefined.
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(run("/usr/bin/python3 '" + std::string(source) + "/tests/export/read_classes.py' " + quoted(target)),
              expected);
}

// What openpyxl reads of a workbook's layout (tests/export/read_layout.py), its table taken as the
// first `rows` rows of each sheet.
std::vector<std::string> layoutLines(const std::filesystem::path& workbook, int rows) {
    const char* source = std::getenv("QUORVEL_SOURCE_DIR");
    // A function that returns a value cannot use the ASSERT form, so the failure is recorded and
    // an empty string replaces the null pointer in the command below.
    EXPECT_NE(source, nullptr);
    std::istringstream text(run("/usr/bin/python3 '" + std::string(source ? source : "") +
                                "/tests/export/read_layout.py' " + quoted(workbook) + " " + std::to_string(rows)));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    // Empty fields between tabs are kept, but an empty one at the end of a line is lost: "a\t\tb"
    // gives three fields, while "a\t" gives one. A field that may be empty can be checked by its
    // index only if a filled one follows it.
    for (std::string field; std::getline(in, field, '\t');) {
        out.push_back(field);
    }
    return out;
}

// A spreadsheet counts with the workbook: 学号 姓名 性别 texts (001 keeps its zeros), the scores,
// 总分, 班级 and the 统计 figures numbers; every sheet's titles bold and frozen above the rows, every
// column at least as wide as the table's cells (counted by openpyxl, a CJK character two); the averages
// chart's axis from under the lowest class to over the highest, labelled to hundredths, its range the
// cell under the chart.
TEST_P(ClassWorkbookFile, countsFreezesItsTitlesAndFitsItsColumns) {
    if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "/usr/bin/python3 with openpyxl is not installed";
    }
    TestSession session;
    divide(session, 23, 3, GetParam());
    const auto target = session.dir.path() / "classes.xlsx";
    ASSERT_EQ(exportClassLists(session.context, ExportFormat::ClassWorkbook, target), "");
    // The limit of 20 rows leaves out the axis's range, which stands in row 21 after a plain
    // division and in row 24 after a balanced one. Its long text would otherwise count towards the
    // width and the types of the first column.
    const std::vector<std::string> lines = layoutLines(target, 20);  // the tables, not the axis's range
    // Two lines for each of the four sheets (0 to 7), then the averages chart's axis (8), the head
    // count chart's axis (9) and the cell under the chart (10).
    ASSERT_EQ(lines.size(), 11u) << ::testing::PrintToString(lines);
    for (std::size_t sheet = 0; sheet < 4; ++sheet) {
        const std::vector<std::string> f = fields(lines[2 * sheet]);
        ASSERT_EQ(f.size(), 6u) << lines[2 * sheet];
        EXPECT_EQ(f[1], sheet < 3 ? std::to_string(sheet + 1) + "班" : "统计");
        EXPECT_EQ(f[2], "A2") << f[1] << ": the titles frozen";
        // One digit for each of the seven title cells.
        EXPECT_EQ(f[3], "1111111") << f[1] << ": the titles bold";
        EXPECT_EQ(f[4], "") << f[1] << ": columns too narrow for their cells";
    }
    EXPECT_EQ(lines[1], "types\ts|s|s|n|n|n|n") << "a class sheet";
    // 统计: the classes' names, then figures; after a balanced division the balance rows' titles below.
    EXPECT_EQ(lines[7], GetParam() == Method::Balanced ? "types\tns|ns|ns|ns|ns|ns|ns" : "types\ts|n|n|n|n|n|n");
    const std::vector<std::string> axis = fields(lines[8]);
    ASSERT_EQ(axis.size(), 5u) << lines[8];
    EXPECT_EQ(axis[4], "0.00");
    std::vector<double> averages;
    for (const auto& [c, f] : summaryFigures(session)) {
        averages.push_back(f[2]);
    }
    const double lowest = *std::min_element(averages.begin(), averages.end());
    const double highest = *std::max_element(averages.begin(), averages.end());
    // Fields 1 to 3 are the axis's start, end and step as stored in the chart, and field 4,
    // checked above, is the number format of its labels.
    const double min = std::stod(axis[1]), max = std::stod(axis[2]), step = std::stod(axis[3]);
    EXPECT_LT(min, lowest);
    EXPECT_GT(max, highest);
    // Two steps leave room for rounding the start down to a whole step. For averages of 148 and
    // 153 the axis runs from 146 in steps of 2, and 146 is above the limit of 148 - 4 = 144.
    EXPECT_GE(min, lowest - 2 * step) << "the axis starts near the lowest class, not at 0";
    EXPECT_LE(max, highest + 2 * step);
    EXPECT_EQ(lines[9], "axis\tNone\tNone\tNone\tGeneral") << "the head counts are read from 0";
    // The cell under the chart: the chart covers 15 rows from one row under the table.
    const int noteRow = (GetParam() == Method::Balanced ? 7 : 4) + 17;
    char note[120];
    std::snprintf(note, sizeof note, "note\tA%d\t纵轴：从 %.2f 到 %.2f", noteRow, min, max);
    EXPECT_EQ(lines[10], note);
}

// What the summary says below the balance line (a rule not met, the draw number) and the student a lock
// to a class that does not exist leaves in no class: on the 统计 sheet and the PDF's summary page, so
// the class lists with them account for the whole roster.
TEST(ClassListsNotes, carryTheSummarysLinesAndTheStudentsInNoClass) {
    TestSession session;
    session.stage(students(12));
    // Key a names the student and a1 the class. Class 9 does not exist among the three asked for
    // below, so student 005 ends up in no class. The rules must be written before the division
    // that reads them.
    session.writeRules("[zd]\r\na=005\r\na1=9\r\n");
    session.desktop.inputAnswers = {"3"};
    division::BalanceOptions options;
    // A fixed draw number makes the line 摇号号码：7 predictable in both files.
    options.drawNumber = 7;
    ASSERT_TRUE(division::runBalancedDivision(session.context, options).isDone());
    const std::string unmet = "未满足：学号005指定的班级9不存在，该生未分入任何班级";
    // Makes sure the summary itself has the line first, so that a failure further down points to
    // the exports and not to the division.
    ASSERT_NE(utf8(session.window.summaryBox.text()).find(unmet), std::string::npos);

    const auto workbookPath = session.dir.path() / "classes.xlsx";
    ASSERT_EQ(exportClassLists(session.context, ExportFormat::ClassWorkbook, workbookPath), "");
    const workbook::ReadResult read = workbook::readWorkbook(workbookPath);
    ASSERT_TRUE(read.ok()) << read.message;
    const workbook::Sheet& statistics = read.workbook.sheets.back();
    std::vector<std::string> firstColumn;
    for (int row = 0; row < statistics.rowCount(); ++row) {
        firstColumn.emplace_back(statistics.cell(row, 0).text);
    }
    // Below them the charts, over 15 rows from one row under the table, and the averages axis's range.
    const int tableEnd = statistics.rowCount() - 17;
    // The next lines step back six rows from tableEnd, which must not reach before the first row.
    ASSERT_GT(tableEnd, 6);
    EXPECT_EQ(firstColumn.back().rfind("纵轴：从 ", 0), 0u) << firstColumn.back();
    const std::vector<std::string> tail(firstColumn.begin() + tableEnd - 6, firstColumn.begin() + tableEnd);
    EXPECT_EQ(tail, (std::vector<std::string>{unmet, "摇号号码：7", "", "未分入任何班级的学生：1名", "学号", "005"}));
    // Column 6 is 班级: the row keeps the class the rule asked for, although there is no such class.
    EXPECT_EQ(statistics.cell(tableEnd - 1, 6).text, "9");
    int classRows = 0;
    // The last sheet is 统计 and is left out, and each class sheet's title row is subtracted. Of the
    // 12 students, 11 are on class sheets and 1 is in the list of those in no class.
    for (std::size_t sheet = 0; sheet + 1 < read.workbook.sheets.size(); ++sheet) {
        classRows += read.workbook.sheets[sheet].rowCount() - 1;
    }
    EXPECT_EQ(classRows + 1, 12) << "the class sheets and the one student in no class: the whole roster";

    // Checked only here, so that the workbook half of the test runs on a machine without pdftotext
    // too.
    if (std::system("pdftotext -v >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
    const auto pdfPath = session.dir.path() / "classes.pdf";
    ASSERT_EQ(exportClassLists(session.context, ExportFormat::ClassListPdf, pdfPath), "");
    const std::string text = run("pdftotext " + quoted(pdfPath) + " -");
    for (const std::string& expected : {std::string("分数段人数差"), unmet, std::string("摇号号码：7"),
                                        std::string("未分入任何班级：学号005（学生5），班级9")}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    }
}

// --- the printable class lists ------------------------------------------------------------------

struct PdfCase {
    const char* name;
    int students;
    int classes;
    int pages;  // every class's pages and the statistics page
};

class ClassListPdfFile : public ::testing::TestWithParam<PdfCase> {};

// A class of 50 fits on one page, and so do 51 and 52 in slightly tighter rows; the 53rd student starts a
// second page, under the column titles again. No page after a class's first holds only one or two of
// its students.
TEST_P(ClassListPdfFile, holdsEveryHeadingOnceAndEveryStudentOnceOverTheExpectedPages) {
    if (std::system("pdftotext -v >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
    const PdfCase& param = GetParam();
    TestSession session;
    divide(session, param.students, param.classes);
    const auto target = session.dir.path() / "classes.pdf";
    ASSERT_EQ(exportClassLists(session.context, ExportFormat::ClassListPdf, target), "");

    const std::string text = run("pdftotext -layout " + quoted(target) + " -");
    // pdftotext ends every page with a form feed.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), param.pages);
    std::map<std::string, int> headings, numbers;
    int titleRows = 0;
    int studentsOnPage = 0;
    bool continued = false;  // the page goes on with a class begun before
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // pdftotext puts the form feed directly before the next page's first line, so this line
        // closes the page before it. The text ends with a form feed, which arrives as a last line
        // of its own, so the final page is checked as well. A first page with one or two students
        // passes, since continued is false there.
        if (line.starts_with("\f")) {
            EXPECT_FALSE(continued && studentsOnPage < 3) << "a page with only " << studentsOnPage << " students";
            studentsOnPage = 0;
            continued = false;
        }
        continued = continued || line.find("（续）") != std::string::npos;
        std::istringstream words(line);
        std::vector<std::string> tokens{std::istream_iterator<std::string>(words), {}};
        // The stream treats a leading form feed as white space, so the heading at the top of a
        // later page still has its class as the first token. The second token must be exactly
        // 学生名单, so a heading with （续） attached to it is not counted.
        if (tokens.size() >= 2 && tokens[1] == "学生名单") {
            ++headings[tokens[0]];
        }
        titleRows += !tokens.empty() && tokens[0] == "学号" ? 1 : 0;
        // A student's row has seven tokens with the gender third. This relies on names without
        // spaces, as a space would make it eight tokens.
        if (tokens.size() == 7 && (tokens[2] == "男" || tokens[2] == "女")) {
            // Counting instead of collecting numbers shows repeats: a student printed on two pages
            // gets 2, where the expected map has 1.
            ++numbers[tokens[0]];
            ++studentsOnPage;
        }
    }
    std::map<std::string, int> everyHeadingOnce, everyStudentOnce;
    for (int c = 1; c <= param.classes; ++c) {
        everyHeadingOnce[std::to_string(c) + "班"] = 1;
    }
    // students gives the same list for the same count, so this is the roster that divide staged.
    for (const Student& s : students(param.students)) {
        everyStudentOnce[s.number] = 1;
    }
    EXPECT_EQ(headings, everyHeadingOnce);
    EXPECT_EQ(numbers, everyStudentOnce);
    EXPECT_EQ(titleRows, param.pages - 1) << "column titles on every page of a class";
    EXPECT_NE(text.find("各班总分平均分"), std::string::npos);
    EXPECT_NE(text.find("各班男女生人数"), std::string::npos);
    EXPECT_NE(text.find("第 " + std::to_string(param.pages) + " 页，共 " + std::to_string(param.pages) + " 页"),
              std::string::npos);
}

// The page count is the classes' pages plus one for the statistics. Two classes of 52 take 1 + 1 +
// 1 = 3 pages, and two of 53 take 2 + 2 + 1 = 5. The sizes 50 to 53 surround the point where a
// class needs its second page.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ClassListPdfFile,
    ::testing::Values(PdfCase{"fiftyEachOnOnePage", 100, 2, 3}, PdfCase{"fiftyOneEachOnOnePage", 102, 2, 3},
                      PdfCase{"fiftyTwoEachOnOnePage", 104, 2, 3}, PdfCase{"fiftyThreeEachOnTwoPages", 106, 2, 5},
                      PdfCase{"ninetyNineEachOnTwoPages", 198, 2, 5}, PdfCase{"threeClassesOfSeven", 21, 3, 4}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Whichever writer the build draws with: every class's heading and every student with the name in
// Chinese on the class's page, and the summary's, over one page per class and one for the summary.
TEST(ClassListPdfFile, readsBackEveryClassAndEveryStudentsNameInChinese) {
    if (std::system("pdftotext -v >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
    std::vector<Student> roster = students(9);
    // The names are all different, so the set compared at the end stands for nine students. They
    // are two to four characters long and hold no spaces, which the seven tokens of a row depend
    // on.
    const char* const names[] = {"王小明", "欧阳晓明", "张三丰", "李四", "赵钱孙", "周吴郑王", "冯陈", "褚卫", "蒋沈韩杨"};
    for (std::size_t i = 0; i < roster.size(); ++i) {
        roster[i].name = names[i];
    }
    TestSession session;
    session.stage(roster);
    session.desktop.inputAnswers = {"3"};
    ASSERT_TRUE(division::runDivisionCommand(session.context).isDone());
    // The file name is Chinese too, so the save and the command line both have to carry a path
    // outside ASCII.
    const auto target = session.dir.path() / u8"班级名单.pdf";
    ASSERT_EQ(exportClassLists(session.context, ExportFormat::ClassListPdf, target), "");

    const std::string text = run("pdftotext -layout " + quoted(target) + " -");
    std::vector<std::string> pages(1);
    for (char c : text) {
        if (c == '\f') {
            pages.emplace_back();
        } else {
            pages.back().push_back(c);
        }
    }
    ASSERT_EQ(pages.size(), 5u) << "three classes, the summary, and what follows the last form feed";
    EXPECT_EQ(pages.back(), "");
    std::set<std::string> printed;
    for (std::size_t page = 0; page < 3; ++page) {
        const std::string heading = std::to_string(page + 1) + "班 学生名单";
        EXPECT_NE(pages[page].find(heading), std::string::npos) << pages[page];
        EXPECT_NE(pages[page].find("第 " + std::to_string(page + 1) + " 页，共 4 页"), std::string::npos);
        std::istringstream lines(pages[page]);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            const std::vector<std::string> tokens{std::istream_iterator<std::string>(words), {}};
            if (tokens.size() == 7 && (tokens[2] == "男" || tokens[2] == "女")) {
                // The last column is 班级. With one page for each class, in order, it must equal the
                // page's number.
                EXPECT_EQ(tokens[6], std::to_string(page + 1)) << line;
                printed.insert(tokens[1]);
            }
        }
    }
    EXPECT_EQ(printed, std::set<std::string>(std::begin(names), std::end(names)));
    EXPECT_NE(pages[3].find("分班统计"), std::string::npos) << pages[3];
    EXPECT_NE(pages[3].find("各班男女生人数"), std::string::npos) << pages[3];
}

TEST(ClassListPdfFile, embedsItsFonts) {
    if (std::system("pdffonts -v >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "pdffonts (poppler-utils) is not installed";
    }
    TestSession session;
    divide(session, 6, 2);
    const auto target = session.dir.path() / "classes.pdf";
    ASSERT_EQ(exportClassLists(session.context, ExportFormat::ClassListPdf, target), "");
    const std::string fonts = run("pdffonts " + quoted(target));
    std::istringstream lines(fonts);
    int listed = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> tokens{std::istream_iterator<std::string>(words), {}};
        // Font types such as CID TrueType contain spaces, so the columns are counted from the end:
        // emb, sub, uni and the two numbers of the object ID are the last five tokens. The header
        // and the line of dashes have neither yes nor no in that place and are passed over.
        if (tokens.size() >= 5 && (tokens[tokens.size() - 5] == "yes" || tokens[tokens.size() - 5] == "no")) {
            ++listed;
            EXPECT_EQ(tokens[tokens.size() - 5], "yes") << line;  // the "emb" column
        }
    }
    // Without a single font listed, the loop above would have checked nothing.
    EXPECT_GT(listed, 0) << fonts;
}

// --- the dialog's entries ------------------------------------------------------------------------

struct TargetCase {
    const char* name;
    // Counts the dialog's entries from 0; -1 stands for an entry that is not known.
    int filterIndex;
    const char* chosen;
    ExportFormat format;
    const char* saved;
};

class ExportTargetFor : public ::testing::TestWithParam<TargetCase> {};

// Feeds the dialog's answer, a path and an entry, straight to exportTargetFor. No session or file
// is involved, so the paths need not exist.
TEST_P(ExportTargetFor, theChosenEntryDecidesTheFormatAndTheExtension) {
    const TargetCase& param = GetParam();
    const ExportTarget target = exportTargetFor({core::pathFromUtf8(param.chosen), param.filterIndex});
    EXPECT_EQ(target.format, param.format);
    EXPECT_EQ(core::utf8FromPath(target.path), param.saved);
}

// The per-class and PDF entries append their extension unless the name already ends in it, in
// either case: 名单.XLSX stays, 名单.xls becomes 名单.xls.xlsx, and the dot in 3.1班 does not count as an
// extension. The first entry accepts a typed .xlsx. With an unknown entry the extension decides,
// and .xlsx then means the plain list.
INSTANTIATE_TEST_SUITE_P(
    Entries, ExportTargetFor,
    ::testing::Values(TargetCase{"xlsWithoutExtension", 0, "/d/名单", ExportFormat::List, "/d/名单.xls"},
                      TargetCase{"xlsxWithoutExtension", 1, "/d/名单", ExportFormat::List, "/d/名单.xlsx"},
                      TargetCase{"xlsEntryKeepsATypedXlsx", 0, "/d/名单.xlsx", ExportFormat::List, "/d/名单.xlsx"},
                      TargetCase{"perClassWithoutExtension", 2, "/d/名单", ExportFormat::ClassWorkbook, "/d/名单.xlsx"},
                      TargetCase{"perClassUpperCase", 2, "/d/名单.XLSX", ExportFormat::ClassWorkbook, "/d/名单.XLSX"},
                      TargetCase{"perClassOtherExtension", 2, "/d/名单.xls", ExportFormat::ClassWorkbook,
                                 "/d/名单.xls.xlsx"},
                      TargetCase{"pdfWithoutExtension", 3, "/d/名单", ExportFormat::ClassListPdf, "/d/名单.pdf"},
                      TargetCase{"pdfWithDotInName", 3, "/d/3.1班", ExportFormat::ClassListPdf, "/d/3.1班.pdf"},
                      TargetCase{"unknownEntryPdf", -1, "/d/x.PDF", ExportFormat::ClassListPdf, "/d/x.PDF"},
                      TargetCase{"unknownEntryXlsx", -1, "/d/x.xlsx", ExportFormat::List, "/d/x.xlsx"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ExportDialog, offersThePerClassWorkbookAndThePdfAfterTheExistingEntries) {
    TestSession session;
    // No file answer is scripted, which counts as cancelling. The request is recorded all the
    // same, so its filter can be read below.
    EXPECT_TRUE(runDivisionExportCommand(session.context).isRefused()) << "the scripted user cancels";
    ASSERT_EQ(session.desktop.fileRequests.size(), 1u);
    // Each entry is a title and a pattern. Their order is a contract: the tests here choose the
    // per-class workbook as 2 and the PDF as 3, so an entry inserted before them would shift those
    // numbers.
    EXPECT_EQ(
        utf8(session.desktop.fileRequests[0].filter),
        "EXCEL文件|*.XLS|EXCEL 2007文件|*.xlsx|每班一张工作表|*.xlsx|PDF文件|*.pdf|公示名单|*.pdf|公示名单|*.xlsx|"
        "分班记录|*.txt");
}

TEST(ExportDialog, thePerClassEntryWithANameWithoutExtensionSavesTheWorkbookOfEveryClass) {
    TestSession session;
    divide(session, 12, 3);
    session.desktop.fileAnswers = {session.dir.path() / u8"名单"};
    session.desktop.filterAnswers = {2};
    // This test saves through runClassExportCommand and the next one through
    // runDivisionExportCommand, so both commands are shown to honour the chosen entry.
    EXPECT_TRUE(runClassExportCommand(session.context).isDone());
    EXPECT_TRUE(session.desktop.messages.empty());
    EXPECT_EQ(utf8(session.window.statusLine.text()), "导出完毕！");
    const workbook::ReadResult read = workbook::readWorkbook(session.dir.path() / core::pathFromUtf8("名单.xlsx"));
    ASSERT_TRUE(read.ok()) << read.message;
    std::vector<std::string> names;
    for (const auto& sheet : read.workbook.sheets) {
        names.push_back(sheet.name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"1班", "2班", "3班", "统计"}));
}

TEST(ExportDialog, thePdfEntryWritesAPdf) {
    TestSession session;
    divide(session, 8, 2);
    session.desktop.fileAnswers = {session.dir.path() / "lists"};
    session.desktop.filterAnswers = {3};
    EXPECT_TRUE(runDivisionExportCommand(session.context).isDone());
    EXPECT_TRUE(session.desktop.messages.empty());
    std::ifstream in(session.dir.path() / "lists.pdf", std::ios::binary);
    // If the file is missing or shorter, the unread bytes stay zero and the comparison below
    // fails.
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
}

struct RefusalCase {
    const char* name;
    // A negative value skips the division entirely, while 0 divides an empty roster. The two must
    // give different messages.
    int students;        // divided into 2 classes; none when negative
    const char* folder;  // under the session's directory; missing folders are not created
    const char* message;
};

class ClassListsRefused : public ::testing::TestWithParam<RefusalCase> {};

// Runs each case for both the per-class workbook and the PDF. A fresh session for each entry keeps
// the message count at one and the folder free of the other entry's file.
TEST_P(ClassListsRefused, saysWhyKeepsTheStatusLineAndWritesNothing) {
    const RefusalCase& param = GetParam();
    for (const int entry : {2, 3}) {
        TestSession session;
        if (param.students >= 0) {
            divide(session, param.students, 2);
        }
        // Set after the division, so that the check below can tell an untouched status line from
        // one rewritten by the failed export.
        session.window.statusLine.setText(text::gbk("分班完毕！"));
        const auto target = session.dir.path() / param.folder / "lists";
        session.desktop.fileAnswers = {target};
        session.desktop.filterAnswers = {entry};
        EXPECT_TRUE(core::runCommand(session.context, runDivisionExportCommand).isFailed());
        ASSERT_EQ(session.desktop.messages.size(), 1u) << "entry " << entry;
        EXPECT_NE(utf8(session.desktop.messages[0].text).find(param.message), std::string::npos)
            << utf8(session.desktop.messages[0].text);
        EXPECT_EQ(utf8(session.window.statusLine.text()), "分班完毕！");
        // The chosen name has no extension, so both names a save could have produced are looked
        // for.
        EXPECT_FALSE(std::filesystem::exists(target.parent_path() / "lists.xlsx"));
        EXPECT_FALSE(std::filesystem::exists(target.parent_path() / "lists.pdf"));
    }
}

// The missing folder is tried with six divided students, so that the folder is the one thing left
// to fail. Its name must appear in the message.
INSTANTIATE_TEST_SUITE_P(Cases, ClassListsRefused,
                         ::testing::Values(RefusalCase{"beforeAnyDivision", -1, ".", "还没有分班"},
                                           RefusalCase{"divisionWithoutStudents", 0, ".", "没有学生"},
                                           RefusalCase{"folderMissing", 6, "no-such-folder", "no-such-folder"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Lists the names directly in a folder, without going into subfolders. Comparing the sets from
// before and after a save shows any file that was added or removed.
std::set<std::string> names(const std::filesystem::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        out.insert(core::utf8FromPath(entry.path().filename()));
    }
    return out;
}

TEST(ClassLists, anExistingFileIsReplacedWholeAndNoTemporaryFileStays) {
    TestSession session;
    divide(session, 6, 2);
    for (const auto& [file, format] :
         {std::pair{"lists.pdf", ExportFormat::ClassListPdf}, std::pair{"lists.xlsx", ExportFormat::ClassWorkbook}}) {
        const auto target = session.dir.path() / file;
        // The unnamed stream is closed at the end of this statement, so the old content is on disk
        // before the folder is listed and the export starts.
        std::ofstream(target, std::ios::binary) << "old";
        const auto before = names(session.dir.path());
        ASSERT_EQ(exportClassLists(session.context, format, target), "");
        std::ifstream in(target, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // An .xlsx file is a ZIP archive, which begins with PK and the bytes 3 and 4. Either
        // signature shows that the new content starts at the first byte, in place of the old text.
        EXPECT_EQ(bytes.substr(0, 4), format == ExportFormat::ClassListPdf ? "%PDF" : "PK\x03\x04") << file;
        EXPECT_EQ(names(session.dir.path()), before) << file;
    }
}

#ifdef QUORVEL_PDF_CAIRO
// Without cairo and pango there is no PDF: the save says so, names the library, and touches no file,
// whether one was there before or not.
TEST(ClassLists, aPdfWithoutItsLibrariesIsRefusedAndNoFileIsTouched) {
    TestSession session;
    divide(session, 6, 2);
    std::string refused;
    const std::optional<ClassLists> lists = collectClassLists(session.context, refused);
    // Collecting the lists is separate from writing them, so this part must succeed before the
    // writer is given libraries that did not load. It also guards the dereference of lists below.
    ASSERT_TRUE(lists) << refused;
    pdf::LibraryNames libraryNames = pdf::systemLibraryNames();
    // Only the pango name is replaced, by one that no system provides, so the failure does not
    // depend on what is installed on the machine.
    libraryNames.pango = "libquorvel-absent.so.0";
    const pdf::Libraries missing = pdf::load(libraryNames);
    ASSERT_FALSE(missing.ok());

    const auto old = session.dir.path() / "old.pdf";
    std::ofstream(old, std::ios::binary) << "old";
    const auto before = names(session.dir.path());
    // One target exists and the other does not: the refusal must neither remove the first nor
    // create the second.
    for (const auto& target : {old, session.dir.path() / "new.pdf"}) {
        const workbook::WriteResult result = saveClassListPdf(*lists, target, missing);
        EXPECT_EQ(result.error, workbook::WriteError::CannotWrite);
        const std::string message = workbook::describe(result);
        EXPECT_NE(message.find("PDF 生成失败，缺少生成 PDF 所需的程序库"), std::string::npos) << message;
        EXPECT_NE(message.find("libquorvel-absent.so.0"), std::string::npos) << message;
        EXPECT_EQ(names(session.dir.path()), before) << message;
    }
    // The list of names would not show a file that was emptied or overwritten, so the old content
    // is read back as well.
    std::ifstream in(old, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "old");
}
#endif  // QUORVEL_PDF_CAIRO

}  // namespace
}  // namespace quorvel::exporting
