#pragma once
// The class view: the class choice command asks for a class number and checks it against the class
// count of the last division; the view command fills the class list with that class from the
// division table, highest total first.

#include "core/CommandContext.h"
#include "ui/ReportList.h"

namespace quorvel::exporting {

void runClassChoiceCommand(core::CommandContext& context);
void runViewCommand(core::CommandContext& context);

// What the view command does for the class in the class-number box, for any class and any list: empties
// `list`, fills it with the division table's records of that class and sorts it, highest total first.
// The list stays empty when the division table cannot be opened.
void loadClassList(core::CommandContext& context, ui::ReportList& list, double classNumber);

}  // namespace quorvel::exporting
