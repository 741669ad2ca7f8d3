/*
 * Divides a table's rows over pages by arithmetic alone. fillPages packs the pages greedily;
 * classPages starts from its result and changes it only when the last page comes out nearly empty,
 * trying tighter rows before it moves rows between pages.
 */
#include "export/PagePlan.h"

#include <algorithm>
#include <cmath>

namespace quorvel::exporting {
namespace {

// Rows that fit below the column titles on a page whose table starts at `top` (at least one, so that
// a table always ends).
std::size_t rowsFitting(double top, double bottom, double rowHeight) {
    // One line goes to the column titles: 680 points at 13.5 hold 50 lines, so 49 rows.
    const double lines = std::floor((bottom - top) / rowHeight) - 1;
    return lines >= 1 ? static_cast<std::size_t>(lines) : 1;
}

bool endsWithAFewRows(const PagePlan& plan) {
    return plan.pages() > 1 && plan.rowsPerPage.back() < kFewestRowsOnLastPage;
}

}  // namespace

PagePlan fillPages(std::size_t rows, const PageArea& area, double rowHeight) {
    PagePlan plan;
    plan.rowHeight = rowHeight;
    std::size_t room = rowsFitting(area.firstTop, area.bottom, rowHeight);
    const std::size_t nextRoom = rowsFitting(area.nextTop, area.bottom, rowHeight);
    // Runs once even for 0 rows, which gives an empty table its one page.
    do {
        const std::size_t onPage = std::min(rows, room);
        plan.rowsPerPage.push_back(onPage);
        rows -= onPage;
        room = nextRoom;
    } while (rows > 0);
    return plan;
}

PagePlan classPages(std::size_t rows, const PageArea& area) {
    PagePlan plan = fillPages(rows, area);
    if (!endsWithAFewRows(plan)) {
        return plan;
    }
    // In those 680 points 50 rows split into 49 and 1, but at 13.2 they all fit on one page.
    if (PagePlan tight = fillPages(rows, area, kTightRowHeight); tight.pages() < plan.pages()) {
        plan = std::move(tight);
    }
    if (endsWithAFewRows(plan)) {
        std::size_t& before = plan.rowsPerPage[plan.pages() - 2];
        // At least one row stays behind on the page before: 49 and 1 become 44 and 6.
        const std::size_t carried = std::min(kRowsCarriedOver, before - 1);
        before -= carried;
        plan.rowsPerPage.back() += carried;
    }
    return plan;
}

}  // namespace quorvel::exporting
