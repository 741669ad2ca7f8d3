// Extra subjects, spread categories and classes of set sizes: every average and count recomputed
// here from the classes the division returns, never from its own figures, which are checked against
// the recomputation in turn.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TestRosters.h"
#include "division/balanced/Division.h"
#include "division/balanced/ItemFigures.h"
#include "support/TestSession.h"

namespace quorvel::division {
namespace {

using testing::utf8;

// What the classes hold, counted here.
struct Tally {
    std::vector<std::int64_t> sizes, boys;
    std::vector<std::vector<std::int64_t>> subjectSums, subjectCells;  // [class][subject], hundredths
    std::vector<std::vector<std::vector<std::int64_t>>> values;        // [class][category][value]
    std::vector<double> totalSums;
};

Tally tally(const std::vector<BalancedStudent>& students, const std::vector<std::int32_t>& classes, int count) {
    const auto n = static_cast<std::size_t>(count);
    const std::size_t subjects = students[0].subjects.size();
    Tally t{
        std::vector<std::int64_t>(n, 0),
        std::vector<std::int64_t>(n, 0),
        std::vector<std::vector<std::int64_t>>(n, std::vector<std::int64_t>(subjects, 0)),
        std::vector<std::vector<std::int64_t>>(n, std::vector<std::int64_t>(subjects, 0)),
        std::vector<std::vector<std::vector<std::int64_t>>>(
            n, std::vector<std::vector<std::int64_t>>(students[0].categories.size(), std::vector<std::int64_t>(64, 0))),
        std::vector<double>(n, 0)};
    for (std::size_t i = 0; i < students.size(); ++i) {
        if (classes[i] < 1 || classes[i] > count) {
            continue;
        }
        const auto c = static_cast<std::size_t>(classes[i] - 1);
        ++t.sizes[c];
        t.boys[c] += students[i].gender == Gender::Boy ? 1 : 0;
        t.totalSums[c] += students[i].scores[0];
        for (std::size_t s = 0; s < subjects; ++s) {
            if (students[i].subjects[s] != kMissingSubject) {
                t.subjectSums[c][s] += students[i].subjects[s];
                t.subjectCells[c][s] += 1;
            }
        }
        for (std::size_t k = 0; k < students[i].categories.size(); ++k) {
            ++t.values[c][k][static_cast<std::size_t>(students[i].categories[k])];
        }
    }
    return t;
}

double averageSpread(const std::vector<double>& sums, const std::vector<double>& cells) {
    double high = -1e300, low = 1e300;
    for (std::size_t c = 0; c < sums.size(); ++c) {
        if (cells[c] > 0) {
            high = std::max(high, sums[c] / cells[c]);
            low = std::min(low, sums[c] / cells[c]);
        }
    }
    return high - low;
}

std::int64_t range(const std::vector<std::int64_t>& values) {
    return *std::max_element(values.begin(), values.end()) - *std::min_element(values.begin(), values.end());
}

// The spreads of the class averages each case must stay within: what the division reaches today, 总分
// kept first. The aim is 0.05 for 总分 and 0.10 for every subject (0.15 on the larger rosters); the
// subjects are still well above it wherever categories or many subjects share the swaps.
struct ItemCase {
    const char* name;
    int students;
    int classes;
    Shape shape;
    std::vector<std::int32_t> sizes;  // set sizes, empty for none
    double totalBound;
    double subjectBound;
};

class BalancedItems : public ::testing::TestWithParam<ItemCase> {};

TEST_P(BalancedItems, evensEverySubjectAndEveryCategoryValueAsTheCasesAsk) {
    const ItemCase& c = GetParam();
    const auto students = rosterOf(c.students, 41, c.shape);
    MapLocks locks;
    BalanceOptions options;
    options.classSizes = c.sizes;
    ASSERT_FALSE(classSizesProblem(students, c.classes, locks, {}, c.sizes));
    const BalancedResult result = balanceClasses(students, c.classes, locks, {}, options);
    // Namesakes sharing a class (or too many to part pair by pair) and a search cut short by its budget
    // (on the largest roster) are hints, not rules left unmet.
    for (const RuleIssue& issue : result.issues) {
        EXPECT_TRUE(issue.kind == RuleIssueKind::SameNamesShared || issue.kind == RuleIssueKind::NamesakesTooMany ||
                    issue.kind == RuleIssueKind::SearchCut)
            << utf8(describe(issue));
    }
    const Tally t = tally(students, result.classes, c.classes);
    const auto n = static_cast<std::size_t>(c.classes);
    const double placed = static_cast<double>(students.size());

    // Sizes as set, the free ones within 1; boys within 1 of their share.
    std::vector<std::int64_t> freeSizes;
    for (std::size_t k = 0; k < n; ++k) {
        if (!c.sizes.empty() && c.sizes[k] > 0) {
            EXPECT_EQ(t.sizes[k], c.sizes[k]) << "class " << k + 1;
        } else {
            freeSizes.push_back(t.sizes[k]);
        }
    }
    EXPECT_LE(range(freeSizes), 1);
    const double boyShare = static_cast<double>(std::count_if(students.begin(), students.end(),
                                                              [](const auto& s) { return s.gender == Gender::Boy; })) /
                            placed;
    for (std::size_t k = 0; k < n; ++k) {
        EXPECT_LT(std::abs(static_cast<double>(t.boys[k]) - boyShare * static_cast<double>(t.sizes[k])), 1.0 + 1e-9)
            << "boys of class " << k + 1;
    }

    // Averages compared as averages.
    EXPECT_LE(averageSpread(t.totalSums, std::vector<double>(t.sizes.begin(), t.sizes.end())), c.totalBound + 1e-9);
    const ItemFigures figures = itemFigures(students, result.classes, c.classes, !c.sizes.empty());
    for (std::size_t s = 0; s < students[0].subjects.size(); ++s) {
        std::vector<double> sums, cells;
        for (std::size_t k = 0; k < n; ++k) {
            sums.push_back(static_cast<double>(t.subjectSums[k][s]) / 100);
            cells.push_back(static_cast<double>(t.subjectCells[k][s]));
            ASSERT_TRUE(figures.subjectAverages[k][s].has_value());
            // Rounded half up: (2·sum + cells) ÷ (2·cells), the sums being positive.
            EXPECT_EQ(*figures.subjectAverages[k][s],
                      (2 * t.subjectSums[k][s] + t.subjectCells[k][s]) / (2 * t.subjectCells[k][s]))
                << "subject " << s << " class " << k + 1;
        }
        EXPECT_LE(averageSpread(sums, cells), c.subjectBound) << "subject " << s;
    }

    // Every value of every category within 1 of its share of the class (so counts within 1 where
    // sizes are even).
    for (std::size_t cat = 0; cat < students[0].categories.size(); ++cat) {
        for (std::size_t value = 0; value < 64; ++value) {
            double all = 0;
            for (std::size_t k = 0; k < n; ++k) {
                all += static_cast<double>(t.values[k][cat][value]);
                EXPECT_EQ(figures.categoryCounts[k][cat].size() > value ? figures.categoryCounts[k][cat][value] : 0,
                          t.values[k][cat][value]);
            }
            for (std::size_t k = 0; k < n; ++k) {
                const double share = all * static_cast<double>(t.sizes[k]) / placed;
                EXPECT_LT(std::abs(static_cast<double>(t.values[k][cat][value]) - share), 1.0)
                    << "category " << cat << " value " << value << " class " << k + 1;
            }
        }
    }
    if (c.sizes.empty()) {  // with set sizes the tenths are even in proportion, not in count
        EXPECT_LE(tenthCountDifference(students, result.classes, c.classes, false), 2);
        EXPECT_LE(tenthCountDifference(students, result.classes, c.classes, true), 2);
    }
    EXPECT_EQ(figures.wholeTenthDifference, tenthCountDifference(students, result.classes, c.classes, false));
}

INSTANTIATE_TEST_SUITE_P(
    Rosters, BalancedItems,
    ::testing::Values(ItemCase{"subjectsOnly400in8", 400, 8, {5, 0, {}, {}}, {}, 0.05, 0.40},
                      ItemCase{"categoriesOnly400in8", 400, 8, {0, 0, {30, 10, 0}, {2, 2, 12}}, {}, 0.05, 0},
                      ItemCase{"school400in8", 400, 8, kSchoolShape, {}, 0.05, 1.30},
                      ItemCase{"oneValueCategory400in8", 400, 8, {2, 0, {0}, {1}}, {}, 0.05, 0.15},
                      ItemCase{"missingCells400in8", 400, 8, {3, 15, {30}, {2}}, {}, 0.05, 0.25},
                      ItemCase{"fortyValues2000in40", 2000, 40, {0, 0, {0}, {40}}, {}, 0.05, 0},
                      ItemCase{"school2000in40", 2000, 40, kSchoolShape, {}, 0.10, 0.90},
                      ItemCase{"school2000in40class3set40", 2000, 40, kSchoolShape,
                               [] {
                                   std::vector<std::int32_t> sizes(40, 0);
                                   sizes[2] = 40;
                                   return sizes;
                               }(),
                               0.10, 1.00},
                      ItemCase{"threeSetSizes300in6", 300, 6, kSchoolShape, {40, 0, 60, 0, 0, 50}, 0.10, 0.80},
                      // Past the walk's reach: the counts are mended class by class where they are.
                      ItemCase{"school20000in100", 20000, 100, kSchoolShape, {}, 0.10, 0.35}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(BalancedItems, theSameDrawGivesTheSameClassesAndAnotherDrawOthers) {
    const auto students = rosterOf(400, 43, kSchoolShape);
    std::vector<std::vector<std::int32_t>> divisions;
    for (const std::uint64_t draw : {5u, 5u, 6u}) {
        MapLocks locks;
        BalanceOptions options;
        options.drawNumber = draw;
        divisions.push_back(balanceClasses(students, 8, locks, {}, options).classes);
    }
    EXPECT_EQ(divisions[0], divisions[1]);
    EXPECT_NE(divisions[0], divisions[2]);
}

// The whole roster's tenths, which the search alone left 3 to 7 apart, and one gender's tenth left
// 3 apart by locks and groups under draws 777 and 12345.
TEST(BalancedItems, theTenthsOfTheWholeRosterAndOfEachGenderEndWithinTwo) {
    const struct {
        int students, classes;
        RuleCounts rules;
        std::optional<std::uint64_t> draw;
    } cases[] = {{400, 8, {}, {}},
                 {1000, 20, {}, {}},
                 {2000, 40, {}, {}},
                 {400, 8, {10, 5, 5}, 777u},
                 {400, 8, {10, 5, 5}, 12345u}};
    for (const auto& c : cases) {
        const auto students = roster(c.students, 6);
        MapLocks locks;
        const GroupRules groups = randomRules(students, 6, c.classes, c.rules, locks);
        BalanceOptions options;
        options.drawNumber = c.draw;
        const BalancedResult result = balanceClasses(students, c.classes, locks, groups, options);
        const std::string label = std::to_string(c.students) + "/" + std::to_string(c.classes);
        EXPECT_LE(tenthCountDifference(students, result.classes, c.classes, false), 2)
            << label << " draw " << c.draw.value_or(0);
        EXPECT_LE(tenthCountDifference(students, result.classes, c.classes, true), 2)
            << label << " draw " << c.draw.value_or(0);
    }
}

// Sizes that cannot hold the roster are refused with a sentence, before any division; sizes at the
// edge of what can pass.
TEST(BalancedItems, setSizesThatCannotHoldTheRosterAreRefusedWithAReason) {
    const auto students = roster(100, 3);
    const struct {
        const char* name;
        std::vector<std::int32_t> sizes;
        int lockedIntoClass1;
        const char* says;  // a part of the message, empty where the sizes pass
    } cases[] = {
        {"none set", {}, 0, ""},
        {"all set to the roster", {30, 30, 40}, 0, ""},
        {"all set one short", {30, 30, 39}, 0, "各班设定的人数之和（99）与要分班的学生人数（100）不符"},
        {"all set one over", {30, 30, 41}, 0, "各班设定的人数之和（101）与要分班的学生人数（100）不符"},
        {"set ones fill it, a free one stays empty", {50, 50, 0}, 0, ""},
        {"set ones one over", {50, 51, 0}, 0, "（101）"},
        {"too few entries", {30, 30}, 0, "设定了2个班的人数，但要分3个班"},
        {"a negative size", {30, -1, 0}, 0, "第2班的人数（-1）不能小于0"},
        {"locks fill the class", {5, 0, 0}, 5, ""},
        {"locks overfill the class", {5, 0, 0}, 6, "固定在第1班的学生有6人，超过该班设定的5人"},
    };
    for (const auto& c : cases) {
        MapLocks locks;
        for (int k = 0; k < c.lockedIntoClass1; ++k) {
            locks.lock(static_cast<char>('a' + k), students[static_cast<std::size_t>(k)].number, 1);
        }
        const auto problem = classSizesProblem(students, 3, locks, {}, c.sizes);
        if (std::string(c.says).empty()) {
            EXPECT_FALSE(problem) << c.name << ": " << utf8(*problem);
        } else {
            ASSERT_TRUE(problem) << c.name;
            EXPECT_NE(utf8(*problem).find(c.says), std::string::npos) << c.name << ": " << utf8(*problem);
            EXPECT_NE(utf8(*problem).find("没有分班"), std::string::npos) << c.name;
        }
    }
}

// The swaps that even subjects and categories move no student a rule binds: on 400 students (where the
// walk starts from the descent) and on 2,000 (where it starts from the search), locks, pins, pairs kept
// together and groups of three kept apart all hold, and the same draw gives the same classes again.
TEST(BalancedItems, theEveningKeepsEveryRule) {
    for (const auto& [count, classes] : {std::pair{400, 8}, std::pair{2000, 40}}) {
        const auto students = rosterOf(count, 47, kSchoolShape);
        const auto number = [&](int at) { return students[static_cast<std::size_t>(at)].number; };
        MapLocks locks;
        GroupRules groups;
        for (int k = 0; k < 6; ++k) {
            locks.lock(static_cast<char>('a' + k), number(k * 60), k % classes + 1);
            groups.together.push_back({"t" + std::to_string(k), {number(k * 60 + 1), number(k * 60 + 2)}});
            groups.apart.push_back({"k" + std::to_string(k), {number(k * 60 + 3), number(k * 60 + 4), number(k * 60 + 5)}});
        }
        BalanceOptions options;
        options.drawNumber = 9;
        options.pinned.assign(students.size(), 0);
        options.pinned[7] = 2;
        options.pinned[count - 1] = 1;
        const auto divide = [&] {
            MapLocks again = locks;
            return balanceClasses(students, classes, again, groups, options).classes;
        };
        const std::vector<std::int32_t> placed = divide();
        const std::string label = std::to_string(count) + "/" + std::to_string(classes);
        for (int k = 0; k < 6; ++k) {
            const auto at = [&](int offset) { return placed[static_cast<std::size_t>(k * 60 + offset)]; };
            EXPECT_EQ(at(0), k % classes + 1) << label << " lock " << k;
            EXPECT_EQ(at(1), at(2)) << label << " together " << k;
            EXPECT_NE(at(3), at(4)) << label << " apart " << k;
            EXPECT_NE(at(3), at(5)) << label << " apart " << k;
            EXPECT_NE(at(4), at(5)) << label << " apart " << k;
        }
        EXPECT_EQ(placed[7], 2) << label;
        EXPECT_EQ(placed[static_cast<std::size_t>(count - 1)], 1) << label;
        EXPECT_EQ(divide(), placed) << label;
    }
}

// A student locked outside the classes is not placed: the sizes must add up to the others.
TEST(BalancedItems, aStudentLockedOutsideTheClassesIsNotCountedForTheSizes) {
    const auto students = roster(100, 3);
    MapLocks locks;
    locks.lock('a', students[0].number, 9);
    EXPECT_FALSE(classSizesProblem(students, 3, locks, {}, {33, 33, 33}));
    EXPECT_TRUE(classSizesProblem(students, 3, locks, {}, {34, 33, 33}));
}

}  // namespace
}  // namespace quorvel::division
