#pragma once
// The import command and the staging that follows the import: boys first, then girls, each by total
// from highest to lowest, written to the staged roster table and shown in the staging list, from
// which the division deals the students out.

#include <string>

#include "core/CommandContext.h"

namespace quorvel::import {

// Whether a roster record's 性别 passes the gender test for "男" or "女" (the pronunciation
// comparison with fuzzy readings and prefix match).
bool passesGenderTest(const std::string& genderText, const std::string& gender);

// Collects the roster records of one gender into the staging list and sorts them by total, highest
// first.
void collectGroup(core::CommandContext& context, const std::string& gender);
// Writes the staging list into the staged roster table; emptying it first when asked.
void writeStagingList(core::CommandContext& context, bool emptyFirst);
// Shows the staged roster table in the staging list.
void reloadStagingList(core::CommandContext& context);

// The import command: empties the roster table, runs the import window, stages the roster, and tells
// the user (one message titled "提示") of students the staging left out and of other doubtful cells.
void runImportCommand(core::CommandContext& context);

}  // namespace quorvel::import
