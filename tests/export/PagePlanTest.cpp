// How a class's rows go over pages: filled page by page, but never a last page with only a student or
// two on it, by tighter rows where that saves the page, else by rows carried over to it.

#include <gtest/gtest.h>

#include <numeric>

#include "export/PagePlan.h"

namespace quorvel::exporting {
namespace {

// Pages like the printed ones: 50 rows under the titles at the usual height, 52 at the tight one.
constexpr PageArea kPages{0, 0, 700};
// Pages too short for the tight height to gain a row: only carrying rows over helps.
constexpr PageArea kShortPages{0, 0, kRowHeight * 11 + 0.01};

struct PlanCase {
    const char* name;
    PageArea area;
    std::size_t rows;
    std::vector<std::size_t> rowsPerPage;
    double rowHeight;
};

class ClassPages : public ::testing::TestWithParam<PlanCase> {};

TEST_P(ClassPages, leaveNoPageWithOnlyOneOrTwoRows) {
    const PlanCase& c = GetParam();
    const PagePlan plan = classPages(c.rows, c.area);
    EXPECT_EQ(plan.rowsPerPage, c.rowsPerPage);
    EXPECT_DOUBLE_EQ(plan.rowHeight, c.rowHeight);
    EXPECT_EQ(std::accumulate(plan.rowsPerPage.begin(), plan.rowsPerPage.end(), std::size_t{0}), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ClassPages,
    ::testing::Values(PlanCase{"empty", kPages, 0, {0}, kRowHeight}, PlanCase{"fullPage", kPages, 50, {50}, kRowHeight},
                      PlanCase{"oneOverTightened", kPages, 51, {51}, kTightRowHeight},
                      PlanCase{"twoOverTightened", kPages, 52, {52}, kTightRowHeight},
                      PlanCase{"threeOverAsTheyFall", kPages, 53, {50, 3}, kRowHeight},
                      PlanCase{"secondPageFull", kPages, 100, {50, 50}, kRowHeight},
                      PlanCase{"oneOverTwoPagesTightened", kPages, 101, {52, 49}, kTightRowHeight},
                      PlanCase{"shortPagesOneOverCarried", kShortPages, 21, {10, 5, 6}, kRowHeight},
                      PlanCase{"shortPagesTwoOverCarried", kShortPages, 12, {5, 7}, kRowHeight},
                      PlanCase{"shortPagesThreeOver", kShortPages, 13, {10, 3}, kRowHeight}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A table that is not a class (the summary) is filled page by page whatever its last page holds.
TEST(FillPages, fillsEachPageBeforeTheNext) {
    EXPECT_EQ(fillPages(51, kPages).rowsPerPage, (std::vector<std::size_t>{50, 1}));
    const PageArea firstShorter{26, 0, kRowHeight * 11 + 0.01};
    EXPECT_EQ(fillPages(25, firstShorter).rowsPerPage, (std::vector<std::size_t>{8, 10, 7}));
}

}  // namespace
}  // namespace quorvel::exporting
