// The balanced division's core: every hard rule holds or is reported, the same input gives the same
// classes, the class averages come out even, and the small cases whose answer is known.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TestRosters.h"
#include "division/PlainDivision.h"
#include "division/balanced/Division.h"
#include "support/TestSession.h"
#include "text/Gb18030.h"

namespace quorvel::division {
namespace {

using testing::utf8;
using text::gbk;

// Returns the first issue of this kind for this group, or null. Kinds that concern no group are
// looked up with the empty default. The pointer leads into result.issues, so the result must
// outlive it.
const RuleIssue* findIssue(const BalancedResult& result, RuleIssueKind kind, const std::string& group = {}) {
    for (const auto& issue : result.issues) {
        if (issue.kind == kind && issue.group == group) {
            return &issue;
        }
    }
    return nullptr;
}

// max − min of the class averages of score k over classes 1…N (an empty class averages 0).
double spread(const std::vector<BalancedStudent>& students, const std::vector<std::int32_t>& classes, int count,
              std::size_t k) {
    // Class c is stored at index c − 1. A student whose class lies outside 1…N, such as one locked
    // to class 0, enters neither sums nor sizes.
    std::vector<double> sums(static_cast<std::size_t>(count), 0), sizes(static_cast<std::size_t>(count), 0);
    for (std::size_t i = 0; i < students.size(); ++i) {
        if (classes[i] >= 1 && classes[i] <= count) {
            sums[static_cast<std::size_t>(classes[i]) - 1] += students[i].scores[k];
            sizes[static_cast<std::size_t>(classes[i]) - 1] += 1;
        }
    }
    double high = -1e300, low = 1e300;
    for (std::size_t c = 0; c < sums.size(); ++c) {
        const double average = sizes[c] > 0 ? sums[c] / sizes[c] : 0;
        high = std::max(high, average);
        low = std::min(low, average);
    }
    return high - low;
}

// ---------------------------------------------------------------------------------------------------
// Properties over many rosters.

struct RosterCase {
    // Used as the test's name, so it must be unique and hold only letters, digits and underscores.
    const char* name;
    std::uint32_t seed;
    int students;
    int classes;
    int locks;          // keys a… naming random students, classes 1…N (one of them outside when > 20)
    int togetherPairs;  // random pairs to keep together
    int apartGroups;    // random groups of three to keep apart
    int boysPercent;
};

// Keep-apart: no two in one class 1…N, or reported with the number of such pairs.
void expectApartHoldsOrIsReported(const BalancedResult& result, const GroupRules& groups,
                                  const std::map<std::string, std::size_t>& byNumber, std::int32_t classCount) {
    // Recounts the pairs from the classes alone and compares them with the report, in both
    // directions: a missing report fails, and so does a report for a group that holds.
    for (const auto& group : groups.apart) {
        std::vector<std::size_t> members;
        for (const auto& number : group.numbers) {
            // A number listed twice in a group is taken once, otherwise the student would count as
            // sharing a class with themselves. The lookup throws for a number that is not in the
            // roster, so the groups passed in may name only roster students.
            if (std::find(members.begin(), members.end(), byNumber.at(number)) == members.end()) {
                members.push_back(byNumber.at(number));
            }
        }
        int pairs = 0;
        for (std::size_t a = 0; a < members.size(); ++a) {
            for (std::size_t b = a + 1; b < members.size(); ++b) {
                const auto ca = result.classes[members[a]];
                // Pairs are counted, not students: three members in one class make 3. Two members
                // with the same class outside 1…N do not count as sharing.
                pairs += ca >= 1 && ca <= classCount && ca == result.classes[members[b]] ? 1 : 0;
            }
        }
        const RuleIssue* issue = findIssue(result, RuleIssueKind::ApartShared, group.key);
        if (pairs > 0) {
            ASSERT_NE(issue, nullptr) << group.key;
            EXPECT_EQ(issue->amount, pairs);
        } else {
            EXPECT_EQ(issue, nullptr) << group.key;
        }
    }
}

// Sizes and genders: within one of each other, or reported with the true difference.
void expectCountsEvenOrReported(const BalancedResult& result, const std::vector<BalancedStudent>& students,
                                const RosterCase& c) {
    // Four counts per class: slot 0 is the class size, slots 1 to 3 the genders. The gender's enum
    // value picks the slot, so the order of kinds below must follow that of Gender.
    std::vector<std::array<std::int64_t, 4>> counts(static_cast<std::size_t>(c.classes), {0, 0, 0, 0});
    for (std::size_t i = 0; i < students.size(); ++i) {
        if (result.classes[i] >= 1 && result.classes[i] <= c.classes) {
            auto& count = counts[static_cast<std::size_t>(result.classes[i]) - 1];
            ++count[0];
            ++count[1 + static_cast<std::size_t>(students[i].gender)];
        }
    }
    const RuleIssueKind kinds[] = {RuleIssueKind::SizesUneven, RuleIssueKind::BoysUneven, RuleIssueKind::GirlsUneven,
                                   RuleIssueKind::OthersUneven};
    for (std::size_t f = 0; f < 4; ++f) {
        // Low starts at the largest value so that the first class always replaces it. Classes
        // without students stay in the list with zeros and can set the minimum.
        std::int64_t high = 0, low = INT64_MAX;
        for (const auto& count : counts) {
            high = std::max(high, count[f]);
            low = std::min(low, count[f]);
        }
        const RuleIssue* issue = findIssue(result, kinds[f]);
        // A difference of 1 is often forced and is not an issue: 203 students in 4 classes make
        // 51, 51, 51 and 50.
        if (high - low > 1) {
            ASSERT_NE(issue, nullptr) << f;
            EXPECT_EQ(issue->amount, high - low);
            // Reporting is not enough here: with neither locks nor keep-together pairs, an uneven
            // count is a failure even if it is reported. Keep-apart groups are no excuse for one.
            EXPECT_GT(c.locks + c.togetherPairs, 0) << "only locks and groups can unbalance the counts";
        } else {
            EXPECT_EQ(issue, nullptr) << f;
        }
    }
}

class BalancedProperties : public ::testing::TestWithParam<RosterCase> {};

TEST_P(BalancedProperties, everyHardRuleHoldsOrIsReportedAndTheSameInputGivesTheSameClasses) {
    const RosterCase& c = GetParam();
    const auto students = roster(c.students, c.seed, c.boysPercent);
    MapLocks locks;
    // This call fills locks through its reference as well as returning the groups, so it has to
    // come before anything that reads the locks.
    const GroupRules groups =
        randomRules(students, c.seed, c.classes, {c.locks, c.togetherPairs, c.apartGroups}, locks);

    const BalancedResult result = balanceClasses(students, c.classes, locks, groups);
    ASSERT_EQ(result.classes.size(), students.size());

    // Locks: exactly the class the plain division's lock test gives.
    std::set<std::string> locked;
    // The lock keys are consecutive letters from a, so a case can have at most 26 locks; the
    // largest here has 22, which ends at v.
    for (int k = 0; k < c.locks; ++k) {
        locked.insert(locks.keys[std::string(1, static_cast<char>('a' + k))]);
    }
    std::map<std::string, std::size_t> byNumber;
    for (std::size_t i = 0; i < students.size(); ++i) {
        byNumber[students[i].number] = i;
        if (locked.count(students[i].number)) {
            // The expected class comes from the plain division's own function, so both methods
            // must agree on every lock. The row passed is always 0, as a locked student's class is
            // not expected to depend on the row.
            EXPECT_EQ(result.classes[i], classForRow(students[i].number, 0, c.classes, locks)) << students[i].number;
        } else {
            // Unlocked students always get a class, even beside a partner locked outside 1…N.
            EXPECT_TRUE(result.classes[i] >= 1 && result.classes[i] <= c.classes) << students[i].number;
        }
    }

    // Keep-together: one class, or reported with the classes it spans.
    for (const auto& group : groups.together) {
        // Collecting the classes in a set makes the size the number of classes the group spans. A
        // class outside 1…N counts as one of them.
        std::set<std::int32_t> classes;
        for (const auto& number : group.numbers) {
            classes.insert(result.classes[byNumber.at(number)]);
        }
        const RuleIssue* issue = findIssue(result, RuleIssueKind::TogetherSplit, group.key);
        if (classes.size() > 1) {
            ASSERT_NE(issue, nullptr) << group.key;
            // Compared as sets, so the order in which the issue lists the classes is left open
            // here.
            EXPECT_EQ(std::set<std::int32_t>(issue->classes.begin(), issue->classes.end()), classes);
            // Only locks can split a group: two members locked apart, or one locked outside 1…N.
            int lockedMembers = 0;
            for (const auto& number : group.numbers) {
                lockedMembers += locked.count(number) ? 1 : 0;
            }
            // One locked member is enough, since a lock outside 1…N separates that student from
            // partners who must get a real class. In a roster with groups but no locks, a split
            // group fails here even if it was reported.
            EXPECT_GE(lockedMembers, 1) << group.key;
        } else {
            EXPECT_EQ(issue, nullptr) << group.key;
        }
    }

    // A fatal check inside a helper ends only the helper. This wrapper ends the test as well.
    ASSERT_NO_FATAL_FAILURE(expectApartHoldsOrIsReported(result, groups, byNumber, c.classes));
    ASSERT_NO_FATAL_FAILURE(expectCountsEvenOrReported(result, students, c));

    // Deterministic: a second run, from a fresh lock source, gives the very same classes.
    MapLocks again;
    // Only the keys are copied, so the refresh count of the new source starts afresh and covers
    // the second run alone.
    again.keys = locks.keys;
    EXPECT_EQ(balanceClasses(students, c.classes, again, groups).classes, result.classes);
    EXPECT_EQ(again.refreshes, c.students) << "the rules file is checked once per student";

    // Better than the plain cycle by far on every score, when nothing constrains it.
    if (c.locks == 0 && c.togetherPairs == 0 && c.apartGroups == 0 && c.students >= 10 * c.classes) {
        std::vector<std::int32_t> plain;
        for (std::size_t i = 0; i < students.size(); ++i) {
            plain.push_back(static_cast<std::int32_t>(i % static_cast<std::size_t>(c.classes)) + 1);
        }
        // Within two points of class sum: with sizes of 17 and 18 one point is already 1/17 ≈ 0.059.
        const double bound = std::max(0.05, 2.0 / (c.students / c.classes)) + 1e-9;
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_LE(spread(students, result.classes, c.classes, k), bound) << k;
            EXPECT_LT(spread(students, result.classes, c.classes, k), spread(students, plain, c.classes, k)) << k;
        }
    }
}

// The first five cases have no rules, and four of them are large enough for the comparison with
// the plain cycle. The others add locks, groups or both; those with 22 locks include one outside
// the classes, and the crowded case has only two or three students per class.
INSTANTIATE_TEST_SUITE_P(Rosters, BalancedProperties,
                         ::testing::Values(RosterCase{"template200in4", 1, 200, 4, 0, 0, 0, 60},
                                           RosterCase{"odd203in4", 2, 203, 4, 0, 0, 0, 60},
                                           RosterCase{"small37in5", 3, 37, 5, 0, 0, 0, 55},
                                           RosterCase{"boysOnly90in3", 4, 90, 3, 0, 0, 0, 100},
                                           RosterCase{"girlsMostly120in7", 5, 120, 7, 0, 0, 0, 10},
                                           RosterCase{"locks400in8", 6, 400, 8, 22, 0, 0, 60},
                                           RosterCase{"groups500in10", 7, 500, 10, 0, 20, 20, 60},
                                           RosterCase{"everything600in12", 8, 600, 12, 22, 25, 25, 60},
                                           RosterCase{"crowded30in12", 9, 30, 12, 10, 8, 8, 50},
                                           RosterCase{"locksInTwoClasses60in2", 10, 60, 2, 22, 10, 5, 60},
                                           RosterCase{"wide1000in40", 11, 1000, 40, 5, 5, 5, 60}),
                         [](const auto& row) { return std::string(row.param.name); });

// The search's effort and result on fixed rosters without rules, held close to what they are: a move
// judged the wrong way round can still end within the property bounds above, but only after many
// times the steps, and with spreads that are no longer the ones the search settles on.
TEST(BalancedDivision, fixedRostersSettleInAboutTheStepsAndAtTheSpreadsTheyTakeToday) {
    const struct {
        const char* name;
        std::uint32_t seed;
        int students;
        int classes;
        int boysPercent;
        std::int64_t steps;             // what the search takes today
        // The fractions follow from the class sizes. With 50 per class one point of sum is 0.02.
        // With 203 students the sizes are 50 and 51, where a spread of 3/850 can arise as 9/50 −
        // 9/51 = 9/2550. With 120 in 7 they are 17 and 18.
        std::array<double, 3> spreads;  // 总分, 指标分数一, 指标分数二
    } rosters[] = {
        {"template200in4", 1, 200, 4, 60, 14810, {0.02, 0.02, 0}},
        {"odd203in4", 2, 203, 4, 60, 22038, {1.0 / 51, 1.0 / 51, 3.0 / 850}},
        {"boysOnly90in3", 4, 90, 3, 100, 4956, {1.0 / 30, 0, 1.0 / 30}},
        {"girlsMostly120in7", 5, 120, 7, 10, 17172, {1.0 / 17, 2.0 / 17, 2.0 / 17}},
    };
    for (const auto& r : rosters) {
        const auto students = roster(r.students, r.seed, r.boysPercent);
        MapLocks locks;
        const BalancedResult result = balanceClasses(students, r.classes, locks, GroupRules{});
        // Half as many steps again are allowed, for example 22215 for the first roster. Fewer
        // steps pass.
        EXPECT_LE(result.searchSteps, r.steps * 3 / 2) << r.name;
        for (std::size_t k = 0; k < 3; ++k) {
            // This check works both ways: a smaller spread fails too. A change to the search that
            // settles elsewhere, even at a better place, needs new figures in the table.
            EXPECT_NEAR(spread(students, result.classes, r.classes, k), r.spreads[k], 1e-9) << r.name << " score " << k;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Small cases with a known answer.

TEST(BalancedDivision, findsThePerfectSplitOfEightStudentsThatTheCycleMisses) {
    // Boys 150, 130, 110, 90 and girls 95, 85, 75, 65 (totals): only {1st, 4th} against {2nd, 3rd} of
    // each gender evens all three scores, to the point.
    const std::vector<BalancedStudent> students = {student("B1", "男", 90, 60), student("B2", "男", 80, 50),
                                                   student("B3", "男", 70, 40), student("B4", "男", 60, 30),
                                                   student("G1", "女", 50, 45), student("G2", "女", 45, 40),
                                                   student("G3", "女", 40, 35), student("G4", "女", 35, 30)};
    MapLocks none;
    const auto result = balanceClasses(students, 2, none, {});
    const auto& cls = result.classes;
    EXPECT_EQ(cls[0], cls[3]);
    EXPECT_EQ(cls[1], cls[2]);
    EXPECT_NE(cls[0], cls[1]);
    EXPECT_EQ(cls[4], cls[7]);
    EXPECT_EQ(cls[5], cls[6]);
    EXPECT_NE(cls[4], cls[5]);
    for (std::size_t k = 0; k < 3; ++k) {
        // Exact equality is right here: both classes have four students and equal whole sums, so
        // both averages are the same double.
        EXPECT_EQ(spread(students, cls, 2, k), 0.0) << k;
    }
    EXPECT_TRUE(result.issues.empty());
}

TEST(BalancedDivision, aKeepApartGroupLargerThanTheClassCountSharesAsLittleAsItCanAndIsReported) {
    auto students = roster(24, 42);
    GroupRules groups;
    // Group members are spread over the roster rather than neighbours, so dealing the students out
    // in order would not by itself separate them.
    groups.apart.push_back(
        {gbk("四人"), {students[0].number, students[5].number, students[9].number, students[20].number}});
    MapLocks none;
    const auto result = balanceClasses(students, 3, none, groups);
    const std::set<std::int32_t> classes = {result.classes[0], result.classes[5], result.classes[9],
                                            result.classes[20]};
    EXPECT_EQ(classes.size(), 3u) << "four students in three classes: one pair shares, no more";
    const RuleIssue* issue = findIssue(result, RuleIssueKind::ApartShared, gbk("四人"));
    ASSERT_NE(issue, nullptr);
    // With four members in three classes the best possible split is 2, 1, 1, which has one sharing
    // pair. A split of 2, 2, 0 would have two.
    EXPECT_EQ(issue->amount, 1);
    EXPECT_EQ(utf8(describe(*issue)), "未满足：分开组四人中有1对学生同班");
}

TEST(BalancedDivision, aLockInsideAKeepTogetherGroupTakesTheWholeGroupWithIt) {
    const auto students = roster(40, 5);
    MapLocks locks;
    // Only the middle member of the group is locked. The other two have no lock of their own and
    // can reach class 3 only through the group, and the group then counts as kept, with no issue.
    locks.lock('c', students[7].number, 3);
    GroupRules groups;
    groups.together.push_back({"p", {students[2].number, students[7].number, students[30].number}});
    const auto result = balanceClasses(students, 4, locks, groups);
    EXPECT_EQ(result.classes[2], 3);
    EXPECT_EQ(result.classes[7], 3);
    EXPECT_EQ(result.classes[30], 3);
    EXPECT_EQ(findIssue(result, RuleIssueKind::TogetherSplit, "p"), nullptr);
}

TEST(BalancedDivision, locksThatSplitAKeepTogetherGroupWinAndTheRestFollowsTheMostCommonLock) {
    const auto students = roster(40, 6);
    MapLocks locks;
    // One member is locked to class 2 and two to class 4, so the fourth, who has no lock, must go
    // to 4. A lock is never given up to keep the group whole.
    locks.lock('a', students[1].number, 2);
    locks.lock('b', students[3].number, 4);
    locks.lock('c', students[5].number, 4);
    GroupRules groups;
    groups.together.push_back({"p", {students[1].number, students[3].number, students[5].number, students[8].number}});
    const auto result = balanceClasses(students, 4, locks, groups);
    EXPECT_EQ(result.classes[1], 2);
    EXPECT_EQ(result.classes[3], 4);
    EXPECT_EQ(result.classes[5], 4);
    EXPECT_EQ(result.classes[8], 4);
    const RuleIssue* issue = findIssue(result, RuleIssueKind::TogetherSplit, "p");
    ASSERT_NE(issue, nullptr);
    // Here the order counts: the classes are listed once each and ascending, as the text of the
    // line shows them.
    EXPECT_EQ(issue->classes, (std::vector<std::int32_t>{2, 4}));
    EXPECT_EQ(utf8(describe(*issue)), "未满足：同班组p的学生分在2、4班");
}

// Student 1 is in keep-together groups p (with students 2, 3) and q (with students 4, 5); the locks
// of each case fall on those students.
struct SharedStudentCase {
    // Becomes the test's name, so letters, digits and underscores only.
    const char* name;
    std::vector<std::pair<int, int>> locks;  // student, class
    const char* line;                        // the conflict's line, or nullptr for none
};

class SharedStudentInTwoGroups : public ::testing::TestWithParam<SharedStudentCase> {};

TEST_P(SharedStudentInTwoGroups, getsItsOwnLineWhenTheGroupsAreLockedToDifferentClasses) {
    const SharedStudentCase& c = GetParam();
    const auto students = roster(40, 9);
    MapLocks locks;
    // Each lock of a case takes the next letter as its key, so two locks never overwrite each
    // other.
    char letter = 'a';
    for (const auto& [student, cls] : c.locks) {
        locks.lock(letter++, students[static_cast<std::size_t>(student)].number, cls);
    }
    const auto number = [&](int student) { return students[static_cast<std::size_t>(student)].number; };
    GroupRules groups;
    groups.together.push_back({"p", {number(1), number(2), number(3)}});
    groups.together.push_back({"q", {number(1), number(4), number(5)}});
    const auto result = balanceClasses(students, 4, locks, groups);

    // Keeps only the conflict lines. A case may well have other issues, such as the split group
    // itself, and these are not counted.
    std::vector<std::string> conflicts;
    for (const auto& issue : result.issues) {
        if (issue.kind == RuleIssueKind::TogetherConflict) {
            conflicts.push_back(utf8(describe(issue)));
        }
    }
    if (c.line == nullptr) {
        // The message after << is built only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(conflicts.empty()) << conflicts.front();
        return;
    }
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0], "未满足：学号" + utf8(number(1)) + c.line);
    // The cause comes before what follows from it: the group that had to be split.
    const auto kindAt = [&](RuleIssueKind kind) {
        return std::find_if(result.issues.begin(), result.issues.end(),
                            [&](const RuleIssue& issue) { return issue.kind == kind; });
    };
    EXPECT_LT(kindAt(RuleIssueKind::TogetherConflict), kindAt(RuleIssueKind::TogetherSplit));
}

// In the first case the locks fall on the partners, in the second on the shared student directly,
// and both must name the two classes in ascending order. Equal locks, or a lock on one group only,
// leave nothing to conflict. Class 9 does not exist among the 4, so it does not count as pulling
// the group elsewhere.
INSTANTIATE_TEST_SUITE_P(Locks, SharedStudentInTwoGroups,
                         ::testing::Values(
                             SharedStudentCase{
                                 "lockedApart", {{2, 1}, {4, 2}}, "同在同班组p和q中，两组被指定在不同班级（1、2班）"},
                             SharedStudentCase{"theSharedStudentLockedAndTheOtherGroupElsewhere",
                                               {{1, 1}, {5, 3}},
                                               "同在同班组p和q中，两组被指定在不同班级（1、3班）"},
                             SharedStudentCase{"lockedToTheSameClass", {{2, 3}, {5, 3}}, nullptr},
                             SharedStudentCase{"oneGroupLocked", {{3, 4}}, nullptr},
                             SharedStudentCase{"theOtherLockOutsideTheClasses", {{2, 1}, {4, 9}}, nullptr}),
                         [](const auto& row) { return std::string(row.param.name); });

// With nobody free to move, the division can only keep the locks and report. Sizes 4, 1 and 1
// differ by 3.
TEST(BalancedDivision, allStudentsLockedKeepTheirLocksAndTheUnevenSizesAreReported) {
    std::vector<BalancedStudent> students;
    MapLocks locks;
    const int classOf[] = {1, 1, 1, 1, 2, 3};  // 4, 1, 1
    for (int i = 0; i < 6; ++i) {
        // Students 0, 2 and 4 are boys, in classes 1, 1 and 2.
        students.push_back(student("L" + std::to_string(i), i % 2 ? "女" : "男", 50 + i, 60));
        locks.lock(static_cast<char>('a' + i), students.back().number, classOf[i]);
    }
    const auto result = balanceClasses(students, 3, locks, {});
    EXPECT_EQ(result.classes, (std::vector<std::int32_t>{1, 1, 1, 1, 2, 3}));
    const RuleIssue* sizes = findIssue(result, RuleIssueKind::SizesUneven);
    ASSERT_NE(sizes, nullptr);
    EXPECT_EQ(sizes->amount, 3);
    EXPECT_EQ(utf8(describe(*sizes)), "未满足：各班人数相差3");
    EXPECT_NE(findIssue(result, RuleIssueKind::BoysUneven), nullptr);  // 2, 1, 0
}

TEST(BalancedDivision, moreClassesThanStudentsGivesEachStudentAClassOfItsOwn) {
    const std::vector<BalancedStudent> students = {student("1", "男", 50, 50), student("2", "男", 60, 60),
                                                   student("3", "女", 70, 70)};
    MapLocks none;
    // Three classes get one student and two stay empty. Counts of 1 and 0 are within one of each
    // other, so nothing is reported.
    const auto result = balanceClasses(students, 5, none, {});
    const std::set<std::int32_t> classes(result.classes.begin(), result.classes.end());
    EXPECT_EQ(classes.size(), 3u);
    EXPECT_GE(*classes.begin(), 1);
    EXPECT_LE(*classes.rbegin(), 5);
    EXPECT_TRUE(result.issues.empty()) << utf8(describe(result.issues.front()));
}

TEST(BalancedDivision, aHugeClassCountCostsNothingAndALockBeyondTheStudentsIsKept) {
    const std::vector<BalancedStudent> students = {student("1", "男", 50, 50), student("2", "女", 60, 60)};
    MapLocks locks;
    // The lock lies inside 1…2147483647 and so is an ordinary lock, not one outside the classes.
    // Storage or work per class would run to billions of entries here; the cost has to follow the
    // students instead.
    locks.lock('a', "2", 2000000000);
    const auto result = balanceClasses(students, 2147483647, locks, {});
    EXPECT_EQ(result.classes[1], 2000000000);
    EXPECT_EQ(result.classes[0], 1);
    EXPECT_TRUE(result.issues.empty());
}

TEST(BalancedDivision, scoresNearTheIntegerLimitsStillBalanceWithoutOverflow) {
    // Sums of such scores times the roster size overflow 64 bits: the search must take its wide path.
    auto students = roster(90, 21);
    for (auto& s : students) {
        // Puts the three scores near the top, near the bottom and across the positive range. The
        // roster's third score may be at most 107, since 108 × 20000000 would no longer fit in 32
        // bits.
        s.scores = {2147483647 - s.scores[0] * 1000, -2147483647 + s.scores[1] * 1000, s.scores[2] * 20000000};
    }
    MapLocks none;
    const auto result = balanceClasses(students, 3, none, {});
    std::vector<std::int32_t> plain;
    for (std::size_t i = 0; i < students.size(); ++i) {
        plain.push_back(static_cast<std::int32_t>(i % 3) + 1);
    }
    for (std::size_t k = 0; k < 3; ++k) {
        // The bound is relative to the plain cycle, because at this size a fixed bound in points
        // would say little.
        EXPECT_LT(spread(students, result.classes, 3, k), spread(students, plain, 3, k) / 10) << k;
    }
}

// No students is valid input: there are no classes to return and nothing to report, even though
// four classes were asked for.
TEST(BalancedDivision, emptyRosterGivesNothing) {
    MapLocks none;
    const auto result = balanceClasses({}, 4, none, {});
    EXPECT_TRUE(result.classes.empty());
    EXPECT_TRUE(result.issues.empty());
}

TEST(BalancedDivision, locksOutsideTheClassesAndUnknownNumbersAreKeptAndReported) {
    const auto students = roster(20, 9);
    MapLocks locks;
    // Class 0 is outside 1…2. The lock still holds, so the student ends in no class, and this is
    // reported.
    locks.lock('a', students[4].number, 0);
    locks.keys["b"] = "";  // an empty key names nobody (the plain division's mend)
    locks.keys["b1"] = "1";
    locks.lock('c', "nobody", 1);
    GroupRules groups;
    groups.together.push_back({"p", {students[1].number, "X9"}});
    groups.apart.push_back({"k", {"Y8", students[2].number}});
    const auto result = balanceClasses(students, 2, locks, groups);
    EXPECT_EQ(result.classes[4], 0);
    // The issues come in a fixed order: numbers not found, then groups left too small, then locks
    // outside the classes, with keep-together before keep-apart. Later issues may follow, so only
    // the first five are checked by position.
    ASSERT_GE(result.issues.size(), 5u);
    EXPECT_EQ(utf8(describe(result.issues[0])), "未找到：同班组p中的学号X9不在名单中");
    EXPECT_EQ(utf8(describe(result.issues[1])), "未找到：分开组k中的学号Y8不在名单中");
    // Each group is left with one student: no group at all, and said so.
    EXPECT_EQ(utf8(describe(result.issues[2])), "未读取：同班组p中只有1名名单中的学生，不成组");
    EXPECT_EQ(utf8(describe(result.issues[3])), "未读取：分开组k中只有1名名单中的学生，不成组");
    EXPECT_EQ(utf8(describe(result.issues[4])),
              "未满足：学号" + students[4].number + "指定的班级0不存在，该生未分入任何班级");
    // Everyone else is placed in a real class, including the two students whose groups were
    // dropped.
    for (std::size_t i = 0; i < students.size(); ++i) {
        if (i != 4) {
            EXPECT_TRUE(result.classes[i] == 1 || result.classes[i] == 2) << i;
        }
    }
}

TEST(BalancedDivision, namesakesAndSameReadingNamesGoToDifferentClassesWhereTheyCan) {
    // 张伟 and 章伟 read zhang wei alike; 王芳 twice is the same name; 李娜 and 李纳 too (na).
    auto students = roster(60, 12);
    students[0].name = gbk("张伟");
    students[1].name = gbk("章伟");
    students[2].name = gbk("王芳");
    students[3].name = gbk("王芳");
    students[40].name = gbk("李娜");
    students[41].name = gbk("李纳");
    // Gives the other students names that differ from one another, so the three pairs set above
    // are the only ones the division has to separate.
    for (std::size_t i = 4; i < students.size(); ++i) {
        if (i != 40 && i != 41) {
            students[i].name = "X" + std::to_string(i);  // no other namesakes
        }
    }
    MapLocks none;
    const auto result = balanceClasses(students, 2, none, {});
    EXPECT_NE(result.classes[0], result.classes[1]);
    EXPECT_NE(result.classes[2], result.classes[3]);
    EXPECT_NE(result.classes[40], result.classes[41]);
    EXPECT_EQ(findIssue(result, RuleIssueKind::SameNamesShared), nullptr);

    // Three of one name in two classes: one pair must share, and is told (a soft goal, not a rule).
    students[5].name = gbk("王芳");
    const auto crowded = balanceClasses(students, 2, none, {});
    const RuleIssue* issue = findIssue(crowded, RuleIssueKind::SameNamesShared);
    ASSERT_NE(issue, nullptr);
    EXPECT_EQ(issue->amount, 1);
    // Only the start of the line is compared, as rfind from position 0 matches nowhere else. What
    // follows the bracket depends on where the pair ended up.
    EXPECT_EQ(utf8(describe(*issue)).rfind("提示：1对同名或同音的学生同班：王芳/王芳（", 0), 0u)
        << utf8(describe(*issue));
}

// ---------------------------------------------------------------------------------------------------
// The mix, the draw number and the score range.

// How evenly mixed the classes 1…count are, measured from the students alone.
struct Mix {
    // Over every gender and tenth of it ranked by 总分 (equal totals in the tenth of the first of
    // them): the largest difference of its count between two classes.
    std::int64_t bandDifference = 0;
    double deviationSpread = 0;  // max − min of the classes' standard deviations of 总分
};

// Works from the classes alone, so the plain deal and the balanced division can be measured in the
// same way. Students outside 1…count are left out of the deviations.
Mix mixOf(const std::vector<BalancedStudent>& students, const std::vector<std::int32_t>& classes, int count) {
    Mix mix;
    mix.bandDifference = tenthCountDifference(students, classes, count, true);
    std::vector<double> sum(static_cast<std::size_t>(count), 0), squares(sum), size(sum);
    for (std::size_t i = 0; i < students.size(); ++i) {
        if (classes[i] >= 1 && classes[i] <= count) {
            const auto c = static_cast<std::size_t>(classes[i]) - 1;
            sum[c] += students[i].scores[0];
            // One factor is converted before multiplying, since the square of a large 32-bit score
            // would not fit in an int.
            squares[c] += static_cast<double>(students[i].scores[0]) * students[i].scores[0];
            size[c] += 1;
        }
    }
    double high = 0, low = 1e300;
    for (std::size_t c = 0; c < sum.size(); ++c) {
        const double mean = size[c] > 0 ? sum[c] / size[c] : 0;
        // The deviation is the root of the mean square less the squared mean. Totals of 100 and
        // 110 give 11050 − 11025 = 25, so 5. For equal totals rounding can leave a tiny negative
        // number, whose root would be NaN, hence the maximum with 0. An empty class counts as 0.
        const double deviation = size[c] > 0 ? std::sqrt(std::max(0.0, squares[c] / size[c] - mean * mean)) : 0;
        high = std::max(high, deviation);
        low = std::min(low, deviation);
    }
    mix.deviationSpread = high - low;
    return mix;
}

// Deals the students out in roster order without looking at scores or gender: five students in two
// classes get 1, 2, 1, 2, 1.
std::vector<std::int32_t> plainDeal(std::size_t students, int count) {
    std::vector<std::int32_t> classes;
    for (std::size_t i = 0; i < students; ++i) {
        classes.push_back(static_cast<std::int32_t>(i % static_cast<std::size_t>(count)) + 1);
    }
    return classes;
}

TEST(BalancedDivision, keepsTheMixOf2000StudentsIn40ClassesAsEvenAsThePlainDealWithOrWithoutADraw) {
    const auto students = roster(2000, 31);
    // The plain deal's mix is the yardstick. Close averages alone could hide a class of extremes
    // beside a class of middling students, which the deviation and band checks would show.
    const Mix plain = mixOf(students, plainDeal(students.size(), 40), 40);
    MapLocks none;
    std::vector<std::vector<std::int32_t>> divisions;
    // Index 0 of divisions is the run without a number, 1 and 2 are the runs with draws 1 and 2.
    // The checks after the loop rely on these positions.
    for (const std::optional<std::uint64_t> draw :
         {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{1}, std::optional<std::uint64_t>{2}}) {
        BalanceOptions options;
        options.drawNumber = draw;
        const auto result = balanceClasses(students, 40, none, {}, options);
        const Mix mix = mixOf(students, result.classes, 40);
        const std::string label = draw ? "draw " + std::to_string(*draw) : "no draw";
        EXPECT_LE(mix.bandDifference, 2) << label;
        EXPECT_LE(mix.deviationSpread, plain.deviationSpread) << label;
        for (std::size_t k = 0; k < 3; ++k) {
            // Each class has 50 students, so one point of class sum is 0.02 and the bound leaves
            // room for two points.
            EXPECT_LE(spread(students, result.classes, 40, k), 0.05 + 1e-9) << label << " score " << k;
        }
        EXPECT_TRUE(result.issues.empty()) << label << ": " << utf8(describe(result.issues.front()));
        divisions.push_back(result.classes);
    }
    EXPECT_NE(divisions[1], divisions[2]) << "another number, other classes";
    BalanceOptions again;
    again.drawNumber = 1;
    EXPECT_EQ(balanceClasses(students, 40, none, {}, again).classes, divisions[1]) << "the same number, the same";
}

// The short and the long form of each gender must be read alike. Other text, and empty text too,
// is neither boy nor girl but still has a value of its own.
TEST(BalancedDivision, boysAndGirlsAsTheStagingTellsThemAreSpreadEvenly) {
    EXPECT_EQ(genderOfText(gbk("男")), Gender::Boy);
    EXPECT_EQ(genderOfText(gbk("男生")), Gender::Boy);
    EXPECT_EQ(genderOfText(gbk("女")), Gender::Girl);
    EXPECT_EQ(genderOfText(gbk("女生")), Gender::Girl);
    EXPECT_EQ(genderOfText(gbk("其他")), Gender::Other);
    EXPECT_EQ(genderOfText(""), Gender::Other);
}

TEST(BalancedDivision, scoresAtTheIntegerLimitsInALargeRosterBalanceWithoutOverflow) {
    // 12,000 students in 2 classes with scores spanning the whole 32-bit range: the exact squares
    // would need more than 128 bits, so the search works on scaled scores; the sanitizer build checks
    // that nothing overflows on the way.
    auto students = roster(12000, 41);
    for (std::size_t i = 0; i < students.size(); ++i) {
        const bool top = i % 2 == 0;
        // Even rows are at the top in the total and at the bottom in the second score, odd rows
        // the reverse. A division that favours one score would therefore throw the other off by
        // billions.
        students[i].scores = {
            top ? 2147483647 - static_cast<std::int32_t>(i) : -2147483647 + static_cast<std::int32_t>(i),
            top ? -2147483647 : 2147483647, students[i].scores[2]};
    }
    MapLocks none;
    const auto result = balanceClasses(students, 2, none, {});
    // The plain deal alternates in step with the scores and puts all the top rows in class 1, so
    // the two averages of the total lie about 4.29 billion apart.
    const auto plain = plainDeal(students.size(), 2);
    for (std::size_t k = 0; k < 3; ++k) {
        // The added 1e-6 keeps the comparison meaningful for the third score, whose plain spread
        // may be very small.
        EXPECT_LT(spread(students, result.classes, 2, k), spread(students, plain, 2, k) / 10 + 1e-6) << k;
    }
    // A tenth of the plain spread would still allow hundreds of millions, so the total gets a
    // tighter limit of about 2147 points, one millionth of the 32-bit maximum.
    EXPECT_LE(spread(students, result.classes, 2, 0), 2147483647.0 * 1e-6);
}

TEST(BalancedDivision, callsTheProgressFunctionWhileItRuns) {
    const auto students = roster(300, 5);
    MapLocks none;
    int calls = 0;
    BalanceOptions options;
    options.progress = [&] { ++calls; };
    const auto withProgress = balanceClasses(students, 6, none, {}, options);
    EXPECT_GE(calls, 2);
    // The function is called for display only. The same roster divided without it must give the
    // same classes.
    EXPECT_EQ(withProgress.classes, balanceClasses(students, 6, none, {}).classes) << "and changes nothing";
}

TEST(BalancedDivision, describesTheCrowdedReadingsAndAnEarlyEndInOneLineEach) {
    // These issues are filled in by hand, with just the fields their text uses, so the wording is
    // tested without a roster that would bring them about. Names go in as GBK, like the rest of an
    // issue's text.
    RuleIssue crowded;
    crowded.kind = RuleIssueKind::NamesakesTooMany;
    crowded.amount = 300;
    crowded.examples = {gbk("王芳")};
    EXPECT_EQ(utf8(describe(crowded)), "提示：300名学生的姓名与过多的人同名或同音（如王芳），未逐对分开");
    RuleIssue cut;
    cut.kind = RuleIssueKind::SearchCut;
    EXPECT_EQ(utf8(describe(cut)), "提示：计算量已达上限，均衡分班已提前结束");

    // 300 students of one name: too many to separate pair by pair, and said so once.
    auto students = roster(300, 77);
    for (auto& s : students) {
        s.name = gbk("王芳");
    }
    MapLocks none;
    const auto result = balanceClasses(students, 4, none, {});
    const RuleIssue* issue = findIssue(result, RuleIssueKind::NamesakesTooMany);
    ASSERT_NE(issue, nullptr);
    // For this kind the amount is a number of students, not of pairs as for SameNamesShared.
    EXPECT_EQ(issue->amount, 300);
    EXPECT_EQ(findIssue(result, RuleIssueKind::SameNamesShared), nullptr) << "their pairs are not counted";
}

// The groups as read, and as the division keeps them.
TEST(GroupRules, aRepeatedKeyAndARepeatedSectionAreGroupsToo) {
    testing::TempDir dir;
    const auto path = dir.path() / "h.ini";
    // Binary mode writes the CR LF pairs as they stand. The stream is a temporary, so the file is
    // closed at the end of this statement, before it is read below.
    std::ofstream(path, std::ios::binary) << "[apart]\r\nk=S1,S2\r\nk=S3,S4\r\n"
                                             "[together]\r\nt=S5,S6\r\n"
                                             "[apart]\r\nk=S7,S8\r\nm=S9,S10\r\n"
                                             "[TOGETHER]\r\nt=S11,S12\r\n";
    const GroupRules rules = rules::readGroupRules(path);
    // Key k occurs three times across two [apart] sections, and each occurrence is a group of its
    // own, in file order. A reader that keeps one value per key would return fewer. [TOGETHER]
    // shows that the case of a section name does not matter.
    ASSERT_EQ(rules.apart.size(), 4u);
    EXPECT_EQ(rules.apart[1].numbers, (std::vector<std::string>{"S3", "S4"}));
    EXPECT_EQ(rules.apart[2].numbers, (std::vector<std::string>{"S7", "S8"}));
    EXPECT_EQ(rules.apart[3].key, "m");
    ASSERT_EQ(rules.together.size(), 2u);
    EXPECT_EQ(rules.together[1].numbers, (std::vector<std::string>{"S11", "S12"}));

    // Every one of them holds in the division, in 2 classes where nothing forces a pair to share.
    std::vector<BalancedStudent> students;
    // Numbers run from S1 to S40 and cover each number in the file, so no group loses a member.
    for (int i = 1; i <= 40; ++i) {
        students.push_back(student("S" + std::to_string(i), i % 2 ? "男" : "女", 40 + i % 7, 50 + i % 5));
    }
    MapLocks none;
    const auto result = balanceClasses(students, 2, none, rules);
    // Takes the number in the student's name, which starts at 1, while the classes are indexed
    // from 0.
    const auto classOf = [&](int number) { return result.classes[static_cast<std::size_t>(number) - 1]; };
    // These are the four keep-apart groups of the file, from both sections. The two keep-together
    // groups follow below.
    for (const auto& [a, b] : std::vector<std::pair<int, int>>{{1, 2}, {3, 4}, {7, 8}, {9, 10}}) {
        EXPECT_NE(classOf(a), classOf(b)) << "apart S" << a << ", S" << b;
    }
    EXPECT_EQ(classOf(5), classOf(6));
    EXPECT_EQ(classOf(11), classOf(12));
    // An empty list also shows that the rules cost nothing else: sizes and genders are still even
    // within one.
    EXPECT_TRUE(result.issues.empty());
}

}  // namespace
}  // namespace quorvel::division
