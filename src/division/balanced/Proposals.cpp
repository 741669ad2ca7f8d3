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

// How many times 总分's spread counts in a proposal's cost (the balanced division weighs it most), and
// what a student beyond the counts' allowance costs there: as much as a point of spreads. Counts kept
// within their allowance at any price would leave few partners, some of them far off in the averages.
constexpr std::int64_t kTotalWeightInCost = 16;
constexpr std::int64_t kCountWeightInCost = 100;

// Proposals in order: by cost, then by drift (the balance line's spreads only see the extreme classes,
// so of proposals alike there, the one that leaves the two classes nearest the roster's averages).
bool better(const SwapProposal& x, const SwapProposal& y) {
    return x.cost != y.cost ? x.cost < y.cost : x.drift < y.drift;
}

// The highest and the lowest of one figure over some classes, each a fraction (a count over 1).
struct Extent {
    Wide highNumerator = 0, highDenominator = 1, lowNumerator = 0, lowDenominator = 1;
    bool any = false;

    void add(Wide numerator, Wide denominator) {
        if (!any || numerator * highDenominator > highNumerator * denominator) {
            highNumerator = numerator;
            highDenominator = denominator;
        }
        if (!any || numerator * lowDenominator < lowNumerator * denominator) {
            lowNumerator = numerator;
            lowDenominator = denominator;
        }
        any = true;
    }
    // highest − lowest as numerator and denominator.
    Wide differenceNumerator() const { return highNumerator * lowDenominator - lowNumerator * highDenominator; }
    Wide differenceDenominator() const { return highDenominator * lowDenominator; }
};

