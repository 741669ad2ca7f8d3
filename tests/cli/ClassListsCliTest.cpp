// quorvel-cli divide --export-classes and --pdf: the class lists of the template's division, what they
// hold against what the run prints, and a target that cannot be written stopping every export.

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <sstream>

#include "cli/CliSupport.h"
#include "core/Paths.h"
#include "workbook/read/WorkbookReader.h"

namespace quorvel::batch {
namespace {

using namespace testing;

// Divides the built-in template roster with a class workbook and a PDF requested, and holds both
// files against the rows the same run printed. Those rows are grouped by class once; the grouping
// then serves as the reference, first for the sheets and later for the text taken from the PDF.
// The PDF half depends on the external pdftotext, so it comes last and is skipped where that tool
// is absent. A separate test pairs one good target with one bad one to show that nothing is
// exported at all.
const std::string kImported200 = "导入成功！共导入记录：200条。\n";

// The fixed options go in front of the caller's. Calls with the same dir share one data directory,
// so a second run starts from the tables the first one left.
CliRun divideIn(const TempDir& dir, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(),
                     {"divide", "--data-dir", (dir.path() / "data").string(), "--overrides", noRulesFile(dir.path())});
    return runCli(arguments, dir.path() / "program");
}

// The closing "-" makes pdftotext write to its standard output, and -layout keeps a table row on
// one line, which the row count below relies on. If the pipe can't be opened the result is empty.
// The path stands in single quotes, so it must not contain one.
std::string pdfText(const fs::path& pdf) {
    std::string text;
    if (FILE* pipe = popen(("pdftotext -layout '" + pdf.string() + "' -").c_str(), "r")) {
        char buffer[4096];
        // The buffer has no terminating zero, so the count from fread decides how much is
        // appended; a count of 0 ends the loop.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            text.append(buffer, n);
        }
        pclose(pipe);
    }
    return text;
}

TEST(ClassListsCommandLine, optionsTakeTheirFiles) {
    const ParsedArguments parsed = parseArguments({"divide", "--export-classes", "c.xlsx", "--pdf", "c.pdf"});
    ASSERT_EQ(parsed.error, "");
    // With value_or an option that was not stored fails the comparison instead of throwing.
    EXPECT_EQ(core::utf8FromPath(parsed.divide.exportClassesFile.value_or("")), "c.xlsx");
    EXPECT_EQ(core::utf8FromPath(parsed.divide.pdfFile.value_or("")), "c.pdf");
    EXPECT_NE(parseArguments({"divide", "--pdf"}).error, "");
    EXPECT_NE(parseArguments({"divide", "--export-classes"}).error, "");
}

