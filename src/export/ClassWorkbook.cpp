/*
 * Turns the collected class lists into one workbook, with a sheet per class and a last sheet 统计
 * holding the figures, the notes, the unplaced students and two charts. classWorkbook builds it
 * all in memory, and saveClassWorkbook checks it against the xlsx limits before a file is written.
 * The charts point at cells of 统计 by row and column number, so the layout made in statisticsSheet
 * and the numbers in classWorkbook have to change together. The charts are placed only when that
 * sheet is complete, because they go below its last row.
 */
#include "export/ClassWorkbook.h"

#include <optional>
#include <string_view>

#include "export/AverageAxis.h"
#include "export/CellValues.h"
#include "export/SheetLayout.h"
#include "export/WorkbookExport.h"
#include "workbook/write/AtomicFile.h"
#include "workbook/write/Validate.h"
#include "workbook/write/XlsxWriter.h"
#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::exporting {
namespace {

using workbook::OutCell;

// The fixed columns of 统计, before the item columns. It has to match the title row in
// statisticsSheet, since the place of the second chart is reckoned from it.
constexpr std::size_t kFiguresColumns = 7;

std::vector<OutCell> textRow(std::initializer_list<const char*> texts) {
    std::vector<OutCell> row;
    for (const char* utf8 : texts) {
        row.push_back(OutCell::ofText(utf8));
    }
    return row;
}

// A class sheet: the class view's titles and rows, then the roster's extra columns.
workbook::OutSheet classSheet(const ClassListing& listing, const std::vector<ExtraHeading>& extraColumns) {
    workbook::OutSheet sheet{std::to_string(listing.number) + "班", {}};
    const ui::ReportList& list = listing.list;
    if (list.rowCount() == 0) {
        return sheet;  // an empty class: an empty sheet, as the one-sheet export of it
    }
    const auto utf8 = [](std::string_view gbk) { return text::gb18030ToUtf8Lossy(gbk); };
    // This refers into sheet.rows and is no longer valid once another row is added, so all the
    // titles have to be written before the student rows.
    std::vector<OutCell>& titles = sheet.rows.emplace_back();
    for (int column = 0; column < list.columnCount(); ++column) {
        titles.push_back(OutCell::ofText(utf8(list.columnTitle(column))));
    }
    for (const ExtraHeading& heading : extraColumns) {
        titles.push_back(OutCell::ofText(heading.title));
    }
    for (int row = 0; row < list.rowCount(); ++row) {
        std::vector<OutCell>& cells = sheet.rows.emplace_back();
        for (int column = 0; column < list.columnCount(); ++column) {
            std::string cell = utf8(list.cellText(row, column));
            // The columns before the first figure column stay text, so a student number such as
            // 0012 keeps its zeros.
            cells.push_back(column >= kFirstFigureColumn ? numberOrText(std::move(cell))
                                                         : OutCell::ofText(std::move(cell)));
        }
        // Without extra columns extraCells is empty, and indexing it below would run past its end.
        if (extraColumns.empty()) {
            continue;
        }
        const std::vector<std::string>& extra = listing.extraCells[static_cast<std::size_t>(row)];
        for (std::size_t c = 0; c < extraColumns.size(); ++c) {
            // A subject's cell that holds no number is a missing score: left blank, not a text to sum over.
            const std::optional<double> score = extraColumns[c].subject ? exactNumber(extra[c]) : std::nullopt;
            // Both kinds of blank still take up a cell, so the columns after it stay under their
            // titles.
            cells.push_back(extraColumns[c].subject ? (score ? OutCell::ofNumber(*score) : OutCell::ofText(""))
                                                    : OutCell::ofText(extra[c]));
        }
    }
    layOutTable(sheet, sheet.rows.size());
    return sheet;
}

// Row 0 holds the titles and rows 1…N the classes; the charts rely on that. The balance rows, the
// notes and the unplaced students follow, each block after an empty row and only when there is
// something to show.
workbook::OutSheet statisticsSheet(const ClassLists& lists) {
    workbook::OutSheet sheet{"统计", {}};
    sheet.rows.push_back(
        textRow({"班级", "人数", "男生", "女生", "指标分数一平均分", "指标分数二平均分", "总分平均分"}));
    // Added to the title row in the order of itemColumns, the same order in which each class row
    // below gets its values.
    for (const ClassLists::ItemColumn& column : lists.itemColumns) {
        sheet.rows.back().push_back(OutCell::ofText(column.title));
    }
    for (std::size_t c = 0; c < lists.classes.size(); ++c) {
        const ClassListing& listing = lists.classes[c];
        const division::ClassFigures& f = listing.figures;
        // The averages are cut down to hundredths, not rounded: 85.129 is written as 85.12.
        sheet.rows.push_back({OutCell::ofText(std::to_string(listing.number) + "班"),
                              OutCell::ofNumber(static_cast<double>(headCount(f))), OutCell::ofNumber(f.boys),
                              OutCell::ofNumber(f.girls), OutCell::ofNumber(division::floorToHundredths(f.average1)),
                              OutCell::ofNumber(division::floorToHundredths(f.average2)),
                              OutCell::ofNumber(division::floorToHundredths(f.average3))});
        for (const ClassLists::ItemColumn& column : lists.itemColumns) {
            // An average without scores is left blank; a 0 would read as a real average.
            const std::optional<double>& value = column.perClass[c];
            sheet.rows.back().push_back(value ? OutCell::ofNumber(*value) : OutCell::ofText(""));
        }
    }
    if (lists.balance) {
        const division::BalanceFigures& b = *lists.balance;
        sheet.rows.emplace_back();
        sheet.rows.push_back(textRow({"总分极差", "指标分数一极差", "指标分数二极差", "人数差", "男生人数差",
                                      "分数段人数差", "全体分数段人数差"}));
        // A spread that rounds to 0 but is not 0 is written as the balance line says it, "<0.01".
        const auto spread = [&](std::size_t score) {
            // The spreads are held in hundredths, so 23 is written as 0.23.
            return division::spreadBelowHundredth(b, score)
                       ? OutCell::ofText("<0.01")
                       : OutCell::ofNumber(static_cast<double>(b.spreadHundredths[score]) / 100);
        };
        sheet.rows.push_back({spread(0), spread(1), spread(2), OutCell::ofNumber(static_cast<double>(b.headCountDifference)),
                              OutCell::ofNumber(static_cast<double>(b.boysDifference)),
                              OutCell::ofNumber(static_cast<double>(b.bandDifference)),
                              OutCell::ofNumber(static_cast<double>(b.wholeBandDifference))});
        for (const auto& [title, spreadValue] : lists.itemSpreads) {
            // The last two rows are now the balance titles and their values. Adding to both in the
            // same step keeps each item's spread under its title.
            sheet.rows[sheet.rows.size() - 2].push_back(OutCell::ofText(title));
            sheet.rows.back().push_back(OutCell::ofNumber(spreadValue));
        }
    }
    // The notes and students below are no part of the table, whose columns fit the figures.
    layOutTable(sheet, sheet.rows.size());
    // The summary's other lines (rules not met, hints, the draw number), one a row below an empty one.
    if (!lists.notes.empty()) {
        // Comes after the columns are laid out, so a long note does not widen the first column.
        sheet.rows.emplace_back();
        for (const std::string& note : lists.notes) {
            sheet.rows.push_back({OutCell::ofText(text::gb18030ToUtf8Lossy(note))});
        }
    }
    // The students no class sheet holds, so that the sheets together hold the whole roster.
    if (lists.unplaced.rowCount() > 0) {
        sheet.rows.emplace_back();
        sheet.rows.push_back({OutCell::ofText("未分入任何班级的学生：" + std::to_string(lists.unplaced.rowCount()) + "名")});
        // Reuses the one-list export, so these students appear with the rows that export would
        // give them. The rows are moved out of the temporary workbook into a vector of their own,
        // then on into the sheet.
        std::vector<std::vector<OutCell>> rows = std::move(listWorkbook(lists.unplaced).sheets.front().rows);
        sheet.rows.insert(sheet.rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
    return sheet;
}

// The classes' 总分 averages as the 统计 sheet holds them.
std::vector<double> averageTotals(const ClassLists& lists) {
    // Cut to hundredths as on the sheet, so that the axis is chosen from the very values the chart
    // draws.
    std::vector<double> averages;
    for (const ClassListing& listing : lists.classes) {
        averages.push_back(division::floorToHundredths(listing.figures.average3));
    }
    return averages;
}

// A line in the first cell under the chart (which covers 15 rows from its anchor).
void putUnderChart(workbook::OutSheet& sheet, const workbook::OutChart& chart, std::string utf8) {
    // The chart covers rows anchorRow to anchorRow + 14, so this is the first free one. With 3
    // classes and nothing below them the sheet has 4 rows, the anchor is row 5 and the line goes
    // to row 20, counted from 0.
    const std::size_t row = chart.anchorRow + 15;
    // The sheet usually ends above the chart, so the rows in between are added empty. It is only
    // ever lengthened, so existing cells stay.
    if (sheet.rows.size() <= row) {
        sheet.rows.resize(row + 1);
    }
    auto& cells = sheet.rows[row];
    if (cells.size() <= chart.anchorColumn) {
        cells.resize(chart.anchorColumn + 1);
    }
    cells[chart.anchorColumn] = OutCell::ofText(std::move(utf8));
}

}  // namespace

workbook::OutWorkbook classWorkbook(const ClassLists& lists) {
    workbook::OutWorkbook book;
    book.cellsAsText = true;
    for (const ClassListing& listing : lists.classes) {
        book.sheets.push_back(classSheet(listing, lists.extraColumns));
    }
    book.sheets.push_back(statisticsSheet(lists));
    // Names 统计 by its index, which is the last one only after that sheet has been added.
    book.generalSheets = {book.sheets.size() - 1};
    if (lists.classes.empty()) {
        return book;  // a chart over no rows cannot be made
    }
    const std::size_t statistics = book.sheets.size() - 1;
    // With the titles in row 0, the number of classes is also the row of the last class: 3 classes
    // fill rows 1 to 3.
    const std::size_t lastClassRow = lists.classes.size();
    // Below the table (and the balance rows), side by side.
    const std::size_t anchorRow = book.sheets.back().rows.size() + 1;
    workbook::OutChart averages;
    averages.kind = workbook::OutChart::Kind::Column;
    averages.sheet = statistics;
    averages.anchorRow = anchorRow;
    averages.firstRow = 1;
    averages.lastRow = lastClassRow;
    // Column 6, counted from 0, is 总分平均分; the second chart takes 男生 and 女生 from columns 2 and 3.
    averages.series = {{"总分平均分", 6}};
    averages.title = "各班总分平均分";
    averages.valueTitle = "总分";
    // The axis is worked out once and used for both the chart and the line under it, so the
    // printed range is the one drawn.
    const AverageAxis axis = averageAxis(averageTotals(lists));
    averages.valueAxis = workbook::OutChart::ValueAxis{axis.min, axis.max, axis.step, kAverageAxisFormat};
    // Copied once the sheet, the anchor row and the class rows are set, so both charts share them;
    // what differs is replaced below.
    workbook::OutChart genders = averages;
    genders.kind = workbook::OutChart::Kind::StackedColumn;
    // Starts one column past the table: with 2 item columns, 7 + 2 + 1 = 10. More item columns
    // move it further right.
    genders.anchorColumn = kFiguresColumns + lists.itemColumns.size() + 1;
    genders.series = {{"男生", 2}, {"女生", 3}};
    genders.title = "各班男女生人数";
    genders.valueTitle = "人数";
    genders.valueAxis.reset();  // counts are read from 0
    book.charts = {averages, genders};
    // Lengthens the sheet, so it has to follow the reading of anchorRow; done earlier, it would
    // push the charts down.
    putUnderChart(book.sheets.back(), averages, axisRangeText(axis));
    return book;
}

// A workbook that fails the check is reported with the target's path and the target is not
// touched. Otherwise the xlsx is written to the temporary path that replaceFile hands over, not to
// the target directly.
workbook::WriteResult saveClassWorkbook(const ClassLists& lists, const std::filesystem::path& target) {
    const workbook::OutWorkbook book = classWorkbook(lists);
    workbook::WriteResult checked = workbook::checkWorkbook(book, workbook::kXlsxMaxRows, workbook::kXlsxMaxColumns);
    if (!checked.ok()) {
        checked.path = target;
        return checked;
    }
    return workbook::replaceFile(target,
                                 [&](const std::filesystem::path& temp) { return workbook::writeXlsx(book, temp); });
}

}  // namespace quorvel::exporting
