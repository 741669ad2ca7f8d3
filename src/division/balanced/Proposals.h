#pragma once
// The placement helper: for "student S to class k", the students of class k to swap S with that keep
// the balance best, each with the balance line's figures after the swap. Worked out on the students
// and their classes in memory: per class sums and counts, of which a swap changes two classes.

#include <array>
#include <cstdint>
#include <string>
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
// students), then the sum of the spreads of the averages (总分 four times, as the division weighs it
// most, both scores, every subject).
struct BalanceCost {
    std::int64_t beyondAllowance = 0;
    std::int64_t spreadSum = 0;

    friend auto operator<=>(const BalanceCost&, const BalanceCost&) = default;
};
BalanceCost costOf(const BalanceSpreads& spreads);

// The figures of `classes` (per student 1…classCount, anything else for no class) worked out afresh.
BalanceSpreads balanceSpreads(const std::vector<BalancedStudent>& students, const std::vector<std::int32_t>& classes,
                              std::int32_t classCount, bool sizesSet);

struct SwapProposal {
    balanced::StudentIndex partner = 0;  // a student of the target class
    BalanceSpreads after;                // the figures once the two have swapped classes
    BalanceCost cost;
};

struct Proposals {
    BalanceSpreads now;                   // the figures as the classes are
    std::vector<SwapProposal> proposals;  // best first, at most the number asked for
    std::string refusal;                  // GBK: why no swap can be proposed at all; empty otherwise
};

// Up to `most` students of class `target` to swap `student` with, best first by costOf (ties: the
// earlier student in the list). Never a student the rules fix or a member of a keep-together unit,
// and never a swap that puts members of a keep-apart group into one class. A student the rules fix,
// one of a keep-together unit, a target outside 1…classCount or the student's own class is refused
// with the reason.
Proposals proposeSwaps(const std::vector<BalancedStudent>& students, const std::vector<std::int32_t>& classes,
                       std::int32_t classCount, const balanced::Constraints& rules, bool sizesSet,
                       balanced::StudentIndex student, std::int32_t target, std::size_t most = 5);

}  // namespace quorvel::division
