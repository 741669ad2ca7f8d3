/*
 * Runs a balanced division from the dialog or from a ready request, and computes the balance
 * figures shown in its summary. runBalancedDivision turns the dialog's choice into a
 * BalanceRequest and hands it to divideBalancedInto, which checks the request, calls
 * balanceClasses, writes the division table and then updates the window. The order matters:
 * refusals come before the table is written, and the window's record of the division changes only
 * after the write succeeds. balanceFigures reads its numbers back from the table, using exact
 * fractions so that rounding can't distort a comparison of averages.
 */
#include "division/balanced/Command.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "division/ClassSummary.h"
#include "division/DivisionSteps.h"
#include "division/PlainDivision.h"
#include "record/Fingerprints.h"
#include "rules/RulesEditor.h"
#include "tables/ExtraTable.h"
#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::division {
namespace {

// Averages are compared by multiplying sums with counts, and the spread multiplies such products
// again; 128 bits leave room for results that could exceed 64.
__extension__ typedef __int128 Wide;

}  // namespace

std::string hundredthsText(std::int64_t hundredths) {
    // Scores and spreads are held as whole hundredths, so 5 stands for 0.05 and 8512 for 85.12;
    // the division by 100 happens just for display.
    return text::fromNumber(static_cast<double>(hundredths) / 100.0);
}

// The result has one student per staging row, in row order. Later steps depend on this: items are
// added by index, and the division's classes are read back by row.
std::vector<BalancedStudent> stagedStudents(const ui::ReportList& staging) {
    std::vector<BalancedStudent> students;
    students.reserve(static_cast<std::size_t>(staging.rowCount()));
    for (int row = 0; row < staging.rowCount(); ++row) {
        BalancedStudent s;
        s.number = staging.cellText(row, 0);
        s.name = staging.cellText(row, 1);
        s.gender = genderOfText(staging.cellText(row, 2));
        // The staging list's columns 3, 4, 5 are 指标分数一, 指标分数二, 总分; the balance ranks 总分 first.
        s.scores = {text::truncateToInt32(text::toNumber(staging.cellText(row, 5))),
                    text::truncateToInt32(text::toNumber(staging.cellText(row, 3))),
                    text::truncateToInt32(text::toNumber(staging.cellText(row, 4)))};
        students.push_back(std::move(s));
    }
    return students;
}

