/*
 * Saves an OutWorkbook with libxlsxwriter in one pass: open the workbook, write each sheet's
 * layout and then its cells from the top row down, insert the charts, close. The first lxw_error
 * stops the writing, yet a workbook that was opened is closed in either case. The lists of sheets
 * and worksheets run in parallel, so one index finds both a sheet's content and the library's
 * worksheet for it; charts can be added only once writeSheets has filled the second list.
 * cellOutput decides what becomes of a cell.
 */
#include "workbook_write/Libxlsxwriter.h"

#include <xlsxwriter.h>

#include <vector>

#include "workbook/write/Validate.h"

namespace quorvel::workbook::testing {
namespace {

// u8string returns char8_t units in C++20 while the library takes char, so the UTF-8 bytes are
// copied one by one.
std::string utf8Name(const std::filesystem::path& file) {
    const std::u8string name = file.u8string();
    return std::string(name.begin(), name.end());
}

lxw_error addChart(lxw_workbook* workbook, const std::vector<lxw_worksheet*>& worksheets,
                   const std::vector<const OutSheet*>& sheets, const OutChart& chart) {
    // Checked before the library is called. An index valid for worksheets is valid for sheets too,
    // since one worksheet was added per sheet. lastRow is inclusive, so equal rows are a range of
    // one row and pass.
    if (chart.sheet >= worksheets.size() || chart.series.empty() || chart.lastRow < chart.firstRow) {
        return LXW_ERROR_PARAMETER_VALIDATION;
    }
    lxw_chart* made = workbook_add_chart(
        workbook, chart.kind == OutChart::Kind::StackedColumn ? LXW_CHART_COLUMN_STACKED : LXW_CHART_COLUMN);
    if (made == nullptr) {
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    }
    const char* sheetName = sheets[chart.sheet]->name.c_str();
    const auto first = static_cast<lxw_row_t>(chart.firstRow);
    const auto last = static_cast<lxw_row_t>(chart.lastRow);
    for (const OutChart::Series& series : chart.series) {
        // Created without ranges; they are set below from row and column numbers, so no formula
        // text with a quoted sheet name has to be built here.
        lxw_chart_series* added = chart_add_series(made, nullptr, nullptr);
        if (added == nullptr) {
            return LXW_ERROR_MEMORY_MALLOC_FAILED;
        }
        const auto categories = static_cast<lxw_col_t>(chart.categoryColumn);
        const auto values = static_cast<lxw_col_t>(series.column);
        // The same column twice makes a range one column wide. The library counts from zero: rows
        // 1 to 9 of column 4 are E2:E10.
        chart_series_set_categories(added, sheetName, first, categories, last, categories);
        chart_series_set_values(added, sheetName, first, values, last, values);
        chart_series_set_name(added, series.name.c_str());
    }
    chart_title_set_name(made, chart.title.c_str());
    chart_axis_set_name(made->y_axis, chart.valueTitle.c_str());
    // A lone series gets no legend: a chart of averages alone shows none, one of boys and girls
    // keeps the library's default.
    if (chart.series.size() == 1) {
        chart_legend_set_position(made, LXW_CHART_LEGEND_NONE);
    }
    if (chart.valueAxis) {
        chart_axis_set_min(made->y_axis, chart.valueAxis->min);
        chart_axis_set_max(made->y_axis, chart.valueAxis->max);
        chart_axis_set_major_unit(made->y_axis, chart.valueAxis->step);
        chart_axis_set_num_format(made->y_axis, chart.valueAxis->numberFormat.c_str());
    }
    return worksheet_insert_chart(worksheets[chart.sheet], static_cast<lxw_row_t>(chart.anchorRow),
                                  static_cast<lxw_col_t>(chart.anchorColumn), made);
}

// The format goes to blank cells too, since it is the only thing they store. CellOutput::None
// writes nothing and counts as success.
lxw_error writeCell(lxw_worksheet* worksheet, std::size_t r, std::size_t c, const OutCell& cell, bool asText,
                    lxw_format* format) {
    const auto row = static_cast<lxw_row_t>(r);
    const auto column = static_cast<lxw_col_t>(c);
    switch (cellOutput(cell, asText)) {
        case CellOutput::Text:
            return worksheet_write_string(worksheet, row, column, cell.text.c_str(), format);
        case CellOutput::Number:
            return worksheet_write_number(worksheet, row, column, cell.number, format);
        case CellOutput::Blank:
            return worksheet_write_blank(worksheet, row, column, format);
        case CellOutput::None:
            break;
    }
    return LXW_NO_ERROR;
}

// The layout is set before the cells: in constant-memory mode a row is written out when the next begins.
lxw_error setLayout(lxw_worksheet* worksheet, const OutSheet& sheet) {
    for (std::size_t c = 0; c < sheet.columnWidths.size(); ++c) {
        if (sheet.columnWidths[c] > 0) {
            const auto column = static_cast<lxw_col_t>(c);
            if (const lxw_error failed =
                    worksheet_set_column(worksheet, column, column, sheet.columnWidths[c], nullptr);
                failed != LXW_NO_ERROR) {
                return failed;
            }
        }
    }
    if (sheet.titleRow) {
        worksheet_freeze_panes(worksheet, 1, 0);
    }
    return LXW_NO_ERROR;
}

// Appends one worksheet per sheet, in the same order. After an error the list may be shorter than
// sheets, so the caller must not go on to the charts.
lxw_error writeSheets(const OutWorkbook& book, lxw_workbook* workbook, const std::vector<const OutSheet*>& sheets,
                      std::vector<lxw_worksheet*>& worksheets) {
    // Stays null when the book has no text format; the library takes null as no format. Formats
    // belong to the workbook and are freed when it is closed.
    lxw_format* textFormat = nullptr;
    if (book.cellsAsText) {
        textFormat = workbook_add_format(workbook);
        format_set_num_format(textFormat, "@");
    }
    lxw_format* boldFormat = workbook_add_format(workbook);
    format_set_bold(boldFormat);
    lxw_format* boldTextFormat = workbook_add_format(workbook);
    format_set_bold(boldTextFormat);
    format_set_num_format(boldTextFormat, "@");
    for (std::size_t index = 0; index < sheets.size(); ++index) {
        lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheets[index]->name.c_str());
        // The library returns null without an error code for a name it refuses, for instance one
        // used twice, so the code is supplied here.
        if (worksheet == nullptr) {
            return LXW_ERROR_PARAMETER_VALIDATION;
        }
        worksheets.push_back(worksheet);
        if (const lxw_error failed = setLayout(worksheet, *sheets[index]); failed != LXW_NO_ERROR) {
            return failed;
        }
        const bool asText = sheetCellsAsText(book, index);
        const auto& rows = sheets[index]->rows;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const bool title = r == 0 && sheets[index]->titleRow;
            // Bold depends on the title row, "@" on the sheet: a title in a text sheet gets both,
            // an ordinary cell in a general sheet neither.
            lxw_format* format = title ? (asText ? boldTextFormat : boldFormat) : (asText ? textFormat : nullptr);
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                if (const lxw_error failed = writeCell(worksheet, r, c, rows[r][c], asText, format);
                    failed != LXW_NO_ERROR) {
                    return failed;
                }
            }
        }
    }
    return LXW_NO_ERROR;
}

}  // namespace

