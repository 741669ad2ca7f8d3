#pragma once
// The steps the plain and the balanced division commands share: the class-count prompt, the write of
// the division table, the reload of a list from its table, and the showing of a division (the
// division list, one summary line per class, the status line).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/CommandContext.h"
#include "core/Outcome.h"
#include "division/ClassSummary.h"
#include "ui/BalancedDialog.h"
#include "ui/ReportList.h"

namespace quorvel::division {

// The most classes a division makes (ui/BalancedDialog.h says why).
inline constexpr std::int32_t kMaxClassCount = ui::kMostClasses;
// What the prompt says to a count above it (GBK).
std::string classCountRefusal(std::int32_t count);

// The class count as typed at a prompt: the confirmed integer becomes the requested class count
// (nullopt, a cancel, keeps the last one) and fills the class-count box; the status line says the
// division is under way. A count above kMaxClassCount is refused with a message before anything changes.
core::Outcome takeClassCount(core::CommandContext& context, const std::optional<std::string>& typed);
// The prompt "请输入要分的班级数量（整数）": its answer as typed, nullopt when cancelled.
std::optional<std::string> askClassCount(core::CommandContext& context);

// Rewrites the division table from the staging list, the class of row i being classOf(i), called
// once per row in order. Failed, naming the table, when it cannot be opened, emptied or written
// back: the table then keeps what it held.
core::Outcome writeDivisionTable(core::CommandContext& context, const std::function<std::int32_t(int row)>& classOf);

// Fills `list` with every record of the table at `table`, seven fields a row (with the record's
// bookmark as the row's value when asked). The list is emptied first; failed when the table cannot
// be opened.
core::Outcome reloadListFromTable(core::CommandContext& context, ui::ReportList& list,
                                  const std::filesystem::path& table, bool withBookmarks);

// After the division table was written with the window's class count: reloads the division list,
// writes the summary lines (then moreLines, handed the same per-class sums) and says "分班完毕！".
core::Outcome showDivision(core::CommandContext& context,
                           const std::function<void(const std::vector<ClassSums>&)>& moreLines = {});

}  // namespace quorvel::division