// Per class the sums and counts the balance line is made of; a swap changes those of two classes, so
// the figures of a swap are the extents over the other classes (worked out once per request) with the
// two changed rows added.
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
        m_all.assign(m_width, 0);
        for (StudentIndex student = 0; student < students.size(); ++student) {
            if (classes[student] >= 1 && classes[student] <= classCount) {
                add(student, row(static_cast<std::size_t>(classes[student] - 1)), 1);
                add(student, m_all.data(), 1);
                ++m_placed;
            }
        }
    }

    BalanceSpreads spreads() const {
        std::vector<Extent> extents(figureCount());
        for (std::size_t c = 0; c < m_classes; ++c) {
            addClass(&m_totals[c * m_width], extents);
        }
        return finish(extents);
    }

    // The proposals that move `student` from its class `from` to class `to` (numbers 1…N): each
    // exchange judged on the two classes it changes, the others as they are.
    class Exchanges {
    public:
        Exchanges(const ClassTotals& totals, StudentIndex student, ClassNumber from, ClassNumber to)
            : m_totals(totals),
              m_student(student),
              m_from(static_cast<std::size_t>(from - 1)),
              m_to(static_cast<std::size_t>(to - 1)) {
            m_others.assign(totals.figureCount(), Extent{});
            for (std::size_t c = 0; c < totals.m_classes; ++c) {
                if (c != m_from && c != m_to) {
                    totals.addClass(&totals.m_totals[c * totals.m_width], m_others);
                }
            }
        }

        // The student swapped with `partner` and, with `second`, its first student (of the student's
        // class) swapped with its second too: the figures, cost and drift after.
        SwapProposal judge(StudentIndex partner,
                           std::optional<std::pair<StudentIndex, StudentIndex>> second = std::nullopt) {
            startRow(m_fromRow, m_from);
            startRow(m_toRow, m_to);
            exchange(m_student, partner);
            if (second) {
                exchange(second->first, second->second);
            }
            m_extents = m_others;
            m_totals.addClass(m_fromRow.data(), m_extents);
            m_totals.addClass(m_toRow.data(), m_extents);
            SwapProposal proposal{partner, second, m_totals.finish(m_extents), {},
                                  m_totals.drift(m_fromRow.data()) + m_totals.drift(m_toRow.data())};
            proposal.cost = costOf(proposal.after);
            return proposal;
        }

    private:
        void startRow(std::vector<std::int64_t>& copy, std::size_t classIndex) const {
            const auto start = m_totals.m_totals.begin() + static_cast<std::ptrdiff_t>(classIndex * m_totals.m_width);
            copy.assign(start, start + static_cast<std::ptrdiff_t>(m_totals.m_width));
        }

        // `leaving` (of the first class) and `arriving` (of the second) change places in the copies.
        void exchange(StudentIndex leaving, StudentIndex arriving) {
            m_totals.add(leaving, m_fromRow.data(), -1);
            m_totals.add(leaving, m_toRow.data(), 1);
            m_totals.add(arriving, m_toRow.data(), -1);
            m_totals.add(arriving, m_fromRow.data(), 1);
        }

        const ClassTotals& m_totals;
        StudentIndex m_student;
        std::size_t m_from;
        std::size_t m_to;
        std::vector<Extent> m_others;
        std::vector<Extent> m_extents;
        std::vector<std::int64_t> m_fromRow;
        std::vector<std::int64_t> m_toRow;
    };

    // Changes between two classes judged on those two, the others as they are: students leaving the
    // first for the second, and students coming back.
    class PairChanges {
    public:
        PairChanges(const ClassTotals& totals, ClassNumber first, ClassNumber second)
            : m_totals(totals),
              m_first(static_cast<std::size_t>(first - 1)),
              m_second(static_cast<std::size_t>(second - 1)) {
            m_others.assign(totals.figureCount(), Extent{});
            for (std::size_t c = 0; c < totals.m_classes; ++c) {
                if (c != m_first && c != m_second) {
                    totals.addClass(&totals.m_totals[c * totals.m_width], m_others);
                }
            }
        }

        // The figures after `leaving` (of the first class; none: npos) goes to the second and `arriving`
        // (of the second; none: npos) comes to the first.
        BalanceSpreads judge(StudentIndex leaving, StudentIndex arriving) {
            copyRow(m_firstRow, m_first);
            copyRow(m_secondRow, m_second);
            if (leaving != kNobody) {
                m_totals.add(leaving, m_firstRow.data(), -1);
                m_totals.add(leaving, m_secondRow.data(), 1);
            }
            if (arriving != kNobody) {
                m_totals.add(arriving, m_secondRow.data(), -1);
                m_totals.add(arriving, m_firstRow.data(), 1);
            }
            m_extents = m_others;
            m_totals.addClass(m_firstRow.data(), m_extents);
            m_totals.addClass(m_secondRow.data(), m_extents);
            return m_totals.finish(m_extents);
        }

        static constexpr StudentIndex kNobody = static_cast<StudentIndex>(-1);

    private:
        void copyRow(std::vector<std::int64_t>& copy, std::size_t classIndex) const {
            const auto start = m_totals.m_totals.begin() + static_cast<std::ptrdiff_t>(classIndex * m_totals.m_width);
            copy.assign(start, start + static_cast<std::ptrdiff_t>(m_totals.m_width));
        }

        const ClassTotals& m_totals;
        std::size_t m_first;
        std::size_t m_second;
        std::vector<Extent> m_others;
        std::vector<Extent> m_extents;
        std::vector<std::int64_t> m_firstRow;
        std::vector<std::int64_t> m_secondRow;
    };

    // `student` moves from class `from` to class `to` (numbers 1…N) in the totals.
    void move(StudentIndex student, ClassNumber from, ClassNumber to) {
        add(student, row(static_cast<std::size_t>(from - 1)), -1);
        add(student, row(static_cast<std::size_t>(to - 1)), 1);
    }

    // How far a class's averages are from the roster's, weighed as costOf weighs the spreads:
    // thousandths of a point, 总分's counted kTotalWeightInCost times.
    std::int64_t drift(const std::int64_t* row) const {
        Wide sum = 0;
        const auto away = [](Wide classSum, Wide classCount, Wide allSum, Wide allCount, Wide scale) {
            if (classCount == 0 || allCount == 0) {
                return Wide{0};
            }
            const Wide gap = classSum * allCount - allSum * classCount;
            return floorDiv((gap < 0 ? -gap : gap) * scale, classCount * allCount);
        };
        for (std::size_t score = 0; score < 3; ++score) {
            sum += (score == 0 ? kTotalWeightInCost : 1) *
                   away(row[kScoreSums + score], row[kSize], m_all[kScoreSums + score], m_all[kSize], 1000);
        }
        for (std::size_t subject = 0; subject < m_subjects; ++subject) {
            const std::size_t at = subjectsStart() + 2 * subject;
            sum += away(row[at], row[at + 1], m_all[at], m_all[at + 1], 10);  // hundredths of a point
        }
        return static_cast<std::int64_t>(sum);
    }

