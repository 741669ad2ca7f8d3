// The class choice command and the view command over the real table store: the range check against
// the class count of this run, the refusal, the class heading, and the class list read from the
// division table with its order.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "division/PlainDivision.h"
#include "export/ClassView.h"
#include "support/TestSession.h"
#include "text/Gb18030.h"

namespace quorvel::exporting {
namespace {

using testing::column;
using testing::Student;
using testing::TestSession;
using testing::utf8;

// Held as UTF-8, so the text a message box received goes through utf8() before it is compared with
// this.
constexpr const char* kOutOfRange = "您输入的班级数字超出了分班范围！";

// Gives S1, S2, ... with alternating gender and totals that fall by one from 170, so no two totals
// tie and table order is already highest total first. The total is not the sum of the two scores
// except for S1: student 3 has 80, 90 and 168.
std::vector<Student> students(int count) {
    std::vector<Student> out;
    for (int i = 0; i < count; ++i) {
        out.push_back({"S" + std::to_string(i + 1), "学生" + std::to_string(i + 1), i % 2 ? "女" : "男", "80", "90",
                       std::to_string(170 - i)});
    }
    return out;
}

// Divides `count` students with the given answer at the class-count prompt.
void divide(TestSession& session, int count, std::optional<std::string> answer) {
    session.stage(students(count));
    session.desktop.inputAnswers = {std::move(answer)};
    EXPECT_TRUE(division::runDivisionCommand(session.context).isDone());
    // What the division itself asked and showed is dropped here, so a test can afterwards count
    // prompts and messages from the class choice alone.
    session.desktop.prompts.clear();
    session.desktop.messages.clear();
}

// Chooses a class at the class choice prompt (nullopt cancels), expecting the command to end so.
// A refusal carries the message it showed; a failure names the division table.
void choose(TestSession& session, std::optional<std::string> answer,
            core::Outcome::Kind expected = core::Outcome::Kind::Done) {
    // Replaces whatever answers were queued, so each call feeds exactly one prompt.
    session.desktop.inputAnswers = {std::move(answer)};
    const std::size_t messagesBefore = session.desktop.messages.size();
    const core::Outcome outcome = runClassChoiceCommand(session.context);
    EXPECT_EQ(outcome.kind(), expected);
    if (outcome.isRefused() && !outcome.shownMessage().empty()) {
        // The count is checked before back() is read, since a message left from an earlier step
        // could otherwise be taken for this refusal's. An ASSERT here leaves only this helper; the
        // calling test carries on.
        ASSERT_EQ(session.desktop.messages.size(), messagesBefore + 1);
        EXPECT_EQ(outcome.shownMessage(), session.desktop.messages.back().text);
    }
    if (outcome.isFailed()) {
        // A view can fail only over the division table in these tests, so the failure has to name
        // that file and not whichever table was current before.
        EXPECT_EQ(outcome.failure().file, session.context.paths.division());
        EXPECT_EQ(session.desktop.messages.size(), messagesBefore) << "a failure is shown by the runner, once";
    }
}
constexpr auto kRefused = core::Outcome::Kind::Refused;
constexpr auto kFailed = core::Outcome::Kind::Failed;

// Read in binary so that no line-end translation can hide or invent a difference. A file that
// cannot be opened gives an empty string.
std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Expects the refusal: one message with the default title, the class-number box and class list empty.
void expectRefused(const TestSession& session) {
    // Counts every message since the list was last cleared, so callers must arrive with no earlier
    // message pending. The ASSERT also guards the [0] accesses below.
    ASSERT_EQ(session.desktop.messages.size(), 1u);
    EXPECT_EQ(utf8(session.desktop.messages[0].text), kOutOfRange);
    EXPECT_EQ(utf8(session.desktop.messages[0].title), "信息：");
    EXPECT_EQ(session.desktop.messages[0].buttons, ui::MessageButtons::Ok);
    EXPECT_EQ(session.window.classNumberBox.text(), "");
    EXPECT_EQ(session.window.classList.rowCount(), 0);
    // Nothing stands between the parentheses after a refusal, whereas a window that has not been
    // used yet shows a space there.
    EXPECT_EQ(utf8(session.window.classHeading.text()), "查看()班信息");
}

TEST(ClassChoice, promptAsksForAnIntegerWithTwoProposed) {
    TestSession session;
    // No division has run, so the choice ends refused, yet the prompt is still recorded: the
    // question comes before the range check.
    choose(session, "1", kRefused);
    ASSERT_EQ(session.desktop.prompts.size(), 1u);
    const auto& prompt = session.desktop.prompts[0];
    EXPECT_EQ(utf8(prompt.prompt), "请输入要查看的班级（整数）");
    EXPECT_EQ(utf8(prompt.title), "请输入要查看的班级（整数）");
    EXPECT_EQ(prompt.initial, "2");
    EXPECT_TRUE(prompt.integerMode);
}

struct RefusalCase {
    const char* name;
    // Also decides whether a class is viewed first: with 0 the box and list are merely still
    // empty, above 0 they must have been emptied.
    int divideStudents;                 // 0: no division in this run
    std::optional<std::string> divide;  // answer at the class-count prompt
    std::optional<std::string> answer;  // answer at the class choice prompt
};

class RefusedChoice : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedChoice, showsTheMessageAndEmptiesTheBoxAndTheList) {
    TestSession session;
    const auto& c = GetParam();
    if (c.divideStudents > 0) {
        divide(session, c.divideStudents, c.divide);
        // A class viewed before the refusal must not survive it.
        choose(session, "1");
        ASSERT_GT(session.window.classList.rowCount(), 0);
        // expectRefused wants exactly one message in all, so the list is cleared before the
        // refusal under test.
        session.desktop.messages.clear();
    }
    choose(session, c.answer, kRefused);
    expectRefused(session);
}

// Asking for one or zero classes still yields two, as the ViewableClasses cases show, so class 3
// is the first number out of range there. With three classes, 4 is the first one above and 0 the
// first one below.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedChoice,
                         ::testing::Values(RefusalCase{"class1BeforeAnyDivision", 0, std::nullopt, "1"},
                                           RefusalCase{"class2BeforeAnyDivision", 0, std::nullopt, "2"},
                                           RefusalCase{"cancelBeforeAnyDivision", 0, std::nullopt, std::nullopt},
                                           RefusalCase{"aboveTheClassCount", 9, "3", "4"},
                                           RefusalCase{"zero", 9, "3", "0"}, RefusalCase{"negative", 9, "3", "-3"},
                                           RefusalCase{"cancelled", 9, "3", std::nullopt},
                                           RefusalCase{"noDigits", 9, "3", "-"},
                                           RefusalCase{"class3AfterAskingForOneClass", 9, "1", "3"},
                                           RefusalCase{"class3AfterAskingForZeroClasses", 9, "0", "3"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ClassChoice, aDivisionLeftOnDiskByAnEarlierRunIsNotViewableBeforeThisRunDivides) {
    TestSession earlier;
    divide(earlier, 6, "3");

    // A new run over the same files: its own window state, class count 0.
    core::MainWindowState window;
    // Shares the desktop, store and paths of the earlier session, so the divided table is within
    // reach; only the window state, which holds the class count, is new. The command is called
    // directly because choose() works on a TestSession's own context.
    core::CommandContext context{
        window, earlier.desktop, earlier.store, earlier.context.paths, earlier.context.rulesFile, nullptr, false};
    EXPECT_EQ(utf8(window.classHeading.text()), "查看( )班信息");
    earlier.desktop.inputAnswers = {"1"};
    EXPECT_TRUE(runClassChoiceCommand(context).isRefused());
    ASSERT_EQ(earlier.desktop.messages.size(), 1u);
    EXPECT_EQ(utf8(earlier.desktop.messages[0].text), kOutOfRange);
    EXPECT_EQ(window.classList.rowCount(), 0);
}

struct ViewableCase {
    const char* name;
    std::optional<std::string> divide;
    std::vector<int> viewable;
};

class ViewableClasses : public ::testing::TestWithParam<ViewableCase> {};

TEST_P(ViewableClasses, everyClassUpToTheClassCountShowsItsStudents) {
    TestSession session;
    divide(session, 12, GetParam().divide);
    const int classCount = session.window.classCount;
    // Stops the test on a mismatch, which also keeps a class count of 0 away from the division 12
    // / classCount below.
    ASSERT_EQ(classCount, static_cast<int>(GetParam().viewable.size()));
    for (int number : GetParam().viewable) {
        // Adds the class number to any failure, including those reported from inside choose().
        SCOPED_TRACE(number);
        choose(session, std::to_string(number));
        EXPECT_TRUE(session.desktop.messages.empty());
        EXPECT_EQ(session.window.classNumberBox.text(), std::to_string(number));
        EXPECT_EQ(utf8(session.window.classHeading.text()), "查看(" + std::to_string(number) + ")班信息");
        // 12 students dealt in a plain cycle.
        EXPECT_EQ(session.window.classList.rowCount(), 12 / classCount);
        // Column 6 is the class. The row count checked above keeps this loop from passing on an
        // empty list.
        for (const auto& cls : column(session.window.classList, 6)) {
            EXPECT_EQ(cls, std::to_string(number));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewableClasses,
                         ::testing::Values(ViewableCase{"threeClasses", "3", {1, 2, 3}},
                                           ViewableCase{"askedForOne", "1", {1, 2}},
                                           ViewableCase{"askedForZero", "0", {1, 2}},
                                           ViewableCase{"cancelledAtFirstUse", std::nullopt, {1, 2}}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ClassView, fiveStudentsShowHighestTotalFirstAndEqualTotalsInReverseTableOrder) {
    TestSession session;
    // Two classes: class 1 gets rows 0, 2, 4, 6, 8. Rows 2 and 6 tie; "95" is lowest only as a number.
    session.stage({{"001", "甲", "男", "80", "70", "150"},
                   {"002", "子", "男", "1", "1", "2"},
                   {"003", "乙", "男", "90", "90", "180"},
                   {"004", "丑", "女", "1", "1", "2"},
                   {"005", "丙", "女", "50", "45", "95"},
                   {"006", "寅", "女", "1", "1", "2"},
                   {"007", "丁", "女", "100", "80", "180"},
                   {"008", "卯", "女", "1", "1", "2"},
                   {"009", "戊", "男", "80", "80", "160"}});
    // The division command is run directly since divide() would stage its own generated students
    // over these rows.
    session.desktop.inputAnswers = {"2"};
    EXPECT_TRUE(division::runDivisionCommand(session.context).isDone());
    // Taken after the division, so only pumps from the view count.
    const int pumpsBefore = session.desktop.pumps;

    choose(session, "1");
    const auto& list = session.window.classList;
    ASSERT_EQ(list.rowCount(), 5);
    EXPECT_EQ(column(list, 5), (std::vector<std::string>{"180", "180", "160", "150", "95"}));
    // Table order is 001, 003, 005, 007, 009 with totals 150, 180, 95, 180, 160. The tie at 180
    // puts 007 before 003, and 005 comes last, although as text "95" would sort above "180".
    EXPECT_EQ(column(list, 0), (std::vector<std::string>{"007", "003", "009", "001", "005"}));
    std::vector<std::string> first;
    for (int c = 0; c < 7; ++c) {
        first.push_back(utf8(list.cellText(0, c)));
    }
    EXPECT_EQ(first, (std::vector<std::string>{"007", "丁", "女", "100", "80", "180", "1"}));
    EXPECT_GT(session.desktop.pumps, pumpsBefore) << "the sort runs the event pump";
}

TEST(ClassView, aClassWithoutStudentsGivesAnEmptyListAndNoSort) {
    TestSession session;
    // Two students dealt over three classes: S1 to class 1, S2 to class 2. Class 3 is within the
    // class count, so viewing it succeeds with no rows instead of being refused.
    divide(session, 2, "3");  // class 3 stays empty
    choose(session, "1");
    // One row must be present first, or the empty list further down would prove nothing.
    ASSERT_EQ(session.window.classList.rowCount(), 1);
    const int pumpsBefore = session.desktop.pumps;
    choose(session, "3");
    EXPECT_TRUE(session.desktop.messages.empty());
    EXPECT_EQ(session.window.classList.rowCount(), 0);
    EXPECT_EQ(session.desktop.pumps, pumpsBefore) << "no sort of an empty list";
    EXPECT_EQ(utf8(session.window.classHeading.text()), "查看(3)班信息");
}

TEST(ClassView, theHeadingFollowsTheClassNumberBoxFromStartToRefusal) {
    TestSession session;
    EXPECT_EQ(utf8(session.window.classHeading.text()), "查看( )班信息");
    divide(session, 6, "3");
    choose(session, "3");
    EXPECT_EQ(utf8(session.window.classHeading.text()), "查看(3)班信息");
    choose(session, "2");
    EXPECT_EQ(utf8(session.window.classHeading.text()), "查看(2)班信息");
    // Six students over three classes make two per class; rows of class 3 left behind would raise
    // the count.
    EXPECT_EQ(session.window.classList.rowCount(), 2);
    choose(session, "7", kRefused);
    expectRefused(session);
}

TEST(ClassView, theViewReadsTheDivisionTableNotTheDivisionList) {
    TestSession session;
    divide(session, 4, "2");
    // With the on-screen list emptied, the rows of class 2 can come only from the table.
    session.window.divisionList.deleteAllRows();
    choose(session, "2");
    EXPECT_EQ(column(session.window.classList, 0), (std::vector<std::string>{"S2", "S4"}));
}

TEST(ClassView, aDamagedDivisionTableLeavesTheClassListEmptyAndTouchesNoOtherTable) {
    TestSession session;
    divide(session, 6, "2");
    choose(session, "1");
    ASSERT_EQ(session.window.classList.rowCount(), 3);

    session.fillRoster(students(3));
    const std::string rosterBefore = fileBytes(session.context.paths.roster());
    const std::string stagedBefore = fileBytes(session.context.paths.staged());
    // The temporary stream is closed at the end of this statement, so the garbage is on disk
    // before the view reads it.
    std::ofstream(session.context.paths.division(), std::ios::binary | std::ios::trunc) << "garbage";
    session.store.open(session.context.paths.roster());  // open and current, as the import window leaves it

    // The class count is still 2, so the choice passes the range check and the failure comes from
    // reading the table.
    choose(session, "1", kFailed);
    EXPECT_TRUE(session.desktop.messages.empty());
    EXPECT_EQ(session.window.classList.rowCount(), 0);
    // The failed view must hand the store back as it found it: roster open, current, and with its
    // 3 records.
    EXPECT_TRUE(session.store.isCurrent(session.context.paths.roster()));
    EXPECT_EQ(session.store.recordCount(), 3);
    session.store.closeAll();
    EXPECT_EQ(fileBytes(session.context.paths.roster()), rosterBefore);
    EXPECT_EQ(fileBytes(session.context.paths.staged()), stagedBefore);
    EXPECT_EQ(fileBytes(session.context.paths.division()), "garbage");
}

TEST(ClassView, aMissingDivisionTableLeavesTheClassListEmpty) {
    TestSession session;
    divide(session, 6, "2");
    choose(session, "1");
    std::filesystem::remove(session.context.paths.division());
    // Class 2 is in range, so the missing file is what ends the command. The rows of class 1 shown
    // before must be gone too.
    choose(session, "2", kFailed);
    EXPECT_TRUE(session.desktop.messages.empty());
    EXPECT_EQ(session.window.classList.rowCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(session.context.paths.division())) << "a view never creates the table";
}

TEST(ClassView, aChoiceMadeWhileTheClassListIsBeingSortedLeavesTheSortedRowsAlone) {
    // The sort pumps events; a second choice reached from the pump must not refill the list under it.
    TestSession session;
    divide(session, 8, "2");
    bool nested = false;
    session.desktop.onPump = [&] {
        // Set before the inner choice, so later pumps, and any the inner choice causes, do not
        // start another one.
        if (!nested) {
            nested = true;
            choose(session, "2", kRefused);
        }
    };
    choose(session, "1");
    // The callback captures locals by reference, so it is removed once the sort is over.
    session.desktop.onPump = nullptr;
    // Without a pump during the sort the inner choice would never run and the checks below would
    // pass for no reason.
    ASSERT_TRUE(nested);
    EXPECT_EQ(session.window.classList.rowCount(), 4);
    const auto classes = column(session.window.classList, 6);
    // Eight students over two classes give four rows each; a refill during the sort would show as
    // a mix of classes or a different count.
    EXPECT_EQ(classes, std::vector<std::string>(4, classes.front())) << "rows of one class only";
}

}  // namespace
}  // namespace quorvel::exporting
