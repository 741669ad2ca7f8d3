#pragma once
// 班主任抽签 in the window: the head teachers, typed one a line or read from a file, drawn onto the
// classes of the division on show with a draw number of their own (record/TeacherDraw.h), so the
// same list and number give the same classes on any machine. The draw is shown at the end of the
// summary, carried by the class lists and the record, and replaced by a later draw.

#include "core/CommandContext.h"
#include "core/Outcome.h"

namespace quorvel::exporting {

// Asks for the teachers and the number until they can be drawn (as many teachers as classes, a number of
// 0…2^64 − 1), then draws. Refused without a division of the roster on show, or when cancelled.
core::Outcome runTeacherDrawCommand(core::CommandContext& context);

// The head teachers `names` (UTF-8, as listed) drawn onto classes 1…names.size() with `drawNumber`, as the
// window keeps the draw.
core::HeadTeacherDraw headTeacherDraw(const std::vector<std::string>& names, std::uint64_t drawNumber);

// Why `form` cannot be drawn (GBK), or empty; `names` (UTF-8) and `drawNumber` are filled when it can.
std::string checkTeacherForm(const ui::TeacherDrawForm& form, std::vector<std::string>& names,
                             std::uint64_t& drawNumber);

}  // namespace quorvel::exporting
