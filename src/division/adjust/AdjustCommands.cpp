/*
 * Decides which adjustment entries a student list offers and runs the one chosen. adjustMenu works
 * from the selection, the adjustment history and the lock slots in the rules file.
 * runAdjustCommand hands the entry to a routine that, where students are concerned, reads the
 * division table into cells, turns the selected rows into record positions with recordsOfRows and
 * asks for whatever is still open. The change itself is left to moveStudents, swapStudents,
 * swapStudentPairs, lockStudents or rebalanceAround. A cancelled input box comes back as a refusal
 * without a message.
 */
#include "division/adjust/AdjustCommands.h"

#include <algorithm>

#include "division/adjust/AdjustSteps.h"
#include "division/balanced/PlacementHelper.h"
#include "rules/DivisionRules.h"
#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::division {
namespace {

std::string mismatch() { return text::gbk("列表中的学生与分班表不符，请重新分班。"); }

core::Outcome moveCommand(core::CommandContext& context, ui::ReportList& list, const ClassListReload& reload) {
    std::vector<StudentCells> records;
    // The history is looked at before the table is opened, so without a division the user gets the
    // refusal of moveStudents and not a failure to open a table that may not exist.
    if (!context.window.adjustments.active()) {
        return moveStudents(context, {}, 0, reload);  // refused as no division
    }
    if (core::Outcome read = readDivisionRecords(context, records); !read.isDone()) {
        return read;
    }
    const std::vector<int> rows = list.selectedRows();
    if (rows.empty()) {
        return moveStudents(context, {}, 0, reload);  // refused as nobody chosen, before any question
    }
    const std::vector<std::int32_t> chosen = recordsOfRows(records, list, rows);
    // recordsOfRows gives -1 for a row that matches no record. One such row stops the whole move,
    // so a selection is not moved in part.
    for (const std::int32_t record : chosen) {
        if (record < 0) {
            return refuse(context, mismatch());
        }
    }
    const std::string prompt = text::gbk("请输入要调到的班级（整数）");
    // Cell 6 is the class. Only the first selected row counts: with rows from classes 2 and 5, in
    // that order, 2 is proposed.
    const std::string proposed(list.cellText(rows.front(), 6));
    const auto typed = context.desktop.inputBox(prompt, prompt, proposed, true);
    if (!typed) {
        return core::Outcome::refused();  // cancelled: nothing to say
    }
    // There is no range check here, because moveStudents refuses a class outside 1 to classCount.
    return moveStudents(context, chosen, text::toInteger(*typed), reload);
}

core::Outcome moveKeepingBalanceCommand(core::CommandContext& context, ui::ReportList& list,
                                        const ClassListReload& reload) {
    std::vector<StudentCells> records;
    const std::vector<int> rows = list.selectedRows();
    if (rows.size() != 1) {
        return refuse(context, text::gbk("请在列表中选中一名学生。"));
    }
    if (core::Outcome read = readDivisionRecords(context, records); !read.isDone()) {
        return read;
    }
    // rows holds exactly one entry here and recordsOfRows returns one result per row, so front()
    // exists.
    const std::int32_t record = recordsOfRows(records, list, rows).front();
    if (record < 0) {
        return refuse(context, mismatch());
    }
    // The student is named, and the class proposed is the next one (the last class's next is class 1):
    // the student's own class would only be refused.
    const StudentCells& student = records[static_cast<std::size_t>(record)];
    const std::string prompt = text::gbk("请输入要把") + studentLabel(student) + text::gbk("调到的班级（整数）");
    const std::int32_t own = text::toInteger(student[6]);
    const std::int32_t classCount = std::max<std::int32_t>(context.window.classCount, 1);
    // With 4 classes, a student in class 2 gets 3 proposed and one in class 4 gets 1. A class cell
    // that reads as 0 also gives 1, as does a classCount of 0, which was raised to 1 above.
    const std::int32_t proposed = own >= 1 && own < classCount ? own + 1 : 1;
    const auto typed = context.desktop.inputBox(prompt, prompt, text::fromInteger(proposed), true);
    if (!typed) {
        return core::Outcome::refused();
    }
    SwapSuggestions suggested;
    // suggestSwaps is given the 学号 as text, while the position in record is kept for the swap at
    // the end.
    const std::string number(records[static_cast<std::size_t>(record)][0]);
    if (core::Outcome asked = suggestSwaps(context, number, text::toInteger(*typed), suggested); !asked.isDone()) {
        return asked;
    }
    const auto chosen = context.desktop.chooseRow(proposalTable(suggested));
    // The index is checked against the proposals before it is used, so no choice and a choice past
    // the end both stop without a change.
    if (!chosen || *chosen >= suggested.proposals.proposals.size()) {
        return core::Outcome::refused();
    }
    // The staged students are the division table's records, in the same order.
    const SwapProposal& proposal = suggested.proposals.proposals[*chosen];
    // The first pair is the student and the partner; a proposal with a second exchange adds
    // another. Both go into one call so that a single 撤销 takes them back together.
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs = {{record, static_cast<std::int32_t>(proposal.partner)}};
    if (proposal.second) {
        pairs.emplace_back(static_cast<std::int32_t>(proposal.second->first),
                           static_cast<std::int32_t>(proposal.second->second));
    }
    return swapStudentPairs(context, pairs, reload);
}

core::Outcome rebalanceCommand(core::CommandContext& context) {
    auto& window = context.window;
    std::vector<StudentCells> records;
    if (core::Outcome read = readDivisionRecords(context, records); !read.isDone()) {
        return read;
    }
    // One entry per record in table order: the class a hand-moved record is held in, or 0 for the
    // others. If record 3 was moved and now stands in class 2, pinned[3] becomes 2.
    std::vector<std::int32_t> pinned(records.size(), 0);
    for (const std::int32_t record : window.adjustments.movedRecords()) {
        // The cast turns a negative position into a huge one, so this one test keeps out positions
        // below 0 as well as those past the end.
        if (static_cast<std::size_t>(record) < records.size()) {
            pinned[static_cast<std::size_t>(record)] = text::toInteger(records[static_cast<std::size_t>(record)][6]);
        }
    }
    // This is a copy taken before rebalanceAround runs, so the request is built from the settings
    // of the division on show, and later writes to the window's settings cannot alter it.
    const core::DivisionSettings settings = window.divisionSettings;
    BalanceOptions options;
    options.drawNumber = settings.drawNumber;
    BalanceRequest request;
    request.items = {settings.subjects, settings.categories};
    request.classSizes = settings.classSizes;
    RebalanceReport report;
    // The classes keep their numbers, so a head-teacher draw made for them still holds.
    const std::optional<core::HeadTeacherDraw> teachers = settings.headTeachers;
    // It says first how many students would change class, and goes on only when that is accepted.
    const auto confirm = [&context](std::size_t moving) {
        return context.desktop.messageBox(text::gbk("重新均衡将调动") + std::to_string(moving) +
                                              text::gbk("名学生，继续吗？"),
                                          ui::defaultMessageTitle(), ui::MessageButtons::OkCancel);
    };
    if (core::Outcome done = rebalanceAround(context, pinned, options, request, report, nullptr, confirm);
        !done.isDone()) {
        return done;
    }
    // The draw saved above is put back after the run and before headTeacherSummaryLine, which is
    // given the window, so the line is made with the draw in place.
    window.divisionSettings.headTeachers = teachers;
    window.summaryBox.append(core::headTeacherSummaryLine(window));
    context.desktop.messageBox(text::gbk("重新均衡完毕：") + std::to_string(report.pinned) +
                                   text::gbk("名手动调整的学生留在原处，另有") + std::to_string(report.moved) +
                                   text::gbk("名学生换了班级。\r\n之前：") + balanceSpreadsText(report.before) +
                                   text::gbk("\r\n之后：") + balanceSpreadsText(report.after),
                               ui::defaultMessageTitle(), ui::MessageButtons::Ok);
    return core::Outcome::done();
}

core::Outcome swapCommand(core::CommandContext& context, ui::ReportList& list, const ClassListReload& reload) {
    std::vector<StudentCells> records;
    const std::vector<int> rows = list.selectedRows();
    if (!context.window.adjustments.active()) {
        // The two zeros are placeholders: recordsForChange refuses inside swapStudentPairs before
        // either is used as a position.
        return swapStudents(context, 0, 0, reload);  // refused as no division
    }
    if (rows.empty() || rows.size() > 2) {
        return refuse(context, text::gbk("请在列表中选中一名或两名学生再交换。"));
    }
    if (core::Outcome read = readDivisionRecords(context, records); !read.isDone()) {
        return read;
    }
    std::vector<std::int32_t> pair = recordsOfRows(records, list, rows);
    // With one row selected, the partner is asked for by 学号. A row that matched no record skips
    // the question and is refused further down.
    if (pair.size() == 1 && pair.front() >= 0) {
        const std::string prompt = text::gbk("请输入要与") + studentLabel(records[static_cast<std::size_t>(pair[0])]) +
                                   text::gbk("交换的学生的学号");
        const auto typed = context.desktop.inputBox(prompt, text::gbk("与…交换"), {}, false);
        if (!typed) {
            return core::Outcome::refused();
        }
        const std::vector<std::int32_t> other = recordsWithNumber(records, *typed);
        // The number typed must name exactly one record. With duplicates there is no telling which
        // student is meant, so the user is sent back to select both rows.
        if (other.size() != 1) {
            return refuse(context, other.empty() ? text::gbk("没有学号为") + *typed + text::gbk("的学生。")
                                                 : text::gbk("学号") + *typed +
                                                       text::gbk("不止一名学生，请在列表中选中两名学生再交换。"));
        }
        pair.push_back(other.front());
    }
    // After a single unmatched row, pair has only one entry. pair[0] is then -1 and the || stops
    // before pair[1] is read, so the order of the two tests matters.
    if (pair[0] < 0 || pair[1] < 0) {
        return refuse(context, mismatch());
    }
    return swapStudents(context, pair[0], pair[1], reload);
}

core::Outcome lockCommand(core::CommandContext& context, ui::ReportList& list, bool lock,
                          const ClassListReload& reload) {
    std::vector<StudentCells> records;
    if (!context.window.adjustments.active()) {
        return lockStudents(context, {}, lock, reload);  // refused as no division
    }
    if (core::Outcome read = readDivisionRecords(context, records); !read.isDone()) {
        return read;
    }
    const std::vector<std::int32_t> chosen = recordsOfRows(records, list, list.selectedRows());
    // An empty selection contains no -1 and passes on to lockStudents as an empty list.
    if (std::find(chosen.begin(), chosen.end(), -1) != chosen.end()) {
        return refuse(context, mismatch());
    }
    return lockStudents(context, chosen, lock, reload);
}

// Whether some of the selected students are fixed by the rules file (a slot of zd names the 学号) and
// whether some are not: 固定在本班 is for the latter, 取消固定 for the former.
struct SelectedLocks {
    bool someFixed = false;
    bool someFree = false;
};

SelectedLocks selectedLocks(const ui::ReportList& list, const std::filesystem::path& rulesFile) {
    const rules::LockSlots slots = rules::readLockSlots(rulesFile);
    SelectedLocks found;
    for (const int row : list.selectedRows()) {
        const std::string_view number = list.cellText(row, 0);
        // Empty slots are left out, since otherwise a row with an empty 学号 would equal them and
        // count as fixed.
        const bool fixed = std::any_of(slots.begin(), slots.end(), [&](const rules::LockSlot& slot) {
            return !slot.number.empty() && slot.number == number;
        });
        (fixed ? found.someFixed : found.someFree) = true;
    }
    return found;
}

}  // namespace

