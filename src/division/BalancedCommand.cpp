/*
 * Carries out the balanced division from the dialog to the summary box, and measures how even a
 * division is. The command collects the rules and the class count, has balanceClasses place the
 * staged students, writes the division table and only then updates the window's own state.
 * balanceFigures turns sums per class into spreads and differences, using whole-number fractions
 * throughout, and balanceLine words them for the summary.
 */
#include "division/BalancedCommand.h"

#include <cmath>
#include <limits>

#include "division/ClassAssignment.h"
#include "division/ClassSummary.h"
#include "division/DivisionSteps.h"
#include "division/RulesEditor.h"
#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::division {
namespace {

// Comparing averages multiplies score sums by record counts, and the spread multiplies by 100 on
// top, which can outgrow 64 bits.
__extension__ typedef __int128 Wide;

std::string hundredths(std::int64_t value) { return text::fromNumber(static_cast<double>(value) / 100.0); }

}  // namespace

// Students keep the order of the list's rows; the command relies on this when it looks up a row's
// class in the result.
std::vector<BalancedStudent> stagedStudents(const ui::ReportList& staging) {
    static const std::string kBoy = text::gbk("男");
    static const std::string kGirl = text::gbk("女");
    std::vector<BalancedStudent> students;
    students.reserve(static_cast<std::size_t>(staging.rowCount()));
    for (int row = 0; row < staging.rowCount(); ++row) {
        BalancedStudent s;
        s.number = staging.cellText(row, 0);
        s.name = staging.cellText(row, 1);
        const std::string& gender = staging.cellText(row, 2);
        // Any text other than the two words counts as Other, so such a student is still divided.
        s.gender = gender == kBoy ? Gender::Boy : gender == kGirl ? Gender::Girl : Gender::Other;
        // The staging list's columns 3, 4, 5 are 指标分数一, 指标分数二, 总分; the balance ranks 总分 first.
        s.scores = {text::truncateToInt32(text::toNumber(staging.cellText(row, 5))),
                    text::truncateToInt32(text::toNumber(staging.cellText(row, 3))),
                    text::truncateToInt32(text::toNumber(staging.cellText(row, 4)))};
        students.push_back(std::move(s));
    }
    return students;
}

BalanceFigures balanceFigures(const std::vector<ClassSums>& sums) {
    BalanceFigures figures;
    const std::int64_t classCount = static_cast<std::int64_t>(sums.size());
    if (classCount < 1) {
        return figures;
    }
    std::int64_t filled = 0;
    for (const ClassSums& s : sums) {
        filled += s.records > 0 ? 1 : 0;
    }
    const bool someEmpty = filled < classCount;
    // An empty class averages 0: sum 0 over 1.
    const auto average = [](const ClassSums* s, std::size_t k) {
        return s == nullptr || s->records == 0 ? std::pair<Wide, Wide>{0, 1}
                                               : std::pair<Wide, Wide>{s->wholeScores[k], s->records};
    };
    for (std::size_t k = 0; k < 3; ++k) {
        std::pair<Wide, Wide> high{0, 0}, low{0, 0};
        bool first = true;
        const auto consider = [&](std::pair<Wide, Wide> a) {
            // Denominators are positive, so a/b > c/d can be tested as a·d > c·b. The first
            // average needs the flag: against the starting 0/0 both products are 0 and neither
            // test would ever succeed.
            if (first || a.first * high.second > high.first * a.second) {
                high = a;
            }
            if (first || a.first * low.second < low.first * a.second) {
                low = a;
            }
            first = false;
        };
        for (const ClassSums& s : sums) {
            if (s.records > 0) {
                consider(average(&s, k));
            }
        }
        // Empty classes all average 0, so considering that once is enough for any number of them.
        if (someEmpty) {
            consider(average(nullptr, k));
        }
        // floor(100 · (high − low)), exactly: the averages' own rounding never takes a hundredth off.
        const Wide numerator = 100 * (high.first * low.second - low.first * high.second);
        const Wide denominator = high.second * low.second;
        // The numerator is never negative, so the division rounds down. Averages 250/3 and 400/5
        // give 100·(1250 − 1200) = 5000 over 15, hence 333, shown as 3.33.
        figures.spreadHundredths[k] = static_cast<std::int64_t>(numerator / denominator);
    }
    // The loop skips empty classes, so their 0 has to be the starting low. Without any, the low
    // starts at the maximum and the first class replaces it.
    std::int64_t headHigh = 0, headLow = someEmpty ? 0 : std::numeric_limits<std::int64_t>::max();
    std::int64_t boysHigh = 0, boysLow = headLow;
    for (const ClassSums& s : sums) {
        if (s.records == 0) {
            continue;
        }
        headHigh = std::max<std::int64_t>(headHigh, s.boys + s.girls);
        headLow = std::min<std::int64_t>(headLow, s.boys + s.girls);
        boysHigh = std::max<std::int64_t>(boysHigh, s.boys);
        boysLow = std::min<std::int64_t>(boysLow, s.boys);
    }
    figures.headCountDifference = headHigh - headLow;
    figures.boysDifference = boysHigh - boysLow;
    return figures;
}

