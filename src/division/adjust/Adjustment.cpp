/*
 * Applies class changes to the division table and keeps the undo history and the window in step
 * with it. A move or swap reads the table again, checks the whole request and builds one
 * Adjustment; makeChange then writes it, records it and shows the result, in that order. Undo and
 * redo replay a recorded Adjustment backwards or forwards through writeChange, which sends lock
 * slots to the rules file and moves to the table. The history steps on only after the write is
 * done, so a refused or failed write leaves it where it was. The routines share the context's
 * store and close it once they have finished with an opened table.
 */
#include "division/adjust/Adjustment.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/Paths.h"
#include "division/ClassSummary.h"
#include "division/PlainDivision.h"
#include "division/adjust/AdjustSteps.h"
#include "division/balanced/Command.h"
#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::division {

namespace {

// The store counts fields from 1 and StudentCells counts from 0, so the class is field 7 in the
// table and cell 6 in a row; classOf makes that step.
constexpr int kClassField = 7;

// The text says that the division is unchanged, which fits failures up to and including the write.
// Once a change is in the table, the result has to go through changeNotShown, which replaces that
// text. `doing` is converted to GBK here, so callers pass the plain literal, and an empty reason
// falls back to the table's path.
core::Outcome tableFailed(const core::CommandContext& context, const char* doing, const std::string& reason) {
    const auto& table = context.paths.division();
    return core::Outcome::failed({table,
                                  text::gbk(doing),
                                  text::gbk("分班没有改动，列表中仍是改动前的分班。"),
                                  reason.empty() ? core::utf8FromPath(table) + ": failed" : reason,
                                  {}, {}});
}

// The change is in the division table but the window could not show all of it: the message and the
// status line say so rather than put back a text about the division before the change.
core::Outcome changeNotShown(core::Outcome failed) {
    // The table, the step and the reason stay those of the first failure; only the two texts about
    // how things were left are replaced.
    core::Failure failure = failed.failure();
    failure.leftAs = text::gbk("调整已保存，但列表中没有全部显示。");
    failure.status = text::gbk("调整已保存，但没有全部显示。");
    return core::Outcome::failed(std::move(failure));
}

core::Outcome noDivision(core::CommandContext& context) { return refuse(context, text::gbk("请先分班，再调整学生。")); }

core::Outcome tableChanged(core::CommandContext& context) {
    return refuse(context, text::gbk("分班表已不是窗口中显示的分班（可能被另一个程序改写），请重新分班。"));
}

std::string classText(std::int32_t classNumber) { return text::fromInteger(classNumber) + text::gbk("班"); }

// The class field of each record in `moves` goes from `from` to `to` (or back, when undoing). Every
// record is checked before the first is written, so a table that is not the division on show is left
// as it is; a write-back that fails leaves the file as it was.
core::Outcome writeMoves(core::CommandContext& context, const std::vector<core::ClassMove>& moves, bool forward) {
    auto& store = context.store;
    if (!store.open(context.paths.division())) {
        return tableFailed(context, "打开分班表", store.lastError());
    }
    const int records = store.recordCount();
    for (const core::ClassMove& move : moves) {
        // Each position is reached from the first record, so the moves need not be in table order.
        store.goToFirst();
        store.skip(move.record);
        // For a move of record 4 from class 2 to class 5, doing it expects 2 in the table and
        // undoing it expects 5. Any other value means the table is not the one the change was made
        // for.
        const std::int32_t expected = forward ? move.from : move.to;
        // The range tests stand first in the || chain, so the field is not read for a position
        // outside the table.
        if (move.record < 0 || move.record >= records ||
            tables::fieldNumber(store.read(kClassField)) != static_cast<double>(expected)) {
            store.close();
            return tableChanged(context);
        }
    }
    // This second pass starts only when all the moves have matched. Merging it with the first
    // could leave half a swap in the table when a later record does not match.
    for (const core::ClassMove& move : moves) {
        store.goToFirst();
        store.skip(move.record);
        store.write(kClassField, static_cast<double>(forward ? move.to : move.from));
    }
    store.close();
    // The single writes are not checked one by one; the error is looked at once, after close().
    if (!store.lastError().empty()) {
        return tableFailed(context, "写入分班表", store.lastError());
    }
    return core::Outcome::done();
}

// A change is moves or lock slots, never both.
core::Outcome writeChange(core::CommandContext& context, const core::Adjustment& change, bool forward) {
    if (!change.locks.empty()) {
        return writeLockChanges(context, change.locks, forward);
    }
    return writeMoves(context, change.moves, forward);
}

std::int32_t classOf(const StudentCells& cells) { return text::toInteger(cells[kClassField - 1]); }

// Callers find positions in an earlier read of the table, which may since have become shorter, so
// a position is tested against the fresh records before it is used as an index.
bool validRecord(const std::vector<StudentCells>& records, std::int32_t record) {
    return record >= 0 && static_cast<std::size_t>(record) < records.size();
}

// Serves moves only, as it calls writeMoves directly. The change is recorded before it is shown,
// so when showing it fails the history still holds the step and 撤销 can take it back.
core::Outcome makeChange(core::CommandContext& context, core::Adjustment change, const ClassListReload& reload) {
    if (core::Outcome written = writeMoves(context, change.moves, true); !written.isDone()) {
        return written;
    }
    // Copied out first, because the next line moves `change` into the history.
    const std::string status = change.description;
    context.window.adjustments.record(std::move(change));
    return showAdjustedDivision(context, status, reload);
}

}  // namespace