std::vector<ui::MenuEntry> adjustMenu(const core::MainWindowState& window, const ui::ReportList& list,
                                      const std::filesystem::path& rulesFile) {
    const auto& history = window.adjustments;
    const std::size_t selected = list.selectedRows().size();
    const bool change = history.active() && selected > 0;
    // The rules file is read only when a change is possible. Otherwise both flags stay false, and
    // the two entries that use them are off through `change` anyway.
    const SelectedLocks locks = change ? selectedLocks(list, rulesFile) : SelectedLocks{};
    // A mixed selection turns both lock entries on: with three rows of which one is fixed,
    // someFixed and someFree are both true.
    return {
        {static_cast<int>(AdjustCommand::MoveTo), text::gbk("调到…班"), change, {}, false},
        {static_cast<int>(AdjustCommand::SwapWith), text::gbk("与…交换"), change && selected <= 2, {}, false},
        {static_cast<int>(AdjustCommand::Lock), text::gbk("固定在本班"), change && locks.someFree, {}, true},
        {static_cast<int>(AdjustCommand::Unlock), text::gbk("取消固定"), change && locks.someFixed, {}, false},
        {static_cast<int>(AdjustCommand::Undo), text::gbk("撤销"), history.canUndo(), "Ctrl+Z", true},
        {static_cast<int>(AdjustCommand::Redo), text::gbk("重做"), history.canRedo(), "Ctrl+Y", false},
        // The placement helper, after a balanced division only.
        {static_cast<int>(AdjustCommand::MoveKeepingBalance), text::gbk("调到…班（保持均衡）…"),
         change && selected == 1 && history.division() == core::AdjustmentHistory::Division::Balanced, {}, true},
        {static_cast<int>(AdjustCommand::Rebalance), text::gbk("重新均衡"),
         history.division() == core::AdjustmentHistory::Division::Balanced && history.canUndo(), "Ctrl+R", false},
    };
}

core::Outcome runAdjustCommand(core::CommandContext& context, ui::ReportList& list, AdjustCommand command,
                               const ClassListReload& reloadClassList) {
    // Starting from a refusal means that a value matching no case ends without a change.
    core::Outcome result = core::Outcome::refused();
    switch (command) {
        case AdjustCommand::MoveTo:
            result = moveCommand(context, list, reloadClassList);
            break;
        case AdjustCommand::SwapWith:
            result = swapCommand(context, list, reloadClassList);
            break;
        case AdjustCommand::MoveKeepingBalance:
            result = moveKeepingBalanceCommand(context, list, reloadClassList);
            break;
        case AdjustCommand::Rebalance:
            result = rebalanceCommand(context);
            break;
        case AdjustCommand::Lock:
        case AdjustCommand::Unlock:
            result = lockCommand(context, list, command == AdjustCommand::Lock, reloadClassList);
            break;
        case AdjustCommand::Undo:
            result = undoAdjustment(context, reloadClassList);
            break;
        case AdjustCommand::Redo:
            result = redoAdjustment(context, reloadClassList);
            break;
    }
    return result;
}

}  // namespace quorvel::division
