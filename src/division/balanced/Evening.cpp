// The last stage: subjects, categories and tenths evened by swaps of unbound students of one gender.

#include "division/balanced/Evening.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <map>
#include <optional>

#include "division/balanced/Bands.h"
#include "division/balanced/Draw.h"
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

// The walk (Evening::walk): how much the squared imbalance weighs 总分, each indicator score and each
// subject (the spread measure not at all: the tenths' windows keep the spread of 总分); how many of its
// steps draw an alike partner, and how many may add a second swap that mends the counts; its stages,
// the ratio by which the threshold falls from one to the next (to a ten-thousandth over nine tenths of
// them), and where it starts.
constexpr Wide kWalkTotalWeight = 128;
constexpr Wide kWalkScoreWeight = 1;
constexpr Wide kWalkSubjectWeight = 4;
constexpr std::size_t kAlikePercent = 70;
constexpr std::size_t kRepairedPercent = 10;
constexpr std::int64_t kWalkStages = 1000;
constexpr Wide kWalkRatio = 99114;
constexpr Wide kWalkRatioBase = 100000;
constexpr Wide kWalkStartPercent = 30;
constexpr Wide kWalkAfterDescentPercent = 3;  // the descent's classes are near even already

// The work the mending by need may take besides the stage's own, per student placed.
constexpr std::int64_t kMendWorkPerStudent = 500;

// How the walk goes: the draw it is seeded from, and whether it starts from the descent's classes
// (with a lower threshold) or from the search's.
struct Walk {
    std::uint64_t seed = 0;
    bool afterDescent = false;
};

// How many swaps are drawn to find the walk's first threshold; a slot that a second swap may fill with
// any group.
constexpr std::size_t kWalkSampled = 4000;
constexpr std::size_t kAnyGroup = std::numeric_limits<std::size_t>::max();

// Up to how many students placed the walk starts from the descent's classes, and up to how many it is
// taken at all: its steps, counted alike for every roster, would not bring the counts of a larger one
// into their windows, which the descent does in the time it has always taken (see evenItems).
constexpr std::size_t kWalkAfterDescentUpTo = 1000;
constexpr std::size_t kWalkUpTo = 10'000;
// 总分's spread (thousandths of a point) a walk from the descent may leave where the descent left less.
constexpr Wide kTotalAimThousandths = 50;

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
            std::vector<ClassNumber>& classOf, const std::function<void()>& progress,
            std::optional<Walk> walk)
        : m_students(students),
          m_rules(rules),
          m_classOf(classOf),
          m_classes(workedClasses),
          m_walk(walk),
          m_ticker(progress) {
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
        if (m_mendByNeed) {
            mendCountsByNeed();
        }
        if (!m_walk || m_walk->afterDescent) {
            descend();
        }
        if (m_walk) {
            walk(*m_walk);
        }
        if (m_walk && !m_walk->afterDescent && totalExcess() > 0) {
            descend();
        }
        polish();
    }

    // How far the classes are from even, as the polish after the walk weighs the spreads (thousandths),
    // and the spread of 总分 alone: for choosing between the walk and the descent.
    std::pair<Wide, Wide> unevenness() {
        findExtremes();
        const std::vector<Rational> spreads = currentSpreads();
        Wide score = 0;
        for (std::size_t measure = 0; measure < spreads.size(); ++measure) {
            if (measure != kSpreadMeasure) {
                const Wide weight = measure == kTotalScore ? 128 : (measure < kFirstSubject ? 1 : 4);
                score += weight * floorDiv(spreads[measure].numerator * 1000, spreads[measure].denominator);
            }
        }
        return {score, floorDiv(spreads[kTotalScore].numerator * 1000, spreads[kTotalScore].denominator)};
    }

    // The counts outside their windows, over every class and group.
    std::int64_t totalExcess() const {
        std::int64_t total = 0;
        for (std::size_t at = 0; at < m_counts.size(); ++at) {
            total += excess(at, m_counts[at]);
        }
        return total;
    }

    // Before the descent, pair each class furthest outside its windows with the class that can take
    // what it has too much of and give what it lacks (see mendCountsByNeed).
    void mendByNeed() {
        m_mendByNeed = true;
        m_budget += kMendWorkPerStudent * m_placed;
    }

