// quorvel-cli read: a workbook's cells as the import run turns them into text, one row a line.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/Batch.h"
#include "workbook/write/WorkbookWriter.h"
#include "support/TestSession.h"
#include "support/Shell.h"

namespace quorvel::batch {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using workbook::OutCell;

// Runs the read command in-process on workbooks that the tests write, or have written by Python
// and Perl libraries, and compares status, standard output and standard error exactly. The usual
// path is to build a file in a temporary folder, pass its name through cli, and split the captured
// text with lines and cells where whole-text comparison is not enough. Tests that depend on an
// outside writer are skipped when it is not installed. Status 0 means success, 1 a file or sheet
// that cannot be read, and 2 wrong arguments.
struct CliRun {
    int status;
    std::string out, err;
};

// The command writes to string streams instead of the process's own output, so both texts can be
// compared. The temporary folder is passed as its folder argument; tests that divide name their
// own data folder and rules file to stay apart from one another.
CliRun cli(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    const int status = runCommandLine(arguments, fs::temp_directory_path(), out, err);
    return {status, out.str(), err.str()};
}

// Empty lines in the middle are kept, but the line break at the end starts no further line:
// "a\n\nb\n" gives three entries and an empty text none. The counts of error lines below rely on
// this.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

// Empty cells are kept, including one after a final tab: "a\t\t" gives three cells and an empty
// line gives one. Splitting at raw tabs is enough because read prints a tab inside a cell as an
// escape.
std::vector<std::string> cells(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
        out.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    out.push_back(line.substr(start));
    return out;
}

// EXPECT is used because a fatal assertion cannot return from a function that has a result. After
// a failed save the path is still returned, and the test goes on to fail on reading it.
fs::path saveSheets(const fs::path& path, std::vector<workbook::OutSheet> sheets) {
    workbook::OutWorkbook book;
    book.sheets = std::move(sheets);
    const auto result = workbook::saveWorkbook(book, path);
    EXPECT_TRUE(result.ok()) << workbook::describe(result);
    return path;
}

// The sheet's only cell holds the sheet's own name, so the output of read tells which sheet was
// picked.
workbook::OutSheet namedSheet(const std::string& name) { return {name, {{OutCell::ofText(name)}}}; }

// The roster of writers/roster.py and writers/roster.pl as read prints it: the first sheet is 说明,
// so this is the sheet named SHEET1. Its column 备注 is none of the six fields: the kinds line follows.
const char* const kExpected =
    "学号\t姓名\t性别\t指标分数一\t指标分数二\t总分\t备注\t\n"
    "001\t张三\t男\t90\t85.5\t175.5\ta\\tb\t\n"
    "002\t李四\t女\t-3\t0.001\t123456789012\tline1\\nline2\t\n"
    "3\t王五\t男\t\t2024年9月1日\t2024年9月1日8时30分15秒\tC:\\\\dir\\\\\t\n"
    "\t\t\t\t\t\t\t\n"
    "005\t 钱七 \tM\t真\t假\t2024年9月1日8时30分\t2024年9月1日9时\t尾\n"
    "\n"
    "列类型\t字段\t字段\t字段\t字段\t字段\t字段\t类别\t\n";

struct Writer {
    const char* name;
    const char* file;
    const char* command;  // {w}: the writers folder, {out}: the workbook
};

class IndependentWriters : public ::testing::TestWithParam<Writer> {};

// The environment variable wins when it is set. Otherwise the folder is found from the path this
// source had when it was compiled, which works only while the sources are still there.
std::string writersDir() {
    const char* source = std::getenv("QUORVEL_SOURCE_DIR");
    return source ? std::string(source) + "/tests/cli_read/writers"
                  : (fs::path(__FILE__).parent_path() / "writers").string();
}

TEST_P(IndependentWriters, readBackEqualsTheExpectedTable) {
    TempDir dir;
    const fs::path file = dir.path() / GetParam().file;
    std::string command = GetParam().command;
    // The lengths 3 and 5 are those of the placeholders. Every command must contain both: if one
    // is missing, find returns npos and replace throws.
    command.replace(command.find("{w}"), 3, writersDir());
    command.replace(command.find("{out}"), 5, file.string());
    const int code = test::shellExitCode("(" + command + ") >/dev/null 2>&1");
    // 127 is the shell's status for a command that it cannot find, and 3 is taken as the writer
    // script's sign that its library is absent. Any other nonzero status is a real failure and
    // must not be skipped.
    if (code == 3 || code == 127) {
        GTEST_SKIP() << GetParam().name << " is not installed";
    }
    ASSERT_EQ(code, 0) << command;

    const CliRun read = cli({"read", file.string()});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.err, "");
    EXPECT_EQ(read.out, kExpected);