core::Outcome recordsForChange(core::CommandContext& context, std::vector<StudentCells>& records) {
    // Tested before the history, so that after an import the user is told about the new roster
    // even if the history is still active.
    if (context.window.rosterImportedSinceDivision) {
        return refuse(context, core::reimportedRosterMessage());
    }
    if (!context.window.adjustments.active()) {
        return noDivision(context);
    }
    return readDivisionRecords(context, records);
}

std::string studentLabel(const StudentCells& cells) {
    return text::gbk("学号") + cells[0] + text::gbk("（") + cells[1] + text::gbk("）");
}

core::Outcome readDivisionRecords(core::CommandContext& context, std::vector<StudentCells>& records) {
    auto& store = context.store;
    // Cleared before the table is opened, so a failure leaves the caller an empty list and not
    // records from an earlier read.
    records.clear();
    if (!store.open(context.paths.division())) {
        return tableFailed(context, "打开分班表", store.lastError());
    }
    records.reserve(static_cast<std::size_t>(store.recordCount()));
    for (store.goToFirst(); !store.afterLast(); store.skip()) {
        StudentCells cells(7);
        for (int field = 1; field <= 7; ++field) {
            cells[static_cast<std::size_t>(field) - 1] = tables::fieldText(store.read(field));
        }
        records.push_back(std::move(cells));
    }
    store.close();
    return core::Outcome::done();
}

std::vector<std::int32_t> recordsOfRows(const std::vector<StudentCells>& records, const ui::ReportList& list,
                                        const std::vector<int>& rows) {
    // 学号 → its records in table order; a record is named at most once.
    std::unordered_map<std::string, std::vector<std::int32_t>> byNumber;
    // The index limits the full comparison to records with the row's 学号. Going up through the
    // positions keeps the candidates in table order, which makes the first match the earliest
    // record.
    for (std::size_t i = 0; i < records.size(); ++i) {
        byNumber[records[i][0]].push_back(static_cast<std::int32_t>(i));
    }
    std::vector<bool> taken(records.size(), false);
    std::vector<std::int32_t> found;
    found.reserve(rows.size());
    for (const int row : rows) {
        // Stays -1 when the row lies outside the list, when its 学号 is unknown, or when its
        // matching records are already taken. A result is pushed in each case, so found[i] belongs
        // to rows[i].
        std::int32_t match = -1;
        if (row >= 0 && row < list.rowCount()) {
            const auto candidates = byNumber.find(std::string(list.cellText(row, 0)));
            if (candidates != byNumber.end()) {
                for (const std::int32_t record : candidates->second) {
                    const StudentCells& cells = records[static_cast<std::size_t>(record)];
                    // Records can be identical in all seven cells. If records 2 and 5 are, the
                    // first such row gets 2, the second gets 5 and a third gets -1; without
                    // `taken` all three would name record 2.
                    bool same = !taken[static_cast<std::size_t>(record)];
                    for (int column = 0; same && column < 7; ++column) {
                        same = list.cellText(row, column) == cells[static_cast<std::size_t>(column)];
                    }
                    if (same) {
                        match = record;
                        taken[static_cast<std::size_t>(record)] = true;
                        break;
                    }
                }
            }
        }
        found.push_back(match);
    }
    return found;
}

std::vector<std::int32_t> recordsWithNumber(const std::vector<StudentCells>& records, const std::string& number) {
    std::vector<std::int32_t> found;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i][0] == number) {
            found.push_back(static_cast<std::int32_t>(i));
        }
    }
    return found;
}

