// The last stage: subjects, categories and tenths evened by swaps of unbound students of one gender.

#include "division/balanced/Evening.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <optional>

#include "division/balanced/Bands.h"
#include "division/balanced/Progress.h"
#include "division/balanced/Search.h"
#include "division/balanced/State.h"

namespace quorvel::division::balanced {
namespace {

// Students looked at per class and gender when two classes are paired: every one in a class of up
// to this many, a window that moves on from round to round in larger ones.
constexpr std::size_t kSample = 96;

// How many first swaps a pair of swaps is sought from (see swapBestPair).
constexpr std::size_t kDoubleFirsts = 32;

// The measures: 总分, 指标分数一, 指标分数二, the spread of 总分 (as the search measures it, State.cpp),
// then the subjects. How much the squared imbalance weighs each: 总分 first.
constexpr std::size_t kSpreadMeasure = kScores;
constexpr std::size_t kFirstSubject = kScores + 1;
constexpr Wide kTotalWeight = 256;
constexpr Wide kScoreWeight = 1;
constexpr Wide kSubjectWeight = 4;

// Per student: the squared distance of 总分 from the roster's mean, scaled down by the power of two
// nearest half the range of 总分, so that it moves about as much as 总分 itself.
std::vector<std::int64_t> spreadMeasures(const std::vector<BalancedStudent>& students) {
    std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
    std::int64_t highest = std::numeric_limits<std::int64_t>::min();
    std::int64_t sum = 0;
    for (const BalancedStudent& student : students) {
        lowest = std::min<std::int64_t>(lowest, student.scores[kTotalScore]);
        highest = std::max<std::int64_t>(highest, student.scores[kTotalScore]);
        sum += student.scores[kTotalScore];
    }
    const std::int64_t mean = students.empty() ? 0 : sum / static_cast<std::int64_t>(students.size());
    int bits = 0;
    while ((std::int64_t{1} << (bits + 1)) <= (highest - lowest) / 2) {
        ++bits;
    }
    std::vector<std::int64_t> measures;
    for (const BalancedStudent& student : students) {
        const std::int64_t distance = student.scores[kTotalScore] - mean;
        measures.push_back(static_cast<std::int64_t>((static_cast<Wide>(distance) * distance) >> bits) * 100);
    }
    return measures;
}

// The gender tenths take groups 0…29, the whole roster's tenths 30…39, the categories' values the rest.
constexpr std::size_t kBandGroups = kGenders * static_cast<std::size_t>(kBands);
constexpr std::size_t kFirstCategoryGroup = kBandGroups + static_cast<std::size_t>(kBands);

std::vector<std::int32_t> bandsOfOneGender(const std::vector<BalancedStudent>& students) {
    std::vector<std::int64_t> totals;
    for (const BalancedStudent& student : students) {
        totals.push_back(student.scores[kTotalScore]);
    }
    return scoreBands(std::vector<Gender>(students.size(), Gender::Boy), totals);
}

struct SwapKey {
    std::int64_t excess = 0;  // change of the counts outside their windows
    Wide imbalance = 0;       // change of the weighted squared imbalance
};

bool lessKey(const SwapKey& x, const SwapKey& y) {
    return x.excess != y.excess ? x.excess < y.excess : x.imbalance < y.imbalance;
}

class Evening {
public:
    Evening(const std::vector<BalancedStudent>& students, const Constraints& rules, std::size_t workedClasses,
            std::vector<ClassNumber>& classOf, const std::function<void()>& progress)
        : m_students(students), m_rules(rules), m_classOf(classOf), m_classes(workedClasses), m_ticker(progress) {
        m_measures = kFirstSubject + (students.empty() ? 0 : students[0].subjects.size());
        m_slots = 2 + (students.empty() ? 0 : students[0].categories.size());
        countPlaced();
        collectValues();
        collectGroups();
        collectEligible(rules);
        m_budget = kEveningWorkPerStudent * m_placed + kEveningBaseWork;
    }

