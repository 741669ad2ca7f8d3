// 固定在本班 and 取消固定: the manual assignments of section zd, changed slot by slot.

#include <algorithm>

#include "core/Paths.h"
#include "division/adjust/AdjustSteps.h"
#include "division/adjust/Adjustment.h"
#include "rules/DivisionRules.h"
#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::division {

using rules::LockSlot;
using rules::LockSlots;

// Writes the slot changes into the rules file (after, or before when taking them back), provided the
// slots still hold what the change starts from; keys of an emptied slot go.
core::Outcome writeLockChanges(core::CommandContext& context, const std::vector<core::LockSlotChange>& changes,
                               bool forward) {
    const std::filesystem::path& file = context.rulesFile;
    // The slots are read again here, not taken from the caller, so the comparison below is with
    // what the file holds at this moment.
    const LockSlots slots = rules::readLockSlots(file);
    std::vector<std::pair<std::size_t, LockSlot>> changed;
    for (const core::LockSlotChange& change : changes) {
        // The first character of the key gives the slot: 'a' is index 0 and 'v' is index 21. A key
        // outside a to v would index past the slots.
        const std::size_t index = static_cast<std::size_t>(change.key[0] - 'a');
        const LockSlot& now = slots[index];
        const std::string& number = forward ? change.numberBefore : change.numberAfter;
        const std::string& classText = forward ? change.classBefore : change.classAfter;
        // One slot that differs refuses the whole set. Nothing has been written by then, since the
        // loop just collects into `changed` and the save comes once, after it.
        if (now.number != number || now.classText != classText) {
            return refuse(context, text::gbk("规则文件的zd节已被改动（可能在别处编辑过），没有改动固定。"));
        }
        changed.push_back({index, forward ? LockSlot{change.numberAfter, change.classAfter}
                                          : LockSlot{change.numberBefore, change.classBefore}});
    }
    // An empty text from saveLockSlots means success; otherwise it is the reason, which goes into
    // the failure both as UTF-8 and as GBK.
    if (const std::string why = rules::saveLockSlots(file, changed); !why.empty()) {
        return core::Outcome::failed({file, text::gbk("保存规则文件"), text::gbk("固定没有改动。"),
                                      core::utf8FromPath(file) + ": " + text::gb18030ToUtf8Lossy(why),
                                      text::gbk("无法保存规则文件“") + core::gbkFromPath(file.filename()) +
                                          text::gbk("”：") + why + "\n" + text::gbk("固定没有改动。"),
                                      {}});
    }
    return core::Outcome::done();
}

// Works student by student on a copy of the slots and saves the slots that end up different. A
// refusal part-way through the loop therefore leaves the rules file as it was. Locking and
// unlocking share this path, and the list of changes that is written is also the one recorded in
// the adjustment history.
core::Outcome lockStudents(core::CommandContext& context, const std::vector<std::int32_t>& chosen, bool lock,
                           const ClassListReload& reloadClassList) {
    std::vector<StudentCells> records;
    if (core::Outcome read = recordsForChange(context, records); !read.isDone()) {
        return read;
    }
    if (chosen.empty()) {
        return refuse(context, text::gbk("请先在列表中选中要调整的学生。"));
    }
    LockSlots slots = rules::readLockSlots(context.rulesFile);
    const LockSlots before = slots;
    for (const std::int32_t record : chosen) {
        if (record < 0 || static_cast<std::size_t>(record) >= records.size()) {
            return refuse(context, text::gbk("列表中的学生与分班表不符，请重新分班。"));
        }
        const StudentCells& cells = records[static_cast<std::size_t>(record)];
        const std::string& number = cells[0];
        if (number.empty()) {
            return refuse(context, text::gbk("学号为空的学生不能固定。"));
        }
        // Unlocking empties each slot with the student's number, not just the first, since a
        // second one left behind would still name the student.
        if (!lock) {
            for (LockSlot& slot : slots) {
                if (slot.number == number) {
                    slot = {};
                }
            }
            continue;
        }
        const std::string classText = text::fromInteger(text::toInteger(cells[6]));
        // The slot the class assignment would match: the first that names the 学号.
        auto slot = std::find_if(slots.begin(), slots.end(), [&](const LockSlot& s) { return s.number == number; });
        // A student who already has a slot keeps it and gets the class rewritten; otherwise the
        // first empty slot is taken. The working copy is filled at once, so two new students in
        // one call get different slots, and a student chosen twice uses one.
        if (slot == slots.end()) {
            slot = std::find_if(slots.begin(), slots.end(), [](const LockSlot& s) { return s.number.empty(); });
        }
        if (slot == slots.end()) {
            return refuse(context, text::gbk("固定的学生已满22个（规则文件zd节的a到v都已使用），无法再固定。"
                                             "请先取消固定其他学生。"));
        }
        *slot = {number, classText};
    }
    core::Adjustment change;
    // Comparing with the copy taken at the start drops slots rewritten with the same content: a
    // student locked to class 3 and still in class 3 adds no change.
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].number != before[i].number || slots[i].classText != before[i].classText) {
            change.locks.push_back(
                {rules::lockKey(i), before[i].number, before[i].classText, slots[i].number, slots[i].classText});
        }
    }
    if (change.locks.empty()) {
        return refuse(context, lock ? text::gbk("所选学生已固定在本班。") : text::gbk("所选学生没有固定在任何班级。"));
    }
    // The file is written before the history is touched, so a failed save leaves no step recorded
    // that never took place.
    if (core::Outcome written = writeLockChanges(context, change.locks, true); !written.isDone()) {
        return written;
    }
    const StudentCells& first = records[static_cast<std::size_t>(chosen.front())];
    const std::string who = chosen.size() == 1
                                ? studentLabel(first)
                                : text::fromInteger(static_cast<std::int64_t>(chosen.size())) + text::gbk("名学生");
    change.description =
        lock ? text::gbk("已将") + who + text::gbk("固定在本班") : text::gbk("已取消") + who + text::gbk("的固定");
    // Copied before `change` is moved into the history, because its description can't be relied on
    // afterwards.
    const std::string status = change.description;
    context.window.adjustments.record(std::move(change));
    return showAdjustedDivision(context, status, reloadClassList);
}

}  // namespace quorvel::division
