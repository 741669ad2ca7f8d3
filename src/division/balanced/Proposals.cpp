#include "division/balanced/Proposals.h"

#include <algorithm>
#include <optional>

#include "division/balanced/Bands.h"
#include "division/balanced/Evening.h"
#include "division/balanced/State.h"
#include "text/Gb18030.h"

namespace quorvel::division {
namespace {

using balanced::ClassNumber;
using balanced::floorDiv;
using balanced::StudentIndex;
using balanced::Wide;

constexpr std::size_t kGenderTenths = balanced::kGenders * static_cast<std::size_t>(kBands);

// Per class the sums and counts the balance line is made of; a swap changes those of two classes.
class ClassTotals {
public:
    ClassTotals(const std::vector<BalancedStudent>& students, const std::vector<std::int32_t>& classes,
                std::int32_t classCount, bool sizesSet)
        : m_students(students), m_classes(static_cast<std::size_t>(std::max(classCount, 0))), m_sizesSet(sizesSet) {
        m_subjects = students.empty() ? 0 : students[0].subjects.size();
        std::size_t values = 0;
        for (std::size_t category = 0; !students.empty() && category < students[0].categories.size(); ++category) {
            std::int32_t highest = 0;
            for (const BalancedStudent& one : students) {
                highest = std::max(highest, one.categories[category]);
            }
            m_firstValue.push_back(values);
            values += static_cast<std::size_t>(highest) + 1;
        }
        m_firstValue.push_back(values);
        m_genderTenth = balanced::scoreBandsOf(students);
        m_wholeTenth = balanced::wholeRosterBands(students);
        m_width = kCountsStart + kGenderTenths + static_cast<std::size_t>(kBands) + values + 2 * m_subjects;
        m_totals.assign(m_classes * m_width, 0);
        for (StudentIndex student = 0; student < students.size(); ++student) {
            if (classes[student] >= 1 && classes[student] <= classCount) {
                add(student, static_cast<std::size_t>(classes[student] - 1), 1);
                ++m_placed;
            }
        }
    }

    // Moves `student` from class `from` to `to` (numbers 1…N) in the totals.
    void move(StudentIndex student, ClassNumber from, ClassNumber to) {
        add(student, static_cast<std::size_t>(from - 1), -1);
        add(student, static_cast<std::size_t>(to - 1), 1);
    }

    BalanceSpreads spreads() const {
        BalanceSpreads out;
        if (m_classes == 0) {
            return out;
        }
        for (std::size_t score = 0; score < 3; ++score) {
            out.scoreSpreads[score] = scoreSpread(score);
        }
        out.headCountDifference = countDifference([&](std::size_t c) { return at(c, kBoys) + at(c, kGirls); });
        out.boysDifference = countDifference([&](std::size_t c) { return at(c, kBoys); });
        for (std::size_t group = 0; group < kGenderTenths; ++group) {
            out.bandDifference = std::max(
                out.bandDifference, countDifference([&](std::size_t c) { return at(c, kCountsStart + group); }));
        }
        for (std::size_t tenth = 0; tenth < static_cast<std::size_t>(kBands); ++tenth) {
            out.wholeBandDifference =
                std::max(out.wholeBandDifference,
                         countDifference([&](std::size_t c) { return at(c, kCountsStart + kGenderTenths + tenth); }));
        }
        for (std::size_t subject = 0; subject < m_subjects; ++subject) {
            out.subjectSpreads.push_back(subjectSpread(subject));
        }
        for (std::size_t category = 0; category + 1 < m_firstValue.size(); ++category) {
            std::int64_t spread = 0;
            for (std::size_t value = m_firstValue[category]; value < m_firstValue[category + 1]; ++value) {
                spread = std::max(spread, valueSpread(valuesStart() + value));
            }
            out.categorySpreads.push_back(spread);
        }
        return out;
    }

private:
    // Columns of a class's row: size, boys, girls, the three score sums, then the counts of each gender
    // tenth, of each whole-roster tenth and of each category value, then per subject its sum and cells.
    static constexpr std::size_t kSize = 0, kBoys = 1, kGirls = 2, kScoreSums = 3, kCountsStart = 6;
    std::size_t valuesStart() const { return kCountsStart + kGenderTenths + static_cast<std::size_t>(kBands); }
    std::size_t subjectsStart() const { return valuesStart() + m_firstValue.back(); }
    std::int64_t at(std::size_t classIndex, std::size_t column) const { return m_totals[classIndex * m_width + column]; }