    // The roster is the second sheet, yet plain read printed it above because its name is Sheet1
    // in another case. The first sheet is reached only by name.
    EXPECT_EQ(cli({"read", file.string(), "--sheets"}).out, "说明\nSHEET1\n");
    EXPECT_EQ(cli({"read", file.string(), "--sheet", "说明"}).out, "名册在第二页\n");
    EXPECT_EQ(cli({"read", file.string(), "--sheet", "sheet1"}).out, kExpected);
}

INSTANTIATE_TEST_SUITE_P(Writers, IndependentWriters,
                         ::testing::Values(Writer{"xlwt", "xlwt.xls", "/usr/bin/python3 {w}/roster.py xlwt {out}"},
                                           Writer{"openpyxl", "openpyxl.xlsx",
                                                  "/usr/bin/python3 {w}/roster.py openpyxl {out}"},
                                           Writer{"writeexcel", "writeexcel.xls", "perl {w}/roster.pl {out}"}),
                         [](const auto& row) { return std::string(row.param.name); });

// Formatted blanks to the sheet's last cell (XFD1048576, IV65535 and row 65,536, trailing CSV
// commas): read prints the four rows of six cells that hold data, and divide imports three students.
class FormattedBlanks : public ::testing::TestWithParam<const char*> {};

TEST_P(FormattedBlanks, readAndDivideSeeOnlyTheRowsThatHoldData) {
    TempDir dir;
    const std::string format = GetParam();
    const fs::path file = dir.path() / ("blanks." + format);
    const char* source = std::getenv("QUORVEL_SOURCE_DIR");
    // The script belongs to another test folder, so the fallback climbs two levels from this
    // source file, to the tests folder, before going down again.
    const std::string writer =
        ((source ? fs::path(source) / "tests" : fs::path(__FILE__).parent_path().parent_path()) /
         "workbook_read/writers/formatted_blanks.py")
            .string();
    const int code =
        test::shellExitCode("/usr/bin/python3 " + writer + " " + format + " " + file.string() + " >/dev/null 2>&1");
    if (code == 3 || code == 127) {
        GTEST_SKIP() << "the writer for ." << format << " is not installed";
    }
    ASSERT_EQ(code, 0);

    const CliRun read = cli({"read", file.string()});
    ASSERT_EQ(read.status, 0) << read.err;
    // Each line has exactly five tabs and nothing follows the fourth row. A formatted blank
    // counted as data would add trailing tabs or empty lines.
    EXPECT_EQ(read.out,
              "学号\t姓名\t性别\t指标分数一\t指标分数二\t总分\n"
              "001\t张三\t男\t90\t85.5\t175.5\n"
              "002\t李四\t女\t80\t70\t150\n"
              "003\t王五\t男\t60\t65\t125\n");

    std::ofstream(dir.path() / "none.ini").flush();  // a rules file without rules
    const CliRun divide = cli({"divide", file.string(), "--data-dir", (dir.path() / "data").string(), "--overrides",
                               (dir.path() / "none.ini").string()});
    ASSERT_EQ(divide.status, 0) << divide.err;
    // Only the beginning is compared, because the fingerprint after the label depends on the
    // file's content.
    EXPECT_TRUE(divide.err.starts_with("导入成功！共导入记录：3条。\n名册指纹：")) << divide.err;
    EXPECT_EQ(lines(divide.out).size(), 4u + 1u + 2u) << divide.out;  // titles, 3 students, gap, 2 classes
}

INSTANTIATE_TEST_SUITE_P(Writers, FormattedBlanks, ::testing::Values("xlsx", "xls", "csv"),
                         [](const auto& row) { return std::string(row.param); });

TEST(ReadCommand, theTemplateIs201LinesOfSixCellsNumbered001To200) {
    TempDir dir;
    const fs::path file = dir.path() / "template.xls";
    const std::string image = workbook::rosterTemplateImage();
    // The image is written with its length in binary mode, since a workbook holds zero bytes that
    // would end a C string early.
    std::ofstream(file, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));

    const CliRun read = cli({"read", file.string()});
    ASSERT_EQ(read.status, 0) << read.err;
    const auto rows = lines(read.out);
    ASSERT_EQ(rows.size(), 201u);
    EXPECT_EQ(rows[0], "学号\t姓名\t性别\t指标分数一\t指标分数二\t总分");
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto row = cells(rows[i]);
        ASSERT_EQ(row.size(), 6u) << rows[i];
        const std::string number = std::to_string(i);
        // Pads to three digits: 7 gets two zeros and becomes 007, 42 becomes 042, and 200 gets
        // none. The min keeps the unsigned subtraction from wrapping if a number ever had more
        // than three digits.
        EXPECT_EQ(row[0], std::string(3 - std::min<std::size_t>(3, number.size()), '0') + number);
        EXPECT_TRUE(row[2] == "男" || row[2] == "女") << rows[i];
    }
    EXPECT_EQ(cli({"read", file.string(), "--sheets"}).out, "Sheet1\nSheet2\nSheet3\n");
}

