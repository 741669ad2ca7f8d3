#pragma once
// Classes of set sizes: the size every class is to have, and the first placement brought to those sizes.

#include <cstdint>
#include <vector>

#include "division/balanced/Constraints.h"

namespace quorvel::division::balanced {

// Students the division places in classes 1…classCount: all but those locked outside them.
std::int64_t studentsToPlace(const Constraints& rules, std::int32_t classCount);

// The size of each of classCount classes: a set size as set, the rest of `placed` shared by the free
// classes (0 entries) within one of each other, the lower-numbered free classes taking the extra ones.
// The sizes must have passed classSizesProblem.
std::vector<std::int64_t> sizeTargets(const std::vector<std::int32_t>& classSizes, std::size_t classCount,
                                      std::int64_t placed);

// Moves mobile single students (no lock, no keep-together group) from classes above their size to
// classes below it, each time the one whose gender and score band the larger class has most of in
// proportion to the smaller. Classes whose students are all bound may stay off their size.
void fitToSizes(const std::vector<BalancedStudent>& students, const Constraints& rules,
                const std::vector<std::int64_t>& targets, std::vector<ClassNumber>& classOf);

// Whether the sizes set would divide the roster: classSizesProblem finds nothing in them.
bool sizesUsable(const std::vector<BalancedStudent>& students, std::int32_t classCount, const Constraints& rules,
                 const std::vector<std::int32_t>& classSizes);

}  // namespace quorvel::division::balanced