    void run() {
        if (m_classes < 2 || m_placed == 0) {
            return;
        }
        std::size_t idle = 0;
        for (std::size_t round = 0; idle < m_classes - 1 && m_work < m_budget; ++round) {
            const std::size_t offset = 1 + round % (m_classes - 1);
            bool improved = false;
            for (ClassIndex first = 0; first < m_classes && m_work < m_budget; ++first) {
                improved = swapBest(first, (first + offset) % m_classes, round) || improved;
            }
            idle = improved ? 0 : idle + 1;
        }
        idle = 0;
        for (std::size_t round = 0; idle < m_classes - 1 && m_work < m_budget; ++round) {
            const std::size_t offset = 1 + round % (m_classes - 1);
            bool improved = false;
            for (ClassIndex first = 0; first < m_classes && m_work < m_budget; ++first) {
                const ClassIndex second = (first + offset) % m_classes;
                if (swapBestPair(first, second, round)) {
                    improved = true;
                    while (m_work < m_budget && swapBest(first, second, round)) {
                    }
                }
            }
            idle = improved ? 0 : idle + 1;
        }
        polish();
    }

private:
    bool inClass(StudentIndex student) const {
        return m_classOf[student] >= 1 && static_cast<std::size_t>(m_classOf[student]) <= m_classes;
    }
    ClassIndex classIndexOf(StudentIndex student) const { return static_cast<ClassIndex>(m_classOf[student] - 1); }
    std::int64_t& sum(ClassIndex classIndex, std::size_t measure) { return m_sums[classIndex * m_measures + measure]; }
    std::int64_t& present(ClassIndex classIndex, std::size_t measure) {
        return m_present[classIndex * m_measures + measure];
    }
    std::int64_t value(StudentIndex student, std::size_t measure) const {
        return m_values[student * m_measures + measure];
    }
    std::int64_t has(StudentIndex student, std::size_t measure) const { return m_has[student * m_measures + measure]; }
    std::size_t group(StudentIndex student, std::size_t slot) const { return m_groupOf[student * m_slots + slot]; }
    std::size_t cell(ClassIndex classIndex, std::size_t groupIndex) const { return classIndex * m_groups + groupIndex; }
    Wide weight(std::size_t measure) const {
        return measure == kTotalScore ? kTotalWeight : (measure < kFirstSubject ? kScoreWeight : kSubjectWeight);
    }

    void countPlaced() {
        m_sizes.assign(m_classes, 0);
        for (StudentIndex student = 0; student < m_students.size(); ++student) {
            if (inClass(student)) {
                ++m_sizes[classIndexOf(student)];
                ++m_placed;
            }
        }
    }

    // Every measure in hundredths of a point, less its smallest, shifted right until the squares the
    // stage forms fit 128 bits (never for ordinary scores).
    void collectValues() {
        const std::size_t count = m_students.size();
        m_values.assign(count * m_measures, 0);
        m_has.assign(count * m_measures, 0);
        const std::vector<std::int64_t> spreads = spreadMeasures(m_students);
        for (std::size_t measure = 0; measure < m_measures; ++measure) {
            std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
            std::int64_t highest = std::numeric_limits<std::int64_t>::min();
            for (StudentIndex student = 0; student < count; ++student) {
                const BalancedStudent& one = m_students[student];
                const std::int64_t raw = measure < kScores ? std::int64_t{one.scores[measure]} * 100
                                         : measure == kSpreadMeasure
                                             ? spreads[student]
                                             : std::int64_t{one.subjects[measure - kFirstSubject]};
                if (measure >= kFirstSubject && raw == kMissingSubject) {
                    continue;
                }
                m_has[student * m_measures + measure] = 1;
                m_values[student * m_measures + measure] = raw;
                lowest = std::min(lowest, raw);
                highest = std::max(highest, raw);
            }
            if (lowest > highest) {
                continue;
            }
            int bits = 0;
            const Wide squaredPlaced = static_cast<Wide>(m_placed + 1) * (m_placed + 1);
            while (squaredPlaced * ((highest - lowest) >> bits) >= (static_cast<Wide>(1) << 52)) {
                ++bits;
            }
            for (StudentIndex student = 0; student < count; ++student) {
                auto& stored = m_values[student * m_measures + measure];
                stored = has(student, measure) ? (stored - lowest) >> bits : 0;
            }
        }
        m_sums.assign(m_classes * m_measures, 0);
        m_present.assign(m_classes * m_measures, 0);
        m_total.assign(m_measures, 0);
        m_presentTotal.assign(m_measures, 0);
        for (StudentIndex student = 0; student < count; ++student) {
            if (!inClass(student)) {
                continue;
            }
            for (std::size_t measure = 0; measure < m_measures; ++measure) {
                sum(classIndexOf(student), measure) += value(student, measure);
                present(classIndexOf(student), measure) += has(student, measure);
                m_total[measure] += value(student, measure);
                m_presentTotal[measure] += has(student, measure);
            }
        }
    }

