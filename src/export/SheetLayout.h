#pragma once
// The layout of our own workbooks' sheets in a spreadsheet program: each column as wide as what it
// holds, and the column titles in row 1 bold and frozen, so that a long class scrolls under them.

#include <cstddef>
#include <string_view>
#include <vector>

#include "workbook/write/WorkbookWriter.h"

namespace quorvel::exporting {

// Column widths in characters: no column narrower than this (a title of two CJK characters fits) or
// wider than that (a long remark wraps out of sight rather than pushing the table off the screen).
constexpr double kNarrowestColumn = 6;
constexpr double kWidestColumn = 40;

// The width a text takes in a spreadsheet's default font, in characters: a CJK or full-width
// character about two, any other one.
double displayWidth(std::string_view utf8);

// Marks row 1 of `sheet` as its title row and sizes its columns to fit the rows first…end - 1 (the
// table; lines of notes below it would widen column A for nothing), each between kNarrowestColumn and
// kWidestColumn.
void layOutTable(workbook::OutSheet& sheet, std::size_t end);

}  // namespace quorvel::exporting
