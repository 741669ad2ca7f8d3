#include "export/ClassWorkbook.h"

#include "export/WorkbookExport.h"
#include "workbook/write/AtomicFile.h"
#include "workbook/write/Validate.h"
#include "workbook/write/XlsxWriter.h"
#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::exporting {
namespace {

using workbook::OutCell;

constexpr std::size_t kFiguresColumns = 7;

std::vector<OutCell> textRow(std::initializer_list<const char*> texts) {
    std::vector<OutCell> row;
    for (const char* utf8 : texts) {
        row.push_back(OutCell::ofText(utf8));
    }
    return row;
}

workbook::OutSheet statisticsSheet(const ClassLists& lists) {
    workbook::OutSheet sheet{"统计", {}};
    sheet.rows.push_back(
        textRow({"班级", "人数", "男生", "女生", "指标分数一平均分", "指标分数二平均分", "总分平均分"}));
    for (const ClassLists::ItemColumn& column : lists.itemColumns) {
        sheet.rows.back().push_back(OutCell::ofText(column.title));
    }
    for (std::size_t c = 0; c < lists.classes.size(); ++c) {
        const ClassListing& listing = lists.classes[c];
        const division::ClassFigures& f = listing.figures;
        sheet.rows.push_back({OutCell::ofText(std::to_string(listing.number) + "班"),
                              OutCell::ofNumber(static_cast<double>(headCount(f))), OutCell::ofNumber(f.boys),
                              OutCell::ofNumber(f.girls), OutCell::ofNumber(division::floorToHundredths(f.average1)),
                              OutCell::ofNumber(division::floorToHundredths(f.average2)),
                              OutCell::ofNumber(division::floorToHundredths(f.average3))});
        for (const ClassLists::ItemColumn& column : lists.itemColumns) {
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
            return division::spreadBelowHundredth(b, score)
                       ? OutCell::ofText("<0.01")
                       : OutCell::ofNumber(static_cast<double>(b.spreadHundredths[score]) / 100);
        };
        sheet.rows.push_back({spread(0), spread(1), spread(2), OutCell::ofNumber(static_cast<double>(b.headCountDifference)),
                              OutCell::ofNumber(static_cast<double>(b.boysDifference)),
                              OutCell::ofNumber(static_cast<double>(b.bandDifference)),
                              OutCell::ofNumber(static_cast<double>(b.wholeBandDifference))});
        for (const auto& [title, spreadValue] : lists.itemSpreads) {
            sheet.rows[sheet.rows.size() - 2].push_back(OutCell::ofText(title));
            sheet.rows.back().push_back(OutCell::ofNumber(spreadValue));
        }
    }
    // The summary's other lines (rules not met, hints, the draw number), one a row below an empty one.
    if (!lists.notes.empty()) {
        sheet.rows.emplace_back();
        for (const std::string& note : lists.notes) {
            sheet.rows.push_back({OutCell::ofText(text::gb18030ToUtf8Lossy(note))});
        }
    }
    // The students no class sheet holds, so that the sheets together hold the whole roster.
    if (lists.unplaced.rowCount() > 0) {
        sheet.rows.emplace_back();
        sheet.rows.push_back({OutCell::ofText("未分入任何班级的学生：" + std::to_string(lists.unplaced.rowCount()) + "名")});
        std::vector<std::vector<OutCell>> rows = std::move(listWorkbook(lists.unplaced).sheets.front().rows);
        sheet.rows.insert(sheet.rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    }
    return sheet;
}

}  // namespace

workbook::OutWorkbook classWorkbook(const ClassLists& lists) {
    workbook::OutWorkbook book;
    book.cellsAsText = true;
    for (const ClassListing& listing : lists.classes) {
        workbook::OutSheet sheet = std::move(listWorkbook(listing.list).sheets.front());
        sheet.name = std::to_string(listing.number) + "班";
        book.sheets.push_back(std::move(sheet));
    }
    book.sheets.push_back(statisticsSheet(lists));
    book.generalSheets = {book.sheets.size() - 1};
    if (lists.classes.empty()) {
        return book;  // a chart over no rows cannot be made
    }
    const std::size_t statistics = book.sheets.size() - 1;
    const std::size_t lastClassRow = lists.classes.size();
    // Below the table (and the balance rows), side by side.
    const std::size_t anchorRow = book.sheets.back().rows.size() + 1;
    workbook::OutChart averages;
    averages.kind = workbook::OutChart::Kind::Column;
    averages.sheet = statistics;
    averages.anchorRow = anchorRow;
    averages.firstRow = 1;
    averages.lastRow = lastClassRow;
    averages.series = {{"总分平均分", 6}};
    averages.title = "各班总分平均分";
    averages.valueTitle = "总分";
    workbook::OutChart genders = averages;
    genders.kind = workbook::OutChart::Kind::StackedColumn;
    genders.anchorColumn = kFiguresColumns + lists.itemColumns.size() + 1;
    genders.series = {{"男生", 2}, {"女生", 3}};
    genders.title = "各班男女生人数";
    genders.valueTitle = "人数";
    book.charts = {averages, genders};
    return book;
}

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