private:
    // Columns of a class's row: size, boys, girls, the three score sums, then the counts of each gender
    // tenth, of each whole-roster tenth and of each category value, then per subject its sum and cells.
    static constexpr std::size_t kSize = 0, kBoys = 1, kGirls = 2, kScoreSums = 3, kCountsStart = 6;
    std::size_t valuesStart() const { return kCountsStart + kGenderTenths + static_cast<std::size_t>(kBands); }
    std::size_t subjectsStart() const { return valuesStart() + m_firstValue.back(); }
    std::int64_t* row(std::size_t classIndex) { return &m_totals[classIndex * m_width]; }

    // The figures' extents, in this order: the three scores, head-counts, boys, the gender tenths, the
    // whole roster's tenths, the subjects, the category values.
    static constexpr std::size_t kHeads = 3, kBoyFigure = 4, kTenthFigures = 5;
    std::size_t subjectFigures() const { return kTenthFigures + kGenderTenths + static_cast<std::size_t>(kBands); }
    std::size_t valueFigures() const { return subjectFigures() + m_subjects; }
    std::size_t figureCount() const { return valueFigures() + m_firstValue.back(); }

    void add(StudentIndex student, std::int64_t* row, std::int64_t sign) const {
        const BalancedStudent& one = m_students[student];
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

    // One class's row into the extents: an empty class averages 0 in the scores and is left out of the
    // subjects (a class without cells in one) and, with set sizes, of the category values.
    void addClass(const std::int64_t* row, std::vector<Extent>& extents) const {
        const std::int64_t size = row[kSize];
        for (std::size_t score = 0; score < 3; ++score) {
            extents[score].add(size == 0 ? 0 : row[kScoreSums + score], size == 0 ? 1 : size);
        }
        extents[kHeads].add(row[kBoys] + row[kGirls], 1);
        extents[kBoyFigure].add(row[kBoys], 1);
        for (std::size_t tenth = 0; tenth < kGenderTenths + static_cast<std::size_t>(kBands); ++tenth) {
            extents[kTenthFigures + tenth].add(row[kCountsStart + tenth], 1);
        }
        for (std::size_t subject = 0; subject < m_subjects; ++subject) {
            const std::int64_t cells = row[subjectsStart() + 2 * subject + 1];
            if (cells != 0) {
                const Wide sum = row[subjectsStart() + 2 * subject];
                extents[subjectFigures() + subject].add(floorDiv(2 * sum + cells, 2 * static_cast<Wide>(cells)), 1);
            }
        }
        for (std::size_t value = 0; value < m_firstValue.back(); ++value) {
            if (!m_sizesSet) {
                extents[valueFigures() + value].add(row[valuesStart() + value], 1);
            } else if (size != 0) {
                extents[valueFigures() + value].add(row[valuesStart() + value], size);
            }
        }
    }

    BalanceSpreads finish(const std::vector<Extent>& extents) const {
        BalanceSpreads out;
        if (m_classes == 0) {
            return out;
        }
        // 100 · (highest − lowest average) rounded half up.
        for (std::size_t score = 0; score < 3; ++score) {
            const Wide numerator = 100 * extents[score].differenceNumerator();
            const Wide denominator = extents[score].differenceDenominator();
            out.scoreSpreads[score] = static_cast<std::int64_t>((2 * numerator + denominator) / (2 * denominator));
        }
        const auto count = [&](std::size_t figure) { return static_cast<std::int64_t>(extents[figure].differenceNumerator()); };
        out.headCountDifference = count(kHeads);
        out.boysDifference = count(kBoyFigure);
        for (std::size_t group = 0; group < kGenderTenths; ++group) {
            out.bandDifference = std::max(out.bandDifference, count(kTenthFigures + group));
        }
        for (std::size_t tenth = 0; tenth < static_cast<std::size_t>(kBands); ++tenth) {
            out.wholeBandDifference = std::max(out.wholeBandDifference, count(kTenthFigures + kGenderTenths + tenth));
        }
        for (std::size_t subject = 0; subject < m_subjects; ++subject) {
            out.subjectSpreads.push_back(count(subjectFigures() + subject));
        }
        for (std::size_t category = 0; category + 1 < m_firstValue.size(); ++category) {
            std::int64_t spread = 0;
            for (std::size_t value = m_firstValue[category]; value < m_firstValue[category + 1]; ++value) {
                spread = std::max(spread, valueSpread(extents[valueFigures() + value]));
            }
            out.categorySpreads.push_back(spread);
        }
        return out;
    }

    // One category value's largest difference between classes, hundredths of a student; with set sizes
    // each count scaled to a class of the average size.
    std::int64_t valueSpread(const Extent& extent) const {
        if (!extent.any) {
            return 0;
        }
        if (!m_sizesSet) {
            return static_cast<std::int64_t>(extent.differenceNumerator()) * 100;
        }
        const Wide numerator = extent.differenceNumerator() * m_placed * 100;
        const Wide denominator = extent.differenceDenominator() * static_cast<Wide>(m_classes);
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
    std::vector<std::int64_t> m_all;     // the row of every placed student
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

// Second swaps: for each student of the first class how many students of the target class are tried
// with it (those nearest in 总分 to what evens the first swap's 总分), and about how many pairs of swaps
// one request may judge: every single swap is tried as the first of a pair while that fits, the best
// kSecondSwapFirsts at least.
constexpr std::size_t kSecondSwapNeighbours = 16;
constexpr std::size_t kSecondSwapWork = 30'000;
constexpr std::size_t kSecondSwapFirsts = 8;

// For "student to target, partner back", the second swap between the same two classes (one more
// student of the student's class to the target class, one of the target class back) that keeps the
// balance best: the first swap moves 总分 by the two students' difference, and the second evens it.
class SecondSwaps {
public:
    template <typename Free>
    SecondSwaps(const std::vector<BalancedStudent>& students, const std::vector<std::int32_t>& classes,
                const balanced::Constraints& rules, Free&& free, StudentIndex student, ClassNumber target)
        : m_students(students), m_classes(classes), m_rules(rules), m_student(student), m_target(target),
          m_from(classes[student]) {
        for (StudentIndex one = 0; one < students.size(); ++one) {
            if (one != student && classes[one] == m_from && free(one)) {
                m_leavers.push_back(one);
            } else if (classes[one] == target && free(one)) {
                m_arrivals.push_back(one);
            }
        }
        std::stable_sort(m_arrivals.begin(), m_arrivals.end(),
                         [&](StudentIndex x, StudentIndex y) { return totalOf(x) < totalOf(y); });
    }

    // The best pair of swaps with `partner` as the first's, by costOf (ties: the earlier leaver, then
    // the nearer arrival); nullopt when the rules allow no second swap.
    std::optional<SwapProposal> best(StudentIndex partner, ClassTotals::Exchanges& exchanges) {
        std::swap(m_classes[m_student], m_classes[partner]);
        std::optional<SwapProposal> found;
        const std::int64_t moved = totalOf(m_student) - totalOf(partner);
        for (const StudentIndex leaver : m_leavers) {
            for (const StudentIndex arrival : nearest(totalOf(leaver) + moved, partner)) {
                if (meetsApartPartner(m_rules, m_classes, leaver, arrival, m_target) ||
                    meetsApartPartner(m_rules, m_classes, arrival, leaver, m_from)) {
                    continue;
                }
                SwapProposal proposal = exchanges.judge(partner, std::pair{leaver, arrival});
                if (!found || better(proposal, *found)) {
                    found = std::move(proposal);
                }
            }
        }
        std::swap(m_classes[m_student], m_classes[partner]);
        return found;
    }

    std::size_t leavers() const { return m_leavers.size(); }

private:
    std::int64_t totalOf(StudentIndex one) const { return m_students[one].scores[kTotalScore]; }

    // The arrivals (not `partner`) whose 总分 is nearest `wanted`, at most kSecondSwapNeighbours; of
    // two as near, the lower.
    const std::vector<StudentIndex>& nearest(std::int64_t wanted, StudentIndex partner) {
        m_nearest.clear();
        auto above = std::lower_bound(m_arrivals.begin(), m_arrivals.end(), wanted,
                                      [&](StudentIndex one, std::int64_t value) { return totalOf(one) < value; });
        auto below = above;
        while (m_nearest.size() < kSecondSwapNeighbours && (below != m_arrivals.begin() || above != m_arrivals.end())) {
            const bool takeBelow = above == m_arrivals.end() ||
                                   (below != m_arrivals.begin() && wanted - totalOf(*(below - 1)) <= totalOf(*above) - wanted);
            const StudentIndex one = takeBelow ? *--below : *above++;
            if (one != partner) {
                m_nearest.push_back(one);
            }
        }
        return m_nearest;
    }

    const std::vector<BalancedStudent>& m_students;
    std::vector<std::int32_t> m_classes;  // as they are, the first swap made while it is judged
    const balanced::Constraints& m_rules;
    StudentIndex m_student;
    ClassNumber m_target;
    ClassNumber m_from;
    std::vector<StudentIndex> m_leavers;   // of the student's class, free to move
    std::vector<StudentIndex> m_arrivals;  // of the target class, free to move, by 总分
    std::vector<StudentIndex> m_nearest;
};

}  // namespace

std::strong_ordering operator<=>(const BalanceCost& x, const BalanceCost& y) {
    const auto weighed = [](const BalanceCost& cost) { return cost.beyondAllowance * kCountWeightInCost + cost.spreadSum; };
    if (const auto order = weighed(x) <=> weighed(y); order != 0) {
        return order;
    }
    return x.beyondAllowance <=> y.beyondAllowance;
}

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
    // 总分 first, as the balanced division weighs it most.
    cost.spreadSum += kTotalWeightInCost * spreads.scoreSpreads[0] + spreads.scoreSpreads[1] + spreads.scoreSpreads[2];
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
                       StudentIndex student, std::int32_t target, std::size_t most, bool withSecondSwaps) {
    Proposals result;
    const ClassTotals totals(students, classes, classCount, sizesSet);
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
    const auto free = [&](StudentIndex one) { return !rules.immobile[one] && !inUnit[one]; };
    ClassTotals::Exchanges exchanges(totals, student, from, target);
    std::vector<SwapProposal> singles;
    for (StudentIndex partner = 0; partner < students.size(); ++partner) {
        if (classes[partner] != target || !free(partner) || meetsApartPartner(rules, classes, student, partner, target) ||
            meetsApartPartner(rules, classes, partner, student, from)) {
            continue;
        }
        singles.push_back(exchanges.judge(partner));
    }
    if (singles.empty()) {
        result.refusal = text::gbk("这个班级中没有可以与该学生交换而不违反规则的学生。");
        return result;
    }
    // Of equal cost and drift, the earlier student first.
    std::stable_sort(singles.begin(), singles.end(), better);
    std::vector<SwapProposal> all = singles;
    if (withSecondSwaps) {
        SecondSwaps seconds(students, classes, rules, free, student, target);
        const std::size_t firsts =
            std::max(kSecondSwapFirsts, kSecondSwapWork / (kSecondSwapNeighbours * std::max<std::size_t>(seconds.leavers(), 1)));
        for (std::size_t first = 0; first < std::min(singles.size(), firsts); ++first) {
            if (auto paired = seconds.best(singles[first].partner, exchanges)) {
                all.push_back(std::move(*paired));
            }
        }
        // Of equal cost and drift, a single swap first: it moves fewer students.
        std::stable_sort(all.begin(), all.end(), better);
    }
    all.resize(std::min(all.size(), most));
    result.proposals = std::move(all);
    return result;
}

