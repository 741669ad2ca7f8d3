#pragma once
// The roster's columns beyond the six fields: which kind each is, and what the extra table keeps of
// its cells (tables/ExtraTable.h).
//
// A column is a subject when every cell below its title that is not blank holds a number (a number
// cell, or a text that is a whole decimal number such as " 85 " or "92.5"); otherwise a category. A
// column without a single filled cell is a category: it has no number to average, and a category of
// one value divides nothing. The person may switch either way; a subject's cell that is no number then
// counts as missing, and the roster check names it.

#include <optional>
#include <string>
#include <string_view>

#include "tables/ExtraTable.h"
#include "workbook/read/WorkbookReader.h"

namespace quorvel::import {

using ExtraKind = tables::ExtraColumn::Kind;

// The kind of column `column` of `sheet`, from its cells below row 1.
ExtraKind detectKind(const workbook::Sheet& sheet, int column);

// What the extra table keeps of a cell of a column of that kind (GBK): a subject's number as the import
// writes numbers, else the cell's text (empty for a blank one); a category's text, "（空）" when blank.
std::string extraCellText(const workbook::Cell& cell, ExtraKind kind);

// 学科 or 类别 (GBK).
std::string kindName(ExtraKind kind);
// The kind kindName gives that name (GBK, byte for byte), or nullopt.
std::optional<ExtraKind> kindNamed(std::string_view name);

}  // namespace quorvel::import