BalanceFigures balanceFigures(tables::TableStore& store, std::int32_t classCount) {
    const BalanceFigures figures = balanceFigures(classSums(store, classCount));
    store.goToFirst();
    return figures;
}

std::string balanceLine(const BalanceFigures& figures) {
    using text::gbk;
    return gbk("均衡度：总分极差") + hundredths(figures.spreadHundredths[0]) + gbk("  指标分数一极差") +
           hundredths(figures.spreadHundredths[1]) + gbk("  指标分数二极差") + hundredths(figures.spreadHundredths[2]) +
           gbk("  人数差") + text::fromInteger(figures.headCountDifference) + gbk("  男生人数差") +
           text::fromInteger(figures.boysDifference) + "\r\n";
}

core::Outcome runBalancedDivisionCommand(core::CommandContext& context) {
    auto& window = context.window;
    // The dialog saves the rules it shows before it closes; cancelled, nothing changes at all.
    RulesEditor rules(context.overrideFile, window.stagingList);
    const auto choice = context.desktop.balancedDivisionDialog(rules);
    if (!choice) {
        return core::Outcome::refused({});
    }
    // This has to come before the count is read: from here on the number in the window's box is
    // used, not choice->classCount.
    if (auto taken = takeClassCount(context, choice->classCount); !taken.isDone()) {
        return taken;
    }
    const std::int32_t classCount = classCountFromBox(window.classCountBox.text());
    context.desktop.showWaitCursor();
    // The overrides and group rules are read only now, after the dialog has closed, so the
    // division uses the rules it saved.
    const auto overrides = overrideFile(context.overrideFile);
    const BalancedResult result = balanceClasses(stagedStudents(window.stagingList), classCount, *overrides,
                                                 readGroupRules(context.overrideFile));
    // The row number indexes the result directly, so the rows asked for must be those of the
    // staging list. If the write does not succeed, the command returns here and leaves classCount
    // and the adjustment history as they were.
    if (auto written =
            writeDivisionTable(context, [&](int row) { return result.classes[static_cast<std::size_t>(row)]; });
        !written.isDone()) {
        return written;
    }
    window.classCount = classCount;
    std::string ruleLines;
    for (const RuleIssue& issue : result.issues) {
        ruleLines += describe(issue) + "\r\n";
    }
    // The table holds a new division: the changes made to the last one are gone with it.
    window.adjustments.startAfresh(core::AdjustmentHistory::Division::Balanced, ruleLines);
    // The lambda holds result by reference, so it may run only while this command is still active.
    // The figures come from the sums it is handed, with no second pass over the table here.
    return showDivision(context, [&](const std::vector<ClassSums>& sums) {
        window.summaryBox.append(balanceLine(balanceFigures(sums)));
        for (const RuleIssue& issue : result.issues) {
            window.summaryBox.append(describe(issue) + "\r\n");
        }
    });
}

}  // namespace quorvel::division