namespace {

// How far figures are beyond a tolerance: the counts' students beyond (each weighing as much as the
// whole of the averages could), then the averages' hundredths beyond (总分 weighed as costOf weighs it).
std::int64_t beyondTolerance(const BalanceSpreads& figures, const BalanceSpreads& tolerance) {
    const auto over = [](std::int64_t value, std::int64_t allowed) { return std::max<std::int64_t>(0, value - allowed); };
    std::int64_t counts = over(figures.headCountDifference, tolerance.headCountDifference) +
                          over(figures.boysDifference, tolerance.boysDifference) +
                          over(figures.bandDifference, tolerance.bandDifference) +
                          over(figures.wholeBandDifference, tolerance.wholeBandDifference);
    for (std::size_t c = 0; c < figures.categorySpreads.size() && c < tolerance.categorySpreads.size(); ++c) {
        counts += (over(figures.categorySpreads[c], tolerance.categorySpreads[c]) + 99) / 100;
    }
    std::int64_t averages = kTotalWeightInCost * over(figures.scoreSpreads[0], tolerance.scoreSpreads[0]) +
                            over(figures.scoreSpreads[1], tolerance.scoreSpreads[1]) +
                            over(figures.scoreSpreads[2], tolerance.scoreSpreads[2]);
    for (std::size_t k = 0; k < figures.subjectSpreads.size() && k < tolerance.subjectSpreads.size(); ++k) {
        averages += over(figures.subjectSpreads[k], tolerance.subjectSpreads[k]);
    }
    constexpr std::int64_t kCountBeyondWeight = 1'000'000;
    return counts * kCountBeyondWeight + averages;
}

// The steps a repair may take before it gives up (each moves one or two students).
constexpr std::size_t kMostRepairSteps = 60;

}  // namespace

