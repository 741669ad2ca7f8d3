#pragma once
// The plain division command and what it runs: the class assignment that deals the staging list out
// to the classes (the rules file's manual assignments first), the reload of the division list from
// the division table.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/CommandContext.h"
#include "rules/LockSource.h"

namespace quorvel::division {

// The class count from the class-count box: its number truncated toward zero; 1 or less gives 2.
std::int32_t classCountFromBox(const std::string& boxText);

// The class of one staged student: the first lock key a…v whose non-empty value equals the 学号
// exactly gives the class of its key a1…v1 (text-to-integer, unchecked against the class count);
// otherwise (rowIndex mod classCount) + 1.
std::int32_t classForRow(std::string_view studentNumber, std::int64_t rowIndex, std::int32_t classCount,
                         rules::LockSource& locks);

// Rewrites the division table from the staging list with the class count of the class-count box,
// and then sets the window's class count. A division table that cannot be opened, emptied or written
// fails the step and keeps what it held, the class count stays, and no other table is touched.
core::Outcome assignClasses(core::CommandContext& context, rules::LockSource& locks);

// Rewrites the division list from the division table (empty, and failed, when the table cannot be
// opened). Done without touching the list while a sort of it is under way.
core::Outcome reloadDivisionList(core::CommandContext& context);

// The whole division command: prompt, class-count box, status texts, assignment, reload, summary.
// Refused (a class count above 10,000) and failed (the division table) leave the lists, the summary
// and the class count of the earlier division.
core::Outcome runDivisionCommand(core::CommandContext& context);
// The same past the prompt, for the class count as typed there (GBK; nullopt keeps the last one).
core::Outcome divideInto(core::CommandContext& context, const std::optional<std::string>& typedClassCount);

}  // namespace quorvel::division