    void add(StudentIndex student, std::size_t classIndex, std::int64_t sign) {
        const BalancedStudent& one = m_students[student];
        std::int64_t* row = &m_totals[classIndex * m_width];
        row[kSize] += sign;
        row[kBoys] += one.gender == Gender::Boy ? sign : 0;
        row[kGirls] += one.gender == Gender::Girl ? sign : 0;
        for (std::size_t score = 0; score < 3; ++score) {
            row[kScoreSums + score] += sign * one.scores[score];
        }
        row[kCountsStart + balanced::kindOf(one.gender, m_genderTenth[student])] += sign;
        row[kCountsStart + kGenderTenths + static_cast<std::size_t>(m_wholeTenth[student])] += sign;
        for (std::size_t category = 0; category < one.categories.size(); ++category) {
            row[valuesStart() + m_firstValue[category] + static_cast<std::size_t>(std::max(0, one.categories[category]))] +=
                sign;
        }
        for (std::size_t subject = 0; subject < m_subjects; ++subject) {
            if (one.subjects[subject] != kMissingSubject) {
                row[subjectsStart() + 2 * subject] += sign * one.subjects[subject];
                row[subjectsStart() + 2 * subject + 1] += sign;
            }
        }
    }

    template <typename Count>
    std::int64_t countDifference(Count&& count) const {
        std::int64_t high = count(0);
        std::int64_t low = high;
        for (std::size_t c = 1; c < m_classes; ++c) {
            high = std::max(high, count(c));
            low = std::min(low, count(c));
        }
        return high - low;
    }

    // Over classes 1…N, an empty one averaging 0: 100 · (highest − lowest average) rounded half up.
    std::int64_t scoreSpread(std::size_t score) const {
        Wide highSum = 0, highCount = 1, lowSum = 0, lowCount = 1;
        for (std::size_t c = 0; c < m_classes; ++c) {
            const Wide sum = at(c, kSize) == 0 ? 0 : at(c, kScoreSums + score);
            const Wide count = at(c, kSize) == 0 ? 1 : at(c, kSize);
            if (c == 0 || sum * highCount > highSum * count) {
                highSum = sum;
                highCount = count;
            }
            if (c == 0 || sum * lowCount < lowSum * count) {
                lowSum = sum;
                lowCount = count;
            }
        }
        const Wide numerator = 100 * (highSum * lowCount - lowSum * highCount);
        const Wide denominator = highCount * lowCount;
        return static_cast<std::int64_t>((2 * numerator + denominator) / (2 * denominator));
    }

    // The highest less the lowest of the classes' averages rounded half up to hundredths, over the
    // classes with a number in that subject.
    std::int64_t subjectSpread(std::size_t subject) const {
        std::optional<std::int64_t> high, low;
        for (std::size_t c = 0; c < m_classes; ++c) {
            const std::int64_t cells = at(c, subjectsStart() + 2 * subject + 1);
            if (cells == 0) {
                continue;
            }
            const Wide sum = at(c, subjectsStart() + 2 * subject);
            const auto average = static_cast<std::int64_t>(floorDiv(2 * sum + cells, 2 * static_cast<Wide>(cells)));
            high = std::max(high.value_or(average), average);
            low = std::min(low.value_or(average), average);
        }
        return high ? *high - *low : 0;
    }

    // One category value's largest difference between classes, hundredths of a student; with set sizes
    // each count scaled to a class of the average size.
    std::int64_t valueSpread(std::size_t column) const {
        if (!m_sizesSet) {
            return countDifference([&](std::size_t c) { return at(c, column); }) * 100;
        }
        std::optional<std::size_t> high, low;
        for (std::size_t c = 0; c < m_classes; ++c) {
            if (at(c, kSize) == 0) {
                continue;
            }
            if (!high || balanced::lessThan(at(*high, column), at(*high, kSize), at(c, column), at(c, kSize))) {
                high = c;
            }
            if (!low || balanced::lessThan(at(c, column), at(c, kSize), at(*low, column), at(*low, kSize))) {
                low = c;
            }
        }
        if (!high) {
            return 0;
        }
        const Wide numerator = (static_cast<Wide>(at(*high, column)) * at(*low, kSize) -
                                static_cast<Wide>(at(*low, column)) * at(*high, kSize)) *
                               m_placed * 100;
        const Wide denominator = static_cast<Wide>(at(*high, kSize)) * at(*low, kSize) * static_cast<Wide>(m_classes);
        return static_cast<std::int64_t>(floorDiv(2 * numerator + denominator, 2 * denominator));
    }