TEST(ReadCommand, startsAtA1WhereverTheDataStartAndEscapesEveryLineBreak) {
    TempDir dir;
    // Two empty rows and two empty leading cells put the first value in C3. The widest row has
    // four cells, so each empty row is printed as three tabs and the last row ends in a tab for
    // its missing fourth cell.
    workbook::OutSheet sheet{"Sheet1", {{}, {}}};
    sheet.rows.push_back({{}, {}, OutCell::ofText("a\\b\tc\r\nd"), OutCell::ofNumber(0.29)});
    sheet.rows.push_back({{}, {}, OutCell::ofNumber(-0.5)});
    const fs::path file = saveSheets(dir.path() / "offset.xls", {sheet});
    const CliRun read = cli({"read", file.string()});
    EXPECT_EQ(read.status, 0);
    // The backslash is doubled as well, so a backslash followed by the letter t in a cell stays
    // distinct from an escaped tab. The carriage return and the line feed are escaped separately.
    EXPECT_EQ(read.out, "\t\t\t\n\t\t\t\n\t\ta\\\\b\\tc\\r\\nd\t0.29\n\t\t-0.5\t\n");
    EXPECT_EQ(escapeForLine("\\\t\r\n"), "\\\\\\t\\r\\n");
}

// The kinds line: after a roster's rows when row 1 names a column beyond the six fields, each column's
// kind under its position; never for the six fields alone, nor for a sheet that names none of them.
TEST(ReadCommand, aRosterWithColumnsBeyondTheSixFieldsEndsWithTheirKinds) {
    TempDir dir;
    const auto t = [](const char* text) { return OutCell::ofText(text); };
    const auto n = [](double value) { return OutCell::ofNumber(value); };
    // The columns cover the different cases: 体育 holds 85, a number typed as text with spaces, and
    // a blank, and is still a subject; the third has a value but no title; 住校 holds words and is a
    // category; 空列 has a title but only blanks.
    workbook::OutSheet roster{"Sheet1",
                              {{t("学号"), t("体育"), {}, t("住校"), t("总分"), t("空列")},
                               {t("001"), n(85), n(1), t("是"), n(170), {}},
                               {t("002"), t(" 92.5 "), {}, {}, n(160), {}},
                               {t("003"), {}, {}, t("否"), n(150), t(" ")}}};
    const CliRun read = cli({"read", saveSheets(dir.path() / "extras.xlsx", {roster}).string()});
    ASSERT_EQ(read.status, 0) << read.err;
    const auto shown = lines(read.out);
    ASSERT_EQ(shown.size(), 4u + 2u) << read.out;
    EXPECT_EQ(shown[4], "");
    // The untitled third column gets an empty place, so the kinds after it stay under their
    // columns. 空列, without a single value, is shown as a category.
    EXPECT_EQ(shown[5], "列类型\t字段\t学科\t\t类别\t字段\t类别");

    workbook::OutSheet sixFields{"Sheet1",
                                 {{t("学号"), t("姓名"), t("性别"), t("指标分数一"), t("指标分数二"), t("总分")},
                                  {t("001"), t("甲"), t("男"), n(90), n(80), n(170)}}};
    EXPECT_EQ(cli({"read", saveSheets(dir.path() / "six.xlsx", {sixFields}).string()}).out,
              "学号\t姓名\t性别\t指标分数一\t指标分数二\t总分\n001\t甲\t男\t90\t80\t170\n");
    workbook::OutSheet notARoster{"Sheet1", {{t("说明")}, {t("名册在第二页")}}};
    EXPECT_EQ(cli({"read", saveSheets(dir.path() / "note.xlsx", {notARoster}).string()}).out, "说明\n名册在第二页\n");
}

// One choice of sheet: the names in workbook order, the options added after the file name, and the
// status and output expected.
struct SheetCase {
    const char* name;
    std::vector<const char*> sheets;
    std::vector<std::string> options;
    int status;
    const char* out;
};

class SheetChoice : public ::testing::TestWithParam<SheetCase> {};

