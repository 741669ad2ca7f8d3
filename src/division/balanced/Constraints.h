#pragma once
// The hard rules and the soft goal of the balanced division as positions in the student list: locks
// from the rules file, keep-together units, keep-apart groups and namesakes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "division/balanced/Division.h"

namespace quorvel::division::balanced {

using StudentIndex = std::size_t;  // position in the student list given to the division
using GroupIndex = std::size_t;    // position of a group in its section of the rules file
using ClassNumber = std::int32_t;  // 1…N as the division table holds it; 0: in no class
using ClassIndex = std::size_t;    // a class the search works on: its number less one

inline ClassNumber classNumberOf(ClassIndex classIndex) { return static_cast<ClassNumber>(classIndex) + 1; }

inline constexpr std::size_t kGenders = 3;  // boys, girls, others: the order of Gender

inline std::size_t genderIndex(Gender gender) { return static_cast<std::size_t>(gender); }

struct Constraints {
    // Per student: the class the rules file gives (possibly outside 1…N), if it gives one.
    std::vector<std::optional<ClassNumber>> lockedClass;
    // Per student: whether it stays where the rules put it (locked, or following locked members of
    // its keep-together unit), and that class (0 for none).
    std::vector<char> immobile;
    std::vector<ClassNumber> fixedClass;
    std::vector<std::vector<StudentIndex>> togetherGroups;             // members, ascending, in file order
    std::vector<std::vector<StudentIndex>> apartGroups;                // members, ascending, in file order
    std::vector<std::vector<GroupIndex>> apartGroupsOf;                // per student, the keep-apart groups it is in
    std::vector<std::vector<StudentIndex>> namesakesOf;                // per student, same-reading partners
    std::vector<std::pair<StudentIndex, StudentIndex>> namesakePairs;  // each pair once, first < second
    // Keep-together units that move as one (two or more mobile students each).
    std::vector<std::vector<StudentIndex>> units;
    std::vector<RuleIssue> unknownNumbers;  // groups' 学号 that no student has, in file order
    std::vector<RuleIssue> smallGroups;     // groups of fewer than two students, in file order
    // Students whose reading is shared by more than kMaxNameBucket students, and one such name.
    std::int64_t crowdedNamesakes = 0;
    std::string crowdedExample;
};

// Per student: 1 for a member of a keep-together unit (Constraints::units), else 0.
inline std::vector<char> unitMembers(const Constraints& rules) {
    std::vector<char> inUnit(rules.immobile.size(), 0);
    for (const auto& members : rules.units) {
        for (const StudentIndex member : members) {
            inUnit[member] = 1;
        }
    }
    return inUnit;
}

// Buckets of same-reading names larger than this are not worked on pair by pair (the summary says
// so): so many students cannot be kept apart in any useful sense, and their pairs would grow with the
// square of the bucket.
inline constexpr std::size_t kMaxNameBucket = 256;

// Buckets are worked on up to the size where their pairs would pass this many per student (and
// kNamesakePairsBesides more); larger ones are reported as crowded.
inline constexpr std::size_t kNamesakePairsPerStudent = 20;
inline constexpr std::size_t kNamesakePairsBesides = 100'000;

// More readings per name than this are not expanded; the customary reading stands for the rest.
inline constexpr std::size_t kMaxNameKeys = 64;

// The lock source is refreshed once per student and read as classForRow reads it. progress, if
// set, is called every 40 ms or so while the locks are read and the namesakes are paired.
// pinned: empty, or per student a class it is held in as if locked there (0: none; see
// BalanceOptions::pinned).
Constraints buildConstraints(const std::vector<BalancedStudent>& students, std::int32_t classCount, LockSource& locks,
                             const GroupRules& groups, const std::function<void()>& progress = {},
                             const std::vector<std::int32_t>& pinned = {});

}  // namespace quorvel::division::balanced
