#pragma once
// Cells of our own workbooks that a spreadsheet can count with: the figures of a list (scores, 总分,
// 班级) as numbers, everything else (学号 above all, so 001 keeps its zeros) as the text it is.

#include <optional>
#include <string>
#include <string_view>

#include "workbook/write/WorkbookWriter.h"

namespace quorvel::exporting {

// In a student list (学号 姓名 性别 指标分数一 指标分数二 总分 班级) the columns from 指标分数一 on are
// figures.
constexpr int kFirstFigureColumn = 3;

// The whole text as a finite decimal number, or nothing: a blank or a text is never read as 0.
std::optional<double> exactNumber(std::string_view text);

// A number where the cell holds one (so a spreadsheet sums and sorts it), else the cell as it is.
workbook::OutCell numberOrText(std::string utf8);

}  // namespace quorvel::exporting
