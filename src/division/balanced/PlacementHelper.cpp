#include "division/balanced/PlacementHelper.h"

#include "division/balanced/ChosenItems.h"
#include "division/balanced/Command.h"
#include "division/balanced/Constraints.h"
#include "rules/DivisionRules.h"
#include "rules/LockSource.h"
#include "text/Gb18030.h"

namespace quorvel::division {

core::Outcome suggestSwaps(core::CommandContext& context, const std::string& number, std::int32_t target,
                           SwapSuggestions& out) {
    auto& window = context.window;
    if (window.rosterImportedSinceDivision) {
        return core::refuse(context, core::reimportedRosterMessage());
    }
    if (window.adjustments.division() != core::AdjustmentHistory::Division::Balanced) {
        return core::refuse(context, text::gbk("保持均衡的调班建议只用于均衡分班，请先均衡分班。"));
    }
    out.students = stagedStudents(window.stagingList);
    const ChosenItems items = itemsOnShow(context);
    addItems(out.students, items);
    out.subjectTitles = items.subjectTitles;
    out.categoryTitles = items.categoryTitles;
    std::vector<balanced::StudentIndex> named;
    for (balanced::StudentIndex student = 0; student < out.students.size(); ++student) {
        if (out.students[student].number == number) {
            named.push_back(student);
        }
    }
    if (named.size() != 1) {
        return core::refuse(context, named.empty()
                                         ? text::gbk("名册中没有学号为") + number + text::gbk("的学生。")
                                         : text::gbk("名册中有不止一名学号为") + number +
                                               text::gbk("的学生，无法确定要调班的学生。"));
    }
    if (!context.store.open(context.paths.division())) {
        return core::refuse(context, text::gbk("分班结果无法打开，没有调班建议。"));
    }
    std::vector<std::int32_t> classes = classesOfTheTable(context.store);
    classes.resize(out.students.size(), 0);
    const auto locks = rules::rulesFileLocks(context.rulesFile);
    const rules::GroupRules groups = rules::readGroupRules(context.rulesFile);
    const balanced::Constraints rules = balanced::buildConstraints(out.students, window.classCount, *locks, groups);
    out.proposals =
        proposeSwaps(out.students, classes, window.classCount, rules, window.classSizesSet, named.front(), target);
    if (!out.proposals.refusal.empty()) {
        return core::refuse(context, out.proposals.refusal);
    }
    return core::Outcome::done();
}

}  // namespace quorvel::division
