#pragma once
// What the balanced division could not meet, and the summary line that says so.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::division {

enum class RuleIssueKind {
    UnknownNumber,       // a group names a 学号 that no staged student has (group, number)
    GroupTooSmall,       // a group names fewer than two staged students (group, amount: how many)
    LockOutsideClasses,  // a lock names a class outside 1…N (number, amount: the class)
    TogetherConflict,    // a student is in two keep-together groups whose locks name different classes
                         // (number, group and otherGroup: the first two such groups, classes: the locks')
    TogetherSplit,       // members of a keep-together group are in several classes (group, classes)
    ApartShared,         // members of a keep-apart group share a class (group, amount: pairs)
    SizesUneven,         // class sizes differ by more than 1 (amount: the difference)
    BoysUneven,          // numbers of boys differ by more than 1 (amount)
    GirlsUneven,         // numbers of girls differ by more than 1 (amount)
    OthersUneven,        // numbers of students of another 性别 differ by more than 1 (amount)
    SameNamesShared,     // soft goal: pairs of same-name or same-reading students share a class
    NamesakesTooMany,    // readings shared by too many students to separate pair by pair (amount:
                         // the students, examples: one of the names)
    SearchCut,           // the search's budget of steps ended it before it settled
};

struct RuleIssue {
    RuleIssueKind kind = RuleIssueKind::UnknownNumber;
    bool togetherGroup = false;  // UnknownNumber, GroupTooSmall: a keep-together group, else keep-apart
    std::string group;           // the group's key, GBK
    std::string otherGroup;      // TogetherConflict: the second group's key, GBK
    std::string number;          // 学号, GBK
    std::int64_t amount = 0;
    std::vector<std::int32_t> classes;  // TogetherSplit, TogetherConflict: the classes, ascending
    // SameNamesShared: up to kListedNamePairs pairs as "name/name (class)" texts, GBK.
    std::vector<std::string> examples;
};

inline constexpr std::size_t kListedNamePairs = 5;

// One line for the summary box (GBK, no line break).
std::string describe(const RuleIssue& issue);

}  // namespace quorvel::division
