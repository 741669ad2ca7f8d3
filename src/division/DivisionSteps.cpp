/*
 * Carries a division from the typed class count to the result on screen. The steps hand over
 * through the window and the store: takeClassCount fills the class-count box, writeDivisionTable
 * copies the staging list with its classes into the table, and showDivision reads that table back
 * for the list and the summary. The caller must set the window's class count between the write and
 * the showing, because the summary is sized by it. A failure before the table is written reports
 * how the lists were left; a later one says that the division is stored but not fully shown.
 */
#include "division/DivisionSteps.h"

#include <array>

#include "core/Paths.h"
#include "text/Convert.h"
#include "text/Gb18030.h"
#include "ui/BalancedDialog.h"

namespace quorvel::division {
namespace {

core::Outcome tableFailed(const std::filesystem::path& table, const char* doing, std::string leftAs,
                          const std::string& reason, std::string status = {}) {
    // An empty reason is replaced by the table's path, so the failure still says which file it
    // concerns.
    return core::Outcome::failed({table,
                                  text::gbk(doing),
                                  std::move(leftAs),
                                  reason.empty() ? core::utf8FromPath(table) + ": failed" : reason,
                                  {},
                                  std::move(status)});
}

// The division table holds the new division but the window could not show all of it: the message and
// the status line say so rather than put back a text about the lists before.
core::Outcome divisionNotShown(core::Outcome failed, const char* leftAs) {
    // Works on a copy, so the table and the reason of the first failure survive and only the two
    // texts for the user change.
    core::Failure failure = failed.failure();
    failure.leftAs = text::gbk(leftAs);
    failure.status = text::gbk("分班表已写入，但没有全部显示。");
    return core::Outcome::failed(std::move(failure));
}

}  // namespace

std::string classCountRefusal(std::int32_t count) {
    return text::gbk("班级数量不能超过") + text::fromInteger(kMaxClassCount) + text::gbk("个，您输入的是") +
           text::fromInteger(count) + text::gbk("。没有分班，列表保持不变。");
}

core::Outcome takeClassCount(core::CommandContext& context, const std::optional<std::string>& typed) {
    auto& window = context.window;
    // A cancelled prompt does not stop the division: the last requested count goes into the box
    // again and the steps go on.
    if (typed) {
        const std::int32_t count = text::toInteger(*typed);
        // Only the upper limit is tested here. A typed 1 passes and is shown in the box;
        // classCountFromBox later makes it 2.
        if (count > kMaxClassCount) {
            const std::string refusal = classCountRefusal(count);
            context.desktop.messageBox(refusal, ui::defaultMessageTitle(), ui::MessageButtons::Ok);
            return core::Outcome::refused(refusal);
        }
        window.requestedClassCount = count;
    }
    // The box is more than display: assignClasses reads the class count back from its text.
    window.classCountBox.setText(text::fromInteger(window.requestedClassCount));
    window.statusLine.setText(text::gbk("正在分班，请稍后......"));
    return core::Outcome::done();
}

std::optional<std::string> askClassCount(core::CommandContext& context) {
    const std::string prompt = ui::classCountPrompt();
    return context.desktop.inputBox(prompt, prompt, "2", true);
}

core::Outcome writeDivisionTable(core::CommandContext& context, const std::function<std::int32_t(int row)>& classOf) {
    auto& store = context.store;
    const auto& table = context.paths.division();
    if (!store.openEmptied(table)) {
        // Never empty or fill whatever other table happens to be current.
        return tableFailed(table, "打开分班表", core::listsLeftWithoutDivision(context.window), store.lastError());
    }
    const ui::ReportList& staging = context.window.stagingList;
    const int rows = staging.rowCount();
    store.reserveRecords(rows);
    for (int i = 0; i < rows; ++i) {
        // The writes below name a field but no record, so the blank record has to be added first.
        // List columns count from 0 and table fields from 1, hence column 3 goes to field 4.
        store.addBlank();
        store.writeText(1, staging.cellText(i, 0));
        store.writeText(2, staging.cellText(i, 1));
        store.writeText(3, staging.cellText(i, 2));
        store.writeNumber(4, text::toNumber(staging.cellText(i, 3)));
        store.writeNumber(5, text::toNumber(staging.cellText(i, 4)));
        store.writeNumber(6, text::toNumber(staging.cellText(i, 5)));
        store.writeNumber(7, static_cast<double>(classOf(i)));
        store.skip();
    }
    store.close();
    // Read once, after close, so that a failure in writing the table back is reported as well.
    if (!store.lastError().empty()) {
        return tableFailed(table, "写入分班表", core::listsLeftWithoutDivision(context.window), store.lastError());
    }
    return core::Outcome::done();
}

core::Outcome reloadListFromTable(core::CommandContext& context, ui::ReportList& list,
                                  const std::filesystem::path& table, bool withBookmarks) {
    auto& store = context.store;
    const bool opened = store.open(table);
    // Emptied whether or not the table opened: after a failure the list shows nothing rather than
    // rows of an earlier division.
    list.deleteAllRows();
    if (!opened) {
        return tableFailed(table, "读取", {}, store.lastError());
    }
    store.goToFirst();
    context.desktop.showWaitCursor();
    context.desktop.pumpEvents();
    // The pump may have closed or switched the table; then the list stays empty, as a read of a table
    // that is no longer current gives nothing.
    if (const tables::TableData* data = store.currentData(); data != nullptr && store.isCurrent(table)) {
        // Looked up once for all records, and only after the pump, since a table switched
        // meanwhile would have other fields. Field 1 goes to index 0, which is also its list
        // column.
        std::array<const tables::FieldDef*, 7> fields{};
        for (int field = 1; field <= 7; ++field) {
            fields[static_cast<std::size_t>(field - 1)] = data->field(field);
        }
        const int rows = static_cast<int>(data->recordCount());
        list.reserveRows(rows);
        for (int row = 0; row < rows; ++row) {
            const char* record = data->record(static_cast<std::size_t>(row));
            if (withBookmarks) {
                list.insertRow(row, tables::recordNumberIn(record));
            } else {
                list.insertRow(row);
            }
            for (int field = 0; field < 7; ++field) {
                list.setCellText(row, field, tables::fieldTextIn(record, fields[static_cast<std::size_t>(field)]));
            }
        }
    }
    store.close();
    return core::Outcome::done();
}

core::Outcome showDivision(core::CommandContext& context,
                           const std::function<void(const std::vector<ClassSums>&)>& moreLines) {
    auto& window = context.window;
    auto& store = context.store;
    window.summaryBox.setText({});
    // A sort of the division list under way (reached through the event pump) keeps its rows.
    if (!window.divisionList.isBusy()) {
        if (auto reloaded = reloadListFromTable(context, window.divisionList, context.paths.division(), true);
            !reloaded.isDone()) {
            return divisionNotShown(std::move(reloaded), "新的分班已写入分班表，但列表中没有显示它。");
        }
    }
    // The reload closed the table when it finished, so it is opened again for the sums.
    if (!store.open(context.paths.division())) {
        return divisionNotShown(tableFailed(context.paths.division(), "读取分班表", {}, store.lastError()),
                                "列表中是新的分班，但没有各班统计。");
    }
    // Must be the count the table was written with: a smaller one would drop the records of the
    // higher classes from the summary.
    const std::vector<ClassSums> sums = classSums(store, window.classCount);
    appendSummaryLines(window.summaryBox, sums);
    // Called after the class lines are in the box, so what it appends stands below them.
    if (moreLines) {
        moreLines(sums);
    }
    store.close();
    // Set last, so the status line reports completion only when both the list step and the summary
    // got through.
    window.statusLine.setText(text::gbk("分班完毕！"));
    return core::Outcome::done();
}

}  // namespace quorvel::division
