#include "division/PlainDivision.h"

#include <cmath>
#include <limits>

#include "division/ClassSummary.h"
#include "division/DivisionSteps.h"
#include "rules/DivisionRules.h"
#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::division {

std::int32_t classCountFromBox(const std::string& boxText) {
    const std::int32_t count = text::truncateToInt32(text::toNumber(boxText));
    return count <= 1 ? 2 : count;
}

std::int32_t classForRow(std::string_view studentNumber, std::int64_t rowIndex, std::int32_t classCount,
                         rules::LockSource& locks) {
    // The value of a…v (k below 22) or a1…v1 (k from 22): held by the source, or read from it now.
    const std::string* held = locks.heldValues();
    std::string read;
    const auto value = [&](std::size_t k) -> const std::string& {
        if (held != nullptr) {
            return held[k];
        }
        read = locks.read(k < rules::kLockSlots ? rules::lockKey(k) : rules::lockClassKey(k - rules::kLockSlots));
        return read;
    };
    for (std::size_t k = 0; k < rules::kLockSlots; ++k) {
        const std::string& named = value(k);
        // An absent or empty key names nobody: otherwise every student without a 学号 would match it
        // and get class 0, leaving every class and every summary line.
        if (!named.empty() && named == studentNumber) {
            return text::toInteger(value(rules::kLockSlots + k));
        }
    }
    return static_cast<std::int32_t>(rowIndex % classCount) + 1;
}

core::Outcome assignClasses(core::CommandContext& context, rules::LockSource& locks) {
    auto& window = context.window;
    const std::int32_t classCount = classCountFromBox(window.classCountBox.text());
    const ui::ReportList& staging = window.stagingList;
    core::Outcome written = writeDivisionTable(context, [&](int row) {
        locks.refresh();
        return classForRow(staging.cellText(row, 0), row, classCount, locks);
    });
    if (written.isDone()) {
        window.classCount = classCount;
        window.rosterImportedSinceDivision = false;
        window.divisionSettings = {};
    }
    return written;
}

core::Outcome reloadDivisionList(core::CommandContext& context) {
    auto& list = context.window.divisionList;
    if (list.isBusy()) {
        return core::Outcome::done();  // a sort of this list is under way (reached through the event pump)
    }
    return reloadListFromTable(context, list, context.paths.division(), true);
}

core::Outcome runDivisionCommand(core::CommandContext& context) {
    if (context.window.importUnfinished) {
        return core::refuse(context, core::unfinishedImportMessage());
    }
    return divideInto(context, askClassCount(context));
}

core::Outcome divideInto(core::CommandContext& context, const std::optional<std::string>& typedClassCount) {
    if (context.window.importUnfinished) {
        return core::refuse(context, core::unfinishedImportMessage());
    }
    if (auto taken = takeClassCount(context, typedClassCount); !taken.isDone()) {
        return taken;
    }
    const auto locks = rules::rulesFileLocks(context.rulesFile);
    if (auto written = assignClasses(context, *locks); !written.isDone()) {
        return written;
    }
    // Groups are a rule of the balanced division; the plain deal says once that it left them aside,
    // and the line stays with the summary through the adjustments.
    const rules::GroupRules groups = rules::readGroupRules(context.rulesFile);
    const std::string groupsLeftAside = groups.together.empty() && groups.apart.empty()
                                            ? std::string()
                                            : text::gbk("提示：同班组和分开组只用于均衡分班，本次分班没有使用。\r\n");
    // The table holds a new division: the changes made to the last one are gone with it.
    context.window.adjustments.startAfresh(core::AdjustmentHistory::Division::Plain, groupsLeftAside);
    if (groupsLeftAside.empty()) {
        return showDivision(context);
    }
    return showDivision(context, [&](const std::vector<ClassSums>&) { context.window.summaryBox.append(groupsLeftAside); });
}

}  // namespace quorvel::division
