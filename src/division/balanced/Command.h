#pragma once
// The balanced division command (均衡分班): the division command's prompt, texts, division table,
// division list and summary lines, with the classes chosen by the balanced division, and two more
// kinds of line in the summary box: the balance line, and one line for each rule it could not meet.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/CommandContext.h"
#include "division/ClassSummary.h"
#include "division/balanced/ChosenItems.h"
#include "division/balanced/Division.h"
#include "ui/ReportList.h"

namespace quorvel::division {

// The staging list's rows as the balanced division sees them: 学号, 姓名, 性别 (as genderOfText tells
// it), and the three scores by the text-to-number conversion, truncated to whole numbers as the
// division table keeps them.
std::vector<BalancedStudent> stagedStudents(const ui::ReportList& staging);

// How even a division is, as the division table holds it and the summary lines count it.
struct BalanceFigures {
    // Largest minus smallest class average over classes 1…N (an empty class averages 0), rounded half
    // up to hundredths (exactly, not through the averages' own rounding) and held in hundredths: 总分,
    // 指标分数一, 指标分数二.
    std::array<std::int64_t, 3> spreadHundredths{};
    // Whether each spread is above zero: one that rounds to 0 but is not 0 shows as "<0.01".
    std::array<bool, 3> spreadAboveZero{};
    std::int64_t headCountDifference = 0;  // of the summary's head-counts (boys + girls)
    std::int64_t boysDifference = 0;       // boys as genderOfText tells them
    std::int64_t bandDifference = 0;       // bandCountDifference over the table's students
    std::int64_t wholeBandDifference = 0;  // the same for the whole roster's tenths by 总分, genders together
};

// Whether a spread is above zero but rounds to 0.00.
inline bool spreadBelowHundredth(const BalanceFigures& figures, std::size_t score) {
    return figures.spreadHundredths[score] == 0 && figures.spreadAboveZero[score];
}

// A figure held in hundredths as the summary writes numbers: "0.02", "74.1", "90".
std::string hundredthsText(std::int64_t hundredths);

// A spread of the balance figures as the balance line shows it: "0.02", "90", "0", or "<0.01" for a
// spread above zero that rounds to 0 (GBK, ASCII only).
std::string spreadText(const BalanceFigures& figures, std::size_t score);

// Reads the current table (the division table) from its first record; leaves it at its first record.
BalanceFigures balanceFigures(tables::TableStore& store, std::int32_t classCount);

// "均衡度：总分极差0.02  指标分数一极差0.04  指标分数二极差0.04  人数差1  男生人数差1  分数段人数差2
// 全体分数段人数差2" and CR LF (GBK).
std::string balanceLine(const BalanceFigures& figures);

// The whole command: prompt, class-count box, status texts, balanced assignment, reload, summary,
// balance line and rule lines. Refused and failed as the plain division command.
core::Outcome runBalancedDivisionCommand(core::CommandContext& context);
// The same with a draw number (the summary then ends with "摇号号码：N") or a progress call; a draw
// number chosen in the dialog takes the place of the one given.
core::Outcome runBalancedDivision(core::CommandContext& context, BalanceOptions options);
// What a balanced division is asked besides the class count and the draw number: the extra columns to
// even, and set sizes (class, students) for some classes.
struct BalanceRequest {
    ItemRequest items;
    std::vector<std::pair<std::int32_t, std::int32_t>> classSizes;
};

// The same past the dialog, for the class count as typed there (GBK; nullopt keeps the last one).
// `issues`, when given, receives what the division could not meet (done only). A request that names a
// column the roster does not have, a class outside the count or sizes that cannot hold the roster is
// refused with a message and nothing divided.
core::Outcome divideBalancedInto(core::CommandContext& context, const std::optional<std::string>& typedClassCount,
                                 BalanceOptions options, std::vector<RuleIssue>* issues = nullptr,
                                 const BalanceRequest& request = {});

// How many of the issues are rules not met (未满足, 未找到, 未读取), not hints (提示).
std::size_t unmetRuleCount(const std::vector<RuleIssue>& issues);

}  // namespace quorvel::division
