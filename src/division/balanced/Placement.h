#pragma once
// The balanced division's first placement: units, then keep-apart members, then everyone else in a
// serpentine deal, each gender spread as evenly as the fixed students allow.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "division/balanced/Constraints.h"

namespace quorvel::division::balanced {

// The class of every student (0: in no class) over workedClasses classes: immobile students where the
// rules fix them (0 when outside 1…classCount), mobile ones in classes 1…workedClasses. With a draw
// number, students of equal scores are dealt in an order it draws, and each round of the deal visits
// the classes in an order it draws; without one, in list order and in a serpentine 1…N, N…1.
std::vector<ClassNumber> firstPlacement(const std::vector<BalancedStudent>& students, const Constraints& rules,
                                        std::int32_t classCount, std::size_t workedClasses,
                                        std::optional<std::uint64_t> drawNumber);

}  // namespace quorvel::division::balanced
