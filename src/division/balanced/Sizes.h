#pragma once
// Classes of set sizes: the size every class is to have, and the first placement brought to those sizes.

#include <cstdint>
#include <vector>

#include "division/balanced/Constraints.h"

namespace quorvel::division::balanced {

// Students the division places in classes 1…classCount: all but those locked outside them.
std::int64_t studentsToPlace(const Constraints& rules, std::int32_t classCount);

// The size of each class: a set size as set, the rest of `placed` shared by the free classes (0
// entries) within one of each other, the extra ones going to the free classes that hold the most now
// (sizesNow; the lower-numbered first among equals). The sizes must have passed classSizesProblem.
std::vector<std::int64_t> sizeTargets(const std::vector<std::int32_t>& classSizes,
                                      const std::vector<std::int64_t>& sizesNow, std::int64_t placed);

// Brings the first placement to the sizes (sizeTargets): moves mobile single students (no lock, no
// keep-together group) from classes above their size to classes below it, each time the student and
// the class that even the genders in proportion to the sizes best, then the score bands. Classes whose
// students are all bound may stay off their size.
void fitToSizes(const std::vector<BalancedStudent>& students, const Constraints& rules,
                const std::vector<std::int32_t>& classSizes, std::vector<ClassNumber>& classOf);

// Whether the sizes set would divide the roster: classSizesProblem finds nothing in them.
bool sizesUsable(const std::vector<BalancedStudent>& students, std::int32_t classCount, const Constraints& rules,
                 const std::vector<std::int32_t>& classSizes);

}  // namespace quorvel::division::balanced
