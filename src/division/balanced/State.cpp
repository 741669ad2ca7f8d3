#include "division/balanced/State.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

namespace quorvel::division::balanced {

WorkingDivision::WorkingDivision(const std::vector<BalancedStudent>& students, const Constraints& rules,
                                 std::vector<ClassNumber> classOf, std::vector<std::int32_t> bands,
                                 std::size_t workedClasses)
    : m_students(students), m_bands(std::move(bands)), m_classes(workedClasses), m_classOf(std::move(classOf)) {
    std::vector<char> inUnit(students.size(), 0);
    for (const auto& members : rules.units) {
        for (const StudentIndex member : members) {
            inUnit[member] = 1;
        }
        m_largestUnit = std::max(m_largestUnit, members.size());
    }
    scaleScores();
    addItems(rules, inUnit);
    sumClasses();
    checkNarrow();
    for (ItemIndex itemIndex = 0; itemIndex < m_items.size(); ++itemIndex) {
        Item& item = m_items[itemIndex];
        item.classIndex = static_cast<ClassIndex>(m_classOf[item.members[0]] - 1);
        auto& list = m_classes[item.classIndex].items[item.composition];
        item.slot = list.size();
        list.push_back(itemIndex);
    }
}

// With scores shifted to start at 0, a class's deviation is at most n·s·r for n students, a class of
// s and a range r of scores, and the squares the search forms, weighted and summed, stay below
// 24·(n·s·r)². That must fit in 2^126: with 32-bit scores it does not for the largest rosters in few
// classes, and there the scores are scaled down until it does (the balance then approximate, by at
// most 2^bits per score, instead of wrong).
void WorkingDivision::scaleScores() {
    Sums lowest{};
    Sums highest{};
    for (std::size_t score = 0; score < kScores; ++score) {
        lowest[score] = std::numeric_limits<std::int64_t>::max();
        highest[score] = std::numeric_limits<std::int64_t>::min();
        for (const BalancedStudent& student : m_students) {
            lowest[score] = std::min<std::int64_t>(lowest[score], student.scores[score]);
            highest[score] = std::max<std::int64_t>(highest[score], student.scores[score]);
        }
    }
    Wide range = 1;
    for (std::size_t score = 0; score < kScores; ++score) {
        range = std::max<Wide>(range, highest[score] - lowest[score]);
    }
    const auto students = static_cast<Wide>(m_students.size()) + 1;
    constexpr Wide kLargestDeviation = (static_cast<Wide>(1) << 61) / 5;  // 24·(2^61/5)² < 2^126
    while (students * students * (range >> m_scaleBits) >= kLargestDeviation) {
        ++m_scaleBits;
    }
    m_scores.resize(m_students.size());
    std::int64_t totalSum = 0;
    for (StudentIndex student = 0; student < m_students.size(); ++student) {
        for (std::size_t score = 0; score < kScores; ++score) {
            m_scores[student][score] = (m_students[student].scores[score] - lowest[score]) >> m_scaleBits;
        }
        totalSum += m_scores[student][0];
    }
    // The spread measure: the squared distance of 总分 from the roster's mean, scaled down by the
    // power of two nearest half its range, so that it moves about as much as 总分 itself. Classes of
    // even sums and even spread measures have even standard deviations of 总分 too.
    const std::int64_t mean = totalSum / static_cast<std::int64_t>(m_students.size());
    std::int64_t totalRange = 1;
    for (const Sums& scores : m_scores) {
        totalRange = std::max(totalRange, scores[0]);
    }
    int spreadBits = 0;
    while ((std::int64_t{1} << (spreadBits + 1)) <= totalRange / 2) {
        ++spreadBits;
    }
    for (Sums& scores : m_scores) {
        const std::int64_t distance = scores[0] - mean;
        scores[3] = (distance * distance) >> spreadBits;
    }
}

// Single mobile students first (in list order), then the units; each kind of unit gets its own
// composition, numbered in the order the kinds first occur.
void WorkingDivision::addItems(const Constraints& rules, const std::vector<char>& inUnit) {
    std::map<std::array<std::int64_t, kGenders>, std::size_t> unitKinds;
    const auto newItem = [&](const std::vector<StudentIndex>& members) {
        Item item;
        item.members = members;
        std::array<std::int64_t, kGenders> genderCounts{0, 0, 0};
        for (const StudentIndex member : members) {
            for (std::size_t score = 0; score < kMeasures; ++score) {
                item.sum[score] += m_scores[member][score];
            }
            ++genderCounts[genderIndex(m_students[member].gender)];
            if (!rules.apartGroupsOf[member].empty()) {
                item.apartNeutral = false;
            }
            if (!rules.apartGroupsOf[member].empty() || !rules.namesakesOf[member].empty()) {
                item.neutral = false;
            }
        }
        if (members.size() == 1) {
            item.composition = kindOfStudent(members[0]);
        } else {
            const auto [kind, inserted] = unitKinds.try_emplace(genderCounts, m_compositions);
            if (inserted) {
                ++m_compositions;
            }
            item.composition = kind->second;
        }
        m_items.push_back(std::move(item));
    };
    for (StudentIndex student = 0; student < m_students.size(); ++student) {
        if (!rules.immobile[student] && !inUnit[student]) {
            newItem({student});
        }
    }
    for (const auto& members : rules.units) {
        newItem(members);
    }
    for (ClassState& state : m_classes) {
        state.items.assign(m_compositions, {});
    }
}

void WorkingDivision::sumClasses() {
    m_placed = 0;
    m_total = {0, 0, 0};
    for (StudentIndex student = 0; student < m_students.size(); ++student) {
        const ClassNumber classNumber = m_classOf[student];
        if (classNumber < 1 || static_cast<std::size_t>(classNumber) > m_classes.size()) {
            continue;
        }
        ClassState& state = m_classes[static_cast<ClassIndex>(classNumber - 1)];
        for (std::size_t score = 0; score < kMeasures; ++score) {
            state.sum[score] += m_scores[student][score];
            m_total[score] += m_scores[student][score];
        }
        ++state.size;
        ++state.genders[genderIndex(m_students[student].gender)];
        ++state.kinds[kindOfStudent(student)];
        ++m_placed;
    }
}

// |deviation| <= n·|S| + s·|T| <= 2·n·s·m for the largest class size s and score magnitude m, as long
// as sizes keep their values (swaps and transfers keep them); a swap of items of up to k students
// moves a deviation by u <= 2·n·m·k. The change u·(u − d), summed with the weights, must stay below
// 2^62.
void WorkingDivision::checkNarrow() {
    Wide magnitude = 1;
    for (const Sums& scores : m_scores) {
        for (const std::int64_t score : scores) {
            magnitude = std::max<Wide>(magnitude, score);
        }
    }
    std::int64_t largestClass = 1;
    for (const ClassState& state : m_classes) {
        largestClass = std::max(largestClass, state.size + 1);
    }
    const Wide deviationBound = 2 * static_cast<Wide>(m_placed) * largestClass * magnitude;
    const Wide swapBound = 2 * static_cast<Wide>(m_placed) * magnitude * static_cast<Wide>(m_largestUnit);
    const Wide changeBound = 3 * 4 * swapBound * (swapBound + 2 * deviationBound);
    m_narrow = changeBound < (static_cast<Wide>(1) << 62);
}

Wide WorkingDivision::badness(ClassIndex classIndex) const {
    Wide total = 0;
    for (std::size_t score = 0; score < kMeasures; ++score) {
        const Wide imbalance = deviation(classIndex, score);
        total += kWeights[score] * imbalance * imbalance;
    }
    return total;
}

void WorkingDivision::remove(ItemIndex itemIndex) {
    Item& item = m_items[itemIndex];
    ClassState& state = m_classes[item.classIndex];
    auto& list = state.items[item.composition];
    const ItemIndex last = list.back();
    list[item.slot] = last;
    m_items[last].slot = item.slot;
    list.pop_back();
    for (std::size_t score = 0; score < kMeasures; ++score) {
        state.sum[score] -= item.sum[score];
    }
    for (const StudentIndex member : item.members) {
        --state.size;
        --state.genders[genderIndex(m_students[member].gender)];
        --state.kinds[kindOfStudent(member)];
        m_classOf[member] = 0;
    }
    item.classIndex = kNoClass;
}

void WorkingDivision::add(ItemIndex itemIndex, ClassIndex classIndex) {
    Item& item = m_items[itemIndex];
    ClassState& state = m_classes[classIndex];
    auto& list = state.items[item.composition];
    item.classIndex = classIndex;
    item.slot = list.size();
    list.push_back(itemIndex);
    for (std::size_t score = 0; score < kMeasures; ++score) {
        state.sum[score] += item.sum[score];
    }
    for (const StudentIndex member : item.members) {
        ++state.size;
        ++state.genders[genderIndex(m_students[member].gender)];
        ++state.kinds[kindOfStudent(member)];
        m_classOf[member] = classNumberOf(classIndex);
    }
}

void WorkingDivision::setSizes(const std::vector<std::int32_t>& classSizes) {
    for (ClassIndex classIndex = 0; classIndex < m_classes.size() && classIndex < classSizes.size(); ++classIndex) {
        m_classes[classIndex].sizeSet = classSizes[classIndex] > 0;
    }
}

void WorkingDivision::apply(const Move& move) {
    // Every item leaves before any arrives.
    switch (move.kind) {
        case Move::Kind::Swap:
            remove(move.outOfFirst);
            remove(move.outOfSecond);
            break;
        case Move::Kind::Transfer:
            remove(move.outOfFirst);
            break;
        case Move::Kind::DoubleSwap:
            remove(move.outOfFirst);
            remove(move.outOfSecond);
            remove(move.alsoOutOfFirst);
            remove(move.alsoOutOfSecond);
            break;
        case Move::Kind::None:
            return;
    }
    forEachDestination(move, [this](ItemIndex itemIndex, ClassIndex to) { add(itemIndex, to); });
}

}  // namespace quorvel::division::balanced