// One pass over the table collects sums per class and a banded list of all records; the
// differences are worked out from those two. The store must have the division table current, and
// is left at its first record.
BalanceFigures balanceFigures(tables::TableStore& store, std::int32_t classCount) {
    static const std::string kClassField = text::gbk("班级");
    static const std::string kGenderField = text::gbk("性别");
    static const std::string kScoreFields[3] = {text::gbk("总分"), text::gbk("指标分数一"), text::gbk("指标分数二")};

    // Classes as the summary takes them: 班级 within 1e-7 of c, 1 ≤ c ≤ N. Kept in a map, so a huge
    // class count costs nothing beyond the classes that have students.
    struct Sums {
        std::array<std::int64_t, 3> score{};
        std::int64_t records = 0, boys = 0, girls = 0;
    };
    std::map<std::int64_t, Sums> classes;
    std::vector<BandedStudent> banded;
    for (store.goToFirst(); !store.afterLast(); store.skip()) {
        const double value = tables::fieldNumber(store.read(kClassField));
        const double nearest = std::round(value);
        const Gender gender = genderOfText(tables::fieldText(store.read(kGenderField)));
        // A class value of 2.00000001 counts as class 2, while 2.5 or a number above classCount
        // belongs to no class.
        const bool counted = std::fabs(value - nearest) <= 1e-7 && nearest >= 1 && nearest <= classCount;
        // Records without a valid class are kept with class 0: they still take a rank when the
        // bands are cut, but bandCountDifference counts them in no class.
        banded.push_back({gender, static_cast<std::int64_t>(tables::fieldNumber(store.read(kScoreFields[0]))),
                          counted ? static_cast<std::int32_t>(nearest) : 0});
        if (!counted) {
            continue;
        }
        Sums& s = classes[static_cast<std::int64_t>(nearest)];
        for (std::size_t k = 0; k < 3; ++k) {
            s.score[k] += static_cast<std::int64_t>(tables::fieldNumber(store.read(kScoreFields[k])));
        }
        ++s.records;
        s.boys += gender == Gender::Boy ? 1 : 0;
        s.girls += gender == Gender::Girl ? 1 : 0;
    }
    store.goToFirst();

    BalanceFigures figures;
    if (classCount < 1) {
        return figures;
    }
    // The difference by gender has to be taken first, because the loop below overwrites the
    // genders.
    figures.bandDifference = bandCountDifference(banded, classCount);
    for (BandedStudent& student : banded) {
        student.gender = Gender::Boy;  // one ranking of the whole roster
    }
    figures.wholeBandDifference = bandCountDifference(banded, classCount);
    const bool someEmpty = static_cast<std::int64_t>(classes.size()) < classCount;
    // An empty class averages 0: sum 0 over 1.
    const auto average = [&](const Sums* s, std::size_t k) {
        return s == nullptr || s->records == 0 ? std::pair<Wide, Wide>{0, 1}
                                               : std::pair<Wide, Wide>{s->score[k], s->records};
    };
    for (std::size_t k = 0; k < 3; ++k) {
        std::pair<Wide, Wide> high{0, 0}, low{0, 0};
        bool first = true;
        const auto consider = [&](std::pair<Wide, Wide> a) {
            // Fractions are compared by cross-multiplication, which holds because the denominators
            // are positive. Averages 170/2 and 250/3 compare as 170·3 = 510 against 250·2 = 500,
            // so the first is higher. `first` short-circuits the test while high and low still
            // hold their 0/0 start.
            if (first || a.first * high.second > high.first * a.second) {
                high = a;
            }
            if (first || a.first * low.second < low.first * a.second) {
                low = a;
            }
            first = false;
        };
        for (const auto& [cls, s] : classes) {
            consider(average(&s, k));
        }
        // One empty class stands for all of them, since they share the average 0. With classCount
        // at least 1 there is either a class with records or an empty one, so high and low are set
        // and the denominator below is not 0.
        if (someEmpty) {
            consider(average(nullptr, k));
        }
        // 100 · (high − low) rounded half up, exactly: the averages' own rounding never moves a hundredth.
        const Wide numerator = 100 * (high.first * low.second - low.first * high.second);
        const Wide denominator = high.second * low.second;
        // Adding half the denominator before dividing rounds half up. For 170/2 and 250/3 the
        // numerator is 100·(510 − 500) = 1000 and the denominator 6, so (2000 + 6) / 12 gives 167,
        // a spread of 1.67.
        figures.spreadHundredths[k] = static_cast<std::int64_t>((2 * numerator + denominator) / (2 * denominator));
        // Kept apart from the rounded value, which is 0 both for equal averages and for a spread
        // under half a hundredth.
        figures.spreadAboveZero[k] = numerator > 0;
    }
    // An empty class makes the lowest count 0 from the start, as it has no entry in the map to
    // bring the minimum down.
    std::int64_t headHigh = 0, headLow = someEmpty ? 0 : std::numeric_limits<std::int64_t>::max();
    std::int64_t boysHigh = 0, boysLow = headLow;
    for (const auto& [cls, s] : classes) {
        // The head count is boys plus girls, so a record whose gender is neither is left out here,
        // although its scores do count in the averages.
        headHigh = std::max(headHigh, s.boys + s.girls);
        headLow = std::min(headLow, s.boys + s.girls);
        boysHigh = std::max(boysHigh, s.boys);
        boysLow = std::min(boysLow, s.boys);
    }
    figures.headCountDifference = headHigh - headLow;
    figures.boysDifference = boysHigh - boysLow;
    return figures;
}

std::string spreadText(const BalanceFigures& figures, std::size_t score) {
    if (spreadBelowHundredth(figures, score)) {
        return "<0.01";
    }
    return hundredthsText(figures.spreadHundredths[score]);
}

std::string balanceLine(const BalanceFigures& figures) {
    using text::gbk;
    // The closing CR LF is part of the contract: balanceAndItemLines inserts the item spreads just
    // before it.
    return gbk("均衡度：总分极差") + spreadText(figures, 0) + gbk("  指标分数一极差") + spreadText(figures, 1) +
           gbk("  指标分数二极差") + spreadText(figures, 2) + gbk("  人数差") +
           text::fromInteger(figures.headCountDifference) + gbk("  男生人数差") +
           text::fromInteger(figures.boysDifference) + gbk("  分数段人数差") +
           text::fromInteger(figures.bandDifference) + gbk("  全体分数段人数差") +
           text::fromInteger(figures.wholeBandDifference) + "\r\n";
}

core::Outcome runBalancedDivisionCommand(core::CommandContext& context) { return runBalancedDivision(context, {}); }

