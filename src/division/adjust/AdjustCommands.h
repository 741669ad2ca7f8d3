#pragma once
// The right-click menu of the division list and the class list after a division: 调到…班, 与…交换,
// 固定在本班, 取消固定, 撤销 and 重做. Which entries there are and when each is on is decided here, as
// is what each asks and says; the Qt list view only shows the entries and reports the one chosen.

#include <vector>

#include "core/CommandContext.h"
#include "division/adjust/Adjustment.h"
#include "ui/MenuEntry.h"
#include "ui/ReportList.h"

namespace quorvel::division {

enum class AdjustCommand : int { MoveTo = 1, SwapWith, Lock, Unlock, Undo, Redo, MoveKeepingBalance, Rebalance };
inline constexpr AdjustCommand kLastAdjustCommand = AdjustCommand::Rebalance;

// The menu for `list` with its selected rows: the four changes need a division and a selection (a
// swap one or two rows), 撤销 / 重做 a change to take back / make again.
std::vector<ui::MenuEntry> adjustMenu(const core::MainWindowState& window, const ui::ReportList& list);

// Runs one entry on the selected rows of `list`:
// - 调到…班 asks for the class ("请输入要调到的班级（整数）", the first selected student's class
//   proposed) and moves every selected student there;
// - 调到…班（保持均衡）… (one student, after a balanced division) asks for the class, then shows the
//   students of that class to swap with that keep the balance best (the placement helper) and swaps
//   with the one chosen, as one change;
// - 重新均衡 (after a balanced division with changes in force) makes the balanced division again,
//   every student moved by those changes held where it is now, the draw number, items and sizes as
//   before, and says what it changed (students held, others moved, the balance before and after);
// - 与…交换 swaps two selected students, or with one selected asks for the other one's 学号;
// - 撤销 / 重做 take back / make again the last change.
// A refusal is shown in a message box; a failure is handed on for core::runCommand to show. Nothing
// is changed then.
core::Outcome runAdjustCommand(core::CommandContext& context, ui::ReportList& list, AdjustCommand command,
                               const ClassListReload& reloadClassList);

}  // namespace quorvel::division
