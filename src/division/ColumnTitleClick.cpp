/*
 * Runs the report sort for a clicked column title, treating an empty list as done and any result
 * other than Sorted as a refusal.
 */
#include "division/ColumnTitleClick.h"

#include "ui/ReportSort.h"

namespace quorvel::division {

core::Outcome onColumnTitleClicked(ui::ReportList& list, int column, ui::Desktop& desktop) {
    if (list.rowCount() == 0) {
        return core::Outcome::done();
    }
    const ui::SortOutcome sorted = ui::sortReportList(list, column, {}, desktop);
    return sorted == ui::SortOutcome::Sorted ? core::Outcome::done() : core::Outcome::refused();
}

}  // namespace quorvel::division