    const std::vector<BalancedStudent>& m_students;
    std::size_t m_classes;
    bool m_sizesSet;
    std::size_t m_subjects = 0;
    std::vector<std::size_t> m_firstValue;  // per category its first value's column, then the end
    std::vector<std::int32_t> m_genderTenth;
    std::vector<std::int32_t> m_wholeTenth;
    std::size_t m_width = 0;
    std::int64_t m_placed = 0;
    std::vector<std::int64_t> m_totals;  // per class a row of m_width columns
};

// Whether moving `student` into class `to` (with `partner` leaving it) puts it beside a member of one
// of its keep-apart groups.
bool meetsApartPartner(const balanced::Constraints& rules, const std::vector<std::int32_t>& classes,
                       StudentIndex student, StudentIndex partner, ClassNumber to) {
    for (const balanced::GroupIndex group : rules.apartGroupsOf[student]) {
        for (const StudentIndex member : rules.apartGroups[group]) {
            if (member != student && member != partner && classes[member] == to) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

BalanceCost costOf(const BalanceSpreads& spreads) {
    BalanceCost cost;
    const auto beyond = [&](std::int64_t value, std::int64_t allowed) {
        cost.beyondAllowance += std::max<std::int64_t>(0, value - allowed);
    };
    beyond(spreads.headCountDifference, 1);
    beyond(spreads.boysDifference, 1);
    beyond(spreads.bandDifference, 2);
    beyond(spreads.wholeBandDifference, 2);
    for (const std::int64_t spread : spreads.categorySpreads) {
        beyond((spread + 99) / 100, 1);
    }
    // 总分 first, as the balanced division weighs it: its spread counts four times.
    cost.spreadSum += 4 * spreads.scoreSpreads[0] + spreads.scoreSpreads[1] + spreads.scoreSpreads[2];
    for (const std::int64_t spread : spreads.subjectSpreads) {
        cost.spreadSum += spread;
    }
    return cost;
}

BalanceSpreads balanceSpreads(const std::vector<BalancedStudent>& students, const std::vector<std::int32_t>& classes,
                              std::int32_t classCount, bool sizesSet) {
    return ClassTotals(students, classes, classCount, sizesSet).spreads();
}

Proposals proposeSwaps(const std::vector<BalancedStudent>& students, const std::vector<std::int32_t>& classes,
                       std::int32_t classCount, const balanced::Constraints& rules, bool sizesSet,
                       StudentIndex student, std::int32_t target, std::size_t most) {
    Proposals result;
    ClassTotals totals(students, classes, classCount, sizesSet);
    result.now = totals.spreads();
    const ClassNumber from = classes[student];
    const std::vector<char> inUnit = balanced::unitMembers(rules);
    if (target < 1 || target > classCount) {
        result.refusal = text::gbk("您输入的班级数字超出了分班范围！");
    } else if (from < 1 || from > classCount) {
        result.refusal = text::gbk("该学生不在任何班级中，无法调换。");
    } else if (from == target) {
        result.refusal = text::gbk("该学生已在这个班级中。");
    } else if (rules.immobile[student]) {
        result.refusal = text::gbk("该学生已固定在本班，请先取消固定。");
    } else if (inUnit[student]) {
        result.refusal = text::gbk("该学生属于同班组，不能单独调换。");
    }
    if (!result.refusal.empty()) {
        return result;
    }
    for (StudentIndex partner = 0; partner < students.size(); ++partner) {
        if (classes[partner] != target || rules.immobile[partner] || inUnit[partner] ||
            meetsApartPartner(rules, classes, student, partner, target) ||
            meetsApartPartner(rules, classes, partner, student, from)) {
            continue;
        }
        totals.move(student, from, target);
        totals.move(partner, target, from);
        SwapProposal proposal{partner, totals.spreads(), {}};
        proposal.cost = costOf(proposal.after);
        totals.move(partner, from, target);
        totals.move(student, target, from);
        // Kept sorted, at most `most`: a later student of equal cost stays behind an earlier one.
        const auto place = std::upper_bound(result.proposals.begin(), result.proposals.end(), proposal.cost,
                                            [](const BalanceCost& cost, const SwapProposal& p) { return cost < p.cost; });
        if (static_cast<std::size_t>(place - result.proposals.begin()) < most) {
            result.proposals.insert(place, std::move(proposal));
            if (result.proposals.size() > most) {
                result.proposals.pop_back();
            }
        }
    }
    if (result.proposals.empty()) {
        result.refusal = text::gbk("这个班级中没有可以与该学生交换而不违反规则的学生。");
    }
    return result;
}

}  // namespace quorvel::division
