#pragma once
// The balanced division: the staged students dealt out so that the classes' averages of 总分,
// 指标分数一 and 指标分数二 agree as closely as the roster allows, under hard rules and one soft goal.
//
// Hard rules, in this order of precedence:
// 1. locks: the override file's keys a…v / a1…v1 assign exactly as the plain division does
//    (classForRow), a class outside 1…N included: such a student is in no class, as with the plain
//    division;
// 2. keep-together groups share a class (a group whose members are locked to different classes is
//    split as the locks say; its unlocked members go to the class most of its locked members have);
// 3. class sizes differ by at most 1, and so do the numbers of boys, of girls and of students of any
//    other 性别, as far as rules 1 and 2 allow;
// 4. members of a keep-apart group are in different classes; where that cannot be, as few pairs of
//    them as possible share a class.
// Goal: the largest spread (max − min over the classes) of the class averages, 总分 first, then
// 指标分数一, then 指标分数二. Soft goal: students with the same name, or names that read the same
// (pinyin::readsSame), in different classes. Pairs of such students are separated wherever a move that
// keeps every hard rule allows it; the balance is then reached around them. A reading shared by more
// than 256 students is left alone: so many cannot be kept apart in any useful sense, and such pairs
// are neither separated nor counted.
//
// Deterministic: the same students, class count and override file give the same classes on every run
// and machine. No clock, no threads, no random device; all arithmetic the choices depend on is integer.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "division/BalancedGroupRules.h"
#include "division/BalancedIssues.h"
#include "division/ClassAssignment.h"

namespace quorvel::division {

enum class Gender : std::uint8_t { Boy, Girl, Other };

// The three scores in the order the balance ranks them.
enum ScoreIndex : int { kTotalScore = 0, kFirstScore = 1, kSecondScore = 2 };

struct BalancedStudent {
    std::string number;  // 学号, GBK, compared byte for byte
    std::string name;    // 姓名, GBK
    Gender gender = Gender::Other;
    // 总分, 指标分数一, 指标分数二 as the division table keeps them (truncated to whole numbers).
    std::array<std::int32_t, 3> scores{};
};

struct BalancedResult {
    std::vector<std::int32_t> classes;  // per student, in the order given
    std::vector<RuleIssue> issues;      // in the order of RuleIssueKind, then of the file
};

// The balanced division of `students` (the staging list's rows in its order) into classCount classes
// (at least 1). The override source is refreshed once per student and read as classForRow reads it.
BalancedResult balanceClasses(const std::vector<BalancedStudent>& students, std::int32_t classCount,
                              OverrideSource& overrides, const GroupRules& groups);

}  // namespace quorvel::division
