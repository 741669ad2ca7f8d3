#pragma once
// The class view: the class choice command asks for a class number and checks it against the class
// count of the last division; the view command fills the class list with that class from the
// division table, highest total first.

#include "core/CommandContext.h"

namespace quorvel::exporting {

void runClassChoiceCommand(core::CommandContext& context);
void runViewCommand(core::CommandContext& context);

}  // namespace quorvel::exporting
