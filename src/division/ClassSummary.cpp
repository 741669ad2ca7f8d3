/*
 * Turns the records of the current division table into averages and head-counts per class, and
 * those into the Chinese summary text. classSums gathers raw sums in a single pass, figuresOf
 * divides them, and summaryLineAppends words the result in pieces, which are either joined into
 * one string or appended to the summary box. The caller must have the division table open and
 * current, since the sums come from whatever table the store holds as current. Class c sits at
 * index c − 1 of the vectors.
 */
#include "division/ClassSummary.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::division {
namespace {

// A 班级 of 3.00000005 counts as class 3, while 3.001 belongs to no class and enters none of the
// sums.
constexpr double kClassTolerance = 1e-7;

// F: whole part w and fraction f (f has the value's sign); a fraction above 0.999999999999 in
// magnitude counts as a whole step, else the largest whole number not above the value.
std::int32_t floorStep(double value) {
    const double whole = std::trunc(value);
    const double fraction = value - whole;
    double result;
    // Multiplying by 100 can land just under a whole number: 0.29 × 100 is 28.999999999999996 as a
    // double, which a plain floor would show as 0.28. Its fraction is above the limit, so the step
    // becomes 29.
    if (std::fabs(fraction) > 0.999999999999) {
        result = value > 0 ? whole + 1 : whole - 1;
    } else {
        // Floor, not the truncated part, so that negative values also go down: −2.5 gives −3.
        result = std::floor(value);
    }
    // Held as a 32-bit integer: averages beyond ±21474836.47 show as the limit.
    return text::truncateToInt32(result);
}

}  // namespace

// 85.678 becomes the step 8567 and then 85.67. The divisor is a double because the step is an
// integer, and an integer division would drop the hundredths.
double floorToHundredths(double average) { return floorStep(average * 100) / 100.0; }

std::vector<ClassSums> classSums(tables::TableStore& store, std::int32_t classCount) {
    // The names and values are converted once, at the first call, and then shared by later calls.
    static const std::string kClassField = text::gbk("班级");
    static const std::string kGenderField = text::gbk("性别");
    static const std::string kBoy = text::gbk("男");
    static const std::string kGirl = text::gbk("女");
    static const std::string kScore1 = text::gbk("指标分数一");
    static const std::string kScore2 = text::gbk("指标分数二");
    static const std::string kTotal = text::gbk("总分");

    // One pass for all classes instead of six per class: each class's sums see its records in the
    // same order, so the averages are the very same doubles.
    std::vector<ClassSums> sums(static_cast<std::size_t>(std::max(classCount, 0)));
    const tables::TableData* table = store.currentData();
    // Without a current table the result still has classCount entries, all zero, so a summary
    // built from it keeps one line per class.
    if (table == nullptr) {
        return sums;
    }
    const tables::FieldDef* classField = table->field(kClassField);
    const tables::FieldDef* genderField = table->field(kGenderField);
    const tables::FieldDef* score1 = table->field(kScore1);
    const tables::FieldDef* score2 = table->field(kScore2);
    const tables::FieldDef* total = table->field(kTotal);
    for (std::size_t i = 0; i < table->recordCount(); ++i) {
        const char* record = table->record(i);
        const double classValue = tables::fieldNumberIn(record, classField);
        const double nearest = std::round(classValue);
        // Written as a negated "within tolerance" so that a NaN, for which comparisons are false,
        // is skipped too. The range test guards the index below: a 班级 of 0, or a manual assignment
        // to class 12 when there are 10 classes, is left out of the sums.
        if (!(std::fabs(classValue - nearest) <= kClassTolerance) || nearest < 1 || nearest > classCount) {
            continue;
        }
        ClassSums& s = sums[static_cast<std::size_t>(nearest) - 1];
        s.score1 += tables::fieldNumberIn(record, score1);
        s.score2 += tables::fieldNumberIn(record, score2);
        s.total += tables::fieldNumberIn(record, total);
        // Counted whatever the 性别 holds. Three records, one of them with a blank 性别, are averaged
        // over 3 but give boys + girls = 2.
        ++s.records;
        if (genderField != nullptr && genderField->type == tables::FieldType::Text) {
            const std::string_view gender = tables::textIn(record, *genderField);
            s.boys += gender == kBoy ? 1 : 0;
            s.girls += gender == kGirl ? 1 : 0;
        }
    }
    return sums;
}

ClassFigures figuresOf(const ClassSums& s) {
    const double n = static_cast<double>(s.records);
    // A class with no records gets zeros; dividing would give 0/0, a NaN, for its averages.
    return s.records == 0 ? ClassFigures{} : ClassFigures{s.score1 / n, s.score2 / n, s.total / n, s.boys, s.girls};
}

std::vector<ClassFigures> allClassFigures(tables::TableStore& store, std::int32_t classCount) {
    std::vector<ClassFigures> figures;
    for (const ClassSums& s : classSums(store, classCount)) {
        figures.push_back(figuresOf(s));
    }
    return figures;
}

std::vector<std::string> summaryLineAppends(std::int32_t classNumber, const ClassFigures& figures) {
    const std::string fourBlanks = "    ";
    // Both counts are widened before the addition, so the sum can't overflow 32 bits.
    const double headCount = static_cast<double>(figures.boys) + static_cast<double>(figures.girls);
    return {
        text::fromInteger(classNumber) + text::gbk("班    指标分数一平均成绩为") +
            text::fromNumber(floorToHundredths(figures.average1)) + text::gbk("分") + fourBlanks,
        text::gbk("指标分数二平均成绩为") + text::fromNumber(floorToHundredths(figures.average2)) + text::gbk("分") +
            fourBlanks,
        text::gbk(" 总平均成绩为") + text::fromNumber(floorToHundredths(figures.average3)) + text::gbk("分") +
            fourBlanks,
        text::gbk("男生人数") + text::fromInteger(figures.boys) + "  ",
        text::gbk("女生人数") + text::fromInteger(figures.girls),
        text::gbk("       共") + text::fromNumber(headCount) + text::gbk("人"),
        "\r\n",
    };
}

// The pieces carry their own blanks and line end, so they are joined without a separator.
std::string summaryLine(std::int32_t classNumber, const ClassFigures& figures) {
    std::string line;
    for (const auto& piece : summaryLineAppends(classNumber, figures)) {
        line += piece;
    }
    return line;
}

// Adds to what the box already holds; showDivision empties the box beforehand, or the lines of the
// last division would stay above the new ones.
void appendSummaryLines(ui::TextControl& summaryBox, const std::vector<ClassSums>& sums) {
    for (std::size_t c = 0; c < sums.size(); ++c) {
        for (const auto& piece : summaryLineAppends(static_cast<std::int32_t>(c + 1), figuresOf(sums[c]))) {
            summaryBox.append(piece);
        }
    }
}

}  // namespace quorvel::division