WriteResult writeWithLibxlsxwriter(const OutWorkbook& book, const std::filesystem::path& file) {
    WriteResult result;
    result.path = file;
    lxw_workbook_options options{};
    options.constant_memory = book.charts.empty() ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* workbook = workbook_new_opt(utf8Name(file).c_str(), &options);
    if (workbook == nullptr) {
        result.error = WriteError::CannotWrite;
        result.reason = "workbook_new_opt failed";
        return result;
    }
    // A failed workbook is still closed, which frees it.
    const auto sheets = sheetsToWrite(book);
    std::vector<lxw_worksheet*> worksheets;
    lxw_error failed = writeSheets(book, workbook, sheets, worksheets);
    for (std::size_t i = 0; i < book.charts.size() && failed == LXW_NO_ERROR; ++i) {
        failed = addChart(workbook, worksheets, sheets, book.charts[i]);
    }
    const lxw_error closed = workbook_close(workbook);
    // An error from writing takes precedence; the one from closing is reported only if nothing
    // failed before.
    if (failed == LXW_NO_ERROR) {
        failed = closed;
    }
    if (failed != LXW_NO_ERROR) {
        result.error = WriteError::CannotWrite;
        result.reason = lxw_strerror(failed);
    }
    return result;
}

std::string libxlsxwriterParameterError() { return lxw_strerror(LXW_ERROR_PARAMETER_VALIDATION); }

}  // namespace quorvel::workbook::testing
