#pragma once
// The column-title click of the division list and of the class list, as a window command.

#include "core/Outcome.h"
#include "ui/Desktop.h"
#include "ui/ReportList.h"

namespace quorvel::division {

// Nothing when the list has no rows, otherwise the report sort by the clicked column with every option
// omitted (ascending, as text, ignoring ASCII case). Refused, showing nothing, when the list was busy
// or changed meanwhile, or the column is not one of the list's.
core::Outcome onColumnTitleClicked(ui::ReportList& list, int column, ui::Desktop& desktop);

}  // namespace quorvel::division
