// The balanced division command end to end over the real table store: the division command's prompt
// and texts, the division list and summary lines, the balance line and the rule lines; the plain
// division command left as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "division/PlainDivision.h"
#include "division/balanced/Command.h"
#include "support/TestSession.h"
#include "text/Gb18030.h"

namespace quorvel::division {
namespace {

using testing::column;
using testing::Student;
using testing::TestSession;
using testing::utf8;

// Converts the GBK text to UTF-8 and cuts it at each CR LF, returning the lines without their
// ends. A tail with no CR LF is left out of the result but fails the check at the end. Empty text
// gives no lines and passes, since start and size are both 0.
std::vector<std::string> lines(const std::string& summaryGbk) {
    std::vector<std::string> out;
    const std::string text = utf8(summaryGbk);
    std::size_t start = 0;
    // The search runs inside the condition, so when no further CR LF is found, start still points
    // just past the last one. The check below depends on that.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        out.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return out;
}

// Staged as the staging leaves them: boys, then girls, each by total from the highest. Only {1st, 4th}
// against {2nd, 3rd} of each gender evens every score; the cycle puts 1st and 3rd together.
std::vector<Student> eightStudents() {
    // The fields are number, name, gender, first score, second score and total. Boys 1 and 4
    // against 2 and 3 give totals 150+90 = 130+110, first scores 90+60 = 80+70 and second scores
    // 60+30 = 50+40. The girls pair up the same way: 95+65 = 85+75, 50+35 = 45+40, 45+30 = 40+35.
    return {{"B1", "甲", "男", "90", "60", "150"}, {"B2", "乙", "男", "80", "50", "130"},
            {"B3", "丙", "男", "70", "40", "110"}, {"B4", "丁", "男", "60", "30", "90"},
            {"G1", "戊", "女", "50", "45", "95"},  {"G2", "己", "女", "45", "40", "85"},
            {"G3", "庚", "女", "40", "35", "75"},  {"G4", "辛", "女", "35", "30", "65"}};
}

TEST(BalancedDivisionCommand, dividesLikeTheDivisionCommandAndEndsTheSummaryWithTheBalanceLine) {
    TestSession session;
    session.stage(eightStudents());
    // The answer has to be queued before the command runs, because the prompt takes it from here
    // instead of waiting for a user.
    session.desktop.inputAnswers = {"2"};
    EXPECT_TRUE(runBalancedDivisionCommand(session.context).isDone());

    ASSERT_EQ(session.desktop.prompts.size(), 1u);
    EXPECT_EQ(utf8(session.desktop.prompts[0].prompt), "请输入要分的班级数量（整数）");
    EXPECT_EQ(utf8(session.desktop.prompts[0].title), "请输入要分的班级数量（整数）");
    EXPECT_EQ(session.desktop.prompts[0].initial, "2");
    EXPECT_TRUE(session.desktop.prompts[0].integerMode);
    EXPECT_EQ(utf8(session.window.classCountBox.text()), "2");
    EXPECT_EQ(session.window.classCount, 2);
    EXPECT_EQ(utf8(session.window.statusLine.text()), "分班完毕！");

    // Column 6 of the division list holds the class, column 0 the student number. Rows stay in
    // staging order, so row i is student i of eightStudents().
    const auto classes = column(session.window.divisionList, 6);
    ASSERT_EQ(classes.size(), 8u);
    EXPECT_EQ(column(session.window.divisionList, 0).front(), "B1");
    // Only the pairings are checked, not which pair gets class 1. The girls' pairs may join either
    // pair of boys, so no check ties a girl's class to a boy's.
    EXPECT_EQ(classes[0], classes[3]);
    EXPECT_EQ(classes[1], classes[2]);
    EXPECT_NE(classes[0], classes[1]);
    EXPECT_EQ(classes[4], classes[7]);
    EXPECT_EQ(classes[5], classes[6]);

    const auto summary = lines(session.window.summaryBox.text());
    ASSERT_EQ(summary.size(), 3u);
    // Both classes end with the same averages, so this line holds whichever pairs class 1 took:
    // total (240+160)/4 = 100, first score (150+85)/4 = 58.75, second score (90+75)/4 = 41.25.
    EXPECT_EQ(summary[0],
              "1班    指标分数一平均成绩为58.75分    指标分数二平均成绩为41.25分     总平均成绩为100分    "
              "男生人数2  女生人数2       共4人");
    // The balance line follows the two class lines. Its band differences cannot go below 1 here:
    // with four students of a gender and eight in all, a tenth holds at most one student, who is
    // in one class and missing from the other.
    EXPECT_EQ(summary[2], "均衡度：总分极差0  指标分数一极差0  指标分数二极差0  人数差0  男生人数差0  分数段人数差1  "
              "全体分数段人数差1");
}

TEST(BalancedDivisionCommand, addsALineForEachRuleItCouldNotMeetAfterTheBalanceLine) {
    TestSession session;
    session.stage(eightStudents());
    // Keys a and a1 together lock B2 to class 1. The group lines mix separators on purpose: a
    // space, a half-width comma and a full-width comma must all split the numbers. Three girls
    // kept apart in two classes cannot all be separated, so group k must be reported.
    session.writeRules(
        text::gbk("[zd]\r\na=B2\r\na1=1\r\n"
                  "[together]\r\np=B1 B3\r\n"
                  "[apart]\r\nk=G1,G2，G3\r\nz=B9\r\n"));
    session.desktop.inputAnswers = {"2"};
    EXPECT_TRUE(runBalancedDivisionCommand(session.context).isDone());

    const auto classes = column(session.window.divisionList, 6);
    EXPECT_EQ(classes[1], "1") << "the lock of key a";
    EXPECT_EQ(classes[0], classes[2]) << "kept together";
    const auto summary = lines(session.window.summaryBox.text());
    // Two class lines, the balance line, then three rule lines.
    ASSERT_EQ(summary.size(), 6u);
    EXPECT_EQ(summary[2].rfind("均衡度：总分极差", 0), 0u);
    // The unknown number B9 causes two lines: it is not found, and its group z is then left with
    // no student and is dropped. What could not be read comes before what could not be met.
    EXPECT_EQ(summary[3], "未找到：分开组z中的学号B9不在名单中");
    EXPECT_EQ(summary[4], "未读取：分开组z中只有0名名单中的学生，不成组");
    EXPECT_EQ(summary[5], "未满足：分开组k中有1对学生同班");
}

TEST(BalancedDivisionCommand, boysWrittenAs男生AreSpreadAsBoysAndTheBalanceLineCountsThemTruly) {
    // 200 students written 男生/女生, staged as the staging leaves them (boys first, each gender by
    // total from the highest); 117 boys into 4 classes: 30 in one, 29 in the others, which the line
    // must say (counting only the text 男 it would say 0).
    std::vector<Student> students;
    // Number and name are made from the gender letter and i, so no two students share either.
    // First scores run from 36 to 95 and second scores from 40 to 94.
    for (int gender = 0; gender < 2; ++gender) {
        const int count = gender == 0 ? 117 : 83;
        for (int i = 0; i < count; ++i) {
            const int first = 95 - (i * 7) % 60;
            const int second = 40 + (i * 13) % 55;
            const std::string number = (gender == 0 ? "B" : "G") + std::to_string(i);
            students.push_back({number, "学生" + number, gender == 0 ? "男生" : "女生", std::to_string(first),
                                std::to_string(second), std::to_string(first + second)});
        }
    }
    // Totals are compared as numbers, since as text "99" would sort above "100". The stable sort
    // keeps students with equal totals in the order they were made, so the staged order is fully
    // determined.
    std::stable_sort(students.begin(), students.end(), [](const Student& a, const Student& b) {
        return a.gender != b.gender ? a.gender == "男生" : std::stoi(a.total) > std::stoi(b.total);
    });
    TestSession session;
    session.stage(students);
    session.desktop.inputAnswers = {"4"};
    ASSERT_TRUE(runBalancedDivisionCommand(session.context).isDone());

    const auto classes = column(session.window.divisionList, 6);
    const auto genders = column(session.window.divisionList, 2);
    ASSERT_EQ(classes.size(), 200u);
    std::map<std::string, int> boys;
    for (std::size_t i = 0; i < classes.size(); ++i) {
        // Adding 0 for a girl still creates the entry of her class, so the map gets a key for each
        // class in the list, even one without boys, and the size check below counts classes.
        boys[classes[i]] += genders[i] == "男生" ? 1 : 0;
    }
    ASSERT_EQ(boys.size(), 4u);
    for (const auto& [cls, count] : boys) {
        // 117 = 4 × 29 + 1, so an even spread is one class of 30 and three of 29.
        EXPECT_TRUE(count == 29 || count == 30) << "class " << cls << ": " << count;
    }
    const auto summary = lines(session.window.summaryBox.text());
    // Four class lines put the balance line at index 4. Further lines may follow it, so only the
    // least size is required.
    ASSERT_GE(summary.size(), 5u);
    // The two spaces that end the searched text close the number, so that a difference of 10 to 19
    // does not match as 1.
    EXPECT_NE(summary[4].find("男生人数差1  "), std::string::npos) << summary[4];
}

TEST(BalancedDivisionCommand, aDrawNumberEndsTheSummary) {
    TestSession session;
    session.stage(eightStudents());
    session.desktop.inputAnswers = {"2"};
    BalanceOptions options;
    // The largest unsigned 64-bit value, 2^64 − 1. Printed through a signed type it would come out
    // as -1, and through a double it would lose its last digits.
    options.drawNumber = 18446744073709551615ULL;
    ASSERT_TRUE(runBalancedDivision(session.context, options).isDone());
    const auto summary = lines(session.window.summaryBox.text());
    ASSERT_EQ(summary.size(), 4u);
    EXPECT_EQ(summary[3], "摇号号码：18446744073709551615");
}

TEST(BalancedDivisionCommand, pumpsEventsWhileDividingWithTheStatusLineSayingSo) {
    // Enough students, many of them namesakes, for every stage of the division to have work.
    const char* names[] = {"张伟", "王芳", "李娜", "刘洋", "陈静", "杨磊", "赵敏"};
    std::vector<Student> students;
    for (int i = 0; i < 4000; ++i) {
        // Scores run over 40–100, 30–100 and 100–196. The total is not the sum of the other two
        // here, and the rows are not sorted; this test needs only volume. Seven names over 4000
        // students give about 571 namesakes each.
        const std::string score = std::to_string(40 + (i * 37) % 61);
        students.push_back({"S" + std::to_string(i), names[i % 7], i % 2 ? "女" : "男", score,
                            std::to_string(30 + (i * 53) % 71), std::to_string(100 + (i * 29) % 97)});
    }
    TestSession session;
    session.stage(students);
    session.desktop.inputAnswers = {"6"};
    // The caller's own progress runs inside the division, just before each pump it causes.
    int callerCalls = 0;
    // The progress function raises this flag and the next pump lowers it. Pumps that the command
    // makes before or after the division find it down and are not counted, and neither is a second
    // pump after the same progress call.
    bool inDivision = false;
    int pumpsWhileDividing = 0;
    session.desktop.onPump = [&] {
        if (inDivision) {
            ++pumpsWhileDividing;
            EXPECT_EQ(utf8(session.window.statusLine.text()), "正在均衡分班，请稍后......");
            // The list must still be empty at this point: rows appear only once the division is
            // complete.
            EXPECT_EQ(session.window.divisionList.rowCount(), 0);
            inDivision = false;
        }
    };
    BalanceOptions options;
    options.progress = [&] {
        ++callerCalls;
        inDivision = true;
    };
    ASSERT_TRUE(runBalancedDivision(session.context, options).isDone());
    EXPECT_GE(pumpsWhileDividing, 2);
    // Equality means that each progress call was followed by a pump before the next one. Two calls
    // without a pump between them would raise the flag only once and leave the counts different.
    EXPECT_EQ(pumpsWhileDividing, callerCalls);
    EXPECT_EQ(utf8(session.window.statusLine.text()), "分班完毕！");
    EXPECT_EQ(session.window.divisionList.rowCount(), 4000);
}

TEST(BalancedDivisionCommand, cancelKeepsTheRequestedClassCountAsTheDivisionCommandDoes) {
    TestSession session;
    session.stage(eightStudents());
    // An empty optional stands for a cancelled prompt. The box then shows 0, but the window's
    // class count stays 2 and the division still runs with it, which is why the summary has two
    // class lines and a balance line.
    session.desktop.inputAnswers = {std::nullopt};
    EXPECT_TRUE(runBalancedDivisionCommand(session.context).isDone());
    EXPECT_EQ(utf8(session.window.classCountBox.text()), "0");
    EXPECT_EQ(session.window.classCount, 2);
    EXPECT_EQ(lines(session.window.summaryBox.text()).size(), 3u);
}

TEST(BalancedDivisionCommand, theDivisionCommandIgnoresTheGroupSections) {
    TestSession session;
    session.stage(eightStudents());
    // The two groups contradict each other on B1 and B3, and four boys in one class would break
    // the cycle. The plain 1, 2, 1, 2 expected below therefore shows that neither section had any
    // effect.
    session.writeRules("[together]\r\np=B1 B2 B3 B4\r\n[apart]\r\nk=B1,B3\r\n");
    session.desktop.inputAnswers = {"2"};
    EXPECT_TRUE(runDivisionCommand(session.context).isDone());
    EXPECT_EQ(column(session.window.divisionList, 6),
              (std::vector<std::string>{"1", "2", "1", "2", "1", "2", "1", "2"}));
    const auto summary = lines(session.window.summaryBox.text());
    ASSERT_EQ(summary.size(), 3u) << "no balance line for the plain method";
    EXPECT_EQ(summary.back(), "提示：同班组和分开组只用于均衡分班，本次分班没有使用。") << "but one line on the groups";
}

// Writes division table records: class, 性别, 总分 (both scores 0).
void writeDivision(TestSession& session, const std::vector<std::tuple<int, const char*, int>>& records) {
    // Opens the session's division table and leaves it open, because balanceFigures reads from the
    // same store. The caller closes it afterwards.
    auto& store = session.store;
    ASSERT_TRUE(store.open(session.context.paths.division()));
    ASSERT_TRUE(store.empty());
    for (const auto& [cls, gender, total] : records) {
        store.addBlank();
        // Fields 3 to 7 are gender, first score, second score, total and class, so the class goes
        // last although it comes first in the tuple.
        store.write(3, text::gbk(gender));
        store.write(4, 0.0);
        store.write(5, 0.0);
        store.write(6, static_cast<double>(total));
        store.write(7, static_cast<double>(cls));
        store.skip();
    }
}

TEST(BalanceFigures, spreadsAreRoundedExactlyNotThroughTheRoundingOfTheAverages) {
    // Averages 128.04 and 128.02: their difference in doubles is 0.0199999999999818; the spread is 0.02.
    TestSession session;
    // Each class gets 49 students at 128 and one boy at 130 or 129: 6402/50 = 128.04 and 6401/50 =
    // 128.02. Both have 31 boys and 19 girls, so the count differences are 0.
    std::vector<std::tuple<int, const char*, int>> records;
    for (int c = 1; c <= 2; ++c) {
        for (int i = 0; i < 49; ++i) {
            records.emplace_back(c, i < 30 ? "男" : "女", 128);
        }
        records.emplace_back(c, "男", c == 1 ? 130 : 129);
    }
    writeDivision(session, records);
    const BalanceFigures figures = balanceFigures(session.store, 2);
    session.store.close();
    EXPECT_EQ(figures.spreadHundredths[0], 2);
    EXPECT_EQ(figures.headCountDifference, 0);
    EXPECT_EQ(figures.boysDifference, 0);
    EXPECT_EQ(utf8(balanceLine(figures)),
              "均衡度：总分极差0.02  指标分数一极差0  指标分数二极差0  人数差0  男生人数差0  分数段人数差0  "
              "全体分数段人数差0\r\n");
}

// The spread of class 1's average (sum/count) against class 2's (all 100): rounded half up to
// hundredths, and "<0.01" for a spread above zero that rounds to nothing, never a plain 0.
struct SpreadCase {
    // Students in each of the two classes.
    int count;
    // Points that class 1 has above 100 per student, given one each to its first students. It must
    // not exceed count. The spread is sum/count, for example 1/250 = 0.004.
    int sum;
    const char* shown;
};

class SpreadRounding : public ::testing::TestWithParam<SpreadCase> {};

TEST_P(SpreadRounding, showsTheSpreadRoundedAndNeverZeroWhenItIsNot) {
    const SpreadCase& c = GetParam();
    TestSession session;
    std::vector<std::tuple<int, const char*, int>> records;
    for (int i = 0; i < c.count; ++i) {
        records.emplace_back(1, "男", 100 + (i < c.sum ? 1 : 0));
        records.emplace_back(2, "男", 100);
    }
    writeDivision(session, records);
    const BalanceFigures figures = balanceFigures(session.store, 2);
    session.store.close();
    EXPECT_EQ(spreadText(figures, 0), c.shown);
    // The two spaces after the number matter for the case "0": without them a line showing 0.01
    // would also match.
    EXPECT_TRUE(utf8(balanceLine(figures)).starts_with("均衡度：总分极差" + std::string(c.shown) + "  "));
}

// Test names carry both numbers because counts repeat: 250 and 1000 each occur twice, and the
// names within a suite must be unique.
INSTANTIATE_TEST_SUITE_P(Spreads, SpreadRounding,
                         ::testing::Values(SpreadCase{250, 0, "0"},         // equal classes
                                           SpreadCase{250, 1, "<0.01"},     // 0.004
                                           SpreadCase{400, 2, "0.01"},      // 0.005, half up
                                           SpreadCase{1000, 14, "0.01"},    // 0.014
                                           SpreadCase{1000, 15, "0.02"},    // 0.015
                                           SpreadCase{200, 199, "1"}),      // 0.995
                         [](const auto& row) { return "count" + std::to_string(row.param.count) + "sum" +
                                                      std::to_string(row.param.sum); });

TEST(BalanceFigures, countsClassesAsTheSummaryDoesEmptyOnesAndOutsidersIncluded) {
    // Class 3 is empty (averages 0, head-count 0); class 0 and 5 are in no class; "其他" counts in the
    // averages but in no head-count.
    TestSession session;
    // Class 1 averages (100+90+80)/3 = 90 and class 2 (91+89)/2 = 90, so the spread of 90 comes
    // from the empty class 3. Counting the 500 of class 0 or the 1 of class 5 anywhere would
    // change it.
    writeDivision(
        session,
        {{1, "男", 100}, {1, "女", 90}, {1, "其他", 80}, {2, "男", 91}, {2, "男", 89}, {0, "男", 500}, {5, "女", 1}});
    const BalanceFigures figures = balanceFigures(session.store, 3);
    session.store.close();
    EXPECT_EQ(figures.spreadHundredths[0], 9000);
    // Head-counts are 2, 2 and 0, since the third student of class 1 is neither boy nor girl. Boys
    // are 1, 2 and 0.
    EXPECT_EQ(figures.headCountDifference, 2);
    EXPECT_EQ(figures.boysDifference, 2);
    // Bands: boys 500, 100, 91, 89 are one to a tenth-band each (class 1 holds one, class 2 two, class
    // 3 none of each band): no band has more than one student in a class.
    EXPECT_EQ(figures.bandDifference, 1);
    EXPECT_EQ(utf8(balanceLine(figures)),
              "均衡度：总分极差90  指标分数一极差0  指标分数二极差0  人数差2  男生人数差2  分数段人数差1  "
              "全体分数段人数差1\r\n");
}

TEST(StagedStudents, readsGendersAsTheStagingDoesAndScoresAsTheDivisionTableKeepsThem) {
    TestSession session;
    // Each odd score text has its own expected result below: 85.9 and -3.7 lose their fraction
    // toward zero (85 and -3, not -4), text that is no number becomes 0, and 1e12 is held at the
    // 32-bit maximum.
    session.stage({{"1", "甲", "男", "85.9", "-3.7", "１７０"},
                   {"2", "乙", "女", "abc", "60", "1e12"},
                   {"3", "丙", "男生", "7", "8", "15"},
                   {"4", "丁", "女生", "7", "8", "15"},
                   {"5", "戊", "未知", "7", "8", "15"}});
    const auto students = stagedStudents(session.window.stagingList);
    ASSERT_EQ(students.size(), 5u);
    EXPECT_EQ(students[0].gender, Gender::Boy);
    EXPECT_EQ(students[1].gender, Gender::Girl);
    EXPECT_EQ(students[2].gender, Gender::Boy);
    EXPECT_EQ(students[3].gender, Gender::Girl);
    EXPECT_EQ(students[4].gender, Gender::Other);
    EXPECT_EQ(students[0].scores, (std::array<std::int32_t, 3>{170, 85, -3}));  // 总分 first, full-width digits
    EXPECT_EQ(students[1].scores, (std::array<std::int32_t, 3>{2147483647, 0, 60}));
    EXPECT_EQ(utf8(students[0].name), "甲");
    EXPECT_EQ(students[2].number, "3");
}

}  // namespace
}  // namespace quorvel::division