    // Per student its group in each slot (gender tenth, whole roster's tenth, each category's value),
    // per class and group the count and the window it is to stay in: for a tenth within one of its
    // share of the class rounded (so within 2 between classes), for a category's value its share
    // rounded down or up.
    void collectGroups() {
        const std::vector<std::int32_t> whole = bandsOfOneGender(m_students);
        const std::vector<std::int32_t> bands = scoreBandsOf(m_students);
        std::vector<std::size_t> firstOfCategory;
        m_groups = kFirstCategoryGroup;
        for (std::size_t category = 0; category + 2 < m_slots; ++category) {
            std::int32_t highest = 0;
            for (const BalancedStudent& student : m_students) {
                highest = std::max(highest, student.categories[category]);
            }
            firstOfCategory.push_back(m_groups);
            m_groups += static_cast<std::size_t>(highest) + 1;
        }
        m_groupOf.assign(m_students.size() * m_slots, 0);
        m_counts.assign(m_classes * m_groups, 0);
        std::vector<std::int64_t> groupTotals(m_groups, 0);
        for (StudentIndex student = 0; student < m_students.size(); ++student) {
            std::size_t* groups = &m_groupOf[student * m_slots];
            groups[0] = kindOf(m_students[student].gender, bands[student]);
            groups[1] = kBandGroups + static_cast<std::size_t>(whole[student]);
            for (std::size_t category = 0; category + 2 < m_slots; ++category) {
                groups[2 + category] = firstOfCategory[category] +
                                       static_cast<std::size_t>(std::max(0, m_students[student].categories[category]));
            }
            if (!inClass(student)) {
                continue;
            }
            for (std::size_t slot = 0; slot < m_slots; ++slot) {
                ++m_counts[cell(classIndexOf(student), groups[slot])];
                ++groupTotals[groups[slot]];
            }
        }
        m_low.assign(m_classes * m_groups, 0);
        m_high.assign(m_classes * m_groups, 0);
        for (ClassIndex classIndex = 0; classIndex < m_classes; ++classIndex) {
            for (std::size_t groupIndex = 0; groupIndex < m_groups; ++groupIndex) {
                const std::int64_t share = m_sizes[classIndex] * groupTotals[groupIndex];
                const std::int64_t down = share / m_placed;
                const std::int64_t up = (share + m_placed - 1) / m_placed;
                const std::int64_t nearest = (2 * share + m_placed) / (2 * m_placed);
                const bool tenth = groupIndex < kFirstCategoryGroup;
                m_low[cell(classIndex, groupIndex)] = tenth ? nearest - 1 : down;
                m_high[cell(classIndex, groupIndex)] = tenth ? nearest + 1 : up;
            }
        }
    }

    // Students no lock and no keep-together group binds (whether a swap brings keep-apart partners or
    // namesakes together is judged per swap).
    void collectEligible(const Constraints& rules) {
        const std::vector<char> inUnit = unitMembers(rules);
        m_eligible.assign(m_classes * kGenders, {});
        m_position.assign(m_students.size(), 0);
        for (StudentIndex student = 0; student < m_students.size(); ++student) {
            if (!inClass(student) || rules.immobile[student] || inUnit[student]) {
                continue;
            }
            auto& list = m_eligible[classIndexOf(student) * kGenders + genderIndex(m_students[student].gender)];
            m_position[student] = list.size();
            list.push_back(student);
        }
    }