BalanceSpreads rebalanceTolerance(const BalanceSpreads& asMade) {
    BalanceSpreads tolerance = asMade;
    tolerance.headCountDifference = std::max<std::int64_t>(asMade.headCountDifference, 1);
    tolerance.boysDifference = std::max<std::int64_t>(asMade.boysDifference, 1);
    tolerance.bandDifference = std::max<std::int64_t>(asMade.bandDifference, 2);
    tolerance.wholeBandDifference = std::max<std::int64_t>(asMade.wholeBandDifference, 2);
    for (std::int64_t& spread : tolerance.categorySpreads) {
        spread = std::max<std::int64_t>(spread, 100);
    }
    for (std::int64_t& spread : tolerance.scoreSpreads) {
        spread = averageTolerance(spread);
    }
    for (std::int64_t& spread : tolerance.subjectSpreads) {
        spread = averageTolerance(spread);
    }
    return tolerance;
}

std::int64_t averageTolerance(std::int64_t asMade) {
    return asMade + std::max<std::int64_t>(kAverageSlack, asMade / 4);
}

bool withinTolerance(const BalanceSpreads& figures, const BalanceSpreads& tolerance) {
    return beyondTolerance(figures, tolerance) == 0;
}

namespace {

// A change the repair may make: `leaving` goes from class `first` to `second`, and `arriving` (when
// there is one) from `second` to `first`; with how far beyond the tolerance the figures are after it.
struct RepairChange {
    StudentIndex leaving = ClassTotals::PairChanges::kNobody, arriving = ClassTotals::PairChanges::kNobody;
    ClassNumber first = 0, second = 0;
    std::int64_t movedStudents = 0;
    std::int64_t beyond = 0;
    BalanceCost cost;
};

// The changes that lead nowhere better are still looked past this many at a time: the best of them
// each with the best change after it, so that a pair of changes gets out of a spot no single one does.
constexpr std::size_t kLookaheads = 12;

class Repair {
public:
    Repair(const std::vector<BalancedStudent>& students, const balanced::Constraints& rules, std::int32_t classCount,
           const BalanceSpreads& tolerance)
        : m_students(students), m_rules(rules), m_classCount(classCount), m_tolerance(tolerance),
          m_inUnit(balanced::unitMembers(rules)) {}

