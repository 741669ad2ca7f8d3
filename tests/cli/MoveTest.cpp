// quorvel-cli divide --move: students moved after the division as the window's 调到…班 moves them,
// before the view and the exports, with summary lines equal to a fresh computation from the table.

#include <gtest/gtest.h>

#include "cli/CliSupport.h"
#include "division/ClassSummary.h"
#include "workbook/read/WorkbookReader.h"
#include "tables/TableStore.h"

namespace quorvel::batch {
namespace {

using namespace testing;

// One temporary folder with its own data folder and rules file, so two Office objects in a test
// divide independently and one can serve as the reference for the other.
class Office {
public:
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before a divide reads it.
    Office() { std::ofstream(m_dir.path() / "no-overrides.ini") << "; no rules\n"; }

    CliRun divide(std::vector<std::string> arguments) {
        // The command word has to come first, so these go in front of the caller's options; a
        // leading option would be taken for an unknown command.
        arguments.insert(arguments.begin(), {"divide", "--data-dir", data().string(), "--overrides",
                                             (m_dir.path() / "no-overrides.ini").string()});
        return runCli(arguments, m_dir.path() / "program");
    }
    fs::path data() const { return m_dir.path() / "data"; }
    fs::path file(const std::string& name) const { return m_dir.path() / name; }

    // The summary lines the division command would write for the division table as it is now.
    std::vector<std::string> freshSummary(std::int32_t classCount) {
        // Reads fenban.edb from the data folder, so a divide must have run on this Office before.
        tables::TableStore store;
        EXPECT_TRUE(store.open(data() / "fenban.edb"));
        const auto figures = division::allClassFigures(store, classCount);
        store.close();
        std::vector<std::string> out;
        for (std::int32_t c = 1; c <= classCount; ++c) {
            // Classes count from 1 and the figures from 0: class 1 is figures[0], class 4 is
            // figures[3].
            std::string line =
                text::gb18030ToUtf8Lossy(division::summaryLine(c, figures[static_cast<std::size_t>(c) - 1]));
            // The lines it is compared with carry no line ending. The line must be at least two
            // characters long, or the subtraction would wrap round.
            line.resize(line.size() - 2);  // CR LF
            out.push_back(line);
        }
        return out;
    }

private:
    TempDir m_dir;
};

// 学号 → 班级 of the printed division list.
std::map<std::string, std::string> classesOf(const std::vector<std::string>& division) {
    std::map<std::string, std::string> out;
    for (std::size_t i = 1; i < division.size(); ++i) {
        const auto row = fields(division[i]);
        // Column 0 holds the 学号 and column 6 the class, the same columns the export check below
        // reads. If a number came twice, the later line would win.
        out[row[0]] = row[6];
    }
    return out;
}

TEST(DivideMove, aMovedStudentIsInTheNewClassAndTheSummaryIsAFreshComputation) {
    Office plain;
    const CliRun before = plain.divide({"--classes", "4"});
    ASSERT_EQ(before.status, 0) << before.err;
    const auto divided = classesOf(blocks(before.out).division);
    // Were 002 in class 4 already, the move would change nothing and the checks below would prove
    // little.
    ASSERT_NE(divided.at("002"), "4");

    Office office;
    const CliRun run = office.divide(
        {"--classes", "4", "--move", "002=4", "--view", "4", "--export", office.file("all.xls").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const Blocks out = blocks(run.out);
    auto moved = classesOf(out.division);
    EXPECT_EQ(moved.at("002"), "4");
    // With 002 put back in its old class the two maps are equal only if each other student kept
    // the class of the plain division.
    moved["002"] = divided.at("002");
    EXPECT_EQ(moved, divided) << "nobody else moved";

    EXPECT_EQ(out.summary, office.freshSummary(4));
    // The lines must also differ from those of the unmoved division, so a summary worked out
    // before the move cannot pass.
    EXPECT_NE(out.summary, blocks(before.out).summary);
    EXPECT_EQ(classesOf(out.classList).count("002"), 1u) << "the view comes after the move";

    // The export holds the adjusted division too.
    const workbook::ReadResult exported = workbook::readWorkbook(office.file("all.xls"));
    ASSERT_TRUE(exported.ok()) << exported.message;
    const workbook::Sheet& sheet = exported.workbook.sheets.front();
    bool found = false;
    for (int row = 1; row < sheet.rowCount(); ++row) {
        if (sheet.cell(row, 0).text == "002") {
            found = true;
            EXPECT_EQ(sheet.cell(row, 6).text, "4");
        }
    }
    // Without this the loop would pass on an export that lacks 002 altogether.
    EXPECT_TRUE(found);
}

TEST(DivideMove, movesApplyInOrderAndAStudentAlreadyThereIsNoError) {
    Office office;
    // 002 goes to 3 and then to 1, so the later move decides; the second 003=3 finds the student
    // already there and must still leave status 0.
    const CliRun run =
        office.divide({"--classes", "3", "--move", "002=3", "--move", "002=1", "--move", "003=3", "--move", "003=3"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Blocks out = blocks(run.out);
    EXPECT_EQ(classesOf(out.division).at("002"), "1");
    EXPECT_EQ(classesOf(out.division).at("003"), "3");
    EXPECT_EQ(out.summary, office.freshSummary(3));
}

// The move is given as typed after --move; the message is a part of the expected error text, not
// the whole of it.
struct RefusedMove {
    const char* name;
    std::string move;
    std::string message;
};

class DivideMoveRefused : public ::testing::TestWithParam<RefusedMove> {};

TEST_P(DivideMoveRefused, nothingIsMovedPrintedOrExported) {
    Office office;
    // A valid move first: a refused one after it must not leave it made.
    const CliRun run = office.divide(
        {"--classes", "4", "--move", "001=4", "--move", GetParam().move, "--export", office.file("all.xls").string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(lines(run.err).back().find('\n'), std::string::npos);
    EXPECT_FALSE(fs::exists(office.file("all.xls")));
    // The division table keeps the division as it was made: 001 in its cycle class.
    Office plain;
    // A second Office divided without moves gives the reference. If 001=4 had stayed in the first
    // table, the summaries of class 4 and of the class 001 left would be expected to differ.
    const CliRun divided = plain.divide({"--classes", "4"});
    EXPECT_EQ(office.freshSummary(4), blocks(divided.out).summary);
}

// With four classes, 5 is the first number too high and 0 the first too low. The unknown student
// asks for class 2, which is in range, so that refusal can come from the 学号 alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, DivideMoveRefused,
    ::testing::Values(RefusedMove{"firstClassBeyondTheCount", "002=5", "您输入的班级数字超出了分班范围！"},
                      RefusedMove{"classZero", "002=0", "您输入的班级数字超出了分班范围！"},
                      RefusedMove{"unknownNumber", "no-such=2", "no student has the 学号 no-such"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace quorvel::batch
