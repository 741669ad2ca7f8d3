#pragma once
// The balanced division: the staged students dealt out so that the classes' averages of 总分,
// 指标分数一 and 指标分数二 agree as closely as the roster allows, under hard rules and one soft goal.
//
// Hard rules, in this order of precedence:
// 1. locks: the rules file's keys a…v / a1…v1 assign exactly as the plain division does
//    (classForRow), a class outside 1…N included: such a student is in no class, as with the plain
//    division;
// 2. keep-together groups share a class (a group whose members are locked to different classes is
//    split as the locks say; its unlocked members go to the class most of its locked members have);
// 3. class sizes differ by at most 1, and so do the numbers of boys, of girls and of students of any
//    other 性别, as far as rules 1 and 2 allow;
// 4. members of a keep-apart group are in different classes; where that cannot be, as few pairs of
//    them as possible share a class.
// Classes may be given set sizes (BalanceOptions::classSizes); the other classes share the rest, within
// one of each other. Where sizes differ, every count below is compared in proportion to the class's
// size, and every average as an average.
//
// Goal: the largest spread (max − min over the classes) of the class averages, 总分 first, then
// 指标分数一, then 指标分数二, while the mix stays even: each gender's students are ranked by 总分 and
// cut into tenths (score bands); students trade places only within their band, and a band's count per
// class differs by at most 2 wherever the rules leave it free. Soft goal: students with the same name,
// or names that read the same (pinyin::readsSame), in different classes. Pairs of such students are
// separated wherever a move that keeps every hard rule allows it, within a budget of steps no larger
// than the balance search's own; the balance is then reached around them. A reading shared by more
// than 256 students (fewer where the roster's namesake pairs would pass 20 per student) is not worked
// on pair by pair (so many cannot be kept apart in any useful sense): the summary says so in one line.
//
// Extra subjects and spread categories, where the students have them, are evened after that, by swaps
// of students of one gender whom no rule binds (no lock, no group, no namesake): first every value of
// every category to counts within one of each other (in proportion to set sizes), the whole roster's
// tenths by 总分 to within two and each gender's tenths to within two; then the class averages of
// 总分 (weighted first), 指标分数一, 指标分数二 and every subject as a whole. The tenths are mended
// this way on a roster without subjects or categories too, when the search leaves them further apart.
//
// Boys and girls are told apart as the staging tells them (genderOfText).
//
// Deterministic: the same students, class count, rules file and draw number give the same classes
// on every run and machine. The search's steps are counted, never timed; all arithmetic the choices
// depend on is integer. Scores anywhere in the 32-bit range are handled: where the exact squares would
// not fit 128 bits, the search works on the scores scaled down by a power of two.

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "division/PlainDivision.h"
#include "division/balanced/Issues.h"
#include "rules/DivisionRules.h"
#include "rules/LockSource.h"

namespace quorvel::division {

using rules::GroupRules;
using rules::LockSource;
using rules::StudentGroup;

enum class Gender : std::uint8_t { Boy, Girl, Other };

// The three scores in the order the balance ranks them.
enum ScoreIndex : int { kTotalScore = 0, kFirstScore = 1, kSecondScore = 2 };

struct BalancedStudent {
    std::string number;  // 学号, GBK, compared byte for byte
    std::string name;    // 姓名, GBK
    Gender gender = Gender::Other;
    // 总分, 指标分数一, 指标分数二 as the division table keeps them (truncated to whole numbers).
    std::array<std::int32_t, 3> scores{};
    // One score per extra subject (语文, 数学 …) in hundredths of a point, kMissingSubject for a cell
    // that holds no number: such a cell is left out of that subject's class average.
    std::vector<std::int32_t> subjects;
    // One value (0, 1, 2 …) per spread category (住校, 班干部, 原小学 …); a blank cell is a value too.
    std::vector<std::int32_t> categories;
};

inline constexpr std::int32_t kMissingSubject = std::numeric_limits<std::int32_t>::min();

// The gender of a 性别 text as the staging sorts students: one that the staging takes for a boy (its
// pronunciation comparison with "男", import::passesGenderTest) is a boy, else one it takes for a girl
// ("女"), else another gender. So "男生" is a boy and "女生" a girl.
Gender genderOfText(std::string_view genderText);

// Score bands: each gender's students ranked by 总分 from the highest, the first tenth band 0, the next
// band 1, … up to kBands − 1; equal totals share the band of the first of them.
inline constexpr std::int32_t kBands = 10;

// Of the students in classes 1…classCount: the largest difference between classes (an empty class
// counts 0) of the number of students of one gender and band, over every gender and band. Per
// student: gender, 总分 and class; students outside 1…classCount are ranked but not counted.
struct BandedStudent {
    Gender gender = Gender::Other;
    std::int64_t total = 0;
    std::int32_t classNumber = 0;
};
std::int64_t bandCountDifference(const std::vector<BandedStudent>& students, std::int32_t classCount);

struct BalanceOptions {
    // The draw number (摇号号码): with one, it decides the ties and where the search starts, so the
    // same roster, rules and number give the same classes anywhere, and another number other classes
    // of the same balance. Without one, the division is the same on every run.
    std::optional<std::uint64_t> drawNumber;
    // Called now and then while the division runs (at least every 50 ms or so of its work), for a
    // window to keep answering. It must not change the students or the rules.
    std::function<void()> progress;
    // Empty, or one entry per class: its set size, 0 for a class that shares the rest with the other
    // free ones (within one of each other). Sizes classSizesProblem refuses are taken as none set.
    std::vector<std::int32_t> classSizes;
    // Empty, or one entry per student: a class the student stays in because a person put it there
    // (重新均衡 after moves by hand), 0 for none. A pin outweighs the rules file's lock.
    std::vector<std::int32_t> pinned;
    // Empty, or per student the class of the division on show (重新均衡): the division is then that one
    // with the fewest changes found that bring every figure back within the tolerance of the division as
    // it was made (asMade, per student its class then; empty: startFrom itself), see
    // leastMovingRebalance; made afresh as without it only when no such changes are found.
    std::vector<std::int32_t> startFrom;
    std::vector<std::int32_t> asMade;
};

struct BalancedResult {
    std::vector<std::int32_t> classes;  // per student, in the order given
    std::vector<RuleIssue> issues;      // in the order of RuleIssueKind, then of the file
    std::int64_t searchSteps = 0;       // what the search cost, counted as its budget counts it
};

// Why the set sizes cannot hold the roster, as a GBK sentence for the user (no division is made), or
// nothing when they can: the wrong number of entries, a negative size, set sizes that add up to more
// than the students to place (students locked outside 1…classCount are not placed) or, with every
// class set, to another number, or more students locked into a class (with their keep-together
// groups) than its set size.
std::optional<std::string> classSizesProblem(const std::vector<BalancedStudent>& students, std::int32_t classCount,
                                             LockSource& locks, const GroupRules& groups,
                                             const std::vector<std::int32_t>& classSizes);

// The balanced division of `students` (the staging list's rows in its order) into classCount classes
// (at least 1). The lock source is refreshed once per student and read as classForRow reads it.
BalancedResult balanceClasses(const std::vector<BalancedStudent>& students, std::int32_t classCount, LockSource& locks,
                              const GroupRules& groups, const BalanceOptions& options = {});

}  // namespace quorvel::division
