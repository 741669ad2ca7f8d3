#pragma once
// The placement helper: for "student S to class k", the students of class k to swap S with that keep
// the balance best, each with the balance line's figures after the swap. Worked out on the students
// and their classes in memory: per class sums and counts, of which a swap changes two classes.

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "division/balanced/Constraints.h"

namespace quorvel::division {

// The balance line's figures of a division, as the summary works them out (ItemFigures.h and
// BalanceFigures): the spreads of the class averages of 总分, 指标分数一, 指标分数二 in hundredths
// rounded half up (an empty class averages 0), the differences of the head-counts, boys and tenths,
// each chosen subject's spread of its rounded averages (hundredths) and each category's largest
// difference of a value's count (hundredths of a student; in proportion with set sizes).
struct BalanceSpreads {
    std::array<std::int64_t, 3> scoreSpreads{};
    std::int64_t headCountDifference = 0;
    std::int64_t boysDifference = 0;
    std::int64_t bandDifference = 0;       // the tenths of each gender
    std::int64_t wholeBandDifference = 0;  // the tenths of the whole roster
    std::vector<std::int64_t> subjectSpreads;
    std::vector<std::int64_t> categorySpreads;

    friend bool operator==(const BalanceSpreads&, const BalanceSpreads&) = default;
};

// How a proposal is ranked, lower first: how far the counts are beyond what the balanced division
// allows (head-counts, boys and category values within 1, tenths within 2; a category counts whole
// students), a student beyond weighing as much as a point of spreads, and the sum of the spreads of
// the averages in hundredths (总分 sixteen times, as the division weighs it most, both scores, every
// subject); of equal sums, the fewer students beyond.
struct BalanceCost {
    std::int64_t beyondAllowance = 0;
    std::int64_t spreadSum = 0;

    friend bool operator==(const BalanceCost&, const BalanceCost&) = default;
    friend std::strong_ordering operator<=>(const BalanceCost& x, const BalanceCost& y);
};
BalanceCost costOf(const BalanceSpreads& spreads);

// The figures of `classes` (per student 1…classCount, anything else for no class) worked out afresh.
BalanceSpreads balanceSpreads(const std::vector<BalancedStudent>& students, const std::vector<std::int32_t>& classes,
                              std::int32_t classCount, bool sizesSet);

struct SwapProposal {
    balanced::StudentIndex partner = 0;  // a student of the target class
    // A second swap between the same two classes that evens what the first unsettles: the first
    // student (of the moved student's class) goes to the target class, the second comes back.
    std::optional<std::pair<balanced::StudentIndex, balanced::StudentIndex>> second;
    BalanceSpreads after;                // the figures once the two have swapped classes
    BalanceCost cost;
    // How far the two classes' averages are from the roster's after the swap, in thousandths of a
    // point (总分 weighed as costOf weighs it): of proposals of equal cost, the lower first.
    std::int64_t drift = 0;
};

struct Proposals {
    BalanceSpreads now;                   // the figures as the classes are
    std::vector<SwapProposal> proposals;  // best first, at most the number asked for
    std::string refusal;                  // GBK: why no swap can be proposed at all; empty otherwise
};

// Up to `most` students of class `target` to swap `student` with, best first by costOf (ties: the
// lower drift, then the earlier student in the list). With `withSecondSwaps`, each of the best few of those swaps is tried
// with a second swap between the same two classes too, and the best such pair for it competes with
// the single swaps (ties: the single swap first): one swap alone moves 总分 by the difference of two
// students, which a second can even. Never a student the rules fix or a member of a keep-together
// unit, and never a swap that puts members of a keep-apart group into one class. A student the rules
// fix, one of a keep-together unit, a target outside 1…classCount or the student's own class is
// refused with the reason.
Proposals proposeSwaps(const std::vector<BalancedStudent>& students, const std::vector<std::int32_t>& classes,
                       std::int32_t classCount, const balanced::Constraints& rules, bool sizesSet,
                       balanced::StudentIndex student, std::int32_t target, std::size_t most = 5,
                       bool withSecondSwaps = true);

// 重新均衡 that moves few: the tolerance of each figure of a division as it was made (asMade) — the
// counts within what the balanced division allows (head-counts and boys within 1, tenths within 2, a
// category value within one student) or as far apart as they were, whichever is more, and each
// average's spread at most averageTolerance of what it was: kAverageSlack hundredths of a point or a
// quarter wider, whichever is more (a division made afresh varies that much from one draw to another).
inline constexpr std::int64_t kAverageSlack = 10;
std::int64_t averageTolerance(std::int64_t asMade);
BalanceSpreads rebalanceTolerance(const BalanceSpreads& asMade);
bool withinTolerance(const BalanceSpreads& figures, const BalanceSpreads& tolerance);

// The classes after the fewest changes found that bring every figure of `classes` within `tolerance`:
// step by step the change that takes the figures furthest toward it per student moved, a student
// moved to another class or two students of one gender swapped,
// never one the rules fix (locks, pins, keep-together units) nor into a class with a member of one of
// its keep-apart groups. The classes as they are when they are within it already; nullopt when no
// change helps any more, or after kMostRepairSteps changes, before they are. Deterministic.
std::optional<std::vector<std::int32_t>> leastMovingRebalance(const std::vector<BalancedStudent>& students,
                                                              std::vector<std::int32_t> classes,
                                                              std::int32_t classCount,
                                                              const balanced::Constraints& rules, bool sizesSet,
                                                              const BalanceSpreads& tolerance,
                                                              const std::function<void()>& progress = {});

}  // namespace quorvel::division
