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
// Shows the staged roster table in the staging list (failed, the list empty, when it cannot be opened).
core::Outcome reloadStagingList(core::CommandContext& context);

// The import command: empties the roster table, runs the import window, stages the roster (boys and
// girls in one write-back of the staged roster table), and tells the user (one message titled "提示")
// of students the staging left out and of other doubtful cells.
//
// The roster's extra columns go to the extra table (tables/ExtraTable.h) in the staged order, written
// just before the staged roster table: when it cannot be written, the import fails naming it and the
// earlier staging stays, extra table and all. When the staged roster table then fails, the extra table
// is already the new one; its 学号 per row tell its reader that it does not belong to the staging it
// finds. A roster without extra columns removes the extra table once its staging is written.
//
// The import window's outcome is the command's when the staging was written: refused when it closed
// without importing (the staging then shows the emptied roster, as before). Failed when the roster
// table cannot be emptied (nothing else happens), when the import window failed (no staging), or when
// the staged roster table cannot be written: it then keeps the earlier staging, the lists keep the
// earlier division, and the roster check does not run, so no write failure reads as students' data.
core::Outcome runImportCommand(core::CommandContext& context);

}  // namespace quorvel::import
