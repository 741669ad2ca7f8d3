#include "division/BalancedCommand.h"

#include <cmath>
#include <limits>
#include <map>

#include "division/ClassAssignment.h"
#include "division/ClassSummary.h"
#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::division {
namespace {

__extension__ typedef __int128 Wide;

// What the table store keeps of a number written into an integer field: toward zero, the 32-bit
// limits beyond them, 0 for NaN.
std::int32_t asStored(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    const double whole = std::trunc(value);
    if (whole >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (whole <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(whole);
}

std::string hundredths(std::int64_t value) { return text::fromNumber(static_cast<double>(value) / 100.0); }

// Writes the division table as the class assignment does, with the balanced classes. False when the
// table cannot be opened or emptied (nothing is written then).
bool writeDivisionTable(core::CommandContext& context, const std::vector<std::int32_t>& classes) {
    auto& store = context.store;
    if (!store.open(context.paths.division())) {
        return false;
    }
    const bool emptied = store.empty();
    if (emptied) {
        const ui::ReportList& staging = context.window.stagingList;
        for (int i = 0; i < staging.rowCount(); ++i) {
            store.addBlank();
            store.write(1, staging.cellText(i, 0));
            store.write(2, staging.cellText(i, 1));
            store.write(3, staging.cellText(i, 2));
            store.write(4, text::toNumber(staging.cellText(i, 3)));
            store.write(5, text::toNumber(staging.cellText(i, 4)));
            store.write(6, text::toNumber(staging.cellText(i, 5)));
            store.write(7, static_cast<double>(classes[static_cast<std::size_t>(i)]));
            store.skip();
        }
    }
    store.close();
    return emptied;
}

}  // namespace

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
        s.gender = gender == kBoy ? Gender::Boy : gender == kGirl ? Gender::Girl : Gender::Other;
        // The staging list's columns 3, 4, 5 are 指标分数一, 指标分数二, 总分; the balance ranks 总分 first.
        s.scores = {asStored(text::toNumber(staging.cellText(row, 5))),
                    asStored(text::toNumber(staging.cellText(row, 3))),
                    asStored(text::toNumber(staging.cellText(row, 4)))};
        students.push_back(std::move(s));
    }
    return students;
}

BalanceFigures balanceFigures(tables::TableStore& store, std::int32_t classCount) {
    static const std::string kClassField = text::gbk("班级");
    static const std::string kGenderField = text::gbk("性别");
    static const std::string kBoy = text::gbk("男");
    static const std::string kGirl = text::gbk("女");
    static const std::string kScoreFields[3] = {text::gbk("总分"), text::gbk("指标分数一"), text::gbk("指标分数二")};

    // Classes as the summary takes them: 班级 within 1e-7 of c, 1 ≤ c ≤ N. Kept in a map, so a huge
    // class count costs nothing beyond the classes that have students.
    struct Sums {
        std::array<std::int64_t, 3> score{};
        std::int64_t records = 0, boys = 0, girls = 0;
    };
    std::map<std::int64_t, Sums> classes;
    for (store.goToFirst(); !store.afterLast(); store.skip()) {
        const double value = tables::fieldNumber(store.read(kClassField));
        const double nearest = std::round(value);
        if (!(std::fabs(value - nearest) <= 1e-7) || nearest < 1 || nearest > classCount) {
            continue;
        }
        Sums& s = classes[static_cast<std::int64_t>(nearest)];
        for (std::size_t k = 0; k < 3; ++k) {
            s.score[k] += static_cast<std::int64_t>(tables::fieldNumber(store.read(kScoreFields[k])));
        }
        ++s.records;
        const auto gender = store.read(kGenderField);
        if (const auto* g = std::get_if<std::string>(&gender)) {
            s.boys += *g == kBoy ? 1 : 0;
            s.girls += *g == kGirl ? 1 : 0;
        }
    }
    store.goToFirst();

    BalanceFigures figures;
    if (classCount < 1) {
        return figures;
    }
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
        if (someEmpty) {
            consider(average(nullptr, k));
        }
        // floor(100 · (high − low)), exactly: the averages' own rounding never takes a hundredth off.
        const Wide numerator = 100 * (high.first * low.second - low.first * high.second);
        const Wide denominator = high.second * low.second;
        figures.spreadHundredths[k] = static_cast<std::int64_t>(numerator / denominator);
    }
    std::int64_t headHigh = 0, headLow = someEmpty ? 0 : std::numeric_limits<std::int64_t>::max();
    std::int64_t boysHigh = 0, boysLow = headLow;
    for (const auto& [cls, s] : classes) {
        headHigh = std::max(headHigh, s.boys + s.girls);
        headLow = std::min(headLow, s.boys + s.girls);
        boysHigh = std::max(boysHigh, s.boys);
        boysLow = std::min(boysLow, s.boys);
    }
    figures.headCountDifference = headHigh - headLow;
    figures.boysDifference = boysHigh - boysLow;
    return figures;
}

std::string balanceLine(const BalanceFigures& figures) {
    using text::gbk;
    return gbk("均衡度：总分极差") + hundredths(figures.spreadHundredths[0]) + gbk("  指标分数一极差") +
           hundredths(figures.spreadHundredths[1]) + gbk("  指标分数二极差") + hundredths(figures.spreadHundredths[2]) +
           gbk("  人数差") + text::fromInteger(figures.headCountDifference) + gbk("  男生人数差") +
           text::fromInteger(figures.boysDifference) + "\r\n";
}

void runBalancedDivisionCommand(core::CommandContext& context) {
    auto& window = context.window;
    const std::string prompt = text::gbk("请输入要分的班级数量（整数）");
    if (const auto typed = context.desktop.inputBox(prompt, prompt, "2", true)) {
        window.requestedClassCount = text::toInteger(*typed);
    }
    window.classCountBox.setText(text::fromInteger(window.requestedClassCount));
    window.statusLine.setText(text::gbk("正在分班，请稍后......"));
    window.summaryBox.setText({});

    window.classCount = classCountFromBox(window.classCountBox.text());
    context.desktop.showWaitCursor();
    const auto overrides = overrideFile(context.overrideFile);
    const BalancedResult result = balanceClasses(stagedStudents(window.stagingList), window.classCount, *overrides,
                                                 readGroupRules(context.overrideFile));
    const bool written = writeDivisionTable(context, result.classes);

    reloadDivisionList(context);
    writeClassSummary(context);
    // The balance line describes what the division table holds; the rule lines describe this division,
    // so they only stand when it was written.
    if (context.store.open(context.paths.division())) {
        window.summaryBox.append(balanceLine(balanceFigures(context.store, window.classCount)));
        context.store.close();
    }
    std::string ruleLines;
    if (written) {
        for (const RuleIssue& issue : result.issues) {
            const std::string line = describe(issue) + "\r\n";
            ruleLines += line;
            window.summaryBox.append(line);
        }
    }
    window.adjustments.startAfresh(core::AdjustmentHistory::Division::Balanced, ruleLines);
    window.statusLine.setText(text::gbk("分班完毕！"));
}

}  // namespace quorvel::division