    std::int64_t excess(std::size_t at, std::int64_t count) const {
        return std::max<std::int64_t>(0, count - m_high[at]) + std::max<std::int64_t>(0, m_low[at] - count);
    }
    std::int64_t excessChange(ClassIndex classIndex, std::size_t groupIndex, std::int64_t change) const {
        const std::size_t at = cell(classIndex, groupIndex);
        return excess(at, m_counts[at] + change) - excess(at, m_counts[at]);
    }

    Wide deviation(ClassIndex classIndex, std::size_t measure) {
        return static_cast<Wide>(m_presentTotal[measure]) * sum(classIndex, measure) -
               static_cast<Wide>(present(classIndex, measure)) * m_total[measure];
    }

    // How trading `leaving` (in first) for `arriving` (in second) changes the counts outside their windows.
    std::int64_t swapExcessChange(StudentIndex leaving, StudentIndex arriving, ClassIndex first,
                                  ClassIndex second) const {
        std::int64_t change = 0;
        for (std::size_t slot = 0; slot < m_slots; ++slot) {
            const std::size_t out = group(leaving, slot);
            const std::size_t in = group(arriving, slot);
            if (out != in) {
                change += excessChange(first, out, -1) + excessChange(first, in, 1) + excessChange(second, out, 1) +
                          excessChange(second, in, -1);
            }
        }
        return change;
    }

    // What trading `leaving` (in first) for `arriving` (in second) does; gaps: per measure the first
    // class's deviation less the second's.
    SwapKey keyOf(StudentIndex leaving, StudentIndex arriving, ClassIndex first, ClassIndex second,
                  const std::vector<Wide>& gaps) const {
        SwapKey key;
        key.excess = swapExcessChange(leaving, arriving, first, second);
        for (std::size_t measure = 0; measure < m_measures; ++measure) {
            const Wide fall =
                static_cast<Wide>(m_presentTotal[measure]) * (value(leaving, measure) - value(arriving, measure)) -
                static_cast<Wide>(has(leaving, measure) - has(arriving, measure)) * m_total[measure];
            key.imbalance += weight(measure) * fall * (fall - gaps[measure]);
        }
        return key;
    }

    // Whether trading the two students' classes puts more keep-apart pairs or namesake pairs into one class.
    bool bringsPartnersTogether(StudentIndex leaving, StudentIndex arriving) const {
        std::int64_t apart = 0;
        std::int64_t namesakes = 0;
        const StudentIndex students[2] = {leaving, arriving};
        for (std::size_t side = 0; side < 2; ++side) {
            const StudentIndex student = students[side];
            const StudentIndex other = students[1 - side];
            const ClassNumber from = m_classOf[student];
            const ClassNumber to = m_classOf[other];
            const auto change = [&](StudentIndex partner) {
                const ClassNumber at = m_classOf[partner];
                return partner == other ? 0 : (at == to ? 1 : 0) - (at == from ? 1 : 0);
            };
            for (const StudentIndex partner : m_rules.namesakesOf[student]) {
                namesakes += change(partner);
            }
            for (const GroupIndex group : m_rules.apartGroupsOf[student]) {
                for (const StudentIndex member : m_rules.apartGroups[group]) {
                    apart += member == student ? 0 : change(member);
                }
            }
        }
        return apart > 0 || namesakes > 0;
    }

    // Up to kSample of a list, from a place that moves on with the round.
    std::pair<std::size_t, std::size_t> window(const std::vector<StudentIndex>& list, std::size_t round) const {
        if (list.size() <= kSample) {
            return {0, list.size()};
        }
        return {(round * 61) % list.size(), kSample};
    }

