#pragma once
// How the rows of a printed table go over pages, so that the page count on every page's foot and the
// pages drawn agree, and so that a class's last page never holds only its last student or two.

#include <cstddef>
#include <vector>

namespace quorvel::exporting {

// Where a table may lie on its pages (points from the page's top): it starts at firstTop on its first
// page, at nextTop on each further one, and ends above bottom. Each page repeats the column titles.
struct PageArea {
    double firstTop = 0;
    double nextTop = 0;
    double bottom = 0;
};

// The usual row height, and the tightest a class's rows are drawn to keep it off a further page: 2 %
// less, which the eye does not notice in a list.
constexpr double kRowHeight = 13.5;
constexpr double kTightRowHeight = 13.2;

// A last page with fewer rows than this looks like a page printed by mistake.
constexpr std::size_t kFewestRowsOnLastPage = 3;
// The rows carried over to such a page from the page before, so that it reads as a part of the list.
constexpr std::size_t kRowsCarriedOver = 5;

struct PagePlan {
    double rowHeight = kRowHeight;
    std::vector<std::size_t> rowsPerPage;  // at least one page, which may hold no row

    std::size_t pages() const { return rowsPerPage.size(); }
};

// The rows at `rowHeight`, each page filled before the next begins.
PagePlan fillPages(std::size_t rows, const PageArea& area, double rowHeight = kRowHeight);

// A class's rows: filled as fillPages does, unless the last page would hold fewer than
// kFewestRowsOnLastPage. Then the rows are drawn at kTightRowHeight when that saves the page (a class of
// 51 or 52 stays on one sheet of paper, which a teacher takes in at a glance); when it does not (a class
// many pages long), kRowsCarriedOver rows move from the page before to the last.
PagePlan classPages(std::size_t rows, const PageArea& area);

}  // namespace quorvel::exporting
