// The value axis of the averages chart: from a step under the lowest class to a step over the highest,
// so that 0.02 and 5 apart both show, never a zero-width range, never below 0 for averages that are not.

#include <gtest/gtest.h>

#include "export/AverageAxis.h"

namespace quorvel::exporting {
namespace {

struct AxisCase {
    const char* name;
    std::vector<double> averages;
    double min, max, step;
};

class AverageAxisOf : public ::testing::TestWithParam<AxisCase> {};

TEST_P(AverageAxisOf, startsAStepUnderTheLowestAndEndsAStepOverTheHighest) {
    const AxisCase& c = GetParam();
    const AverageAxis axis = averageAxis(c.averages);
    EXPECT_DOUBLE_EQ(axis.min, c.min);
    EXPECT_DOUBLE_EQ(axis.max, c.max);
    EXPECT_DOUBLE_EQ(axis.step, c.step);
    for (const double average : c.averages) {
        EXPECT_LT(axis.min, average + 1e-9) << "every bar stands above the axis's start";
        EXPECT_GT(axis.max, average) << "and below its end";
    }
}

INSTANTIATE_TEST_SUITE_P(Divisions, AverageAxisOf,
                         ::testing::Values(AxisCase{"twoHundredthsApart", {150.00, 150.02}, 149.99, 150.03, 0.01},
                                           AxisCase{"fiveApart", {148.00, 153.00}, 146.00, 156.00, 2.00},
                                           AxisCase{"allEqual", {150.25, 150.25, 150.25}, 150.24, 150.26, 0.01},
                                           AxisCase{"oneClass", {87.5}, 87.49, 87.51, 0.01},
                                           AxisCase{"wideApart", {480.50, 612.25}, 400.00, 700.00, 50.00},
                                           AxisCase{"atZeroNotBelow", {0.00, 0.01}, 0.00, 0.02, 0.01},
                                           AxisCase{"negativeKeepsItsStep", {-0.30, 0.10}, -0.40, 0.20, 0.10},
                                           AxisCase{"noClasses", {}, 0.00, 1.00, 1.00}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(AverageAxisText, namesTheRangeToHundredths) {
    EXPECT_EQ(axisRangeText(averageAxis({150.00, 150.02})), "纵轴：从 149.99 到 150.03");
    EXPECT_EQ(axisRangeText(averageAxis({148, 153})), "纵轴：从 146.00 到 156.00");
}

}  // namespace
}  // namespace quorvel::exporting
