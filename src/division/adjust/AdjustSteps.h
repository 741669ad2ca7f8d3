#pragma once
// What the adjustment commands share among themselves and show no one else.

#include <string>
#include <vector>

#include "core/AdjustmentHistory.h"
#include "core/CommandContext.h"
#include "core/Outcome.h"
#include "division/adjust/Adjustment.h"

namespace quorvel::division {

// Says why the change is not made (a message box), and hands that on as a refusal.
using core::refuse;

// Reads the division table for a change: refused without a division of the roster on show (none made,
// or a roster imported since), failed without the table.
core::Outcome recordsForChange(core::CommandContext& context, std::vector<StudentCells>& records);

// Writes the lock slot changes into the rules file (after, or before when taking them back), provided
// the slots still hold what the change starts from (AdjustmentLocks.cpp).
core::Outcome writeLockChanges(core::CommandContext& context, const std::vector<core::LockSlotChange>& changes,
                               bool forward);

}  // namespace quorvel::division
