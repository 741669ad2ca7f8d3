#pragma once
// The class view: the class choice command asks for a class number and checks it against the class
// count of the last division; the view command fills the class list with that class from the
// division table, highest total first.

#include <functional>
#include <optional>
#include <string>

#include "core/CommandContext.h"
#include "ui/ReportList.h"

namespace quorvel::exporting {

// Refused, with its message, when the number is outside 1…the class count of the last division.
core::Outcome runClassChoiceCommand(core::CommandContext& context);
// The same past the prompt, for the class as typed there (nullopt, a cancel, is class 0).
core::Outcome showClass(core::CommandContext& context, const std::optional<std::string>& typedClass);
// Failed when the division table cannot be opened (the class list is left empty then); refused,
// doing nothing, while a sort of the class list is under way.
core::Outcome runViewCommand(core::CommandContext& context);

// What the view command does for the class in the class-number box, for any class and any list: empties
// `list`, fills it with the division table's records of that class and sorts it, highest total first.
// The list stays empty when the division table cannot be opened.
core::Outcome loadClassList(core::CommandContext& context, ui::ReportList& list, double classNumber);
// The same for the students whose class `belongs` accepts (given the class field's number).
core::Outcome loadStudentsWhere(core::CommandContext& context, ui::ReportList& list,
                                const std::function<bool(double classNumber)>& belongs);

}  // namespace quorvel::exporting
