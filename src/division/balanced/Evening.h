#pragma once
// The last stage of the balanced division: extra subjects, spread categories and the score tenths
// evened by swaps of students of one gender that no rule binds (see Division.h).

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "division/balanced/Constraints.h"

namespace quorvel::division::balanced {

// How many swaps the stage may judge: kEveningWorkPerStudent for each student placed, and
// kEveningBaseWork besides (counted, never timed, so the classes do not depend on the machine).
inline constexpr std::int64_t kEveningWorkPerStudent = 100;
inline constexpr std::int64_t kEveningBaseWork = 30'000'000;
// How many steps the walk of a roster with subjects or categories may take (a step is one swap judged
// or one student looked at for a second swap).
inline constexpr std::int64_t kWalkWork = 60'000'000;
// The swaps the final polish of the spreads may judge besides.
inline constexpr std::int64_t kEveningPolishWork = 5'000'000;

// Whether the stage has work on these classes: subjects or categories to even, classes of set sizes,
// or a tenth of the whole roster or of one gender more than 2 apart between two classes.
bool eveningNeeded(const std::vector<BalancedStudent>& students, const std::vector<ClassNumber>& classOf,
                   std::size_t workedClasses, bool sizesSet);

// Evens classes 1…workedClasses of classOf in place; the class sizes and every class's count of each
// gender stay as they are. progress: called now and then (may be empty). drawNumber seeds the walk
// that evens subjects and categories, so another number may give other classes of the same balance.
void evenTheRest(const std::vector<BalancedStudent>& students, const Constraints& rules, std::size_t workedClasses,
                 std::vector<ClassNumber>& classOf, const std::function<void()>& progress,
                 std::optional<std::uint64_t> drawNumber = std::nullopt);

// The tenth (0 … kBands − 1) of every student in the whole roster ranked by 总分, equal totals in
// the tenth of the first of them.
std::vector<std::int32_t> wholeRosterBands(const std::vector<BalancedStudent>& students);

}  // namespace quorvel::division::balanced
