#pragma once
// The value axis of the chart of the classes' average totals, in the 统计 sheet and in the PDF alike.
//
// Averages of a balanced division differ by hundredths; on an axis from 0 every bar would look the
// same height and hide the differences the office is asked about. The axis therefore starts a step
// under the lowest class and ends a step over the highest, the step 1, 2 or 5 times a power of ten
// (at least 0.01, the averages' precision) giving about four to ten grid lines; its labels have two
// decimals; and the range is printed beside the chart, so no one mistakes a bar twice as high for an
// average twice as large. Classes all equal get a small range around their average.

#include <string>
#include <vector>

namespace quorvel::exporting {

struct AverageAxis {
    double min = 0;
    double max = 1;
    double step = 1;
};

// The axis for these averages (hundredths, as the summary shows them); averages of 0 and more never
// get an axis below 0. No averages: 0 to 1.
AverageAxis averageAxis(const std::vector<double>& averages);

// "纵轴：从 149.50 到 151.00", the line printed with the chart.
std::string axisRangeText(const AverageAxis& axis);

// The label format of the axis, for a spreadsheet: two decimals.
inline constexpr const char* kAverageAxisFormat = "0.00";

}  // namespace quorvel::exporting