namespace {

// The page 均衡项目 as a request: its ticked columns (every one when the roster has none) and its sizes.
BalanceRequest requestOf(const ui::BalancedChoice& choice) {
    BalanceRequest request;
    // If the roster has extra columns, both lists are set even when nothing is ticked, so
    // unticking everything evens no column. If there are none, the lists stay nullopt.
    if (!choice.items.empty()) {
        request.items.subjects.emplace();
        request.items.categories.emplace();
        for (const ui::BalanceItem& item : choice.items) {
            if (item.chosen) {
                (item.subject ? *request.items.subjects : *request.items.categories).push_back(item.title);
            }
        }
    }
    for (std::size_t c = 0; c < choice.classSizes.size(); ++c) {
        // Sizes become pairs of class number and students, with classes counted from 1 and zeros
        // left out: sizes 0, 45, 0 give the single pair (2, 45).
        if (choice.classSizes[c] > 0) {
            request.classSizes.emplace_back(static_cast<std::int32_t>(c + 1), choice.classSizes[c]);
        }
    }
    return request;
}

// The extra columns of the roster, for the dialog's page 均衡项目; none when they cannot be read.
std::vector<ui::BalanceItem> extraColumnItems(const tables::DataPaths& paths) {
    std::string error;
    std::vector<ui::BalanceItem> items;
    if (const auto table = tables::readExtraTable(paths, error)) {
        for (const tables::ExtraColumn& column : table->columns) {
            // Each column starts out ticked, so the dialog's default is to even all of them.
            items.push_back({column.title, column.kind == tables::ExtraColumn::Kind::Subject, true});
        }
    }
    return items;
}

// The sizes per class (0: shares the rest), or the refusal of a class the division does not have.
std::optional<std::vector<std::int32_t>> sizesPerClass(const BalanceRequest& request, std::int32_t classCount,
                                                       std::string& problem) {
    std::vector<std::int32_t> sizes;
    // An empty vector means no sizes were set at all, which the caller tells apart from a vector
    // with one entry per class.
    if (request.classSizes.empty()) {
        return sizes;
    }
    sizes.assign(static_cast<std::size_t>(classCount), 0);
    for (const auto& [classNumber, students] : request.classSizes) {
        if (classNumber < 1 || classNumber > classCount) {
            problem = text::gbk("只分") + text::fromInteger(classCount) + text::gbk("个班，没有第") +
                      text::fromInteger(classNumber) + text::gbk("班，没有分班。");
            return std::nullopt;
        }
        // Class numbers are 1-based and the vector 0-based. If a class is named twice, the later
        // size replaces the earlier.
        sizes[static_cast<std::size_t>(classNumber) - 1] = students;
    }
    return sizes;
}

}  // namespace

core::Outcome runBalancedDivision(core::CommandContext& context, BalanceOptions options) {
    auto& window = context.window;
    if (window.importUnfinished) {
        return core::refuse(context, core::unfinishedImportMessage());
    }
    // The dialog saves the rules it shows before it closes; cancelled, nothing changes at all.
    rules::RulesEditor editor(context.rulesFile, window.stagingList, window.classCount,
                              extraColumnItems(context.paths));
    std::string fingerprintError;
    const std::optional<std::string> fingerprint =
        record::rosterFingerprint(window.stagingList, context.paths, fingerprintError);
    // If the fingerprint can't be computed, the editor gets the reason as text in its place, so
    // the dialog still opens.
    editor.setRosterFingerprint(
        text::utf8ToGb18030(fingerprint.value_or("无法计算：" + fingerprintError)).value_or(""));
    const auto choice = context.desktop.balancedDivisionDialog(editor);
    if (!choice) {
        return core::Outcome::refused({});
    }
    // A draw number from the dialog replaces the caller's; without one, the number already in the
    // options stands.
    if (choice->drawNumber) {
        options.drawNumber = choice->drawNumber;
    }
    return divideBalancedInto(context, choice->classCount, std::move(options), nullptr, requestOf(*choice));
}

// Counts the issues that are not of the three kinds listed here, so a new RuleIssueKind is counted
// as an unmet rule unless it is added to the exclusions.
std::size_t unmetRuleCount(const std::vector<RuleIssue>& issues) {
    return static_cast<std::size_t>(std::count_if(issues.begin(), issues.end(), [](const RuleIssue& issue) {
        return issue.kind != RuleIssueKind::SameNamesShared && issue.kind != RuleIssueKind::NamesakesTooMany &&
               issue.kind != RuleIssueKind::SearchCut;
    }));
}