core::Outcome moveStudents(core::CommandContext& context, const std::vector<std::int32_t>& chosen, std::int32_t toClass,
                           const ClassListReload& reloadClassList) {
    std::vector<StudentCells> records;
    // This check comes before those on `chosen` and `toClass`, and the menu command relies on it:
    // it passes an empty selection and class 0 to get the refusal for a missing division.
    if (core::Outcome read = recordsForChange(context, records); !read.isDone()) {
        return read;
    }
    if (chosen.empty()) {
        return refuse(context, text::gbk("请先在列表中选中要调整的学生。"));
    }
    if (toClass < 1 || toClass > context.window.classCount) {
        return refuse(context, text::gbk("您输入的班级数字超出了分班范围！"));
    }
    core::Adjustment change;
    for (const std::int32_t record : chosen) {
        if (!validRecord(records, record)) {
            return tableChanged(context);
        }
        const std::int32_t from = classOf(records[static_cast<std::size_t>(record)]);
        // A record named twice enters the change once, so {3, 3} gives one move. Otherwise the
        // message would count two students and the history would hold the same move twice.
        const bool listed = std::any_of(change.moves.begin(), change.moves.end(),
                                        [&](const core::ClassMove& move) { return move.record == record; });
        if (from != toClass && !listed) {
            change.moves.push_back({record, from, toClass});
        }
    }
    if (change.moves.empty()) {
        return refuse(context, (chosen.size() == 1 ? text::gbk("该学生已在") : text::gbk("所选学生都已在")) +
                                   classText(toClass) + text::gbk("。"));
    }
    // A single move names the student, and several give only their number. That number is of real
    // moves: five chosen with two already in the class reads as three.
    change.description =
        change.moves.size() == 1
            ? text::gbk("已将") + studentLabel(records[static_cast<std::size_t>(change.moves[0].record)]) +
                  text::gbk("从") + classText(change.moves[0].from) + text::gbk("调到") + classText(toClass)
            : text::gbk("已将") + text::fromInteger(static_cast<std::int64_t>(change.moves.size())) +
                  text::gbk("名学生调到") + classText(toClass);
    // Made now and stored with the change, since the students' cells are at hand here and
    // undoAdjustment does not read them.
    change.undoneDescription =
        change.moves.size() == 1
            ? text::gbk("已撤销调班：") + studentLabel(records[static_cast<std::size_t>(change.moves[0].record)]) +
                  text::gbk("回到") + classText(change.moves[0].from)
            : text::gbk("已撤销调班：") + text::fromInteger(static_cast<std::int64_t>(change.moves.size())) +
                  text::gbk("名学生回到原来的班级");
    return makeChange(context, std::move(change), reloadClassList);
}

core::Outcome swapStudents(core::CommandContext& context, std::int32_t first, std::int32_t second,
                           const ClassListReload& reloadClassList) {
    return swapStudentPairs(context, {{first, second}}, reloadClassList);
}

core::Outcome swapStudentPairs(core::CommandContext& context,
                               const std::vector<std::pair<std::int32_t, std::int32_t>>& pairs,
                               const ClassListReload& reloadClassList) {
    std::vector<StudentCells> records;
    if (core::Outcome read = recordsForChange(context, records); !read.isDone()) {
        return read;
    }
    core::Adjustment change;
    std::vector<std::int32_t> named;
    for (const auto& [first, second] : pairs) {
        if (!validRecord(records, first) || !validRecord(records, second)) {
            return tableChanged(context);
        }
        // Both records are compared with those of earlier pairs before they are added. With (3, 8)
        // and then (8, 5), the second pair is refused over 8. Nothing has been written by then,
        // because makeChange runs only after the loop.
        for (const std::int32_t record : {first, second}) {
            if (std::find(named.begin(), named.end(), record) != named.end()) {
                return refuse(context, studentLabel(records[static_cast<std::size_t>(record)]) +
                                           text::gbk("在两对交换中都出现，无法交换。"));
            }
        }
        named.insert(named.end(), {first, second});
        const StudentCells& a = records[static_cast<std::size_t>(first)];
        const StudentCells& b = records[static_cast<std::size_t>(second)];
        const std::int32_t classA = classOf(a);
        const std::int32_t classB = classOf(b);
        // A record paired with itself passes the check above, as neither name was in the list yet,
        // and is caught here.
        if (first == second || classA == classB) {
            return refuse(context, text::gbk("这两名学生同在") + classText(classA) + text::gbk("，交换不会改变分班。"));
        }
        // A swap is two crossing moves: with classes 1 and 4, the first goes from 1 to 4 and the
        // second from 4 to 1. Both class sizes stay as they were.
        change.moves.push_back({first, classA, classB});
        change.moves.push_back({second, classB, classA});
        // The texts grow with each pair, and an empty text marks the first one, which gets the
        // opening words; later pairs are joined on with a semicolon.
        change.description += (change.description.empty() ? text::gbk("已将") : text::gbk("；并将")) +
                              studentLabel(a) + text::gbk("与") + studentLabel(b) + text::gbk("交换：现在分别在") +
                              classText(classB) + text::gbk("和") + classText(classA);
        change.undoneDescription += (change.undoneDescription.empty() ? text::gbk("已撤销交换：") : text::gbk("；")) +
                                    studentLabel(a) + text::gbk("和") + studentLabel(b) + text::gbk("现在分别在") +
                                    classText(classA) + text::gbk("和") + classText(classB);
    }
    // Reached only when `pairs` is empty, since each pair that gets through the loop adds two
    // moves.
    if (change.moves.empty()) {
        return refuse(context, text::gbk("请先在列表中选中要调整的学生。"));
    }
    return makeChange(context, std::move(change), reloadClassList);
}

