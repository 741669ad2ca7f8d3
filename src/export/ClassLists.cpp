/*
 * Gathers what the per-class workbook and the printable lists need from the last division into one
 * ClassLists, or gives up with a GBK sentence in `error`. collectClassLists opens the division
 * table once for the class sums, the balance and item figures and the record keys, then closes it,
 * because the list loading that follows opens the same store again for each class. The loaded
 * lists are sorted, so the roster's extra cells are put back last, by matching each row's text
 * with the keys taken in record order.
 */
#include "export/ClassLists.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <unordered_map>

#include "division/balanced/ChosenItems.h"
#include "export/ClassView.h"
#include "tables/ExtraTable.h"
#include "tables/TableStore.h"
#include "text/Gb18030.h"

namespace quorvel::exporting {
namespace {

// Splits at CR LF and drops empty lines. "a\r\n\r\nb" gives "a" and "b": the second search finds
// its line end right at `start`, so nothing is pushed for it.
std::vector<std::string> summaryNotes(const std::string& trailingLines) {
    std::vector<std::string> notes;
    std::size_t start = 0;
    while (start < trailingLines.size()) {
        std::size_t end = trailingLines.find("\r\n", start);
        if (end == std::string::npos) {
            end = trailingLines.size();
        }
        if (end > start) {
            notes.push_back(trailingLines.substr(start, end - start));
        }
        // After a last line without a line end this goes two past the size, which the loop
        // condition takes as the end; `start` is not used again.
        start = end + 2;
    }
    return notes;
}

// The items of the balanced division on show; the division table is current.
void addItemColumns(core::CommandContext& context, std::int32_t classCount, ClassLists& lists) {
    // No items on show means no item columns and no spreads, and the table is not read for them.
    const division::ChosenItems items = division::itemsOnShow(context);
    if (items.empty()) {
        return;
    }
    // The averages and spreads come back in hundredths, so they are divided by 100 below: 8512
    // becomes 85.12. The category counts are plain head-counts and are not divided.
    const division::ItemFigures figures = division::itemFiguresOfTable(
        context.store, classCount, context.window.stagingList, items, context.window.classSizesSet);
    const auto utf8 = [](const std::string& gbk) { return text::gb18030ToUtf8Lossy(gbk); };
    for (std::size_t s = 0; s < items.subjectTitles.size(); ++s) {
        ClassLists::ItemColumn& column = lists.itemColumns.emplace_back();
        column.title = utf8(items.subjectTitles[s]) + "平均分";
        for (const auto& averages : figures.subjectAverages) {
            // A class without an average still gets an entry, an empty one, so that perClass[c]
            // stays the figure of lists.classes[c], as the statistics sheet reads it.
            column.perClass.push_back(averages[s] ? std::optional(static_cast<double>(*averages[s]) / 100) : std::nullopt);
        }
        lists.itemSpreads.emplace_back(utf8(items.subjectTitles[s]) + "极差",
                                       static_cast<double>(figures.subjectSpreads[s]) / 100);
    }
    for (std::size_t c = 0; c < items.categoryTitles.size(); ++c) {
        const std::vector<std::string>& values = items.categoryValues[c];
        for (std::size_t v = 0; v < values.size(); ++v) {
            // One column per value of the category, after the subject columns, while the category
            // as a whole adds a single spread below.
            ClassLists::ItemColumn& column = lists.itemColumns.emplace_back();
            column.title = utf8(items.categoryTitles[c]) + "：" + utf8(values[v]);
            column.counts = true;
            for (const auto& counts : figures.categoryCounts) {
                column.perClass.push_back(static_cast<double>(counts[c][v]));
            }
        }
        lists.itemSpreads.emplace_back(
            utf8(division::categorySpreadName(items.categoryTitles[c], context.window.classSizesSet)),
            static_cast<double>(figures.categorySpreads[c]) / 100);
    }
}

// A division record or a class-view row by its seven cells as the view shows them: the view's sort
// leaves no record number behind, so this is how a row finds its record (and its extra cells) again.
std::string rowKey(const std::function<std::string(int)>& cell) {
    // Each cell is preceded by its length, so that different cells cannot run together into one
    // key: "ab", "c" gives "2:ab1:c", but "a", "bc" gives "1:a2:bc".
    std::string key;
    for (int column = 0; column < 7; ++column) {
        const std::string text = cell(column);
        key += std::to_string(text.size()) + ':' + text;
    }
    return key;
}

// The keys of the open division table in record order, so key i belongs to record i. Fields count
// from 1 and list columns from 0; the text comes from the same fieldText that loadStudentsWhere
// fills its cells with, which is what lets the two sides match.
std::vector<std::string> recordKeys(tables::TableStore& store) {
    std::vector<std::string> keys;
    for (store.goToFirst(); !store.afterLast(); store.skip()) {
        keys.push_back(rowKey([&](int column) { return tables::fieldText(store.read(column + 1)); }));
    }
    store.goToFirst();
    return keys;
}

// The data folder's extra table when it belongs to the staged roster; nullopt without one, for another
// roster's, and with `error` set when it is there but cannot be read.
std::optional<tables::ExtraTable> stagedExtraTable(const core::CommandContext& context, std::string& error) {
    std::string reason;
    std::optional<tables::ExtraTable> table = tables::readExtraTable(context.paths, reason);
    if (!table) {
        // An empty reason means there is simply no extra table: `error` stays untouched and the
        // export goes on without extra columns.
        if (!reason.empty()) {
            error = text::gbk("无法读取附加列表“fujia.edb”，没有导出班级名单。");
        }
        return std::nullopt;
    }
    if (!division::ofTheStagedRoster(*table, context.window.stagingList)) {
        return std::nullopt;
    }
    return table;
}

// Division record i is staged student i, and so row i of the extra table. Students with the same seven
// cells take their extra rows in staged order; nothing else tells them apart on the class lists.
void addExtraCells(const tables::ExtraTable& table, const std::vector<std::string>& recordKeys, ClassLists& lists) {
    // A record number serves as the row number in the extra table, which holds only when both have
    // the same length. Leaving before any heading is added keeps extraColumns and extraCells both
    // empty, as the writers expect.
    if (recordKeys.size() != table.cells.size()) {
        return;
    }
    std::unordered_map<std::string, std::deque<std::size_t>> rowsOfKey;
    for (std::size_t record = 0; record < recordKeys.size(); ++record) {
        rowsOfKey[recordKeys[record]].push_back(record);
    }
    for (const tables::ExtraColumn& column : table.columns) {
        lists.extraColumns.push_back(
            {text::gb18030ToUtf8Lossy(column.title), column.kind == tables::ExtraColumn::Kind::Subject});
    }
    for (ClassListing& listing : lists.classes) {
        const ui::ReportList& list = listing.list;
        for (int row = 0; row < list.rowCount(); ++row) {
            // Added before the lookup, so that each list row has its row of cells, blank if no
            // record matches; classSheet indexes extraCells by row and column without checking.
            std::vector<std::string>& cells = listing.extraCells.emplace_back(table.columns.size());
            const std::string key = rowKey([&](int column) { return std::string(list.cellText(row, column)); });
            const auto found = rowsOfKey.find(key);
            if (found == rowsOfKey.end() || found->second.empty()) {
                continue;
            }
            // Taking the front and removing it gives each record's extra cells out once. If
            // records 4 and 9 have the same key, the first such row gets the cells of 4 and the
            // next those of 9.
            const std::vector<std::string>& extra = table.cells[found->second.front()];
            found->second.pop_front();
            // An extra row shorter than the headings leaves the remaining cells blank.
            for (std::size_t c = 0; c < cells.size() && c < extra.size(); ++c) {
                cells[c] = text::gb18030ToUtf8Lossy(extra[c]);
            }
        }
    }
}

}  // namespace

// The checks that need no table come first. Once the store is open, a return before its close
// further down has to close it itself, as the one for the extra table does.
std::optional<ClassLists> collectClassLists(core::CommandContext& context, std::string& error) {
    const std::int32_t classCount = context.window.classCount;
    if (context.window.rosterImportedSinceDivision) {
        error = core::reimportedRosterMessage();
        return std::nullopt;
    }
    if (classCount < 1) {
        error = text::gbk("还没有分班，没有可导出的班级名单。");
        return std::nullopt;
    }
    auto& store = context.store;
    if (!store.open(context.paths.division())) {
        error = text::gbk("分班结果无法打开，没有导出班级名单。");
        return std::nullopt;
    }
    std::string extraError;
    const std::optional<tables::ExtraTable> extraTable = stagedExtraTable(context, extraError);
    if (!extraError.empty()) {
        store.close();
        error = extraError;
        return std::nullopt;
    }
    ClassLists lists;
    const std::vector<division::ClassSums> sums = division::classSums(store, classCount);
    // The text in the summary box decides whether the last division counts as balanced; without
    // the balance line the figures stay unset and no item column is added.
    if (context.window.summaryBox.text().find(text::gbk("均衡度：")) != std::string::npos) {
        lists.balance = division::balanceFigures(store, classCount);
        addItemColumns(context, classCount, lists);
    }
    // Has to run before the store is closed and before the lists are sorted, since only the
    // table's own order ties a record to its extra row. Without an extra table the pass is
    // skipped.
    const std::vector<std::string> keys = extraTable ? recordKeys(store) : std::vector<std::string>();
    store.close();

    lists.classes.reserve(static_cast<std::size_t>(classCount));
    for (std::int32_t number = 1; number <= classCount; ++number) {
        ClassListing& listing = lists.classes.emplace_back();
        listing.number = number;
        // `sums` starts at class 1, so class 3 is element 2.
        listing.figures = division::figuresOf(sums[static_cast<std::size_t>(number) - 1]);
        if (!loadClassList(context, listing.list, number).isDone()) {
            error = text::gbk("分班结果无法打开，没有导出班级名单。");
            return std::nullopt;
        }
    }
    const double lastClass = classCount;
    // The bounds are widened by the same 1e-7 that loadClassList allows, so a record it accepts
    // for class 1 or the last class is not listed here too. With 3 classes, students with class 0
    // or 4 land here.
    if (!loadStudentsWhere(context, lists.unplaced, [lastClass](double number) {
             return !(number >= 1 - 1e-7 && number <= lastClass + 1e-7);
         }).isDone()) {
        error = text::gbk("分班结果无法打开，没有导出班级名单。");
        return std::nullopt;
    }
    // Needs the class lists filled, as it walks their rows.
    if (extraTable) {
        addExtraCells(*extraTable, keys, lists);
    }
    lists.notes = summaryNotes(context.window.adjustments.trailingLines() + core::headTeacherSummaryLine(context.window));
    // Only students in a class count: a division whose students are all unplaced is refused as
    // well.
    const bool anyStudent = std::any_of(lists.classes.begin(), lists.classes.end(),
                                        [](const ClassListing& listing) { return listing.list.rowCount() > 0; });
    if (!anyStudent) {
        error = text::gbk("分班结果中没有学生，没有导出班级名单。");
        return std::nullopt;
    }
    return lists;
}

}  // namespace quorvel::exporting