// Checks, divides, writes and then reports, in that order. Without a typed class count the one in
// the window's box is used. `issues` may be null; if given, it is filled once the table has been
// written.
core::Outcome divideBalancedInto(core::CommandContext& context, const std::optional<std::string>& typedClassCount,
                                 BalanceOptions options, std::vector<RuleIssue>* issues,
                                 const BalanceRequest& request) {
    auto& window = context.window;
    if (window.importUnfinished) {
        return core::refuse(context, core::unfinishedImportMessage());
    }
    // Saved before takeClassCount runs, so that a refusal further down can put the status line
    // back.
    const std::string statusBefore = window.statusLine.text();
    if (typedClassCount) {
        const std::string problem =
            ui::balancedClassCountProblem(text::toInteger(*typedClassCount), window.stagingList.rowCount());
        if (!problem.empty()) {
            return core::refuse(context, problem);
        }
    }
    if (auto taken = takeClassCount(context, typedClassCount); !taken.isDone()) {
        return taken;
    }
    // Read from the box after takeClassCount has succeeded, so typed and untyped counts go through
    // the same conversion.
    const std::int32_t classCount = classCountFromBox(window.classCountBox.text());
    std::vector<BalancedStudent> students = stagedStudents(window.stagingList);
    const auto locks = rules::rulesFileLocks(context.rulesFile);
    const rules::GroupRules groups = rules::readGroupRules(context.rulesFile);
    // What cannot be divided as asked is said before anything is written.
    std::string problem, itemsNote;
    const std::optional<ChosenItems> items =
        chooseItems(context.paths, window.stagingList, request.items, problem, itemsNote);
    std::optional<std::vector<std::int32_t>> sizes;
    if (items) {
        // The items go onto the students before the sizes are checked and the classes balanced, as
        // both work on this same list.
        addItems(students, *items);
        sizes = sizesPerClass(request, classCount, problem);
    }
    if (sizes && !sizes->empty()) {
        if (auto why = classSizesProblem(students, classCount, *locks, groups, *sizes)) {
            problem = *why;
        }
    }
    if (!problem.empty()) {
        window.statusLine.setText(statusBefore);
        return core::refuse(context, problem);
    }
    // `items` and `sizes` are both set here: each path that leaves one of them empty also fills
    // `problem`, and that has returned above. A new failure path must do the same, or this
    // dereference breaks.
    options.classSizes = *sizes;
    window.statusLine.setText(text::gbk("正在均衡分班，请稍后......"));
    context.desktop.showWaitCursor();
    // A long division keeps the window answering; the program refuses any other command meanwhile.
    options.progress = [&context, caller = std::move(options.progress)] {
        if (caller) {
            caller();
        }
        context.desktop.pumpEvents();
    };
    const BalancedResult result = balanceClasses(students, classCount, *locks, groups, options);
    // The classes are indexed by staging row, the order in which stagedStudents built the list. If
    // the write fails, the window's class count, items and settings still describe the previous
    // division.
    if (auto written =
            writeDivisionTable(context, [&](int row) { return result.classes[static_cast<std::size_t>(row)]; });
        !written.isDone()) {
        return written;
    }
    window.classCount = classCount;
    window.rosterImportedSinceDivision = false;
    // These titles are what itemsOnShow uses later to read the same columns again, so they must
    // match the items this division was made with.
    window.balancedSubjects = items->subjectTitles;
    window.spreadCategories = items->categoryTitles;
    window.classSizesSet = !options.classSizes.empty();
    window.divisionSettings = {true, options.drawNumber, items->subjectTitles, items->categoryTitles, {}, std::nullopt};
    // Turns the sizes per class back into numbered pairs, dropping the zeros of classes that share
    // the rest.
    for (std::size_t k = 0; k < options.classSizes.size(); ++k) {
        if (options.classSizes[k] > 0) {
            window.divisionSettings.classSizes.emplace_back(static_cast<std::int32_t>(k + 1), options.classSizes[k]);
        }
    }
    if (issues != nullptr) {
        *issues = result.issues;
    }
    // What follows the balance line describes this division as it was made; the adjustments keep it.
    std::string trailingLines = itemsNote;
    for (const RuleIssue& issue : result.issues) {
        trailingLines += describe(issue) + "\r\n";
    }
    if (options.drawNumber) {
        trailingLines += text::gbk("摇号号码：") + std::to_string(*options.drawNumber) + "\r\n";
    }
    // The table holds a new division: the changes made to the last one are gone with it.
    window.adjustments.startAfresh(core::AdjustmentHistory::Division::Balanced, trailingLines);
    // The balance line counts boys and girls as the staging tells them, and the score bands, so it reads
    // the division table (current while the lines are written) rather than the summary's sums.
    return showDivision(context, [&](const std::vector<ClassSums>&) {
        // The balance line and item lines are computed from the table, while the trailing lines
        // are appended as separate text, since they can't be recomputed from it.
        window.summaryBox.append(
            balanceAndItemLines(context.store, classCount, window.stagingList, *items, window.classSizesSet));
        window.summaryBox.append(trailingLines);
    });
}

}  // namespace quorvel::division
