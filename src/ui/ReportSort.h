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

#include "ui/Desktop.h"
#include "ui/ReportList.h"

namespace quorvel::ui {

// How the sorted column's texts compare: as numbers (Integer, LongInteger and Double all compare as
// doubles), as date-times, or as text. The values are the list sort's type codes; any other value
// cast in is refused as BadSortKind.
enum class SortKind : int { Integer = 3, LongInteger = 4, Double = 6, DateTime = 8, Text = 10 };

// An option is either given, with any value, or omitted; only an omitted one takes its default.
// Giving ascending = false is therefore not the same as omitting it.
// The initialisers let callers name only what they give: {.ascending = false, .sortKind = SortKind::Integer}.
struct SortOptions {
    std::optional<bool> ascending = std::nullopt;      // omitted: true (smallest key first)
    std::optional<bool> caseSensitive = std::nullopt;  // omitted: false (ASCII letters upper-cased; text only)
    std::optional<SortKind> sortKind = std::nullopt;   // omitted: Text
};

enum class SortOutcome {
    NotReportStyle,  // the list is not in report style; nothing done
    BadColumn,       // column negative or not below the column count; nothing done
    BadSortKind,     // sort kind none of SortKind's values; nothing done
    Sorted,          // rows rewritten in order (a list without rows is left as it is)
    Busy,            // a sort of this list was already under way; nothing done
    ListChanged,     // the list was refilled or edited while this sort pumped events; its new content kept
};

// "该超级列表框不是报表类型", "错误的列索引", "排序类型不对" or "排序完成" (GBK). Busy and ListChanged,
// which did not sort, give the empty text rather than a success text.
std::string describeSortOutcome(SortOutcome outcome);

// Checks, in this order: report style; column (negative, or column − (K − 1) > 1e-7 in double
// precision, before the kind is looked at); sort kind; busy.
SortOutcome sortReportList(ReportList& list, int column, const SortOptions& options, Desktop& desktop);

// The same, as the result text of describeSortOutcome.
std::string reportSort(ReportList& list, int column, const SortOptions& options, Desktop& desktop);

}  // namespace quorvel::ui
