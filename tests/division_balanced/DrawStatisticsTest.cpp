// The balanced division's first placement under a draw number favours no class: students of equal
// scores each land in every class about equally often over many numbers (a chi-square bound that a
// shuffle skipping its last step, or one place off, fails), and the placement of a fixed roster for a
// few numbers is known.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "division/balanced/Constraints.h"
#include "division/balanced/Placement.h"
#include "division_balanced/TestRosters.h"

namespace quorvel::division::balanced {
namespace {

// Twelve boys of one score: the draw alone decides where each goes.
std::vector<BalancedStudent> equalStudents() {
    std::vector<BalancedStudent> students;
    for (int i = 0; i < 12; ++i) {
        students.push_back(student("S" + std::to_string(i + 1), "男", 60, 70));
    }
    return students;
}

std::vector<ClassNumber> placed(const std::vector<BalancedStudent>& students, std::uint64_t drawNumber) {
    MapLocks locks;
    const Constraints rules = buildConstraints(students, 4, locks, GroupRules{});
    return firstPlacement(students, rules, 4, 4, drawNumber);
}

TEST(DrawStatistics, knownPlacementsOfEqualStudents) {
    const auto students = equalStudents();
    const struct {
        std::uint64_t number;
        std::vector<ClassNumber> classes;
    } cases[] = {
        {0, {2, 2, 1, 4, 4, 3, 1, 3, 3, 2, 4, 1}},
        {20260901, {2, 4, 3, 3, 4, 1, 3, 1, 4, 2, 2, 1}},
        {UINT64_MAX, {1, 2, 1, 3, 2, 2, 3, 1, 4, 4, 3, 4}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(placed(students, c.number), c.classes) << "draw number " << c.number;
    }
}

// Over 4,000 draw numbers, the twelve students' counts in the four classes (expected 1,000 each): the
// table's chi-square stays under 75 (33 degrees of freedom; a fair draw passes that once in ten thousand
// times, and the numbers are fixed, so the figure is too).
TEST(DrawStatistics, equalStudentsLandInEveryClassAboutEquallyOften) {
    constexpr int kDraws = 4'000;
    const auto students = equalStudents();
    std::vector<std::vector<int>> counts(students.size(), std::vector<int>(4, 0));
    for (std::uint64_t number = 0; number < kDraws; ++number) {
        const auto classes = placed(students, number * 0x9E3779B97F4A7C15ULL + 777);
        for (std::size_t i = 0; i < classes.size(); ++i) {
            ASSERT_GE(classes[i], 1);
            ASSERT_LE(classes[i], 4);
            ++counts[i][static_cast<std::size_t>(classes[i] - 1)];
        }
    }
    const double expected = kDraws / 4.0;
    double statistic = 0;
    for (const auto& row : counts) {
        for (const int count : row) {
            statistic += (count - expected) * (count - expected) / expected;
        }
    }
    EXPECT_LT(statistic, 75.0);
    RecordProperty("chiSquare", std::to_string(statistic));
}

}  // namespace
}  // namespace quorvel::division::balanced