    // The best swap between the two classes, made if it lowers (excess, imbalance).
    // Hands `visit` every swap of students of one gender between the two classes (windows of them in
    // large classes) with its key.
    template <typename Visit>
    void forEachSwap(ClassIndex first, ClassIndex second, std::size_t round, Visit&& visit) {
        std::vector<Wide>& gaps = m_gaps;
        gaps.assign(m_measures, 0);
        for (std::size_t measure = 0; measure < m_measures; ++measure) {
            gaps[measure] = deviation(first, measure) - deviation(second, measure);
        }
        for (std::size_t gender = 0; gender < kGenders; ++gender) {
            const auto& leavers = m_eligible[first * kGenders + gender];
            const auto& arrivals = m_eligible[second * kGenders + gender];
            const auto [leaveStart, leaveCount] = window(leavers, round);
            const auto [arriveStart, arriveCount] = window(arrivals, round);
            for (std::size_t i = 0; i < leaveCount; ++i) {
                const StudentIndex leaving = leavers[(leaveStart + i) % leavers.size()];
                for (std::size_t j = 0; j < arriveCount; ++j) {
                    const StudentIndex arriving = arrivals[(arriveStart + j) % arrivals.size()];
                    visit(leaving, arriving, keyOf(leaving, arriving, first, second, gaps));
                }
                m_work += static_cast<std::int64_t>(arriveCount);
                tick();
            }
        }
    }

    struct Candidate {
        SwapKey key;
        StudentIndex leaving = 0;
        StudentIndex arriving = 0;
    };

    // The best swap between the two classes that lowers (excess, imbalance) below `bound`, if any.
    std::optional<Candidate> bestSwap(ClassIndex first, ClassIndex second, std::size_t round,
                                      const SwapKey& bound = {}) {
        std::optional<Candidate> best;
        forEachSwap(first, second, round, [&](StudentIndex leaving, StudentIndex arriving, const SwapKey& key) {
            if (lessKey(key, best ? best->key : bound) && !bringsPartnersTogether(leaving, arriving)) {
                best = Candidate{key, leaving, arriving};
            }
        });
        return best;
    }

    // The best swap between the two classes, made if it lowers (excess, imbalance).
    bool swapBest(ClassIndex first, ClassIndex second, std::size_t round) {
        const auto best = bestSwap(first, second, round);
        if (best) {
            swap(best->leaving, best->arriving);
        }
        return best.has_value();
    }

    // Two swaps between the two classes that together lower the imbalance where no single one does:
    // each of the kDoubleFirsts swaps that cost the least (and move no count out of its window) is made
    // for a moment and the best second swap after it sought.
    bool swapBestPair(ClassIndex first, ClassIndex second, std::size_t round) {
        std::vector<Candidate> firsts;
        forEachSwap(first, second, round, [&](StudentIndex leaving, StudentIndex arriving, const SwapKey& key) {
            if (key.excess == 0) {
                firsts.push_back({key, leaving, arriving});
            }
        });
        const auto cheaper = [](const Candidate& x, const Candidate& y) { return x.key.imbalance < y.key.imbalance; };
        const std::size_t kept = std::min(firsts.size(), kDoubleFirsts);
        std::partial_sort(firsts.begin(), firsts.begin() + static_cast<std::ptrdiff_t>(kept), firsts.end(), cheaper);
        firsts.resize(kept);
        std::optional<std::pair<Candidate, Candidate>> best;
        Wide bestChange = 0;
        for (const Candidate& one : firsts) {
            if (bringsPartnersTogether(one.leaving, one.arriving)) {
                continue;
            }
            swap(one.leaving, one.arriving);
            const auto other = bestSwap(first, second, round, SwapKey{1, 0});
            swap(one.arriving, one.leaving);
            if (other && other->key.excess <= 0 && one.key.imbalance + other->key.imbalance < bestChange) {
                bestChange = one.key.imbalance + other->key.imbalance;
                best = {one, *other};
            }
        }
        if (!best) {
            return false;
        }
        swap(best->first.leaving, best->first.arriving);
        swap(best->second.leaving, best->second.arriving);
        return true;
    }

    // Of spreads of the class averages (the spread measure's left out): their sum, each in thousandths
    // of its unit (rounded down) and weighted, 总分 most.
    static Wide scoreOf(const std::vector<Rational>& spreads) {
        Wide score = 0;
        for (std::size_t measure = 0; measure < spreads.size(); ++measure) {
            const Wide weight = measure == kTotalScore ? 64 : (measure < kFirstSubject ? 1 : 2);
            score += weight * floorDiv(spreads[measure].numerator * 1000, spreads[measure].denominator);
        }
        return score;
    }

