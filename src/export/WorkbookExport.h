#pragma once
// The division export and the class export: a report list written into the first sheet of a new
// workbook under a path the user chooses, title row first; 学号 always as text (so 001 stays 001), the
// figures as numbers in an .xlsx file.

#include <filesystem>
#include <string>

#include "core/CommandContext.h"
#include "workbook/write/WorkbookWriter.h"
#include "ui/ReportList.h"

namespace quorvel::exporting {

// What the list's cells become: all texts (the .xls export, as it has always been), or the figures
// (the columns from kFirstFigureColumn on) numbers where they hold one, so a spreadsheet counts with them.
enum class ListCells { Texts, FiguresAsNumbers };

// The workbook of a report list: Sheet1 with the column titles in row 1 (bold and frozen, the columns
// as wide as their cells, in an .xlsx file) and one row per list row, every cell formatted as text;
// Sheet2 and Sheet3 empty. A list without rows gives an empty Sheet1.
workbook::OutWorkbook listWorkbook(const ui::ReportList& list, ListCells cells = ListCells::Texts);

// The list's workbook as `target` is written: an .xlsx with its figures as numbers, an .xls all texts.
workbook::OutWorkbook listWorkbookFor(const ui::ReportList& list, const std::filesystem::path& target);

// Asks for the file, proposing for each entry of the dialog a dated name (export/ExportFileNames.h), the
// list's named listName, writes the list there and reports on the status line.
// Refused when the dialog is cancelled, before it is shown when the roster was imported after the
// division, and when the list is empty (saying `whenEmpty`), writing nothing; a file that cannot be written fails with
// a message naming it and the reason, the status line as it was, never "导出完毕！".
core::Outcome runWorkbookExport(core::CommandContext& context, const ui::ReportList& list, const std::string& listName,
                                const std::string& whenEmpty);

// Writes without asking: the batch command line's export. The result says what went wrong, if anything.
workbook::WriteResult exportList(const ui::ReportList& list, const std::filesystem::path& target);

core::Outcome runDivisionExportCommand(core::CommandContext& context);
core::Outcome runClassExportCommand(core::CommandContext& context);

}  // namespace quorvel::exporting
