/*
 * Answers two requests about the balanced division on show: which swaps would move a student to
 * another class, and how to even the classes out again around students held in place. Both first
 * check that such a division exists, then load the staged students and read their classes from the
 * division table. From there on, students, classes, pins and rules are matched by position in the
 * staging list, so these must keep the same order and length. suggestSwaps only reads and fills a
 * result that proposalTable lays out, while rebalanceAround has the division redone and reports
 * the figures before and after.
 */
#include "division/balanced/PlacementHelper.h"

#include <algorithm>
#include <optional>

#include "division/balanced/ChosenItems.h"
#include "division/balanced/Command.h"
#include "division/balanced/Constraints.h"
#include "rules/DivisionRules.h"
#include "rules/LockSource.h"
#include "text/Gb18030.h"

namespace quorvel::division {
namespace {

// Why no balanced division is on show to help with, if none is.
std::optional<std::string> noBalancedDivision(const core::CommandContext& context) {
    // Checked first, so that a newly imported roster gets its own message even if the adjustment
    // history still says Balanced.
    if (context.window.rosterImportedSinceDivision) {
        return core::reimportedRosterMessage();
    }
    if (context.window.adjustments.division() != core::AdjustmentHistory::Division::Balanced) {
        return text::gbk("保持均衡的调班建议和重新均衡只用于均衡分班，请先均衡分班。");
    }
    return std::nullopt;
}

// The staged students with `items`.
std::vector<BalancedStudent> studentsWith(const core::CommandContext& context, const ChosenItems& items) {
    std::vector<BalancedStudent> students = stagedStudents(context.window.stagingList);
    addItems(students, items);
    return students;
}

// The class of each of `count` staged students from the division table; false when it cannot be opened.
bool classesOnShow(core::CommandContext& context, std::size_t count, std::vector<std::int32_t>& classes) {
    // On failure `classes` is left as it was; the callers refuse before reading it.
    if (!context.store.open(context.paths.division())) {
        return false;
    }
    classes = classesOfTheTable(context.store);
    context.store.close();
    // Makes the list as long as the students, whom callers look up by position. A table of 48 rows
    // for 50 students gives the last two class 0, in no class; extra rows are cut off.
    classes.resize(count, 0);
    return true;
}

// The order is a contract with the headers in proposalTable: three score spreads, four counts,
// then subjects and categories. Spreads are held in hundredths and formatted as such, while the
// counts are whole students.
std::vector<std::string> figureCells(const BalanceSpreads& s) {
    std::vector<std::string> cells;
    for (const std::int64_t spread : s.scoreSpreads) {
        cells.push_back(hundredthsText(spread));
    }
    for (const std::int64_t count : {s.headCountDifference, s.boysDifference, s.bandDifference, s.wholeBandDifference}) {
        cells.push_back(std::to_string(count));
    }
    for (const std::int64_t spread : s.subjectSpreads) {
        cells.push_back(hundredthsText(spread));
    }
    for (const std::int64_t spread : s.categorySpreads) {
        cells.push_back(hundredthsText(spread));
    }
    return cells;
}

// "001（张三）": a student of a proposal's second swap, its 学号 first (the column's title says what
// it is), so that the line of --suggest can be read back by the 学号.
std::string studentText(const BalancedStudent& student) {
    return student.number + text::gbk("（") + student.name + text::gbk("）");
}

}  // namespace

// Subject and category spreads are left out, so the line has the same seven figures whatever items
// were chosen. The count titles bring their own leading space.
std::string balanceSpreadsText(const BalanceSpreads& s) {
    static const char* const kScores[] = {"总分极差", "指标分数一极差", "指标分数二极差"};
    std::string line;
    for (std::size_t k = 0; k < 3; ++k) {
        line += text::gbk(k ? " " : "") + text::gbk(kScores[k]) + hundredthsText(s.scoreSpreads[k]);
    }
    const std::pair<const char*, std::int64_t> counts[] = {{" 人数差", s.headCountDifference},
                                                           {" 男生人数差", s.boysDifference},
                                                           {" 分数段人数差", s.bandDifference},
                                                           {" 全体分数段人数差", s.wholeBandDifference}};
    for (const auto& [title, count] : counts) {
        line += text::gbk(title) + std::to_string(count);
    }
    return line;
}

// Every row must be as wide as the headers: five leading columns, seven fixed figures, then one
// per subject and per category. With 2 subjects and 1 category that makes 15. The titles must
// therefore match the items the figures were computed with.
ui::ChoiceTable proposalTable(const SwapSuggestions& suggested) {
    ui::ChoiceTable table;
    table.title = text::gbk("调班建议");
    table.caption = text::gbk("与下列学生交换可保持均衡（按均衡度排序；有“并调出”“并调入”的一行同时交换另一对学生），请选择一行：");
    for (const char* title : {"建议", "学号", "姓名", "并调出", "并调入", "总分极差", "指标分数一极差", "指标分数二极差", "人数差",
                              "男生人数差", "分数段人数差", "全体分数段人数差"}) {
        table.headers.push_back(text::gbk(title));
    }
    for (const std::string& title : suggested.subjectTitles) {
        table.headers.push_back(title + text::gbk("极差"));
    }
    for (const std::string& title : suggested.categoryTitles) {
        table.headers.push_back(categorySpreadName(title, suggested.sizesSet));
    }
    // The current balance has no partner, so the four cells after its label are empty to keep the
    // figures in their columns.
    table.shownRow = {text::gbk("当前"), "", "", "", ""};
    for (std::string& cell : figureCells(suggested.proposals.now)) {
        table.shownRow.push_back(std::move(cell));
    }
    // Numbered from 1 in the order given, which proposeSwaps has already sorted best first.
    std::size_t rank = 0;
    for (const SwapProposal& proposal : suggested.proposals.proposals) {
        // Partners are positions in `students`, so this must be the same list that was handed to
        // proposeSwaps.
        const BalancedStudent& partner = suggested.students[proposal.partner];
        std::vector<std::string> row = {std::to_string(++rank), partner.number, partner.name, "", ""};
        // The pair's first student leaves together with the moved student, and its second comes
        // back from the target class.
        if (proposal.second) {
            row[3] = studentText(suggested.students[proposal.second->first]);
            row[4] = studentText(suggested.students[proposal.second->second]);
        }
        for (std::string& cell : figureCells(proposal.after)) {
            row.push_back(std::move(cell));
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

// Nothing is written to the division here. `out` is filled along the way, so after a refusal it
// may hold titles and students but no usable proposals; read it only when the outcome is done.
core::Outcome suggestSwaps(core::CommandContext& context, const std::string& number, std::int32_t target,
                           SwapSuggestions& out) {
    auto& window = context.window;
    if (const auto why = noBalancedDivision(context)) {
        return core::refuse(context, *why);
    }
    const ChosenItems items = itemsOnShow(context);
    out.subjectTitles = items.subjectTitles;
    out.categoryTitles = items.categoryTitles;
    out.sizesSet = window.classSizesSet;
    out.students = studentsWith(context, items);
    std::vector<std::int32_t> classes;
    if (!classesOnShow(context, out.students.size(), classes)) {
        return core::refuse(context, text::gbk("分班结果无法打开，没有调班建议。"));
    }
    // All matches are collected instead of stopping at the first, so that a number occurring twice
    // is refused rather than moving whichever student comes first.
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
    // The rules are read from the file at each request, so the proposals follow the locks and
    // groups as they stand now, not as they were when the division was made.
    const auto locks = rules::rulesFileLocks(context.rulesFile);
    const rules::GroupRules groups = rules::readGroupRules(context.rulesFile);
    const balanced::Constraints rules = balanced::buildConstraints(out.students, window.classCount, *locks, groups);
    // Also checks the target and the student: an unknown class, the student's own class, a fixed
    // student or a unit member comes back as a refusal text.
    out.proposals =
        proposeSwaps(out.students, classes, window.classCount, rules, window.classSizesSet, named.front(), target);
    if (!out.proposals.refusal.empty()) {
        return core::refuse(context, out.proposals.refusal);
    }
    return core::Outcome::done();
}


core::Outcome rebalanceAround(core::CommandContext& context, const std::vector<std::int32_t>& pinned,
                              BalanceOptions options, const BalanceRequest& request, RebalanceReport& report,
                              std::vector<RuleIssue>* issues, const std::function<bool(std::size_t)>& confirm) {
    if (const auto why = noBalancedDivision(context)) {
        return core::refuse(context, *why);
    }
    const std::vector<BalancedStudent> students = studentsWith(context, itemsOnShow(context));
    std::vector<std::int32_t> before;
    if (!classesOnShow(context, students.size(), before)) {
        return core::refuse(context, text::gbk("分班结果无法打开，没有重新均衡。"));
    }
    // Both values are read once, before the division runs, so that the figures before and after
    // are measured in the same way.
    const std::int32_t classCount = context.window.classCount;
    const bool sizesSet = context.window.classSizesSet;
    report.before = balanceSpreads(students, before, classCount, sizesSet);
    // 0 marks a student who is not held, so only the other entries are counted.
    report.pinned =
        static_cast<std::size_t>(std::count_if(pinned.begin(), pinned.end(), [](std::int32_t c) { return c != 0; }));
    options.pinned = pinned;
    // The division on show mended with the fewest moves that bring its figures back within the
    // tolerance of the division as it was made; made afresh around the pins only when that fails.
    options.startFrom = before;
    options.asMade = context.window.adjustments.classesAsMade(before);
    // A trial run in memory, needed only to put a number in the question. Without `confirm` this
    // work is skipped and the division starts at once.
    if (confirm) {
        // Worked out first, so that the question can say how many it moves; the same again below.
        const auto locks = rules::rulesFileLocks(context.rulesFile);
        const rules::GroupRules groups = rules::readGroupRules(context.rulesFile);
        std::string problem, note;
        const std::optional<ChosenItems> items =
            chooseItems(context.paths, context.window.stagingList, request.items, problem, note);
        // If the items cannot be chosen, the trial goes on without them, and the texts in
        // `problem` and `note` are not shown from here.
        std::vector<BalancedStudent> planned = stagedStudents(context.window.stagingList);
        if (items) {
            addItems(planned, *items);
        }
        // A copy, so that the sizes filled in for the trial do not reach the real division, which
        // gets them through `request`.
        BalanceOptions trial = options;
        trial.classSizes.clear();
        if (!request.classSizes.empty()) {
            // Turns pairs of class number and size into a list by class. With 4 classes and only
            // class 2 set to 45 it becomes 0, 45, 0, 0; numbers outside 1 to classCount are
            // skipped.
            trial.classSizes.assign(static_cast<std::size_t>(classCount), 0);
            for (const auto& [classNumber, size] : request.classSizes) {
                if (classNumber >= 1 && classNumber <= classCount) {
                    trial.classSizes[static_cast<std::size_t>(classNumber - 1)] = size;
                }
            }
        }
        const BalancedResult planResult = balanceClasses(planned, classCount, *locks, groups, trial);
        std::size_t moving = 0;
        // Bounded by both lists, as the result may be shorter. If it holds no classes, `moving`
        // stays 0, no question is asked and the real division below decides the outcome.
        for (std::size_t student = 0; student < planResult.classes.size() && student < before.size(); ++student) {
            moving += planResult.classes[student] != before[student] ? 1 : 0;
        }
        if (moving > 0 && !confirm(moving)) {
            return core::Outcome::refused();
        }
    }
    // The division table may change from here on; the steps above only read it. `options` is moved
    // away and must not be used afterwards. On failure the outcome is passed on as it is, with
    // `report.after` not filled in.
    if (core::Outcome divided = divideBalancedInto(context, std::nullopt, std::move(options), issues, request);
        !divided.isDone()) {
        return divided;
    }
    // The same students and items: only their classes changed.
    std::vector<std::int32_t> after;
    // Read back from the table instead of reusing the trial, which may not have run, so the report
    // describes what was really stored.
    if (!classesOnShow(context, students.size(), after)) {
        return core::refuse(context, text::gbk("分班结果无法打开。"));
    }
    report.after = balanceSpreads(students, after, classCount, sizesSet);
    report.moved = 0;
    // Both lists were sized to the students, so the positions match. Classes 1, 2, 2 before and 1,
    // 1, 2 after count as one move.
    for (std::size_t student = 0; student < after.size(); ++student) {
        report.moved += after[student] != before[student] ? 1 : 0;
    }
    return core::Outcome::done();
}

}  // namespace quorvel::division