    std::int64_t beyond(const ClassTotals& totals) const { return beyondTolerance(totals.spreads(), m_tolerance); }

    // Every change on `classes`: the best that takes the figures below `now` per student moved (of equal
    // gains the lower cost, then the first found), and the kLookaheads that leave them least beyond.
    void scan(const ClassTotals& totals, const std::vector<std::int32_t>& classes, std::int64_t now,
              std::optional<RepairChange>& best, std::vector<RepairChange>* nearest) const {
        std::vector<std::vector<StudentIndex>> members(static_cast<std::size_t>(m_classCount) + 1);
        for (StudentIndex one = 0; one < m_students.size(); ++one) {
            if (!m_rules.immobile[one] && !m_inUnit[one] && classes[one] >= 1 && classes[one] <= m_classCount) {
                members[static_cast<std::size_t>(classes[one])].push_back(one);
            }
        }
        const auto consider = [&](const BalanceSpreads& after, RepairChange change) {
            change.beyond = beyondTolerance(after, m_tolerance);
            change.cost = costOf(after);
            if (nearest != nullptr) {
                const auto at = std::upper_bound(nearest->begin(), nearest->end(), change,
                                                 [](const RepairChange& x, const RepairChange& y) { return x.beyond < y.beyond; });
                if (nearest->size() < kLookaheads || at != nearest->end()) {
                    nearest->insert(at, change);
                    if (nearest->size() > kLookaheads) {
                        nearest->pop_back();
                    }
                }
            }
            const std::int64_t gain = now - change.beyond;
            if (gain <= 0) {
                return;
            }
            const std::int64_t order = best ? gain * best->movedStudents - (now - best->beyond) * change.movedStudents : 1;
            if (order > 0 || (order == 0 && change.cost < best->cost)) {
                best = change;
            }
        };
        for (ClassNumber first = 1; first <= m_classCount; ++first) {
            for (ClassNumber second = 1; second <= m_classCount; ++second) {
                if (first == second) {
                    continue;
                }
                ClassTotals::PairChanges pair(totals, first, second);
                const auto& leavers = members[static_cast<std::size_t>(first)];
                for (const StudentIndex leaving : leavers) {
                    if (!meetsApartPartner(m_rules, classes, leaving, ClassTotals::PairChanges::kNobody, second)) {
                        consider(pair.judge(leaving, ClassTotals::PairChanges::kNobody),
                                 {leaving, ClassTotals::PairChanges::kNobody, first, second, 1, 0, {}});
                    }
                }
                if (second < first) {
                    continue;  // a swap is the same both ways: judged once
                }
                // Swaps of students of one gender: a swap keeps the head-counts and the boys, and only
                // swaps fine-tune the averages; one across tenths is judged by the tenths' counts too.
                for (const StudentIndex leaving : leavers) {
                    for (const StudentIndex arriving : members[static_cast<std::size_t>(second)]) {
                        if (m_students[arriving].gender != m_students[leaving].gender ||
                            meetsApartPartner(m_rules, classes, leaving, arriving, second) ||
                            meetsApartPartner(m_rules, classes, arriving, leaving, first)) {
                            continue;
                        }
                        consider(pair.judge(leaving, arriving), {leaving, arriving, first, second, 2, 0, {}});
                    }
                }
            }
        }
    }

