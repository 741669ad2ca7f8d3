#pragma once
// The per-class workbook (每班一张工作表): one sheet per class, then a statistics sheet with two charts.
//
//   "1班" … "N班"  the class as the class view shows it, in the layout of the one-sheet export: the column
//                  titles in row 1, one row per student (an empty class: an empty sheet); 学号, 姓名 and
//                  性别 as texts, the scores, 总分 and 班级 as numbers (a blank or a text as it is), then a
//                  column per extra column of the staged roster (ClassLists::extraColumns): a subject's
//                  cells as numbers (blank where the score is missing), a category's as texts
//   "统计"         row 1   班级 人数 男生 女生 指标分数一平均分 指标分数二平均分 总分平均分
//                  rows 2…N+1  one per class: "c班", then the figures of its summary line as numbers
//                  (人数 = boys + girls, averages floored to hundredths as the summary shows them)
//                  after a balanced division, one empty row, a title row 总分极差 指标分数一极差
//                  指标分数二极差 人数差 男生人数差 and a row with those figures
//   charts on 统计: the classes' 总分 averages as columns, on an axis from near the lowest class
//                  (AverageAxis.h) whose range "纵轴：从 X 到 Y" is the first cell under the chart; boys and
//                  girls per class as stacked columns
//   every sheet    its column titles bold and frozen, its columns as wide as the table's cells
//                  (SheetLayout.h)

#include <filesystem>

#include "core/CommandContext.h"
#include "export/ClassLists.h"
#include "workbook/write/WorkbookWriter.h"

namespace quorvel::exporting {

workbook::OutWorkbook classWorkbook(const ClassLists& lists);

// Always written as .xlsx (charts need it), whatever the extension of `target`.
workbook::WriteResult saveClassWorkbook(const ClassLists& lists, const std::filesystem::path& target);

}  // namespace quorvel::exporting
