// The division command end to end over the real table store: prompt, class count, the cycle, the
// rules file, the division list and the summary box.

#include <gtest/gtest.h>

#include <cmath>

#include "division/ClassSummary.h"
#include "division/PlainDivision.h"
#include "support/TestSession.h"
#include "text/Gb18030.h"

namespace quorvel::division {
namespace {

using testing::column;
using testing::Student;
using testing::TestSession;
using testing::utf8;

// Rows 0, 3, 6 and so on are 女, the others 男. Totals fall by one per row whatever the scores say,
// so the students are already in descending order of total.
std::vector<Student> students(int count) {
    std::vector<Student> out;
    for (int i = 0; i < count; ++i) {
        out.push_back({"S" + std::to_string(i + 1), "学生", i % 3 ? "男" : "女", "80", "90", std::to_string(170 - i)});
    }
    return out;
}

// Converts the summary to UTF-8 and cuts it at each CR LF. A remainder after the last pair fails
// the check below, so a count of lines also vouches for the final line end.
std::vector<std::string> lines(const std::string& summaryGbk) {
    std::vector<std::string> out;
    const std::string text = utf8(summaryGbk);
    std::size_t start = 0;
    // The search result is assigned inside the condition, and start then moves past both
    // characters of the line end.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        out.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return out;
}

// Row i gets class i % 4 + 1, so the tenth student, at row 9, lands in class 2. Column 6 of the
// division list holds the class.
TEST(DivisionCommand, dealsRowsOutInAPlainCycleAndShowsTheDivision) {
    TestSession session;
    session.stage(students(10));
    session.desktop.inputAnswers = {"4"};
    EXPECT_TRUE(runDivisionCommand(session.context).isDone());

    EXPECT_EQ(column(session.window.divisionList, 6),
              (std::vector<std::string>{"1", "2", "3", "4", "1", "2", "3", "4", "1", "2"}));
    EXPECT_EQ(column(session.window.divisionList, 0).front(), "S1");
    EXPECT_EQ(session.window.classCount, 4);
    EXPECT_EQ(utf8(session.window.classCountBox.text()), "4");
    EXPECT_EQ(utf8(session.window.statusLine.text()), "分班完毕！");
    ASSERT_EQ(session.desktop.prompts.size(), 1u);
    EXPECT_EQ(utf8(session.desktop.prompts[0].prompt), "请输入要分的班级数量（整数）");
    EXPECT_EQ(utf8(session.desktop.prompts[0].title), "请输入要分的班级数量（整数）");
    // The prompt offers 2 before a count has been entered, which is also the smallest count a
    // division uses.
    EXPECT_EQ(session.desktop.prompts[0].initial, "2");
    EXPECT_TRUE(session.desktop.prompts[0].integerMode);
    EXPECT_EQ(lines(session.window.summaryBox.text()).size(), 4u);
}

// An answer of nullopt stands for a cancelled prompt. The text in the box and the count in use are
// separate fields because they differ for inputs below two.
struct ClassCountCase {
    const char* name;
    std::optional<std::string> answer;
    const char* boxShows;
    int classCount;
};

class ClassCountTest : public ::testing::TestWithParam<ClassCountCase> {};

TEST_P(ClassCountTest, classCountIsAtLeastTwoWhileTheBoxShowsTheInput) {
    TestSession session;
    session.stage(students(5));
    session.desktop.inputAnswers = {GetParam().answer};
    EXPECT_TRUE(runDivisionCommand(session.context).isDone());
    EXPECT_EQ(utf8(session.window.classCountBox.text()), GetParam().boxShows);
    EXPECT_EQ(session.window.classCount, GetParam().classCount);
    // The summary follows the count in use, not the box: an answer of 1 still gives two lines.
    EXPECT_EQ(lines(session.window.summaryBox.text()).size(), static_cast<std::size_t>(GetParam().classCount));
}

// Input without digits reads as 0, and cancelling before a count was ever confirmed also leaves 0
// in the box; both divide into two classes.
INSTANTIATE_TEST_SUITE_P(Inputs, ClassCountTest,
                         ::testing::Values(ClassCountCase{"one", "1", "1", 2}, ClassCountCase{"zero", "0", "0", 2},
                                           ClassCountCase{"negative", "-3", "-3", 2},
                                           ClassCountCase{"noDigits", "-", "0", 2},
                                           ClassCountCase{"cancelAtFirstUse", std::nullopt, "0", 2},
                                           ClassCountCase{"three", "3", "3", 3}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Cancelling does not abort the command: the second run still completes, taking the 3 that the
// first one left.
TEST(DivisionCommand, cancelKeepsTheRequestedClassCountOfTheLastConfirmedPrompt) {
    TestSession session;
    session.stage(students(6));
    session.desktop.inputAnswers = {"3", std::nullopt};
    EXPECT_TRUE(runDivisionCommand(session.context).isDone());
    EXPECT_TRUE(runDivisionCommand(session.context).isDone());
    EXPECT_EQ(utf8(session.window.classCountBox.text()), "3");
    EXPECT_EQ(session.window.classCount, 3);
}

TEST(DivisionCommand, lockKeysAssignTheirStudentsAndLeaveTheCycleOfTheOthers) {
    TestSession session;
    session.stage(students(8));
    session.writeRules(
        "[zd]\r\n"
        "c = S5\r\nc1=3\r\n"     // row 4 (cycle 1) goes to class 3
        "a=S7\r\na1=3班\r\n"     // leading integer of "3班"
        "d=S7\r\nd1=1\r\n"       // same 学号 as a: the earlier letter wins
        "e=\"S2 \"\r\ne1=4\r\n"  // trailing blank inside quotes: no exact match
        "f=S8\r\nf1=x\r\n");     // no digits: class 0
    session.desktop.inputAnswers = {"2"};
    EXPECT_TRUE(runDivisionCommand(session.context).isDone());
    // A locked row still uses up its turn. S5 would have had class 1 and goes to class 3, yet S6
    // gets 2 as it would have without the lock. S7 goes to 3 through key a, and S2 keeps its cycle
    // class 2 because the quoted key does not match.
    EXPECT_EQ(column(session.window.divisionList, 6),
              (std::vector<std::string>{"1", "2", "1", "2", "3", "2", "3", "0"}));
}

// 同班 and 分开 are rules of the balanced division: the plain deal leaves them aside and says so once,
// and only when the rules file has a group; the classes are the plain cycle's either way.
TEST(DivisionCommand, groupsInTheRulesFileGetOneLineSayingThePlainDealLeavesThemAside) {
    const std::string hint = "提示：同班组和分开组只用于均衡分班，本次分班没有使用。\r\n";
    // The first rules file has a lock but no group and must give no hint; the other two have one
    // kind of group each.
    for (const auto& [rules, hinted] : {std::pair{"[zd]\r\na=S1\r\na1=2\r\n", false},
                                        std::pair{"[together]\r\ntwins=S1 S2\r\n", true},
                                        std::pair{"[apart]\r\np=S1,S2\r\n", true}}) {
        TestSession session;
        session.stage(students(4));
        session.writeRules(rules);
        session.desktop.inputAnswers = {"2"};
        ASSERT_TRUE(runDivisionCommand(session.context).isDone());
        const std::string summary = utf8(session.window.summaryBox.text());
        EXPECT_EQ(summary.ends_with(hint), hinted) << rules << summary;
        // find returns the first occurrence, so requiring it at the start of the closing hint
        // rules out a second one earlier in the summary.
        EXPECT_EQ(summary.find("提示"), hinted ? summary.size() - hint.size() : std::string::npos) << "one line";
        EXPECT_TRUE(session.desktop.messages.empty());
    }
}

TEST(DivisionCommand, studentsWithoutANumberKeepTheirCycleClassWhenNoKeyNamesThem) {
    // An absent key must not match an empty 学号: that would put the student in class 0, in no class.
    TestSession session;
    session.stage({{"", "甲", "男", "1", "1", "2"}, {"", "乙", "女", "1", "1", "2"}});
    // Key a1 names class 7 but there is no key a to say for whom, so the two students with an
    // empty 学号 stay in classes 1 and 2.
    session.writeRules("[zd]\r\na1=7\r\n");
    session.desktop.inputAnswers = {"2"};
    EXPECT_TRUE(runDivisionCommand(session.context).isDone());
    EXPECT_EQ(column(session.window.divisionList, 6), (std::vector<std::string>{"1", "2"}));
}

// The lock source counts its reads and changes its answers part-way, which shows that
// assignClasses asks again while it works through the rows. Had the keys been read once up front,
// S3 would keep its cycle class 1 instead of getting 9.
TEST(DivisionCommand, overrideFileChangedDuringTheDivisionAffectsTheRowsThatFollow) {
    TestSession session;
    session.stage(students(3));
    struct Changing : rules::LockSource {
        int reads = 0;
        std::string read(std::string_view key) override {
            ++reads;
            // From the second row on, key a names S3.
            if (reads > 22 && key == "a") return "S3";
            if (reads > 22 && key == "a1") return "9";
            return {};
        }
    } locks;
    // assignClasses is called without the prompt in front of it, so the test has to fill in the
    // class count itself.
    session.window.classCountBox.setText("2");
    EXPECT_TRUE(assignClasses(session.context, locks).isDone());
    // The list is refilled in a separate step, which has to come before its column is checked.
    EXPECT_TRUE(reloadDivisionList(session.context).isDone());
    EXPECT_EQ(column(session.window.divisionList, 6), (std::vector<std::string>{"1", "2", "9"}));
}

// With no students each of the three classes still gets its summary line, and the averages read 0
// although there is nothing to divide by.
TEST(DivisionCommand, anEmptyStagingListLeavesTheDivisionTableAndListEmpty) {
    TestSession session;
    session.desktop.inputAnswers = {"3"};
    EXPECT_TRUE(runDivisionCommand(session.context).isDone());
    EXPECT_EQ(session.window.divisionList.rowCount(), 0);
    const auto summary = lines(session.window.summaryBox.text());
    // Fatal on purpose, since the next check indexes the third line.
    ASSERT_EQ(summary.size(), 3u);
    EXPECT_EQ(summary[2],
              "3班    指标分数一平均成绩为0分    指标分数二平均成绩为0分     总平均成绩为0分    男生人数0  女生人数0"
              "       共0人");
}

TEST(DivisionCommand, aDamagedDivisionTableFailsNamingItAndTouchesNoOtherTable) {
    TestSession session;
    session.stage(students(4));
    session.fillRoster(students(3));
    std::ofstream(session.context.paths.division(), std::ios::binary | std::ios::trunc) << "garbage";
    // Makes the roster the store's current table. If the command carried on after failing to open
    // the division table, its emptying and appending could hit these three records instead.
    session.store.open(session.context.paths.roster());  // left open and current, as the import window does
    session.desktop.inputAnswers = {"2"};
    const core::Outcome outcome = runDivisionCommand(session.context);
    ASSERT_TRUE(outcome.isFailed());
    EXPECT_EQ(outcome.failure().file, session.context.paths.division());
    EXPECT_NE(utf8(session.window.statusLine.text()), "分班完毕！");
    EXPECT_EQ(session.window.divisionList.rowCount(), 0);
    EXPECT_EQ(session.store.recordCount(), 3) << "the roster table must not be emptied or filled";
}

// Figures are printed without padding zeros, so 85.5 and 90 appear as they are, and the closing 共
// figure is the two head-counts added up, 20 + 18 = 38.
TEST(ClassSummary, linesFollowTheLayoutToTheByte) {
    ClassFigures figures{85.5, 90, 175.5, 20, 18};
    EXPECT_EQ(utf8(summaryLine(1, figures)),
              "1班    指标分数一平均成绩为85.5分    指标分数二平均成绩为90分     总平均成绩为175.5分    男生人数20  "
              "女生人数18       共38人\r\n");
    EXPECT_EQ(summaryLineAppends(1, figures).size(), 7u);
}

// 521 / 3 is 173.666…, which is 17366.66… hundredths and floors to 173.66, not the rounded 173.67.
// Flooring goes towards minus infinity, so -1.005 becomes -1.01.
TEST(ClassSummary, averagesAreFlooredToHundredthsWithTheWholeStepRule) {
    EXPECT_DOUBLE_EQ(floorToHundredths(521.0 / 3), 173.66);
    EXPECT_DOUBLE_EQ(floorToHundredths(0.29), 0.29);  // 28.999999999999996 is a whole step
    EXPECT_DOUBLE_EQ(floorToHundredths(85.5), 85.5);
    EXPECT_DOUBLE_EQ(floorToHundredths(90), 90);
    EXPECT_DOUBLE_EQ(floorToHundredths(85.6666), 85.66);
    EXPECT_DOUBLE_EQ(floorToHundredths(-1.005), -1.01);
    EXPECT_DOUBLE_EQ(floorToHundredths(0), 0);
}

// The whole-step rule at its threshold, as the summary line shows it: a hundredths fraction above
// 0.999999999999 is a whole step, one a few ulps below it is floored.
TEST(ClassSummary, theWholeStepThresholdDecidesWhatAnAverageJustBelowAWholeNumberShows) {
    // nextafter gives the closest double below the whole number, and the gap grows with its size.
    // Just under 5 the hundredths fall about 1e-13 short of a whole step, within the tolerance of
    // 1e-12, so 5 is shown. Just under 500 they fall about 7e-12 short, which is too much, and
    // 499.99 is shown.
    const struct {
        const char* name;
        double average;
        const char* shown;
    } cases[] = {
        {"fractionOneMinus1e-13", std::nextafter(5.0, 0.0), "5"},
        {"fractionOneMinus7e-12", std::nextafter(500.0, 0.0), "499.99"},
        {"fractionOneMinus6e-11", std::nextafter(5000.0, 0.0), "4999.99"},
    };
    for (const auto& c : cases) {
        const std::string line = utf8(summaryLine(1, ClassFigures{c.average, 0, 0, 0, 0}));
        const std::string lead = "1班    指标分数一平均成绩为";
        // The text is cut right after the first average and compared together with its lead, so
        // extra digits on either side of the number fail too.
        EXPECT_EQ(line.substr(0, line.find("分    指标分数二")), lead + c.shown) << c.name;
    }
}

TEST(ClassSummary, summaryReadsTheDivisionTableOfEveryClass) {
    TestSession session;
    // The first student's total of 180 is deliberately not 80 + 90: the expected average comes
    // from the total field, whereas adding the scores would give 170.33.
    session.stage({{"1", "a", "男", "80", "90", "180"},
                   {"2", "b", "女", "1", "1", "2"},
                   {"3", "c", "男", "70", "101", "171"},
                   {"4", "d", "其他", "1", "1", "2"},
                   {"5", "e", "女", "80", "90", "170"}});
    session.desktop.inputAnswers = {"2"};
    EXPECT_TRUE(runDivisionCommand(session.context).isDone());
    const auto summary = lines(session.window.summaryBox.text());
    ASSERT_EQ(summary.size(), 2u);
    // Class 1: rows 0, 2, 4 with totals 180, 171, 170 → 173.666… shows as 173.66.
    EXPECT_NE(summary[0].find("总平均成绩为173.66分"), std::string::npos) << summary[0];
    EXPECT_NE(summary[0].find("男生人数2  女生人数1       共3人"), std::string::npos) << summary[0];
    // Class 2: a student whose 性别 is neither counts in the averages but in no head-count.
    EXPECT_NE(summary[1].find("总平均成绩为2分"), std::string::npos) << summary[1];
    // The table has two students in class 2, but 共 shows 1 because it adds the head-counts and the
    // student marked 其他 is in neither.
    EXPECT_NE(summary[1].find("男生人数0  女生人数1       共1人"), std::string::npos) << summary[1];
}

}  // namespace
}  // namespace quorvel::division