TEST(ClassListsCommandLine, theTemplateInFourClassesGivesFourClassSheetsStatisticsAndThePrintableLists) {
    TempDir dir;
    const fs::path workbook = dir.path() / "c.xlsx";
    const fs::path pdf = dir.path() / "c.pdf";
    // The same division without the lists, as the yardstick for standard output.
    const CliRun plain = divideIn(dir, {"--classes", "4"});
    const CliRun run = divideIn(dir, {"--classes", "4", "--export-classes", workbook.string(), "--pdf", pdf.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(withoutFingerprintLines(run.err), kImported200);
    EXPECT_EQ(run.out, plain.out) << "the printed division is the same with the class lists";

    const workbook::ReadResult read = workbook::readWorkbook(workbook);
    ASSERT_TRUE(read.ok()) << read.message;
    const auto& sheets = read.workbook.sheets;
    // Four class sheets and the statistics sheet; the indexes up to sheets[4] below depend on this
    // count.
    ASSERT_EQ(sheets.size(), 5u);
    // Every printed division row is on its class's sheet.
    std::map<std::string, std::vector<std::string>> byClass;
    for (const std::string& line : blocks(run.out).division) {
        const auto cells = fields(line);
        // The title row has seven cells too, so it is told apart by its last one. Class "2"
        // becomes the key "2班", which is also the sheet's name.
        if (cells.size() == 7 && cells[6] != "班级") {
            byClass[cells[6] + "班"].push_back(cells[0]);
        }
    }
    for (std::size_t c = 0; c < 4; ++c) {
        const workbook::Sheet& sheet = sheets[c];
        ASSERT_EQ(sheet.name(), std::to_string(c + 1) + "班");
        // One title row and 200 / 4 = 50 students.
        EXPECT_EQ(sheet.rowCount(), 51);
        std::vector<std::string> numbers;
        for (int r = 1; r < sheet.rowCount(); ++r) {
            numbers.emplace_back(sheet.cell(r, 0).text);
        }
        // Sorting both sides compares membership only, whatever order the sheet uses; a duplicate
        // would still show.
        std::sort(numbers.begin(), numbers.end());
        std::sort(byClass[sheet.name()].begin(), byClass[sheet.name()].end());
        EXPECT_EQ(numbers, byClass[sheet.name()]) << sheet.name();
    }
    EXPECT_EQ(sheets[4].name(), "统计");
    const std::vector<std::string> summary = blocks(run.out).summary;
    ASSERT_EQ(summary.size(), 4u);
    for (int c = 1; c <= 4; ++c) {
        // Row 0 holds titles, so class c is in row c. The summary line only serves as the failure
        // text.
        EXPECT_EQ(sheets[4].cell(c, 1).number, 50) << summary[static_cast<std::size_t>(c) - 1];
    }
    // A zip archive keeps its entry names uncompressed, so a part's name can be found in the raw
    // bytes.
    EXPECT_NE(fileBytes(workbook).find("xl/charts/chart2.xml"), std::string::npos);

    // The skip leaves the test here, after the workbook has been checked in full.
    if (std::system("pdftotext -v >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
    const std::string text = pdfText(pdf);
    for (int c = 1; c <= 4; ++c) {
        const std::string heading = std::to_string(c) + "班 学生名单";
        // Equal first and last positions mean at most one heading, but they are also equal when
        // there is none, hence the second check.
        EXPECT_EQ(text.find(heading), text.rfind(heading)) << heading;
        EXPECT_NE(text.find(heading), std::string::npos) << heading;
    }
    // Student rows: 学号 姓名 性别 and four figures; each 学号 on exactly one of them.
    std::map<std::string, int> rows, expected;
    std::istringstream textLines(text);
    for (std::string line; std::getline(textLines, line);) {
        std::istringstream words(line);
        const std::vector<std::string> tokens{std::istream_iterator<std::string>(words), {}};
        if (tokens.size() == 7 && (tokens[2] == "男" || tokens[2] == "女")) {
            ++rows[tokens[0]];
        }
    }
    for (const auto& [name, numbers] : byClass) {
        for (const std::string& number : numbers) {
            // Comparing whole maps catches a missing student, an extra one and one listed twice.
            expected[number] = 1;
        }
    }
    EXPECT_EQ(expected.size(), 200u);
    EXPECT_EQ(rows, expected);
    EXPECT_NE(text.find("各班男女生人数"), std::string::npos);
}

TEST(ClassListsCommandLine, aTargetThatCannotBeWrittenStopsBeforeAnyExportIsWritten) {
    TempDir dir;
    // A folder already holding the target's name, so no file can be saved there.
    fs::create_directories(dir.path() / "taken.pdf");
    const fs::path all = dir.path() / "all.xls";
    const std::vector<std::vector<std::string>> cases = {
        {"--export", all.string(), "--pdf", (dir.path() / "missing" / "c.pdf").string()},
        {"--export", all.string(), "--pdf", (dir.path() / "taken.pdf").string()},
        {"--export", all.string(), "--export-classes", (dir.path() / "missing" / "c.xlsx").string()},
    };
    for (const auto& arguments : cases) {
        const CliRun run = divideIn(dir, arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        ASSERT_TRUE(run.err.starts_with(kImported200)) << run.err;
        // Cutting the prefix off is valid only because the assertion above proved it is there.
        const std::string reason = run.err.substr(kImported200.size());
        EXPECT_EQ(lines(reason).size(), 1u) << reason;
        EXPECT_TRUE(reason.starts_with("无法保存“")) << reason;
        EXPECT_FALSE(fs::exists(all));
        EXPECT_FALSE(fs::exists(dir.path() / "missing"));
    }
}

}  // namespace
}  // namespace quorvel::batch
