// quorvel-cli divide and the roster check: the findings on standard error, one a line, and --strict,
// which stops before the division.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cli/Batch.h"
#include "workbook/write/WorkbookWriter.h"
#include "support/TestSession.h"
#include "tables/TableStore.h"

namespace quorvel::batch {
namespace {

namespace fs = std::filesystem;
using testing::Student;
using testing::TempDir;
using workbook::OutCell;

// Here err holds standard error after Office::withoutFingerprints has dropped the fingerprint
// lines, while out is the untouched standard output.
struct CliRun {
    int status;
    std::string out, err;
};

// A data directory and the rosters written into it.
class Office {
public:
    // Writes one title row and then one row per student, with the cells in the same order as the
    // titles. It returns the path so that the call can be nested inside divide.
    fs::path roster(const std::string& name, const std::vector<Student>& students) {
        workbook::OutSheet sheet{"Sheet1", {}};
        std::vector<OutCell> titles;
        for (const char* title : {"学号", "姓名", "性别", "指标分数一", "指标分数二", "总分"}) {
            titles.push_back(OutCell::ofText(title));
        }
        sheet.rows.push_back(titles);
        for (const Student& s : students) {
            std::vector<OutCell> row;
            for (const std::string* cell : {&s.number, &s.name, &s.gender, &s.score1, &s.score2, &s.total}) {
                // An empty field becomes a default OutCell instead of a text cell holding an empty
                // string, so the missing 学号 and 性别 in the cases below reach the import as blank
                // cells.
                row.push_back(cell->empty() ? OutCell{} : OutCell::ofText(*cell));
            }
            sheet.rows.push_back(std::move(row));
        }
        workbook::OutWorkbook book;
        book.sheets = {std::move(sheet)};
        const fs::path path = m_dir.path() / name;
        // A non-fatal check, because ASSERT_TRUE cannot be used in a function that returns a
        // value; a failed save is reported and the path is still returned.
        EXPECT_TRUE(workbook::saveWorkbook(book, path).ok());
        return path;
    }

    // Runs the command in-process against this office's data directory. Calling it twice on one
    // Office therefore works on the tables the first call left behind, which the strict test
    // relies on.
    CliRun divide(const fs::path& roster, std::vector<std::string> options = {}) {
        // The temporary stream creates or truncates the file and closes it at the end of this
        // statement, before the command gets to read it.
        std::ofstream(m_dir.path() / "none.ini", std::ios::binary).flush();  // a rules file without rules
        std::vector<std::string> arguments = {"divide",        roster.string(), "--data-dir",
                                              data().string(), "--overrides",   (m_dir.path() / "none.ini").string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::ostringstream out, err;
        const int status = runCommandLine(arguments, m_dir.path(), out, err);
        return {status, out.str(), withoutFingerprints(err.str())};
    }

    // The roster check's lines without the fingerprints a division names after them (their own
    // tests are the record's).
    static std::string withoutFingerprints(const std::string& err) {
        // getline strips each line end and one is added back for every kept line, so the tests can
        // compare whole strings and count line feeds.
        std::istringstream lines(err);
        std::string kept;
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("名册指纹：") && !line.starts_with("规则指纹：")) {
                kept += line + '\n';
            }
        }
        return kept;
    }

    fs::path data() const { return m_dir.path() / "data"; }
    fs::path file(const std::string& name) const { return m_dir.path() / name; }

    // Opens the table through a store of its own, after the command has returned, so the count
    // comes from what was written to disk.
    int records(const char* table) {
        tables::TableStore store;
        EXPECT_TRUE(store.open(data() / table));
        return store.recordCount();
    }

private:
    TempDir m_dir;
};

// A file that cannot be opened yields an empty string, so comparing two results proves something
// only if one of them is known to be non-empty.
std::string bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The number covers all imported rows, including those the check then complains about: seven for
// kFiveFindings, although two of them get no class.
std::string imported(int rows) { return "导入成功！共导入记录：" + std::to_string(rows) + "条。\n"; }

const Student kBoy{"1", "甲", "男", "80", "90", "170"};
const Student kGirl{"2", "乙", "女", "85", "85", "170"};

struct CliCase {
    const char* name;
    std::vector<Student> roster;
    const char* findings;  // standard error after the import's own line
};

class FindingsOnStandardError : public ::testing::TestWithParam<CliCase> {};

// Standard error is compared as a whole, so an extra line fails the case as surely as a missing
// one. Each roster has two rows, hence imported(2) followed by the case's findings.
TEST_P(FindingsOnStandardError, oneALineAndTheDivisionGoesOn) {
    Office office;
    const CliRun run = office.divide(office.roster("roster.xls", GetParam().roster));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, imported(static_cast<int>(GetParam().roster.size())) + GetParam().findings);
    EXPECT_TRUE(run.out.starts_with("学号\t姓名")) << run.out;
}