    // Whether trading the students would lower the spreads' score below `bound`; `spreads`: the spreads
    // the two classes would leave, with the others as they are (their extremes in m_top, m_bottom).
    bool spreadsBeat(ClassIndex first, ClassIndex second, StudentIndex leaving, StudentIndex arriving, const Wide bound,
                     std::vector<Rational>& spreads) {
        for (std::size_t measure = 0; measure < m_measures; ++measure) {
            if (measure == kSpreadMeasure) {
                continue;
            }
            const std::int64_t change = value(leaving, measure) - value(arriving, measure);
            const std::int64_t countChange = has(leaving, measure) - has(arriving, measure);
            Rational high{0, 0};
            Rational low{0, 0};
            const auto consider = [&](Wide sumOf, Wide count) {
                if (count <= 0) {
                    return;
                }
                if (high.denominator == 0 || lessThan(high.numerator, high.denominator, sumOf, count)) {
                    high = {sumOf, count};
                }
                if (low.denominator == 0 || lessThan(sumOf, count, low.numerator, low.denominator)) {
                    low = {sumOf, count};
                }
            };
            for (const auto* ranking : {&m_top[measure], &m_bottom[measure]}) {
                for (const ClassIndex classIndex : *ranking) {
                    if (classIndex != kNoClass && classIndex != first && classIndex != second) {
                        consider(sum(classIndex, measure), present(classIndex, measure));
                        break;
                    }
                }
            }
            consider(sum(first, measure) - change, present(first, measure) - countChange);
            consider(sum(second, measure) + change, present(second, measure) + countChange);
            const Rational spread = high.denominator == 0
                                        ? Rational{}
                                        : Rational{high.numerator * low.denominator - low.numerator * high.denominator,
                                                   high.denominator * low.denominator};
            spreads[measure] = spread;
        }
        return scoreOf(spreads) < bound;
    }

    // Per measure the three classes of the highest and of the lowest averages.
    void findExtremes() {
        m_top.assign(m_measures, {kNoClass, kNoClass, kNoClass});
        m_bottom.assign(m_measures, {kNoClass, kNoClass, kNoClass});
        for (std::size_t measure = 0; measure < m_measures; ++measure) {
            const auto higher = [&](ClassIndex a, ClassIndex b) {
                return lessThan(sum(b, measure), present(b, measure), sum(a, measure), present(a, measure));
            };
            for (ClassIndex classIndex = 0; classIndex < m_classes; ++classIndex) {
                if (present(classIndex, measure) == 0) {
                    continue;
                }
                ClassIndex carry = classIndex;
                for (std::size_t rank = 0; rank < 3 && carry != kNoClass; ++rank) {
                    if (m_top[measure][rank] == kNoClass || higher(carry, m_top[measure][rank])) {
                        std::swap(carry, m_top[measure][rank]);
                    }
                }
                carry = classIndex;
                for (std::size_t rank = 0; rank < 3 && carry != kNoClass; ++rank) {
                    if (m_bottom[measure][rank] == kNoClass || higher(m_bottom[measure][rank], carry)) {
                        std::swap(carry, m_bottom[measure][rank]);
                    }
                }
            }
        }
    }

    // The spreads as they are.
    std::vector<Rational> currentSpreads() {
        std::vector<Rational> spreads(m_measures);
        for (std::size_t measure = 0; measure < m_measures; ++measure) {
            const ClassIndex high = m_top[measure][0];
            const ClassIndex low = m_bottom[measure][0];
            if (measure == kSpreadMeasure || high == kNoClass || low == kNoClass) {
                continue;
            }
            spreads[measure] = Rational{static_cast<Wide>(sum(high, measure)) * present(low, measure) -
                                            static_cast<Wide>(sum(low, measure)) * present(high, measure),
                                        static_cast<Wide>(present(high, measure)) * present(low, measure)};
        }
        return spreads;
    }