private:
    // Counts outside their windows, mended where they are: the class furthest outside is paired with
    // the class that complements it best, and their best swap made, until no class is outside or the
    // budget is spent. With many classes the descent's turns visit a given pair too seldom for counts
    // that started far apart (categories the earlier stages never looked at) to come into their windows.
    void mendCountsByNeed() {
        std::vector<char> stuck(m_classes, 0);
        for (std::size_t round = 0; m_work < m_budget; ++round) {
            std::optional<ClassIndex> worst;
            std::int64_t worstExcess = 0;
            for (ClassIndex c = 0; c < m_classes; ++c) {
                const std::int64_t outside = classExcess(c);
                if (!stuck[c] && outside > worstExcess) {
                    worst = c;
                    worstExcess = outside;
                }
            }
            if (!worst) {
                return;
            }
            const ClassIndex partner = bestComplement(*worst);
            if (swapBest(*worst, partner, round)) {
                stuck[partner] = 0;
            } else {
                stuck[*worst] = 1;
            }
        }
    }

    std::int64_t classExcess(ClassIndex classIndex) const {
        std::int64_t total = 0;
        for (std::size_t group = 0; group < m_groups; ++group) {
            total += excess(cell(classIndex, group), m_counts[cell(classIndex, group)]);
        }
        return total;
    }

    // The class other than `needy` with the most groups where one of the two is above its window and
    // the other has room below its own, or one below and the other can spare.
    ClassIndex bestComplement(ClassIndex needy) const {
        ClassIndex best = needy == 0 ? 1 : 0;
        std::int64_t bestScore = -1;
        for (ClassIndex other = 0; other < m_classes; ++other) {
            if (other == needy) {
                continue;
            }
            std::int64_t score = 0;
            for (std::size_t group = 0; group < m_groups; ++group) {
                const std::size_t mine = cell(needy, group);
                const std::size_t theirs = cell(other, group);
                const std::int64_t over = m_counts[mine] - m_high[mine];
                const std::int64_t under = m_low[mine] - m_counts[mine];
                if (over > 0) {
                    score += std::clamp<std::int64_t>(m_high[theirs] - m_counts[theirs], 0, over);  // room it has
                } else if (under > 0) {
                    score += std::clamp<std::int64_t>(m_counts[theirs] - m_low[theirs], 0, under);  // what it can spare
                }
            }
            if (score > bestScore) {
                best = other;
                bestScore = score;
            }
        }
        return best;
    }

    // Swaps that lower (excess, imbalance) between pairs of classes until none is left, then pairs of
    // swaps that do together.
    void descend() {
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
    }

    // ---- Exchanges over the counts' windows (rosters with subjects or categories) ----
    //
    // Once every count is in its window, few swaps of two students keep it there (a school's count in a
    // class has one or two values it may take), so a descent stops early. The walk below lets a swap
    // that costs a little through while its threshold is high and lowers the threshold stage by stage
    // (threshold accepting); its swaps are drawn so that most keep the counts by themselves (students
    // alike in gender and every category), and a swap that would push counts out of their windows may
    // still be made with a second swap between the same classes that brings them back.

    // The students the walk may move, in ascending order, and per student its alike students: those
    // of the same gender with the same value of every category (the student included).
    void collectAlike() {
        for (const auto& list : m_eligible) {
            m_movable.insert(m_movable.end(), list.begin(), list.end());
        }
        std::sort(m_movable.begin(), m_movable.end());
        std::map<std::vector<std::size_t>, std::size_t> index;
        m_alikeOf.assign(m_students.size(), 0);
        for (const StudentIndex student : m_movable) {
            std::vector<std::size_t> key{genderIndex(m_students[student].gender)};
            for (std::size_t slot = 2; slot < m_slots; ++slot) {
                key.push_back(group(student, slot));
            }
            const auto [at, added] = index.emplace(key, m_alike.size());
            if (added) {
                m_alike.emplace_back();
            }
            m_alike[at->second].push_back(student);
            m_alikeOf[student] = at->second;
        }
    }

    Wide walkWeight(std::size_t measure) const {
        return measure == kTotalScore        ? kWalkTotalWeight
               : measure == kSpreadMeasure  ? 0
               : measure < kFirstSubject    ? kWalkScoreWeight
                                            : kWalkSubjectWeight;
    }

    // How the weighted squared imbalance changes when `leavers` go from first to second and
    // `arrivals` from second to first (half the change, as keyOf counts it).
    template <std::size_t N>
    Wide exchangeChange(const std::array<StudentIndex, N>& leavers, const std::array<StudentIndex, N>& arrivals,
                        ClassIndex first, ClassIndex second) {
        Wide change = 0;
        for (std::size_t measure = 0; measure < m_measures; ++measure) {
            std::int64_t moved = 0;
            std::int64_t movedCells = 0;
            for (std::size_t k = 0; k < N; ++k) {
                moved += value(leavers[k], measure) - value(arrivals[k], measure);
                movedCells += has(leavers[k], measure) - has(arrivals[k], measure);
            }
            if (moved == 0 && movedCells == 0) {
                continue;
            }
            const Wide fall =
                static_cast<Wide>(m_presentTotal[measure]) * moved - static_cast<Wide>(movedCells) * m_total[measure];
            const Wide gap = deviation(first, measure) - deviation(second, measure);
            change += walkWeight(measure) * fall * (fall - gap);
        }
        return change;
    }

    // Moves a student's counts only (to judge a second swap after a first one).
    void shiftCounts(StudentIndex student, ClassIndex from, ClassIndex to) {
        for (std::size_t slot = 0; slot < m_slots; ++slot) {
            --m_counts[cell(from, group(student, slot))];
            ++m_counts[cell(to, group(student, slot))];
        }
    }

    bool outside(ClassIndex classIndex, std::size_t groupIndex) const {
        const std::size_t at = cell(classIndex, groupIndex);
        return m_counts[at] > m_high[at] || m_counts[at] < m_low[at];
    }

    bool matches(StudentIndex student, const std::vector<std::size_t>& needed) const {
        for (std::size_t slot = 0; slot < m_slots; ++slot) {
            if (needed[slot] != kAnyGroup && group(student, slot) != needed[slot]) {
                return false;
            }
        }
        return true;
    }

    // One step of the walk: a student drawn, a partner drawn (mostly an alike one in another class),
    // the swap made if it keeps the counts and costs no more than `threshold`, or, now and then, made
    // together with the best second swap that brings the counts it pushes out back into their windows.
    // A swap that brings counts back into their windows is made whatever it costs.
    void step(DrawSequence& draw, Wide threshold) {
        const StudentIndex leaving = m_movable[draw.below(m_movable.size())];
        const ClassIndex first = classIndexOf(leaving);
        const std::size_t kind = draw.below(100);
        ++m_work;
        StudentIndex arriving = leaving;
        ClassIndex second = first;
        if (kind < kAlikePercent) {
            const auto& alike = m_alike[m_alikeOf[leaving]];
            arriving = alike[draw.below(alike.size())];
            second = classIndexOf(arriving);
        } else {
            second = draw.below(m_classes - 1);
            second += second >= first ? 1 : 0;
            const auto& arrivals = m_eligible[second * kGenders + genderIndex(m_students[leaving].gender)];
            if (!arrivals.empty()) {
                arriving = arrivals[draw.below(arrivals.size())];
            }
        }
        if (second == first || arriving == leaving) {
            return;
        }
        const std::int64_t excess = swapExcessChange(leaving, arriving, first, second);
        if (excess <= 0) {
            if ((excess < 0 || exchangeChange<1>({leaving}, {arriving}, first, second) <= threshold) &&
                !bringsPartnersTogether(leaving, arriving)) {
                swap(leaving, arriving);
            }
        } else if (kind >= 100 - kRepairedPercent) {
            swapRepaired(leaving, arriving, first, second, excess, threshold);
        }
    }

    struct Repair {
        StudentIndex leaving = 0;
        StudentIndex arriving = 0;
        std::int64_t excess = 0;  // of both swaps
        Wide change = 0;          // of both swaps
    };

    // The swap of `leaving` (in first) and `arriving` (in second) pushes counts out of their windows
    // (`excess`): the best second swap between the two classes that brings them back, both made if
    // together they cost no more than `threshold`. Where a count goes out, the second swap's student
    // leaving first must be like `arriving` in that slot and the one arriving like `leaving`.
    void swapRepaired(StudentIndex leaving, StudentIndex arriving, ClassIndex first, ClassIndex second,
                      std::int64_t excess, Wide threshold) {
        shiftCounts(leaving, first, second);
        shiftCounts(arriving, second, first);
        m_neededLeaving.assign(m_slots, kAnyGroup);
        m_neededArriving.assign(m_slots, kAnyGroup);
        for (std::size_t slot = 0; slot < m_slots; ++slot) {
            const std::size_t out = group(leaving, slot);
            const std::size_t in = group(arriving, slot);
            if (out != in && (outside(first, out) || outside(first, in) || outside(second, out) || outside(second, in))) {
                m_neededLeaving[slot] = in;
                m_neededArriving[slot] = out;
            }
        }
        std::optional<Repair> best;
        for (std::size_t gender = 0; gender < kGenders; ++gender) {
            if (m_neededLeaving[0] == kAnyGroup || genderOfKind(m_neededLeaving[0]) == gender) {
                bestRepair(leaving, arriving, first, second, gender, excess, best);
            }
        }
        shiftCounts(leaving, second, first);
        shiftCounts(arriving, first, second);
        if (!best || (best->excess == 0 && best->change > threshold) || bringsPartnersTogether(leaving, arriving)) {
            return;
        }
        swap(leaving, arriving);
        if (bringsPartnersTogether(best->leaving, best->arriving)) {
            swap(arriving, leaving);
            return;
        }
        swap(best->leaving, best->arriving);
    }

    // Of the second swaps of students of one gender that meet the needs: the one that leaves the
    // fewest counts outside their windows and, of those, costs least (the first swap's counts made).
    void bestRepair(StudentIndex leaving, StudentIndex arriving, ClassIndex first, ClassIndex second,
                    std::size_t gender, std::int64_t excess, std::optional<Repair>& best) {
        const auto& firstList = m_eligible[first * kGenders + gender];
        const auto& secondList = m_eligible[second * kGenders + gender];
        m_work += static_cast<std::int64_t>(firstList.size() + secondList.size());
        m_leaversFound.clear();
        m_arrivalsFound.clear();
        for (const StudentIndex student : firstList) {
            if (student != leaving && matches(student, m_neededLeaving)) {
                m_leaversFound.push_back(student);
            }
        }
        for (const StudentIndex student : secondList) {
            if (student != arriving && matches(student, m_neededArriving)) {
                m_arrivalsFound.push_back(student);
            }
        }
        for (const StudentIndex other : m_leaversFound) {
            for (const StudentIndex partner : m_arrivalsFound) {
                ++m_work;
                const std::int64_t total = excess + swapExcessChange(other, partner, first, second);
                if (total > 0 || (best && total > best->excess)) {
                    continue;
                }
                const Wide change = exchangeChange<2>({leaving, other}, {arriving, partner}, first, second);
                if (!best || total < best->excess || change < best->change) {
                    best = Repair{other, partner, total, change};
                }
            }
        }
    }

    // The walk's first threshold: startPercent of the mean cost of the swaps that would cost
    // anything among some drawn at the start.
    Wide firstThreshold(DrawSequence& draw, Wide startPercent) {
        Wide sum = 0;
        std::int64_t count = 0;
        for (std::size_t drawn = 0; drawn < kWalkSampled; ++drawn) {
            const StudentIndex leaving = m_movable[draw.below(m_movable.size())];
            const ClassIndex first = classIndexOf(leaving);
            ClassIndex second = draw.below(m_classes - 1);
            second += second >= first ? 1 : 0;
            const auto& arrivals = m_eligible[second * kGenders + genderIndex(m_students[leaving].gender)];
            if (arrivals.empty()) {
                continue;
            }
            const Wide change =
                exchangeChange<1>({leaving}, {arrivals[draw.below(arrivals.size())]}, first, second);
            if (change > 0) {
                sum += change;
                ++count;
            }
        }
        return count == 0 ? 0 : sum / count * startPercent / 100;
    }

    // The walk in kWalkStages stages of equal work; the threshold falls by a constant ratio from stage
    // to stage and is 0 over the last tenth, which only descends.
    void walk(const Walk& how) {
        collectAlike();
        if (m_movable.empty()) {
            return;
        }
        DrawSequence draw(how.seed);
        Wide threshold = firstThreshold(draw, how.afterDescent ? kWalkAfterDescentPercent : kWalkStartPercent);
        const std::int64_t start = m_work;
        for (std::int64_t stage = 0; stage < kWalkStages; ++stage) {
            const bool last = stage >= kWalkStages - kWalkStages / 10;
            const std::int64_t stageEnd = start + kWalkWork / kWalkStages * (stage + 1);
            for (std::size_t steps = 0; m_work < stageEnd; ++steps) {
                step(draw, last ? 0 : threshold);
                if (steps % 256 == 0) {
                    tick();
                }
            }
            threshold = threshold * kWalkRatio / kWalkRatioBase;
        }
    }

    std::vector<StudentIndex> m_movable;
    std::vector<std::vector<StudentIndex>> m_alike;
    std::vector<std::size_t> m_alikeOf;  // per student, its list in m_alike
    std::vector<std::size_t> m_neededLeaving;
    std::vector<std::size_t> m_neededArriving;
    std::vector<StudentIndex> m_leaversFound;
    std::vector<StudentIndex> m_arrivalsFound;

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
    // A walking evening descends by the walk's weights too, so that its descent and its walk seek the
    // same balance.
    Wide weight(std::size_t measure) const {
        if (m_walk) {
            return walkWeight(measure);
        }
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
    // of its unit (rounded down) and weighted, 总分 most; after the walk the subjects weigh twice as
    // much as after the descent, the polish being their last chance on a roster that has them, and after
    // a walk from the search's classes 总分 four times as much, no descent having held it there.
    Wide scoreOf(const std::vector<Rational>& spreads) const {
        const Wide subjectWeight = m_walk ? 4 : 2;
        const Wide totalWeight = m_walk && !m_walk->afterDescent ? 256 : 64;
        Wide score = 0;
        for (std::size_t measure = 0; measure < spreads.size(); ++measure) {
            const Wide weight = measure == kTotalScore ? totalWeight : (measure < kFirstSubject ? 1 : subjectWeight);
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
    const std::optional<Walk> m_walk;  // on a roster with subjects or categories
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
    bool m_mendByNeed = false;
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

// Subjects and categories: on a roster of up to kWalkUpTo students placed the walk, from the search's
// classes (the descent after it where counts are left outside their windows); a larger roster takes the
// descent alone. On one of up to kWalkAfterDescentUpTo, where the descent costs little, the walk starts
// from the descent's classes instead, and is kept only where it evens the classes more than the
// descent alone without leaving 总分's spread above both the descent's and kTotalAimThousandths.
void evenItems(const std::vector<BalancedStudent>& students, const Constraints& rules, std::size_t workedClasses,
               std::vector<ClassNumber>& classOf, const std::function<void()>& progress, std::uint64_t seed) {
    const auto placed = static_cast<std::size_t>(std::count_if(classOf.begin(), classOf.end(), [&](ClassNumber number) {
        return number >= 1 && static_cast<std::size_t>(number) <= workedClasses;
    }));
    if (placed > kWalkUpTo) {
        Evening large(students, rules, workedClasses, classOf, progress, std::nullopt);
        large.mendByNeed();
        large.run();
        return;
    }
    if (placed > kWalkAfterDescentUpTo) {
        Evening(students, rules, workedClasses, classOf, progress, Walk{seed, false}).run();
        return;
    }
    std::vector<ClassNumber> descended = classOf;
    Evening walked(students, rules, workedClasses, classOf, progress, Walk{seed, true});
    walked.run();
    Evening alone(students, rules, workedClasses, descended, progress, std::nullopt);
    alone.run();
    const auto [walkedScore, walkedTotal] = walked.unevenness();
    const auto [aloneScore, aloneTotal] = alone.unevenness();
    if (walkedTotal > std::max(aloneTotal, kTotalAimThousandths) || walkedScore >= aloneScore) {
        classOf = descended;
    }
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
                 std::vector<ClassNumber>& classOf, const std::function<void()>& progress,
                 std::optional<std::uint64_t> drawNumber) {
    const bool onlyTenths = students[0].subjects.empty() && students[0].categories.empty();
    const std::vector<ClassNumber> before = classOf;
    // A roster of the three scores alone keeps the descent it has always had, so its divisions stay
    // as they were; subjects and categories take the walk, seeded from the draw number.
    if (onlyTenths) {
        Evening(students, rules, workedClasses, classOf, progress, std::nullopt).run();
    } else {
        evenItems(students, rules, workedClasses, classOf, progress, drawNumber.value_or(0));
    }
    if (onlyTenths && costsTheBalance(students, before, classOf, workedClasses)) {
        classOf = before;
    }
}

}  // namespace quorvel::division::balanced
