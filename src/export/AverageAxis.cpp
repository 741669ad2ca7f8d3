#include "export/AverageAxis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace quorvel::exporting {
namespace {

// The axis is worked out in whole hundredths, so its bounds are exact multiples of its step and print
// without a stray digit.
using Hundredths = std::int64_t;

Hundredths toHundredths(double value) { return static_cast<Hundredths>(std::llround(value * 100)); }

// The smallest of 1, 2, 5, 10, 20, 50 … hundredths that is at least `rough`.
Hundredths niceStep(double rough) {
    for (Hundredths power = 1;; power *= 10) {
        for (const Hundredths factor : {1, 2, 5}) {
            if (static_cast<double>(factor * power) >= rough || power > (Hundredths{1} << 50)) {
                return factor * power;
            }
        }
    }
}

Hundredths floorToStep(Hundredths value, Hundredths step) {
    const Hundredths quotient = value / step;
    return (quotient - (value % step < 0 ? 1 : 0)) * step;
}

Hundredths ceilToStep(Hundredths value, Hundredths step) { return -floorToStep(-value, step); }

std::string hundredthsText(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

}  // namespace

AverageAxis averageAxis(const std::vector<double>& averages) {
    std::vector<Hundredths> values;
    for (const double average : averages) {
        if (std::isfinite(average) && std::fabs(average) < 1e12) {
            values.push_back(toHundredths(average));
        }
    }
    if (values.empty()) {
        return {};
    }
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    // A spread under four hundredths is drawn over four, so equal classes still get an axis.
    constexpr Hundredths kLeastSpread = 4;
    constexpr double kGridLines = 4;
    const Hundredths step = niceStep(static_cast<double>(std::max(*highest - *lowest, kLeastSpread)) / kGridLines);
    Hundredths min = floorToStep(*lowest, step) - step;
    if (*lowest >= 0) {
        min = std::max<Hundredths>(min, 0);
    }
    const Hundredths max = ceilToStep(*highest, step) + step;
    return {static_cast<double>(min) / 100, static_cast<double>(max) / 100, static_cast<double>(step) / 100};
}

std::string axisRangeText(const AverageAxis& axis) {
    return "纵轴：从 " + hundredthsText(axis.min) + " 到 " + hundredthsText(axis.max);
}

}  // namespace quorvel::exporting