    // The last steps work on the spreads themselves: swaps between a class at an end of some average
    // and any other class that lower the spreads' weighted sum (scoreOf) without moving a count out of its window or
    // bringing partners together.
    void polish() {
        const std::int64_t budget = m_work + kEveningPolishWork;
        const std::size_t steps = 4 * m_classes + 50;
        std::vector<Rational> spreads(m_measures);
        for (std::size_t step = 0; step < steps && m_work < budget; ++step) {
            findExtremes();
            Wide best = scoreOf(currentSpreads());
            std::vector<ClassIndex> ends;
            for (std::size_t measure = 0; measure < m_measures; ++measure) {
                for (const ClassIndex end : {m_top[measure][0], m_bottom[measure][0]}) {
                    if (measure != kSpreadMeasure && end != kNoClass &&
                        std::find(ends.begin(), ends.end(), end) == ends.end()) {
                        ends.push_back(end);
                    }
                }
            }
            std::optional<std::pair<StudentIndex, StudentIndex>> chosen;
            for (const ClassIndex end : ends) {
                for (ClassIndex other = 0; other < m_classes && m_work < budget; ++other) {
                    if (other == end) {
                        continue;
                    }
                    forEachSwap(end, other, step, [&](StudentIndex leaving, StudentIndex arriving, const SwapKey& key) {
                        if (key.excess <= 0 && spreadsBeat(end, other, leaving, arriving, best, spreads) &&
                            !bringsPartnersTogether(leaving, arriving)) {
                            best = scoreOf(spreads);
                            chosen = {leaving, arriving};
                        }
                    });
                }
            }
            if (!chosen) {
                return;
            }
            swap(chosen->first, chosen->second);
        }
    }

    void move(StudentIndex student, ClassIndex from, ClassIndex to) {
        for (std::size_t measure = 0; measure < m_measures; ++measure) {
            sum(from, measure) -= value(student, measure);
            present(from, measure) -= has(student, measure);
            sum(to, measure) += value(student, measure);
            present(to, measure) += has(student, measure);
        }
        for (std::size_t slot = 0; slot < m_slots; ++slot) {
            --m_counts[cell(from, group(student, slot))];
            ++m_counts[cell(to, group(student, slot))];
        }
        m_classOf[student] = classNumberOf(to);
    }

    void swap(StudentIndex leaving, StudentIndex arriving) {
        const ClassIndex first = classIndexOf(leaving);
        const ClassIndex second = classIndexOf(arriving);
        const std::size_t gender = genderIndex(m_students[leaving].gender);
        move(leaving, first, second);
        move(arriving, second, first);
        m_eligible[first * kGenders + gender][m_position[leaving]] = arriving;
        m_eligible[second * kGenders + gender][m_position[arriving]] = leaving;
        std::swap(m_position[leaving], m_position[arriving]);
    }

    void tick() { m_ticker.tick(); }

