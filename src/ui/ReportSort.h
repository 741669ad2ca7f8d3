#pragma once
// The report sort: the program's one routine for putting the rows of a report list in order, by the
// texts of one column compared as text, as numbers or as date-times. It works on the cell texts only
// and keeps no state between calls.
//
// The order is the one a selection sort gives in which a candidate that compares equal to the current
// pick replaces it: equal keys come out in the reverse of their order before the sort, in both
// directions, and numbers within 1e-7 of each other count as equal. That order is computed in
// O(R log R) (see ReportSort.cpp), not by R(R−1)/2 comparisons.
//
// The sort runs the event pump while it works (about every 20 ms of work, and at least once), so other
// handlers run in the middle of it. It therefore marks the list busy for its duration and refuses to
// sort a busy list; and it rewrites the rows only if the list still holds exactly the rows it read,
// so a list refilled or edited by a handler meanwhile keeps that newer content.

#include <optional>
#include <string>

#include "core/Outcome.h"
#include "ui/Desktop.h"
#include "ui/ReportList.h"

namespace quorvel::division {

// An option is either given, with any value, or omitted; only an omitted one takes its default.
// Giving ascending = false is therefore not the same as omitting it.
// The initialisers let callers name only what they give: {.ascending = false, .sortKind = 3}.
struct SortOptions {
    std::optional<bool> ascending = std::nullopt;      // omitted: true (smallest key first)
    std::optional<bool> caseSensitive = std::nullopt;  // omitted: false (ASCII letters upper-cased; text only)
    std::optional<int> sortKind = std::nullopt;        // omitted: 10. 3, 4, 6: numbers; 8: date-times; 10: text
};

enum class SortOutcome {
    NotReportStyle,  // the list is not in report style; nothing done
    BadColumn,       // column negative or not below the column count; nothing done
    BadSortKind,     // sort kind not 3, 4, 6, 8 or 10; nothing done
    Sorted,          // rows rewritten in order (a list without rows is left as it is)
    Busy,            // a sort of this list was already under way; nothing done
    ListChanged,     // the list was refilled or edited while this sort pumped events; its new content kept
};

// "该超级列表框不是报表类型", "错误的列索引", "排序类型不对" or "排序完成" (GBK). Busy and ListChanged,
// which did not sort, give the empty text rather than a success text.
std::string describeSortOutcome(SortOutcome outcome);

// Checks, in this order: report style; column (negative, or column − (K − 1) > 1e-7 in double
// precision, before the kind is looked at); sort kind; busy.
SortOutcome sortReportList(ui::ReportList& list, int column, const SortOptions& options, ui::Desktop& desktop);

// The same, as the result text of describeSortOutcome.
std::string reportSort(ui::ReportList& list, int column, const SortOptions& options, ui::Desktop& desktop);

// The column-title click of the division list and of the class list: nothing when the list has no
// rows, otherwise the sort by the clicked column with every option omitted (ascending, as text,
// ignoring ASCII case). Refused, showing nothing, when the list was busy or changed meanwhile, or the
// column is not one of the list's.
core::Outcome onColumnTitleClicked(ui::ReportList& list, int column, ui::Desktop& desktop);

}  // namespace quorvel::division
