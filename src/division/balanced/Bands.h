#pragma once
// Score bands: each gender's students ranked by 总分 and cut into tenths.

#include <cstdint>
#include <vector>

#include "division/balanced/Division.h"

namespace quorvel::division::balanced {

// The band (0 … kBands − 1) of every student: per gender, ranked by total from the highest; rank r
// of a gender with c students is band r·kBands / c, and equal totals share the rank of the first of
// them (so no order among equal totals can change a band).
std::vector<std::int32_t> scoreBands(const std::vector<Gender>& genders, const std::vector<std::int64_t>& totals);

// scoreBands of the students by their gender and 总分.
std::vector<std::int32_t> scoreBandsOf(const std::vector<BalancedStudent>& students);

}  // namespace quorvel::division::balanced