    static void apply(const RepairChange& change, ClassTotals& totals, std::vector<std::int32_t>& classes) {
        totals.move(change.leaving, change.first, change.second);
        classes[change.leaving] = change.second;
        if (change.arriving != ClassTotals::PairChanges::kNobody) {
            totals.move(change.arriving, change.second, change.first);
            classes[change.arriving] = change.first;
        }
    }

private:
    const std::vector<BalancedStudent>& m_students;
    const balanced::Constraints& m_rules;
    std::int32_t m_classCount;
    const BalanceSpreads& m_tolerance;
    std::vector<char> m_inUnit;
};

}  // namespace

std::optional<std::vector<std::int32_t>> leastMovingRebalance(const std::vector<BalancedStudent>& students,
                                                              std::vector<std::int32_t> classes,
                                                              std::int32_t classCount,
                                                              const balanced::Constraints& rules, bool sizesSet,
                                                              const BalanceSpreads& tolerance,
                                                              const std::function<void()>& progress) {
    if (classCount < 2 || students.empty()) {
        return classes;
    }
    ClassTotals totals(students, classes, classCount, sizesSet);
    const Repair repair(students, rules, classCount, tolerance);
    std::int64_t now = repair.beyond(totals);
    for (std::size_t step = 0; now > 0; ++step) {
        if (step == kMostRepairSteps) {
            return std::nullopt;
        }
        std::optional<RepairChange> best;
        std::vector<RepairChange> nearest;
        repair.scan(totals, classes, now, best, &nearest);
        if (progress) {
            progress();
        }
        if (best) {
            Repair::apply(*best, totals, classes);
            now = best->beyond;
            continue;
        }
        // No single change helps: the best pair of changes whose first is among the nearest.
        std::optional<std::pair<RepairChange, RepairChange>> pair;
        for (const RepairChange& first : nearest) {
            ClassTotals tried = totals;
            std::vector<std::int32_t> triedClasses = classes;
            Repair::apply(first, tried, triedClasses);
            std::optional<RepairChange> second;
            repair.scan(tried, triedClasses, now, second, nullptr);
            if (progress) {
                progress();
            }
            if (!second) {
                continue;
            }
            const std::int64_t moved = first.movedStudents + second->movedStudents;
            const std::int64_t order =
                pair ? (now - second->beyond) * (pair->first.movedStudents + pair->second.movedStudents) -
                           (now - pair->second.beyond) * moved
                     : 1;
            if (order > 0) {
                pair = std::pair{first, *second};
            }
        }
        if (!pair) {
            return std::nullopt;  // no change or pair of changes brings the figures nearer
        }
        Repair::apply(pair->first, totals, classes);
        Repair::apply(pair->second, totals, classes);
        now = pair->second.beyond;
    }
    return classes;
}

}  // namespace quorvel::division