TEST_P(SheetChoice, readsTheSheetTheImportReadsOrTheOneNamed) {
    TempDir dir;
    std::vector<workbook::OutSheet> sheets;
    for (const char* name : GetParam().sheets) {
        sheets.push_back(namedSheet(name));
    }
    const fs::path file = saveSheets(dir.path() / "sheets.xlsx", sheets);
    std::vector<std::string> arguments = {"read", file.string()};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    const CliRun read = cli(arguments);
    EXPECT_EQ(read.status, GetParam().status);
    EXPECT_EQ(read.out, GetParam().out);
    // A failure must say so in exactly one line on standard error, and a success must leave it
    // empty.
    EXPECT_EQ(lines(read.err).size(), read.status == 0 ? 0u : 1u) << read.err;
}

// Without an option, a sheet called Sheet1 in any case comes before the first sheet, which is only
// the fallback. With --sheet there is no fallback: a missing name gives status 1 and no output,
// even though the workbook has another sheet.
INSTANTIATE_TEST_SUITE_P(
    Cases, SheetChoice,
    ::testing::Values(SheetCase{"sheet1InAnyCaseEvenWhenNotFirst", {"名单", "sHEET1"}, {}, 0, "sHEET1\n"},
                      SheetCase{"firstSheetWithoutSheet1", {"名单", "Sheet2"}, {}, 0, "名单\n"},
                      SheetCase{"namedSheet", {"名单", "Sheet2"}, {"--sheet", "Sheet2"}, 0, "Sheet2\n"},
                      SheetCase{"namedSheetInAnotherCase", {"名单", "Sheet2"}, {"--sheet", "sheet2"}, 0, "Sheet2\n"},
                      SheetCase{"noSuchSheet", {"名单"}, {"--sheet", "Sheet1"}, 1, ""},
                      SheetCase{"sheetNames", {"名单", "b", "Sheet1"}, {"--sheets"}, 0, "名单\nb\nSheet1\n"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ReadCommand, aBlankSheetPrintsNothing) {
    TempDir dir;
    const fs::path file = saveSheets(dir.path() / "blank.xls", {{"Sheet1", {}}});
    const CliRun read = cli({"read", file.string()});
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.out, "");
}

TEST(ReadCommand, anUnreadableFileIsOneLineOnStandardErrorAndStatus1) {
    TempDir dir;
    std::ofstream(dir.path() / "junk.xls", std::ios::binary) << "not a workbook\nat all";
    // This file starts with the four bytes of a zip entry, as a real xlsx does, but has no archive
    // behind them. It fails later than junk.xls, whose first bytes already fit no workbook.
    std::ofstream(dir.path() / "cut.xlsx", std::ios::binary) << "PK\x03\x04 and then nothing";
    // The second entry is the temporary folder itself: a path that exists but is not a file has to
    // fail like the others.
    for (const fs::path& file :
         {dir.path() / "missing.xls", dir.path(), dir.path() / "junk.xls", dir.path() / "cut.xlsx"}) {
        for (const bool listSheets : {false, true}) {
            const CliRun read = listSheets ? cli({"read", file.string(), "--sheets"}) : cli({"read", file.string()});
            EXPECT_EQ(read.status, 1) << file;
            EXPECT_EQ(read.out, "") << file;
            ASSERT_EQ(lines(read.err).size(), 1u) << read.err;
            EXPECT_TRUE(read.err.starts_with("quorvel-cli: ")) << read.err;
            // Checked separately because lines gives one entry whether or not the text ends in a
            // line break.
            EXPECT_TRUE(read.err.ends_with("\n"));
        }
    }
}

TEST(ReadCommand, usageErrorsGiveStatus2) {
    // The arguments are, in order, no file, two files, an option without its value, two options
    // that exclude each other, and an option that belongs to divide. None of the named files is
    // created, so status 2 instead of 1 also shows that arguments are checked before a file is
    // opened.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"read"},
                                                      {"read", "a.xls", "b.xls"},
                                                      {"read", "a.xls", "--sheet"},
                                                      {"read", "a.xls", "--sheet", "x", "--sheets"},
                                                      {"read", "a.xls", "--classes", "3"}}) {
        const CliRun read = cli(arguments);
        EXPECT_EQ(read.status, 2) << arguments.back();
        EXPECT_EQ(lines(read.err).size(), 1u) << read.err;
        EXPECT_EQ(read.out, "");
    }
    // Parsing is also checked by itself, with Chinese names for both file and sheet: the file name
    // must equal the path built from UTF-8, and the sheet name must keep its bytes.
    const ParsedArguments parsed = parseArguments({"read", "名册.xls", "--sheet", "表一"});
    EXPECT_EQ(parsed.command, ParsedArguments::Command::Read);
    EXPECT_EQ(parsed.read.file, fs::path(u8"名册.xls"));
    EXPECT_EQ(parsed.read.sheet, "表一");
    EXPECT_FALSE(parsed.read.listSheets);
}

}  // namespace
}  // namespace quorvel::batch