    const std::vector<BalancedStudent>& m_students;
    const Constraints& m_rules;
    std::vector<ClassNumber>& m_classOf;
    const std::size_t m_classes;
    std::size_t m_measures = kScores;
    std::size_t m_slots = 2;
    std::size_t m_groups = 0;
    std::int64_t m_placed = 0;
    std::vector<std::int64_t> m_sizes;
    std::vector<std::int64_t> m_values;  // per student and measure
    std::vector<std::int64_t> m_has;     // per student and measure: 1 where the cell holds a number
    std::vector<std::int64_t> m_sums;    // per class and measure
    std::vector<std::int64_t> m_present;
    std::vector<std::int64_t> m_total;
    std::vector<std::int64_t> m_presentTotal;
    std::vector<std::size_t> m_groupOf;  // per student and slot
    std::vector<std::int64_t> m_counts;  // per class and group
    std::vector<std::int64_t> m_low;
    std::vector<std::int64_t> m_high;
    std::vector<std::vector<StudentIndex>> m_eligible;  // per class and gender
    std::vector<std::size_t> m_position;                // of each eligible student in its list
    std::vector<Wide> m_gaps;
    std::vector<std::array<ClassIndex, 3>> m_top;  // per measure, for the polish
    std::vector<std::array<ClassIndex, 3>> m_bottom;
    std::int64_t m_work = 0;
    std::int64_t m_budget = 0;
    ProgressTicker m_ticker;
};

// The largest difference between classes 1…classes of one tenth's count.
std::int64_t tenthDifference(const std::vector<BalancedStudent>& students, const std::vector<ClassNumber>& classOf,
                             std::size_t classes, bool byGender) {
    std::vector<BandedStudent> banded;
    for (StudentIndex student = 0; student < students.size(); ++student) {
        banded.push_back({byGender ? students[student].gender : Gender::Boy, students[student].scores[kTotalScore],
                          classOf[student]});
    }
    return bandCountDifference(banded, static_cast<std::int32_t>(classes));
}

// The spread of one score's class averages over classes 1…classes (an empty class left out).
Rational scoreSpread(const std::vector<BalancedStudent>& students, const std::vector<ClassNumber>& classOf,
                     std::size_t classes, std::size_t score) {
    std::vector<Wide> sums(classes, 0);
    std::vector<Wide> sizes(classes, 0);
    for (StudentIndex student = 0; student < students.size(); ++student) {
        if (classOf[student] >= 1 && static_cast<std::size_t>(classOf[student]) <= classes) {
            sums[static_cast<std::size_t>(classOf[student] - 1)] += students[student].scores[score];
            ++sizes[static_cast<std::size_t>(classOf[student] - 1)];
        }
    }
    std::optional<std::size_t> high;
    std::optional<std::size_t> low;
    for (std::size_t classIndex = 0; classIndex < classes; ++classIndex) {
        if (sizes[classIndex] == 0) {
            continue;
        }
        if (!high || lessThan(sums[*high], sizes[*high], sums[classIndex], sizes[classIndex])) {
            high = classIndex;
        }
        if (!low || lessThan(sums[classIndex], sizes[classIndex], sums[*low], sizes[*low])) {
            low = classIndex;
        }
    }
    if (!high) {
        return {};
    }
    return {sums[*high] * sizes[*low] - sums[*low] * sizes[*high], sizes[*high] * sizes[*low]};
}

// On a roster of the three scores alone, mending the tenths may not cost the balance: a spread that
// ends above both kMendSpreadHundredths and what it was before undoes the mending.
bool costsTheBalance(const std::vector<BalancedStudent>& students, const std::vector<ClassNumber>& before,
                     const std::vector<ClassNumber>& after, std::size_t classes) {
    for (std::size_t score = 0; score < kScores; ++score) {
        const Rational now = scoreSpread(students, after, classes, score);
        if (compare(now, Rational{kMendSpreadHundredths, 100}) > 0 &&
            compare(now, scoreSpread(students, before, classes, score)) > 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::int32_t> wholeRosterBands(const std::vector<BalancedStudent>& students) {
    return bandsOfOneGender(students);
}

bool eveningNeeded(const std::vector<BalancedStudent>& students, const std::vector<ClassNumber>& classOf,
                   std::size_t workedClasses, bool sizesSet) {
    if (students.empty() || workedClasses < 2) {
        return false;
    }
    if (sizesSet || !students[0].subjects.empty() || !students[0].categories.empty()) {
        return true;
    }
    return tenthDifference(students, classOf, workedClasses, true) > 2 ||
           tenthDifference(students, classOf, workedClasses, false) > 2;
}

void evenTheRest(const std::vector<BalancedStudent>& students, const Constraints& rules, std::size_t workedClasses,
                 std::vector<ClassNumber>& classOf, const std::function<void()>& progress) {
    const bool onlyTenths = students[0].subjects.empty() && students[0].categories.empty();
    const std::vector<ClassNumber> before = classOf;
    Evening(students, rules, workedClasses, classOf, progress).run();
    if (onlyTenths && costsTheBalance(students, before, classOf, workedClasses)) {
        classOf = before;
    }
}

}  // namespace quorvel::division::balanced