core::Outcome undoAdjustment(core::CommandContext& context, const ClassListReload& reloadClassList) {
    auto& history = context.window.adjustments;
    if (!history.canUndo()) {
        return refuse(context, text::gbk("没有可以撤销的调整。"));
    }
    const core::Adjustment& change = history.nextUndo();
    if (core::Outcome written = writeChange(context, change, false); !written.isDone()) {
        return written;
    }
    // The status is built while `change` is still the next step to undo; undone() then moves the
    // history on. A change without its own undo text falls back to its description.
    const std::string status =
        change.undoneDescription.empty() ? text::gbk("已撤销：") + change.description : change.undoneDescription;
    history.undone();
    return showAdjustedDivision(context, status, reloadClassList);
}

core::Outcome redoAdjustment(core::CommandContext& context, const ClassListReload& reloadClassList) {
    auto& history = context.window.adjustments;
    if (!history.canRedo()) {
        return refuse(context, text::gbk("没有可以重做的调整。"));
    }
    const core::Adjustment& change = history.nextRedo();
    // When the table no longer holds what the step starts from, the write is refused and redone()
    // is not reached, so the step stays available.
    if (core::Outcome written = writeChange(context, change, true); !written.isDone()) {
        return written;
    }
    const std::string status = text::gbk("已重做：") + change.description;
    history.redone();
    return showAdjustedDivision(context, status, reloadClassList);
}

core::Outcome showAdjustedDivision(core::CommandContext& context, const std::string& status,
                                   const ClassListReload& reloadClassList) {
    auto& window = context.window;
    auto& store = context.store;
    // The division list, the summary lines and the balance line as the division commands show them.
    if (!window.divisionList.isBusy()) {
        if (core::Outcome reloaded = reloadDivisionList(context); !reloaded.isDone()) {
            return changeNotShown(std::move(reloaded));
        }
    }
    // The sums are taken from the table and not from the list, so they are right even when the
    // list was busy and its reload was skipped.
    if (!store.open(context.paths.division())) {
        return changeNotShown(tableFailed(context, "读取分班表", store.lastError()));
    }
    const std::vector<ClassSums> sums = classSums(store, window.classCount);
    // The box is emptied and refilled in a fixed order: class sums, balance and item lines,
    // trailing lines, head-teacher line. Each part is appended, so moving one changes the order on
    // screen.
    window.summaryBox.setText({});
    appendSummaryLines(window.summaryBox, sums);
    // balanceAndItemLines reads from the store, so this has to come before close().
    if (window.adjustments.division() == core::AdjustmentHistory::Division::Balanced) {
        window.summaryBox.append(
            balanceAndItemLines(store, window.classCount, window.stagingList, itemsOnShow(context), window.classSizesSet));
    }
    store.close();
    window.summaryBox.append(window.adjustments.trailingLines());
    window.summaryBox.append(core::headTeacherSummaryLine(window));
    // The class list is refilled only when a class number is in the box and a callback was given;
    // calling an empty std::function would throw. Only a failure is reported, so a refused reload
    // does not stop the rest.
    if (!window.classNumberBox.text().empty() && reloadClassList) {
        if (core::Outcome reloaded = reloadClassList(context); reloaded.isFailed()) {
            return changeNotShown(std::move(reloaded));
        }
    }
    // Set last, so that it replaces any status text the reloads have put there.
    window.statusLine.setText(status);
    return core::Outcome::done();
}

}  // namespace quorvel::division
