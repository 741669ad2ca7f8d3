#pragma once
// quorvel-cli read: a workbook as the program sees it, so an office can tell why a roster imports
// wrongly. With --sheets, the sheet names, one a line, in workbook order; else the cells of one sheet:
// one line per row, from row 1 to the last used row; in each, the cells of columns A to the last
// used column separated by tabs, each turned into text exactly as the import run turns it (numbers
// by the number-to-text conversion, 真/假, the date forms), before the roster table cuts it to its
// field width. Inside a cell a tab, CR and LF are written as \t, \r and \n and a backslash as \\,
// so every row is one line. UTF-8, LF. A text longer than 32,768 characters shows its first 32,768
// characters followed by "…[N characters]", N its whole length: a workbook may name one long shared
// text in thousands of cells, and the lines are written as they are made, so the output never has
// to be held whole.
//
// When row 1 titles a roster, naming one of the six fields (学号 姓名 性别 指标分数一 指标分数二 总分)
// or more, and also a column that is none of them, the rows are followed by an empty line and one
// line of the columns' kinds: "列类型", then a tab and one entry per column from A: 字段 for one of
// the six fields, 学科 or 类别 for the others as the import would keep them before the person
// switches any, and nothing for a column without a title. A sheet of the six fields alone shows its
// rows and nothing more.
//
// Without --sheet the sheet is the one the import reads (Sheet1, any case), or the first one when
// there is none. A NAME matches a sheet by its exact name, else without regard to ASCII case, as
// the spreadsheet application does.
//
// Exit status: 0; 1 when the file cannot be read as a workbook or has no such sheet (one line on
// standard error).

#include <cstddef>
#include <ostream>
#include <string>

#include "cli/Options.h"
#include "workbook/read/WorkbookReader.h"

namespace quorvel::batch {

// The sheet the import reads, else the first sheet; nullptr for a workbook without worksheets.
const workbook::Sheet* importedSheet(const workbook::Workbook& workbook);

// The longest text a cell shows whole; a longer one is cut there, with a note of its length.
inline constexpr std::size_t kLongestShownText = 32768;

// The sheet's used rows as tab-separated lines, each ending in LF, written to `out` as they are made;
// nothing for a blank sheet.
void writeSheetLines(const workbook::Sheet& sheet, std::ostream& out);

// The line of the columns' kinds described above, with its LF; empty for a sheet whose row 1 names
// none of the six fields, or only them.
std::string columnKindsLine(const workbook::Sheet& sheet);

// The same lines as one text.
std::string sheetAsLines(const workbook::Sheet& sheet);

int runRead(const ReadOptions& options, std::ostream& out, std::ostream& err);

}  // namespace quorvel::batch
