// quorvel-cli divide, whole runs through runCommandLine in a temporary data directory: what it
// prints, what it writes, and how each kind of failure ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "cli/CliSupport.h"
#include "core/Paths.h"
#include "record/Sha256.h"
#include "workbook/read/WorkbookReader.h"
#include "tables/TableStore.h"

namespace quorvel::batch {
namespace {

using namespace testing;

// Runs divide from the argument list to the files on disk and checks the printed lists, the
// exports and the way a run fails. Each test owns an Office, whose temporary folder holds the data
// directory, the rules file and the exports; runs within a test share it, which lets some tests
// show that a refused run leaves earlier tables as they were. Printed text is cut into blocks and
// tab-separated fields, and exported workbooks are read back into that same form, so both sides
// compare as plain strings. Refused runs must end with status 1, empty standard output and no
// export, whereas an unmet rule under --strict fails only after printing and exporting.
const std::string kTitles = "学号\t姓名\t性别\t指标分数一\t指标分数二\t总分\t班级";
const std::string kImported200 = "导入成功！共导入记录：200条。\n";

// A data directory, an override file that names nobody, and runs of divide against both.
class Office {
public:
    // The rules file exists before the first run and holds only a comment. A test that needs rules
    // overwrites it, and they stay in force for later runs on the same object.
    Office() { writeFile(overrides, "; nobody\n"); }
    CliRun divide(std::vector<std::string> arguments) {
        // The fixed options come first, so a test may put a roster path or its own options in any
        // order after them.
        arguments.insert(arguments.begin(),
                         {"divide", "--data-dir", data().string(), "--overrides", overrides.string()});
        return runCli(arguments, m_dir.path() / "program");
    }
    fs::path data() const { return m_dir.path() / "data"; }
    fs::path file(const std::string& name) const { return m_dir.path() / name; }

private:
    TempDir m_dir;

public:
    fs::path overrides = m_dir.path() / "no-overrides.ini";  // after m_dir, which it is made from
};

// Reads the leading number and ignores what follows it, so "30  女生人数" gives 30. Text without a
// leading number gives 0.
double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The number after `label` in a summary line, e.g. 男生人数 → 30.
double figure(const std::string& line, const std::string& label) {
    const std::size_t at = line.find(label);
    // No count can be -1, so a missing label fails the comparison instead of passing as 0.
    return at == std::string::npos ? -1 : number(line.substr(at + label.size()));
}

TEST(Divide, theTemplateIntoFourClassesPrints200RowsAndFourSummaryLines) {
    Office office;
    const CliRun run = office.divide({"--classes", "4"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(withoutFingerprintLines(run.err), kImported200);
    const Blocks out = blocks(run.out);
    // The title line and 200 students; the loop below starts at 1 to pass over the titles.
    ASSERT_EQ(out.division.size(), 201u);
    EXPECT_EQ(out.division[0], kTitles);
    EXPECT_TRUE(out.classList.empty());

    // Boys first, then girls, each by total from highest to lowest, dealt out 1 2 3 4 1 2 ...
    bool girls = false;
    // Higher than any total, so the first row of a group always passes the comparison. It is set
    // again at the first girl, whose total may exceed the last boy's.
    double previous = 1e9;
    for (std::size_t i = 1; i < out.division.size(); ++i) {
        const auto row = fields(out.division[i]);
        ASSERT_EQ(row.size(), 7u) << out.division[i];
        ASSERT_TRUE(row[2] == "男" || row[2] == "女") << out.division[i];
        if (row[2] == "女" && !girls) {
            girls = true;
            previous = 1e9;
        }
        // girls is never set back, so a boy in any later row is caught.
        EXPECT_FALSE(girls && row[2] == "男") << "a boy after the girls, row " << i;
        EXPECT_LE(number(row[5]), previous) << "row " << i;
        previous = number(row[5]);
        // The cycle doesn't start again at the girls. Row 5 gets (5 - 1) % 4 + 1 = 1, and with 119
        // boys the first girl is row 120 and gets 119 % 4 + 1 = 4.
        EXPECT_EQ(row[6], std::to_string((i - 1) % 4 + 1)) << "row " << i;
    }

    ASSERT_EQ(out.summary.size(), 4u);
    double boys = 0, girlsCount = 0;
    for (std::size_t c = 0; c < 4; ++c) {
        const std::string& line = out.summary[c];
        EXPECT_TRUE(line.starts_with(std::to_string(c + 1) + "班    指标分数一平均成绩为")) << line;
        EXPECT_EQ(figure(line, "共"), 50) << line;
        boys += figure(line, "男生人数");
        girlsCount += figure(line, "女生人数");
    }
    // 119 and 81 add up to the 200 imported students, so the summary loses nobody.
    EXPECT_EQ(boys, 119);
    EXPECT_EQ(girlsCount, 81);

    // The data files are there as after a start-up; the copy of the template read in is gone.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(office.data())) {
        files.push_back(core::utf8FromPath(entry.path().filename()));
    }
    // A directory is listed in no fixed order. Sorted by bytes, the ASCII names come before the
    // Chinese one.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"banji.edb", "fenban.edb", "xinxi.edb", "学生名册模板.xls"}));
}

// The plain division prints one summary line per class, so summaryLines is the number of classes
// really made.
struct CountCase {
    const char* name;
    std::vector<std::string> arguments;
    std::size_t summaryLines;
};

class ClassCount : public ::testing::TestWithParam<CountCase> {};

// The answer goes to the division command's prompt as typed: 1, 0 and negatives divide into two.
TEST_P(ClassCount, isWhatThePromptMakesOfTheAnswer) {
    Office office;
    const CliRun run = office.divide(GetParam().arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    const Blocks out = blocks(run.out);
    EXPECT_EQ(out.division.size(), 201u);
    EXPECT_EQ(out.summary.size(), GetParam().summaryLines);
}

// minusThree also shows that "-3" is taken as the value of --classes and not as another option.
INSTANTIATE_TEST_SUITE_P(Answers, ClassCount,
                         ::testing::Values(CountCase{"twoWhenNotGiven", {}, 2},
                                           CountCase{"seven", {"--classes", "7"}, 7},
                                           CountCase{"one", {"--classes", "1"}, 2},
                                           CountCase{"zero", {"--classes", "0"}, 2},
                                           CountCase{"minusThree", {"--classes", "-3"}, 2}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Divide, viewPrintsTheClassListAfterAnEmptyLineHighestTotalFirst) {
    Office office;
    const CliRun run = office.divide({"--view", "2", "--classes", "4"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Blocks out = blocks(run.out);
    // The title line and the 50 students of class 2.
    ASSERT_EQ(out.classList.size(), 51u);
    EXPECT_EQ(out.classList[0], kTitles);
    std::vector<std::string> inDivision;
    for (std::size_t i = 1; i < out.division.size(); ++i) {
        if (fields(out.division[i])[6] == "2") {
            inDivision.push_back(out.division[i]);
        }
    }
    // Copied without the titles. The order has to be checked on this copy before it is sorted for
    // the comparison of members.
    std::vector<std::string> shown(out.classList.begin() + 1, out.classList.end());
    for (std::size_t i = 1; i < shown.size(); ++i) {
        EXPECT_GE(number(fields(shown[i - 1])[5]), number(fields(shown[i])[5])) << shown[i];
    }
    std::sort(shown.begin(), shown.end());
    std::sort(inDivision.begin(), inDivision.end());
    // Whole lines are compared, so the class list must print each student exactly as the division
    // does.
    EXPECT_EQ(shown, inDivision);
    std::string block = "\n\n";  // the summary's last LF, then the empty line
    for (const std::string& line : out.classList) {
        block += line + "\n";
    }
    // ends_with also proves that nothing is printed after the class list.
    EXPECT_TRUE(run.out.ends_with(block));
}

class RefusedClass : public ::testing::TestWithParam<const char*> {};

TEST_P(RefusedClass, failsWithTheWindowsMessageAndWritesNoExport) {
    Office office;
    // The division itself is possible; only the class to view is out of range, and that alone must
    // hold back the export and all printing.
    const CliRun run =
        office.divide({"--classes", "4", "--view", GetParam(), "--export", office.file("all.xls").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // An exact comparison without filtering: the import message is followed by the refusal and by
    // no fingerprint lines.
    EXPECT_EQ(run.err, kImported200 + "您输入的班级数字超出了分班范围！\n");
    EXPECT_FALSE(fs::exists(office.file("all.xls")));
}

// 5 and 0 lie just outside the range on either side. No name generator is given, because a
// GoogleTest name can't contain the "-" of "-1"; the cases are numbered instead.
INSTANTIATE_TEST_SUITE_P(OutsideOneToFour, RefusedClass, ::testing::Values("9", "5", "0", "-1"));

// A figure as the lists print it: whole numbers without a point, others in their shortest form.
std::string printedNumber(double value) {
    // to_chars writes no terminating zero, so the string is built from the end pointer it returns.
    // 85.0 becomes "85" and 85.5 stays "85.5".
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr);
}

// Sheet1 of an exported workbook as TSV lines, the way the lists print: an .xls all texts, an .xlsx
// with the figures (指标分数一 on) as numbers.
std::vector<std::string> exportedLines(const fs::path& path) {
    const bool figuresAsNumbers = path.extension() == ".xlsx";
    const workbook::ReadResult read = workbook::readWorkbook(path);
    // An ASSERT can't be used in a function that returns a value, so the failure is recorded here
    // and the empty list is returned below.
    EXPECT_TRUE(read.ok()) << read.message;
    std::vector<std::string> out;
    if (!read.ok()) {
        return out;
    }
    EXPECT_EQ(read.workbook.sheets.size(), 3u);
    const workbook::Sheet& sheet = read.workbook.sheets.front();
    EXPECT_EQ(sheet.name(), "Sheet1");
    for (int row = 0; row < sheet.rowCount(); ++row) {
        std::string line;
        for (int column = 0; column < 7; ++column) {
            const workbook::Cell& cell = sheet.cell(row, column);
            // A tab goes before each column but the first, which gives seven fields even when
            // cells are empty.
            line += column ? "\t" : "";
            // The title row is text in both formats. Below it, columns 3 to 6 of an .xlsx, from
            // the first score to the class, must be true numbers.
            if (figuresAsNumbers && row > 0 && column >= 3) {
                EXPECT_EQ(cell.type, workbook::Cell::Type::Number) << "row " << row << " column " << column;
                line += printedNumber(cell.number);
                continue;
            }
            // An empty cell is accepted and becomes an empty field between two tabs.
            EXPECT_TRUE(cell.type == workbook::Cell::Type::Text || cell.type == workbook::Cell::Type::Empty)
                << "row " << row << " column " << column << " is not text";
            line += cell.text;
        }
        out.push_back(line);
    }
    return out;
}

// The .xls lists are read by other programs of the office, so their bytes are pinned: a change of the
// workbook writer or of the export that would alter them (a layout meant for .xlsx files only, a figure
// written as a number) shows here. The roster is the data folder's template, the same on every run.
TEST(Divide, xlsListsOfAPlainDivisionKeepTheirBytes) {
    Office office;
    const CliRun run = office.divide({"--classes", "4", "--view", "2", "--export", office.file("list.xls").string(),
                                      "--export-class", office.file("class.xls").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // The digests can hold only while the files' bytes depend on nothing but the roster and the
    // options; a time of writing stored in them would change the digest on each run.
    for (const auto& [file, digest] :
         {std::pair{"list.xls", "b783298b3de3cceea7ba4d8c05a8bc68ae784590085cdd70f86fba0a5a861da5"},
          std::pair{"class.xls", "26c74297149b4810abdb6738f8d1398888b60f9c2a12711d8d01fbecc09e34f1"}}) {
        std::string error;
        const auto hashed = record::sha256(fileBytes(office.file(file)), error);
        ASSERT_TRUE(hashed) << error;
        EXPECT_EQ(record::hexDigits(*hashed), digest) << file;
    }
}

// Each format is tried with one of the two lists: the whole division as .xls and one class as
// .xlsx. Reading them back must give the printed lines, titles included.
TEST(Divide, exportsReadBackAsTheListsPrintInEitherFormat) {
    Office office;
    const CliRun run = office.divide({"--classes", "3", "--view", "1", "--export", office.file("全部班级.xls").string(),
                                      "--export-class", office.file("1班.xlsx").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const Blocks out = blocks(run.out);
    EXPECT_EQ(exportedLines(office.file("全部班级.xls")), out.division);
    EXPECT_EQ(exportedLines(office.file("1班.xlsx")), out.classList);
    EXPECT_EQ(fileBytes(office.file("1班.xlsx")).substr(0, 2), "PK") << ".xlsx by its extension";
    // The first four bytes of the compound file signature that an .xls begins with, just as "PK"
    // begins a zip archive.
    EXPECT_EQ(fileBytes(office.file("全部班级.xls")).substr(0, 4), "\xD0\xCF\x11\xE0");
}

TEST(Divide, anExportThatCannotBeWrittenFailsAndLeavesNoFileOfEither) {
    Office office;
    // A folder with the export's name, for the last case: the parent exists, yet no file can be
    // saved under that name.
    fs::create_directories(office.file("taken.xls"));
    const std::vector<std::vector<std::string>> cases = {
        {"--export", office.file("missing/all.xls").string()},
        {"--export", office.file("all.xls").string(), "--view", "1", "--export-class",
         office.file("missing/one.xls").string()},
        {"--export", office.file("all.xls").string(), "--view", "1", "--export-class",
         office.file("taken.xls").string()},
    };
    // In the second and third case all.xls is a good target and only the class export is bad, so
    // its absence shows that the targets are tested before either file is kept.
    for (const auto& arguments : cases) {
        const CliRun run = office.divide(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        ASSERT_TRUE(run.err.starts_with(kImported200)) << run.err;
        const std::string reason = run.err.substr(kImported200.size());
        EXPECT_EQ(lines(reason).size(), 1u) << reason;
        EXPECT_TRUE(reason.starts_with("无法保存“")) << reason;
        // The missing parent folder must not be created on the way to the failure.
        EXPECT_FALSE(fs::exists(office.file("missing")));
        EXPECT_FALSE(fs::exists(office.file("all.xls"))) << "the division export came before the class export";
    }
}

// An empty workbook would pass for an export that worked: an empty list is one line and no file.
TEST(Divide, anExportOfAnEmptyListFailsAndWritesNothing) {
    Office office;
    const std::string titles = "学号,姓名,性别,指标分数一,指标分数二,总分\r\n";
    // Two students dealt into four classes fill classes 1 and 2, so class 4 exists but is empty.
    // The second file has titles and no students at all.
    writeFile(office.file("two.csv"), titles + "1,甲,男,1,1,2\r\n2,乙,女,1,1,2\r\n");
    writeFile(office.file("none.csv"), titles);
    const struct {
        const char* roster;
        std::vector<std::string> arguments;
        const char* said;
    } cases[] = {
        {"two.csv", {"--view", "4", "--export-class", "out.xls"}, "--export-class: the class has no students"},
        {"none.csv", {"--export", "out.xls"}, "--export: the division has no students"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {office.file(c.roster).string(), "--classes", "4"};
        for (const std::string& argument : c.arguments) {
            // The bare name in the table is turned into a path in the temporary folder, so a
            // wrongly written file would not land in the working directory.
            arguments.push_back(argument == "out.xls" ? office.file("out.xls").string() : argument);
        }
        const CliRun run = office.divide(arguments);
        EXPECT_EQ(run.status, 1) << c.roster;
        EXPECT_EQ(run.out, "");
        // Searched for, not compared in full, since other messages may stand before it.
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(office.file("out.xls")));
    }
}

TEST(Divide, overridesPutTheNamedStudentIntoTheirClassAndLeaveTheCycle) {
    // Staged order: boys 002 003 004, then girls 001 005; four classes deal 1 2 3 4 1.
    Office office;
    const fs::path roster = writeRoster(office.file("roster.xlsx"), {{"001", "甲", "女", "90", "85", "175"},
                                                                     {"002", "乙", "男", "90", "90", "180"},
                                                                     {"003", "丙", "男", "85", "85", "170"},
                                                                     {"004", "丁", "男", "80", "80", "160"},
                                                                     {"005", "戊", "女", "75", "75", "150"}});
    // Student 001 is sent to class 3. They stand fourth in the staged order and would otherwise
    // have been dealt class 4.
    writeFile(office.overrides, "[zd]\r\na=001\r\na1=3\r\n");
    const CliRun run = office.divide({roster.string(), "--classes", "4"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Blocks out = blocks(run.out);
    std::vector<std::string> classes;
    for (std::size_t i = 1; i < out.division.size(); ++i) {
        const auto row = fields(out.division[i]);
        classes.push_back(row[0] + ":" + row[6]);
    }
    // The fourth turn is used up although 001 goes to class 3: 005 is fifth and still gets class
    // 1. Class 4 therefore stays empty and class 3 has two students, 004 and 001, as the summary
    // checks below confirm.
    EXPECT_EQ(classes, (std::vector<std::string>{"002:1", "003:2", "004:3", "001:3", "005:1"}));
    ASSERT_EQ(out.summary.size(), 4u);
    EXPECT_EQ(figure(out.summary[2], "共"), 2) << out.summary[2];
    EXPECT_TRUE(out.summary[3].ends_with("男生人数0  女生人数0       共0人")) << out.summary[3];
}

TEST(Divide, aDrawNumberGivesTheSameClassesEveryTimeAnotherNumberOtherClassesAndTheSummaryNamesIt) {
    Office office;
    const std::vector<std::string> balanced = {"--classes", "4", "--method", "balanced", "--draw"};
    // The number is appended right behind --draw, so --draw has to stay the last element of
    // balanced.
    const auto withDraw = [&](const std::string& number) {
        auto arguments = balanced;
        arguments.push_back(number);
        return office.divide(arguments);
    };
    const CliRun first = withDraw("1");
    ASSERT_EQ(first.status, 0) << first.err;
    // Run again over the tables of the first run, so the result must depend on the number and not
    // on what is already stored.
    EXPECT_EQ(withDraw("1").out, first.out);
    const CliRun second = withDraw("2");
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(blocks(second.out).division, blocks(first.out).division);
    // With a draw the summary block has one more line than there are classes, and the number is on
    // that last line.
    EXPECT_EQ(blocks(first.out).summary.back(), "摇号号码：1");
    EXPECT_EQ(blocks(second.out).summary.back(), "摇号号码：2");
    const CliRun undrawn = office.divide({"--classes", "4", "--method", "balanced"});
    EXPECT_EQ(undrawn.out.find("摇号号码"), std::string::npos);
}

// A rule the balanced division could not meet: the division is written, printed and exported either
// way; only --strict turns it into a failure a script can see. A hint (提示) is no unmet rule.
TEST(Divide, strictFailsAfterABalancedDivisionThatLeftARuleUnmet) {
    Office office;
    const std::vector<std::string> balanced = {"--classes", "4", "--method", "balanced"};
    // Each call replaces the rules file and then divides with the same options, so two calls
    // differ only in the rules and in --strict.
    const auto run = [&](const std::string& rules, bool strict) {
        writeFile(office.overrides, rules);
        auto arguments = balanced;
        arguments.insert(arguments.end(), {"--export", office.file("all.xls").string()});
        if (strict) {
            arguments.push_back("--strict");
        }
        // Removes the export of the call before; otherwise a file left by the lenient run would
        // satisfy the check for the strict one.
        fs::remove(office.file("all.xls"));
        return office.divide(arguments);
    };
    // Asks for class 9 where only four are made, so the rule can't be met by any division.
    const std::string lockOutside = "[zd]\na=174\na1=9\n";
    const CliRun lenient = run(lockOutside, false);
    EXPECT_EQ(lenient.status, 0) << lenient.err;
    EXPECT_NE(lenient.out.find("未满足：学号174指定的班级9不存在"), std::string::npos);

    const CliRun strict = run(lockOutside, true);
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.out, lenient.out) << "written and printed as without --strict";
    EXPECT_TRUE(fs::exists(office.file("all.xls")));
    EXPECT_NE(strict.err.find("--strict: 1 rule(s) not met"), std::string::npos) << strict.err;

    // The same student with a class that exists: --strict alone doesn't make a run fail.
    const CliRun met = run("[zd]\na=174\na1=3\n", true);
    EXPECT_EQ(met.status, 0) << met.err;
}

TEST(Divide, aRosterWithoutSheet1ImportsNothingAndFails) {
    Office office;
    // The students are valid and only the sheet's name differs, so the name must be what stops the
    // import.
    const fs::path roster = writeRoster(office.file("名单.xls"), {{"001", "甲", "男", "90", "90", "180"}}, "学生名单");
    const CliRun run = office.divide({roster.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // The whole of standard error: the message of a successful import must not appear as well.
    EXPECT_EQ(run.err, "工作簿中没有名为Sheet1的工作表，未导入任何记录。\n");
}

TEST(Divide, aCsvRosterDividesAsTheSameRosterInAWorkbook) {
    Office office;
    const std::vector<Student> students = {{"001", "张三", "男", "90", "85.5", "175.5"},
                                           {"002", "李四", "女", "88", "90", "178"},
                                           {"003", "王五", "男", "70", "60", "130"},
                                           {"004", "赵六", "女", "95", "80", "175"}};
    // The same titles and students as in the workbook, in the same order, with CR LF line ends.
    std::string csv = "学号,姓名,性别,指标分数一,指标分数二,总分\r\n";
    for (const Student& s : students) {
        csv += s.number + "," + s.name + "," + s.gender + "," + s.score1 + "," + s.score2 + "," + s.total + "\r\n";
    }
    writeFile(office.file("roster.csv"), csv);
    const CliRun fromCsv = office.divide({office.file("roster.csv").string(), "--view", "1"});
    const CliRun fromWorkbook =
        office.divide({writeRoster(office.file("roster.xlsx"), students).string(), "--view", "1"});
    ASSERT_EQ(fromCsv.status, 0) << fromCsv.err;
    EXPECT_EQ(fromCsv.out, fromWorkbook.out);
    // Compared unfiltered: the fingerprints must come from the students read and not from the file
    // or its format.
    EXPECT_EQ(fromCsv.err, fromWorkbook.err) << "the same fingerprints";
    EXPECT_EQ(withoutFingerprintLines(fromCsv.err), "导入成功！共导入记录：4条。\n");
    EXPECT_EQ(blocks(fromCsv.out).division.size(), 5u);
    // 85.5 is stored as 85 and the total 175.5 as 175: the fraction is cut off, not rounded, and
    // the total is not added up again from the cut scores.
    EXPECT_NE(fromCsv.out.find("001\t张三\t男\t90\t85\t175\t1\n"), std::string::npos)
        << "the roster table keeps whole scores\n"
        << fromCsv.out;
}

struct BadRoster {
    const char* name;
    // Used twice: to create the roster and as the text that the error message must contain.
    const char* file;
    const char* content;  // nullptr: no file at all; "/": a directory
};

class UnreadableRoster : public ::testing::TestWithParam<BadRoster> {};

TEST_P(UnreadableRoster, failsWithOneLineBeforeAnyTableIsTouched) {
    Office office;
    ASSERT_EQ(office.divide({}).status, 0);  // a division to keep
    // Taken after a successful run, so both tables hold a real division and any rewriting would
    // show.
    const std::string before = fileBytes(office.data() / "xinxi.edb") + fileBytes(office.data() / "fenban.edb");
    const fs::path roster = office.file(GetParam().file);
    // The null pointer has to be ruled out first, because the next condition builds a std::string
    // from it. Nothing is created in this case.
    if (GetParam().content == nullptr) {
    } else if (std::string(GetParam().content) == "/") {
        fs::create_directories(roster);
    } else {
        writeFile(roster, GetParam().content);
    }
    const CliRun run = office.divide({roster.string(), "--export", office.file("all.xls").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // One line in total, so not even an import message came before the failure.
    EXPECT_EQ(lines(run.err).size(), 1u) << run.err;
    EXPECT_TRUE(run.err.starts_with("quorvel-cli: ")) << run.err;
    EXPECT_NE(run.err.find(GetParam().file), std::string::npos) << "names the file: " << run.err;
    EXPECT_EQ(fileBytes(office.data() / "xinxi.edb") + fileBytes(office.data() / "fenban.edb"), before);
    EXPECT_FALSE(fs::exists(office.file("all.xls")));
}

// The cases reach different depths: no file, no regular file, no known signature, no bytes, and
// two files that begin with a right signature and then break off. The blank after "\x04" matters,
// since a letter such as "a" directly behind it would be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Kinds, UnreadableRoster,
    ::testing::Values(BadRoster{"missing", "missing.xls", nullptr}, BadRoster{"aDirectory", "folder.xls", "/"},
                      BadRoster{"text", "notes.xls", "not a workbook\n"}, BadRoster{"empty", "empty.xlsx", ""},
                      BadRoster{"brokenZip", "broken.xlsx", "PK\x03\x04 and then nothing of a zip archive"},
                      BadRoster{"brokenCompoundFile", "broken.xls", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 truncated"}),
    [](const auto& row) { return std::string(row.param.name); });

// Looking up such a name fails with an error other than "not found", which std::filesystem may
// report by throwing; it must still end as an ordinary message.
TEST(Divide, aRosterNameTheSystemRefusesIsOneLineNotACrash) {
    Office office;
    const std::string name = std::string(300, 'n') + ".xls";  // longer than a file name may be
    const CliRun run = office.divide({office.file(name).string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(lines(run.err).size(), 1u) << run.err;
    EXPECT_TRUE(run.err.starts_with("quorvel-cli: ")) << run.err;
}

class UnopenableTable : public ::testing::TestWithParam<const char*> {};

// The commands pass over a table they cannot open; the command line must fail instead of printing
// an empty or stale division.
TEST_P(UnopenableTable, failsNamingTheTableAndPrintsNothing) {
    Office office;
    // This also creates the data directory, so the run finds the folder in place before it has
    // made any table.
    fs::create_directories(office.data() / GetParam());  // a folder where the table belongs
    const CliRun run = office.divide({"--classes", "4", "--export", office.file("all.xls").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    const auto said = lines(run.err);
    ASSERT_FALSE(said.empty());
    // Only the last line is examined, because the import may already have reported success before
    // the table is needed.
    EXPECT_TRUE(said.back().starts_with("quorvel-cli: ")) << run.err;
    EXPECT_NE(said.back().find(std::string(GetParam()) + ": is a folder, not a table file"), std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(office.file("all.xls")));
}

// Test names can't contain a dot, so "xinxi.edb" is named "xinxi".
INSTANTIATE_TEST_SUITE_P(EachTable, UnopenableTable, ::testing::Values("xinxi.edb", "banji.edb", "fenban.edb"),
                         [](const auto& row) {
                             return std::string(row.param).substr(0, std::string(row.param).find('.'));
                         });

// A second roster into the data folder of an earlier division, whose division then cannot be written:
// the run fails, printing and exporting nothing of the earlier division.
TEST(Divide, anotherRosterWhoseDivisionFailsShowsNothingOfTheEarlierDivision) {
    Office office;
    // Leaves a complete division of the template in the tables, which is what must not come out of
    // the second run.
    ASSERT_EQ(office.divide({"--classes", "4"}).status, 0);
    std::string csv = "学号,姓名,性别,指标分数一,指标分数二,总分\r\n";
    for (int i = 0; i < 12; ++i) {
        // Twelve students, N0 to N11, boys and girls in turn, with totals from 150 to 161.
        csv += "N" + std::to_string(i) + ",学生," + (i % 2 ? "女" : "男") + ",80,70," + std::to_string(150 + i) + "\r\n";
    }
    writeFile(office.file("later.csv"), csv);
    // Only the division's table is replaced by a folder. The other tables stay usable, so the
    // trouble comes with writing the division and not with reading the roster.
    fs::remove(office.data() / "fenban.edb");
    fs::create_directories(office.data() / "fenban.edb");

    const CliRun run = office.divide({office.file("later.csv").string(), "--classes", "4", "--view", "2", "--export",
                                      office.file("all.xls").string(), "--export-classes",
                                      office.file("classes.xlsx").string()});
    EXPECT_EQ(run.status, 1);
    // Without the list, the class view or either export, a script can't take the earlier division
    // for the new one.
    EXPECT_EQ(run.out, "");
    const auto said = lines(run.err);
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said.back().find("nothing was divided, and no earlier division is shown or exported"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(office.file("all.xls")));
    EXPECT_FALSE(fs::exists(office.file("classes.xlsx")));
}

TEST(Divide, aClassCountAboveTenThousandIsOneLineBeforeAnyTableIsTouched) {
    Office office;
    ASSERT_EQ(office.divide({}).status, 0);  // a division to keep
    // All three tables are joined into one string, since the count must be refused before any of
    // them changes.
    const std::string before = fileBytes(office.data() / "xinxi.edb") + fileBytes(office.data() / "banji.edb") +
                               fileBytes(office.data() / "fenban.edb");
    const CliRun refused = office.divide({"--classes", "10001"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(lines(refused.err).size(), 1u) << refused.err;
    EXPECT_NE(refused.err.find("10000"), std::string::npos) << refused.err;
    EXPECT_EQ(fileBytes(office.data() / "xinxi.edb") + fileBytes(office.data() / "banji.edb") +
                  fileBytes(office.data() / "fenban.edb"),
              before);
    // The limit itself is allowed, and the plain division accepts far more classes than the
    // template's 200 students can fill.
    EXPECT_EQ(office.divide({"--classes", "10000"}).status, 0);
}

// --method balanced checks the count as the dialog does: 2…10,000 and at most a class a student, each
// refusal naming the count, with nothing divided and nothing printed.
TEST(Divide, theBalancedDivisionTakesTwoToTenThousandClassesAndAtMostOneAStudent) {
    Office office;
    const CliRun first = office.divide({});
    ASSERT_EQ(first.status, 0) << first.err;
    // The title line is not a student. Counting the printed rows keeps the limits below in step
    // with the template.
    const std::size_t students = blocks(first.out).division.size() - 1;
    const std::string many = std::to_string(students);
    struct Case {
        std::string count;
        std::string refusal;  // empty: divided
    };
    // Both sides of each limit: 1 and 2, as many classes as students and one more. 10001 breaks
    // the upper limit and the student limit together, and must be refused with the message about
    // 10000.
    const std::vector<Case> cases = {
        {"0", "均衡分班至少要分2个班，您输入的班级数量是0。"},
        {"1", "均衡分班至少要分2个班，您输入的班级数量是1。"},
        {"2", ""},
        {many, ""},
        {std::to_string(students + 1),
         "班级数量不能多于学生人数（" + many + "人），您输入的是" + std::to_string(students + 1) + "。"},
        {"10001", "班级数量不能超过10000个，您输入的是10001。"},
    };
    for (const Case& c : cases) {
        const CliRun run = office.divide({"--method", "balanced", "--draw", "5", "--classes", c.count});
        if (c.refusal.empty()) {
            // The message is cut to 300 characters, so that a failure at a high class count stays
            // readable.
            EXPECT_EQ(run.status, 0) << c.count << ": " << run.err.substr(0, 300);
            continue;
        }
        EXPECT_EQ(run.status, 1) << c.count;
        EXPECT_EQ(run.out, "") << c.count;
        EXPECT_NE(run.err.find(c.refusal), std::string::npos) << c.count << ": " << run.err.substr(0, 300);
    }
}

TEST(Divide, cellsWithTabsOrLineBreaksStayOnTheirLine) {
    Office office;
    const fs::path roster = writeRoster(office.file("roster.xlsx"), {{"001", "甲\t乙", "男", "90", "90", "180"},
                                                                     {"002", "丙\n丁", "女", "80", "80", "160"},
                                                                     {"003", "a\\b", "男", "70", "70", "140"}});
    const CliRun run = office.divide({roster.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const Blocks out = blocks(run.out);
    ASSERT_EQ(out.division.size(), 4u) << run.out;
    // A tab or line break in a name is printed as a backslash and a letter, which keeps the seven
    // fields and the single line intact. A backslash is doubled, so that a name that really
    // contains "\t" as two characters can still be told apart.
    EXPECT_EQ(out.division[1], "001\t甲\\t乙\t男\t90\t90\t180\t1");
    EXPECT_EQ(out.division[2], "003\ta\\\\b\t男\t70\t70\t140\t2");
    // 002 is the only girl and so comes last, despite a higher total than 003; the default two
    // classes are dealt 1 2 1.
    EXPECT_EQ(out.division[3], "002\t丙\\n丁\t女\t80\t80\t160\t1");
}

}  // namespace
}  // namespace quorvel::batch
