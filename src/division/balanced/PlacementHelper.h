#pragma once
// The placement helper over the division on show: which students of a class to swap a student with
// so that the balanced division's balance holds (Proposals.h), for the window and the command line.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/CommandContext.h"
#include "core/Outcome.h"
#include "division/balanced/Command.h"
#include "division/balanced/Proposals.h"
#include "ui/Desktop.h"

namespace quorvel::division {

struct SwapSuggestions {
    std::vector<BalancedStudent> students;  // the staged students, as the proposals name them
    // The balance line's names of the items' spreads (GBK): "语文极差" …, then "住校人数差" ….
    std::vector<std::string> subjectTitles;
    std::vector<std::string> categoryTitles;
    bool sizesSet = false;  // the division's classes have set sizes: the categories' counts are scaled
    Proposals proposals;
};

// Proposals for moving the student with 学号 `number` (GBK) into class `target` of the balanced
// division on show. Refused with a message, changing nothing, when there is no balanced division on
// show (none, a plain one, or a roster imported since), no student or more than one has that 学号,
// or no swap can be proposed (Proposals::refusal).
core::Outcome suggestSwaps(core::CommandContext& context, const std::string& number, std::int32_t target,
                           SwapSuggestions& out);

// The proposals as a table (GBK): titles 建议, 学号, 姓名 (the partner), 并调出 and 并调入 (a second
// swap's students as "学号（姓名）", empty for a single swap) and the balance line's figures; the
// balance as it is as the row shown first ("当前"), then a row per proposal.
ui::ChoiceTable proposalTable(const SwapSuggestions& suggested);

// The balance line's count and score figures in a line (GBK): "总分极差0.02 指标分数一极差1.4 …
// 全体分数段人数差2", for what 重新均衡 reports.
std::string balanceSpreadsText(const BalanceSpreads& spreads);

// What 重新均衡 changed: how many students it held where people put them, how many others now sit
// in another class, and the balance line's figures before and after.
struct RebalanceReport {
    std::size_t pinned = 0;
    std::size_t moved = 0;
    BalanceSpreads before;
    BalanceSpreads after;
};

// 重新均衡: the balanced division on show brought back within the tolerance of the division as it
// was made (rebalanceTolerance) with the fewest moves found (leastMovingRebalance), with the same
// class count, the rules file as it is, `options` (the draw number) and `request` (items and sizes),
// every student of `pinned` (per staged student a class, 0 for none) held in that class; made afresh
// around them only when no such moves are found. `confirm`, when set, is asked first with the number
// of students that would change class (not when none would): false changes nothing (refused without
// a message). Refused like suggestSwaps when no balanced division is on show; otherwise as
// divideBalancedInto.
core::Outcome rebalanceAround(core::CommandContext& context, const std::vector<std::int32_t>& pinned,
                              BalanceOptions options, const BalanceRequest& request, RebalanceReport& report,
                              std::vector<RuleIssue>* issues = nullptr,
                              const std::function<bool(std::size_t)>& confirm = {});

}  // namespace quorvel::division