// Each faulty row is paired with kBoy, who is clean himself. The sharedNumber case depends on his
// 学号 being 1: the second student reuses it, and both names appear on one line.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FindingsOnStandardError,
    ::testing::Values(
        CliCase{"nothingToReport", {kBoy, kGirl}, ""},
        CliCase{"leftOut", {kBoy, {"7", "丙", "boy", "1", "1", "2"}}, "性别无法识别：学号 7  姓名 丙  性别「boy」\n"},
        CliCase{"scoreNotANumber",
                {kBoy, {"2", "乙", "女", "九十", "80", "80"}},
                "分数不是数字：学号 2  姓名 乙  指标分数一「九十」\n"},
        CliCase{"sharedNumber", {kBoy, {"1", "乙", "女", "1", "1", "2"}}, "学号重复：学号「1」  姓名 甲、乙\n"},
        CliCase{"emptyNumber", {kBoy, {"", "乙", "女", "1", "1", "2"}}, "学号为空：学号「」  姓名 乙\n"}),
    [](const auto& row) { return std::string(row.param.name); });

// One "M", one empty 性别, one score "缺考", two students sharing a 学号, one empty 学号.
const std::vector<Student> kFiveFindings = {
    {"001", "张三", "男", "90", "80", "170"}, {"002", "李四", "M", "85", "85", "170"},
    {"003", "王五", "", "70", "70", "140"},   {"004", "赵六", "女", "缺考", "80", "80"},
    {"005", "钱七", "男", "60", "60", "120"}, {"005", "孙八", "女", "75", "75", "150"},
    {"", "周九", "女", "88", "88", "176"},
};
// Seven rows give five lines: 001 is clean, 002, 003, 004 and the empty 学号 give one line each, and
// the two rows numbered 005 share one.
const char* const kFiveLines =
    "性别无法识别：学号 002  姓名 李四  性别「M」\n"
    "性别无法识别：学号 003  姓名 王五  性别「」\n"
    "分数不是数字：学号 004  姓名 赵六  指标分数一「缺考」\n"
    "学号重复：学号「005」  姓名 钱七、孙八\n"
    "学号为空：学号「」  姓名 周九\n";

TEST(RosterCheckCli, fiveFindingsAreFiveLinesAndTheDivisionGoesOn) {
    Office office;
    const CliRun run = office.divide(office.roster("roster.xls", kFiveFindings), {"--classes", "2"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, imported(7) + kFiveLines);
    // Two of the seven students, 002 and 003, have no recognisable 性别 and are left out. A bad
    // score, a shared 学号 or an empty one does not keep a student out of the division.
    EXPECT_EQ(office.records("fenban.edb"), 5);
}

TEST(RosterCheckCli, strictStopsBeforeTheDivisionAndTouchesNoExport) {
    Office office;
    // A first, clean run leaves a division in the data directory, so that the strict run has
    // something it could overwrite.
    ASSERT_EQ(office.divide(office.roster("clean.xls", {kBoy, kGirl})).status, 0);
    const std::string division = bytes(office.data() / "fenban.edb");
    // Guards the later comparison: if the file were missing, both reads would be empty and would
    // match.
    ASSERT_FALSE(division.empty());
    std::ofstream(office.file("old.xls"), std::ios::binary) << "an earlier export";

    // Covers both export outcomes, a file that must not appear and one that must not be replaced,
    // and adds --view, whose output would show up in run.out.
    const CliRun run = office.divide(office.roster("roster.xls", kFiveFindings),
                                     {"--strict", "--export", office.file("new.xls").string(), "--export-class",
                                      office.file("old.xls").string(), "--view", "1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with(imported(7) + kFiveLines)) << run.err;
    // One line for the import, five findings and the reason make seven. The wording of the last
    // line is left open.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 7) << run.err;  // and one line saying why it stopped
    EXPECT_EQ(bytes(office.data() / "fenban.edb"), division);
    EXPECT_FALSE(fs::exists(office.file("new.xls")));
    EXPECT_EQ(bytes(office.file("old.xls")), "an earlier export");
    // The import stands as the window would leave it.
    EXPECT_EQ(office.records("xinxi.edb"), 7);
    // The five students with a recognisable 性别, out of the seven in xinxi.edb; stopping the
    // division does not undo this table.
    EXPECT_EQ(office.records("banji.edb"), 5);
}

TEST(RosterCheckCli, strictDividesARosterWithNothingToReport) {
    Office office;
    const CliRun run = office.divide(office.roster("clean.xls", {kBoy, kGirl}), {"--strict"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, imported(2));
    EXPECT_EQ(office.records("fenban.edb"), 2);
    // Checks the parser on its own: the option sets the flag, and without it the flag is off.
    EXPECT_TRUE(parseArguments({"divide", "--strict"}).divide.strict);
    EXPECT_FALSE(parseArguments({"divide"}).divide.strict);
}

// Calls runCommandLine directly because Office::divide passes a roster path and a rules file. Here
// neither is named, and 200 students are imported all the same; under --strict, status 0 also
// means the check found nothing.
TEST(RosterCheckCli, theTemplateRosterHasNothingToReport) {
    Office office;
    std::ostringstream out, err;
    const int status =
        runCommandLine({"divide", "--data-dir", office.data().string(), "--strict"}, office.file(""), out, err);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Office::withoutFingerprints(err.str()), imported(200));
}

}  // namespace
}  // namespace quorvel::batch
