// The import command's staging: boys first, then girls, each by total from highest to lowest.

#include <gtest/gtest.h>

#include "import/Staging.h"
#include "support/TestSession.h"

namespace quorvel::import {
namespace {

using testing::column;
using testing::Student;
using testing::TestSession;
using testing::utf8;

// Stands in for the import window: opens the roster table as its table-path handler does and adds
// the students as the import run would.
class FillingWindow : public core::ImportWindowHost {
public:
    explicit FillingWindow(std::vector<Student> students) : m_students(std::move(students)) {}
    // Writes one record per student into the table it opens and leaves that table open. An empty
    // student list still opens the table but adds nothing, which plays the user leaving without
    // importing.
    core::Outcome runModal(core::CommandContext& context) override {
        ++runs;
        context.store.open(context.paths.roster());
        for (const auto& s : m_students) {
            context.store.addBlank();
            const std::string cells[] = {s.number, s.name, s.gender, s.score1, s.score2, s.total};
            for (int field = 1; field <= 6; ++field) {
                // Fields count from 1 and the array from 0, so field 6 takes cells[5], the total.
                context.store.write(field, text::gbk(cells[field - 1]));
            }
        }
        return core::Outcome::done();
    }
    int runs = 0;

private:
    std::vector<Student> m_students;
};

// Runs the whole import command with a scripted window and returns the total column of the staging
// list from top to bottom. The outcome is checked with EXPECT because gtest's ASSERT macros can't
// be used in a function that returns a value.
std::vector<std::string> stagedTotals(TestSession& session, const std::vector<Student>& roster) {
    FillingWindow window(roster);
    session.context.importWindow = &window;
    EXPECT_TRUE(runImportCommand(session.context).isDone());
    return column(session.window.stagingList, 5);
}

TEST(Staging, boysComeFirstThenGirlsEachByTotalFromHighest) {
    TestSession session;
    const auto totals = stagedTotals(session, {{"1", "a", "男", "70", "80", "150"},
                                               {"2", "b", "女", "70", "70", "140"},
                                               {"3", "c", "男", "80", "90", "170"},
                                               {"4", "d", "女", "90", "90", "180"},
                                               {"5", "e", "男", "80", "80", "160"}});
    // 180 is the highest total of all, yet it comes fourth because gender goes before total.
    EXPECT_EQ(totals, (std::vector<std::string>{"170", "160", "150", "180", "140"}));
    EXPECT_EQ(column(session.window.stagingList, 0), (std::vector<std::string>{"3", "5", "1", "4", "2"}));
    EXPECT_EQ(column(session.window.stagingList, 6), std::vector<std::string>(5, ""));
}

TEST(Staging, genderTestTakesTheFirstCharacterByItsReadingAndNothingElse) {
    TestSession session;
    stagedTotals(session, {{"boy", "", "男生", "", "", "1"},
                           {"girl", "", "女士", "", "", "1"},
                           {"empty", "", "", "", "", "1"},
                           {"blankFirst", "", " 男", "", "", "1"},
                           {"M", "", "M", "", "", "1"},
                           {"F", "", "F", "", "", "1"}});
    // 男生 passes by its first character, while a leading blank, an empty cell and the Latin letters
    // match neither gender, so those four students are left out.
    EXPECT_EQ(column(session.window.stagingList, 0), (std::vector<std::string>{"boy", "girl"}));
}

TEST(Staging, scoresAreStoredAsWholeNumbersTruncatedTowardZero) {
    TestSession session;
    // The second student's total is 1 and the first one's counts as 0, so the second student heads
    // each expected column.
    stagedTotals(session, {{"1", "", "男", "85.5", "", "abc"}, {"2", "", "男", "９０", "-3.7", "1"}});
    const auto& list = session.window.stagingList;
    EXPECT_EQ(column(list, 3), (std::vector<std::string>{"90", "85"}));
    // -3.7 becomes -3, where rounding down would give -4; an empty score counts as 0.
    EXPECT_EQ(column(list, 4), (std::vector<std::string>{"-3", "0"}));
    EXPECT_EQ(column(list, 5), (std::vector<std::string>{"1", "0"}));
}

TEST(Staging, aRosterOfOneGenderStagesEveryStudentOnce) {
    for (const char* gender : {"男", "女"}) {
        TestSession session;
        const auto totals = stagedTotals(session, {{"1", "", gender, "", "", "5"}, {"2", "", gender, "", "", "9"}});
        EXPECT_EQ(totals, (std::vector<std::string>{"9", "5"})) << gender;
    }
}

TEST(Staging, importingTwiceGivesTheSameStagingList) {
    TestSession session;
    // Two boys tie at 90, so the repeat run also has to settle the tie the same way.
    const std::vector<Student> roster = {
        {"1", "a", "男", "1", "1", "90"}, {"2", "b", "男", "1", "1", "90"}, {"3", "c", "女", "1", "1", "95"}};
    const auto first = stagedTotals(session, roster);
    const auto firstNumbers = column(session.window.stagingList, 0);
    const auto second = stagedTotals(session, roster);
    EXPECT_EQ(first, second);
    EXPECT_EQ(firstNumbers, column(session.window.stagingList, 0));
    // Equal totals come out in the reverse of their roster order.
    EXPECT_EQ(firstNumbers, (std::vector<std::string>{"2", "1", "3"}));
}

TEST(Staging, leavingTheImportWindowWithoutImportingEmptiesEverything) {
    TestSession session;
    stagedTotals(session, {{"1", "a", "男", "1", "1", "90"}});
    // Puts something into the other two controls, so that finding them empty afterwards proves
    // they were cleared.
    session.window.divisionList.insertRow(0);
    session.window.summaryBox.setText("x");
    FillingWindow nothing({});
    session.context.importWindow = &nothing;
    EXPECT_TRUE(runImportCommand(session.context).isDone());
    EXPECT_EQ(nothing.runs, 1);
    EXPECT_EQ(session.window.stagingList.rowCount(), 0);
    EXPECT_EQ(session.window.divisionList.rowCount(), 0);
    EXPECT_TRUE(session.window.summaryBox.text().empty());
    // The first run staged one student, so a count of 0 shows that the second run emptied the
    // table. A failed open ends the test, as the count would then say nothing about the staged
    // table.
    ASSERT_TRUE(session.store.open(session.context.paths.staged()));
    EXPECT_EQ(session.store.recordCount(), 0);
}

}  // namespace
}  // namespace quorvel::import
