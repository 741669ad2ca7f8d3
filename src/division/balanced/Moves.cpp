// Judging the balanced division's moves: what a move does to the rules and to the balance.

#include <utility>

#include "division/balanced/Search.h"

namespace quorvel::division::balanced {

// Strict order by priority: one keep-apart pair fewer wins whatever the namesakes or the balance
// say, and then one namesake pair fewer. Equal keys are not better in either direction. With
// polish, the spreads decide in score order before the squared imbalance does.
bool better(const MoveKey& x, const MoveKey& y, bool polish) {
    if (x.apartPairs != y.apartPairs) {
        return x.apartPairs < y.apartPairs;
    }
    if (x.namesakePairs != y.namesakePairs) {
        return x.namesakePairs < y.namesakePairs;
    }
    if (polish) {
        for (std::size_t score = 0; score < kScores; ++score) {
            const int order = compare(x.spreads[score], y.spreads[score]);
            if (order != 0) {
                return order < 0;
            }
        }
    }
    return x.imbalanceChange < y.imbalanceChange;
}

// Positive where the first class deviates further upwards. The swap judgements take the result as
// a parameter, so one gap serves many swaps between the same two classes, but it must be worked
// out again once either class changes.
DeviationGap Search::deviationGap(ClassIndex first, ClassIndex second) const {
    DeviationGap gap{};
    for (std::size_t score = 0; score < kMeasures; ++score) {
        gap[score] = m_division.deviation(first, score) - m_division.deviation(second, score);
    }
    return gap;
}

// Changes in keep-apart pairs and same-name pairs that share a class, when the move's students go one
// after another to their new classes.
void Search::countConflictChanges(const Move& move, MoveKey& key) {
    key.apartPairs = 0;
    key.namesakePairs = 0;
    // Four places are enough for a double swap, which moves two items each way.
    std::array<std::pair<ItemIndex, ClassIndex>, 4> goes{};
    std::size_t going = 0;
    const auto add = [&](ItemIndex itemIndex, ClassIndex to) {
        // Neutral items are left out because they change neither count; if nothing else moves,
        // both changes stay 0.
        if (itemIndex != kNoItem && !isNeutral(m_division.item(itemIndex))) {
            goes[going++] = {itemIndex, to};
        }
    };
    forEachDestination(move, add);
    if (going == 0) {
        return;
    }
    const auto change = [&](StudentIndex other, ClassNumber from, ClassNumber to) {
        // A partner in the new class is a pair gained (+1), one in the old class a pair lost (−1),
        // and one elsewhere changes nothing.
        const ClassNumber at = m_division.classOf(other);
        return (at == to ? 1 : 0) - (at == from ? 1 : 0);
    };
    auto& undo = m_undoBuffer;
    undo.clear();
    for (std::size_t at = 0; at < going; ++at) {
        const ClassNumber to = classNumberOf(goes[at].second);
        for (const StudentIndex student : m_division.item(goes[at].first).members) {
            const ClassNumber from = m_division.classOf(student);
            // A pair that sits together in two keep-apart groups is counted once for each group.
            for (const GroupIndex group : m_rules.apartGroupsOf[student]) {
                for (const StudentIndex other : m_rules.apartGroups[group]) {
                    if (other != student) {
                        key.apartPairs += change(other, from, to);
                    }
                }
            }
            for (const StudentIndex other : namesakesOf(student)) {
                key.namesakePairs += change(other, from, to);
            }
            undo.emplace_back(student, from);
            // The class is updated at once so that later students see it. If two partners move
            // together from A to B, the first gives −1 (the other is still in A) and the second +1
            // (the first is now in B), so the pair nets 0. Judged against the old classes it would
            // give −2.
            m_division.setClassOf(student, to);
        }
    }
    // Judging must leave the division as it was. Going backwards means that a student recorded
    // twice would still end in the first class recorded.
    for (auto step = undo.rbegin(); step != undo.rend(); ++step) {
        m_division.setClassOf(step->first, step->second);
    }
}

// countConflictChanges for the commonest case, without the general bookkeeping: single students
// (first in firstClass, second in secondClass) trade places. They never share a class, before or after.
void Search::countSwapConflictChanges(StudentIndex first, StudentIndex second, ClassIndex firstClass,
                                      ClassIndex secondClass, MoveKey& key) const {
    key.apartPairs = 0;
    key.namesakePairs = 0;
    // The work is charged by the lengths of the lists, so partner-rich students use up more of the
    // counted budget than others.
    m_work += static_cast<std::int64_t>(namesakesOf(first).size() + namesakesOf(second).size() +
                                        m_rules.apartGroupsOf[first].size() + m_rules.apartGroupsOf[second].size());
    const ClassNumber classes[2] = {classNumberOf(firstClass), classNumberOf(secondClass)};
    const StudentIndex students[2] = {first, second};
    for (std::size_t side = 0; side < 2; ++side) {
        const StudentIndex student = students[side];
        const StudentIndex other = students[1 - side];
        const ClassNumber from = classes[side];
        const ClassNumber to = classes[1 - side];
        const auto change = [&](StudentIndex partner) {
            const ClassNumber at = m_division.classOf(partner);
            return (at == to ? 1 : 0) - (at == from ? 1 : 0);
        };
        for (const StudentIndex partner : namesakesOf(student)) {
            // The class numbers are not updated here, so the other swapped student still appears
            // to be in the target class. Without this test each side would count +1, and two
            // namesakes trading places would look like 2 new pairs.
            if (partner != other) {
                key.namesakePairs += change(partner);
            }
        }
        for (const GroupIndex group : m_rules.apartGroupsOf[student]) {
            for (const StudentIndex member : m_rules.apartGroups[group]) {
                // The group lists the student too, who is still in the old class and would count
                // as a pair lost.
                if (member != student && member != other) {
                    key.apartPairs += change(member);
                }
            }
        }
    }
}

// Ranks the three highest and three lowest averages per score. A move touches two classes, so with
// three ranks at least one untouched class remains among them if there is any. spreadWith and
// currentKey read these ranks, so they must be found again after class sums or sizes change.
void Search::findExtremes() {
    for (std::size_t score = 0; score < kScores; ++score) {
        m_top[score] = {kNoClass, kNoClass, kNoClass};
        m_bottom[score] = {kNoClass, kNoClass, kNoClass};
        // Whether class a's average is above class b's.
        const auto higher = [&](ClassIndex a, ClassIndex b) {
            const ClassState& x = m_division.at(a);
            const ClassState& y = m_division.at(b);
            return lessThan(y.sum[score], y.size, x.sum[score], x.size);
        };
        for (ClassIndex classIndex = 0; classIndex < m_division.classCount(); ++classIndex) {
            // An empty class has no average and would put a zero denominator into the comparisons.
            if (m_division.at(classIndex).size == 0) {
                continue;
            }
            // Into the top three and the bottom three (ties keep the lower class first).
            ClassIndex carry = classIndex;
            // Insertion by displacement: with 80, 70, 60 ranked and 75 carried, 75 takes the place
            // of 70, 70 that of 60, and 60 drops out.
            for (std::size_t rank = 0; rank < 3 && carry != kNoClass; ++rank) {
                if (m_top[score][rank] == kNoClass || higher(carry, m_top[score][rank])) {
                    std::swap(carry, m_top[score][rank]);
                }
            }
            // The first loop may have left a displaced class, or none, in carry, so it starts
            // again from the class being ranked.
            carry = classIndex;
            for (std::size_t rank = 0; rank < 3 && carry != kNoClass; ++rank) {
                if (m_bottom[score][rank] == kNoClass || higher(m_bottom[score][rank], carry)) {
                    std::swap(carry, m_bottom[score][rank]);
                }
            }
        }
    }
}

// The spread of a score if the two classes had the sums and sizes given, the others as they are.
Rational Search::spreadWith(std::size_t score, ClassIndex first, const Sums& firstSums, std::int64_t firstSize,
                            ClassIndex second, const Sums& secondSums, std::int64_t secondSize) const {
    bool any = false;
    Wide highSum = 0, highSize = 1, lowSum = 0, lowSize = 1;
    const auto consider = [&](Wide sum, Wide size) {
        // A move can empty a class, which then takes no part in the spread.
        if (size <= 0) {
            return;
        }
        if (!any) {
            highSum = lowSum = sum;
            highSize = lowSize = size;
            any = true;
            return;
        }
        if (lessThan(highSum, highSize, sum, size)) {
            highSum = sum;
            highSize = size;
        }
        if (lessThan(sum, size, lowSum, lowSize)) {
            lowSum = sum;
            lowSize = size;
        }
    };
    // The highest and the lowest of the classes the move leaves alone.
    for (const auto* ranking : {&m_top[score], &m_bottom[score]}) {
        // Ranks run from the most extreme inwards, so the first class the move leaves alone is the
        // extreme of all the untouched ones. If classes 5 and 2 trade and the top three are 5, 2,
        // 7, class 7 is taken.
        for (const ClassIndex classIndex : *ranking) {
            if (classIndex != kNoClass && classIndex != first && classIndex != second) {
                const ClassState& state = m_division.at(classIndex);
                consider(state.sum[score], state.size);
                break;
            }
        }
    }
    // The two changed classes enter with their new sums, as either may become the highest or
    // lowest.
    consider(firstSums[score], firstSize);
    consider(secondSums[score], secondSize);
    if (!any) {
        return {};
    }
    // The difference of two fractions, kept exact and unreduced: 240/3 less 210/3 gives (720 −
    // 630) / 9 = 90/9, which is 10 points.
    return Rational{highSum * lowSize - lowSum * highSize, highSize * lowSize};
}

// Gives the spreads of the classes as they stand, in the same unreduced form as spreadWith. It
// fills nothing else in the key and relies on findExtremes having run since the last change.
MoveKey Search::currentKey() const {
    MoveKey key;
    for (std::size_t score = 0; score < kScores; ++score) {
        const ClassIndex highest = m_top[score][0];
        const ClassIndex lowest = m_bottom[score][0];
        // No class has students, so the spread keeps its default.
        if (highest == kNoClass || lowest == kNoClass) {
            continue;
        }
        const ClassState& x = m_division.at(highest);
        const ClassState& y = m_division.at(lowest);
        key.spreads[score] =
            Rational{static_cast<Wide>(x.sum[score]) * y.size - static_cast<Wide>(y.sum[score]) * x.size,
                     static_cast<Wide>(x.size) * y.size};
    }
    return key;
}

// The full judgement of a move (the search loops compute the common case inline).
MoveKey Search::keyOf(const Move& move, bool polish) {
    // A full judgement is charged 4 steps against 1 for swapKey; judgements for the polish are
    // also counted on their own.
    m_work += 4;
    if (polish) {
        ++m_polishWork;
    }
    MoveKey key;
    countConflictChanges(move, key);
    const ClassState& firstState = m_division.at(move.first);
    const ClassState& secondState = m_division.at(move.second);
    Sums toSecond{0, 0, 0};  // what leaves the first class for the second
    std::int64_t sizeToSecond = 0;
    const auto moves = [&](ItemIndex itemIndex, std::int64_t sign) {
        const Item& item = m_division.item(itemIndex);
        for (std::size_t score = 0; score < kMeasures; ++score) {
            // toSecond is a net flow: an item with 250 going out and one with 240 coming in leave
            // 10. A negative result means that the first class gains.
            toSecond[score] += sign * item.sum[score];
        }
        sizeToSecond += sign * static_cast<std::int64_t>(item.members.size());
    };
    switch (move.kind) {
        case Move::Kind::Swap:
            moves(move.outOfFirst, 1);
            moves(move.outOfSecond, -1);
            break;
        case Move::Kind::Transfer:
            // Nothing comes back, so the class sizes change as well, which is why fall below needs
            // its size term.
            moves(move.outOfFirst, 1);
            break;
        case Move::Kind::DoubleSwap:
            moves(move.outOfFirst, 1);
            moves(move.alsoOutOfFirst, 1);
            moves(move.outOfSecond, -1);
            moves(move.alsoOutOfSecond, -1);
            break;
        case Move::Kind::None:
            break;
    }
    Sums firstSums{}, secondSums{};
    for (std::size_t score = 0; score < kMeasures; ++score) {
        firstSums[score] = firstState.sum[score] - toSecond[score];
        secondSums[score] = secondState.sum[score] + toSecond[score];
        // The first class's deviation falls by fall, the second's rises by it.
        const Wide fall = static_cast<Wide>(m_division.placed()) * toSecond[score] -
                          static_cast<Wide>(sizeToSecond) * m_division.total()[score];
        const Wide gap = m_division.deviation(move.first, score) - m_division.deviation(move.second, score);
        // Deviations a and b become a − fall and b + fall, so their squares change by 2 × fall ×
        // (fall − gap); the factor 2 is common to all moves and left out. With a = 30, b = −10,
        // fall = 20: 20 × (20 − 40) = −400, and the squares do drop from 1000 to 200. A fall
        // between 0 and gap improves the balance, best at half the gap.
        key.imbalanceChange += kWeights[score] * fall * (fall - gap);
    }
    // better reads the spreads only when polishing, so the cost of working them out is saved
    // otherwise.
    if (polish) {
        for (std::size_t score = 0; score < kScores; ++score) {
            key.spreads[score] = spreadWith(score, move.first, firstSums, firstState.size - sizeToSecond, move.second,
                                            secondSums, secondState.size + sizeToSecond);
        }
    }
    return key;
}

// The change of the squared imbalance when two items trade places.
Wide Search::swapImbalanceChange(ItemIndex outOfFirst, ItemIndex outOfSecond, const DeviationGap& gap) const {
    // Uses the formula of keyOf without its size term, so it holds only for two items with the
    // same number of students.
    const Item& leaving = m_division.item(outOfFirst);
    const Item& arriving = m_division.item(outOfSecond);
    // The 64-bit branch must give the same value as the Wide one below; a change to the formula
    // belongs in both.
    if (m_division.narrow()) {
        std::int64_t change = 0;
        for (std::size_t score = 0; score < kMeasures; ++score) {
            const std::int64_t fall = m_division.placed() * (leaving.sum[score] - arriving.sum[score]);
            change +=
                static_cast<std::int64_t>(kWeights[score]) * fall * (fall - static_cast<std::int64_t>(gap[score]));
        }
        return change;
    }
    Wide change = 0;
    for (std::size_t score = 0; score < kMeasures; ++score) {
        const Wide fall = static_cast<Wide>(m_division.placed()) * (leaving.sum[score] - arriving.sum[score]);
        change += kWeights[score] * fall * (fall - gap[score]);
    }
    return change;
}

// The judgement of a swap of single students.
MoveKey Search::swapKey(ItemIndex outOfFirst, ItemIndex outOfSecond, ClassIndex first, ClassIndex second,
                        const DeviationGap& gap) const {
    const Item& leaving = m_division.item(outOfFirst);
    const Item& arriving = m_division.item(outOfSecond);
    MoveKey key;
    // If both are neutral no pair can change, and the key keeps its initial counts. Otherwise both
    // sides are counted together. Only members[0] is looked at, so the items must be single
    // students.
    if (!isNeutral(leaving) || !isNeutral(arriving)) {
        countSwapConflictChanges(leaving.members[0], arriving.members[0], first, second, key);
    }
    ++m_work;
    // The spreads are not filled in here, so a comparison with polish needs the key from keyOf
    // instead.
    key.imbalanceChange = swapImbalanceChange(outOfFirst, outOfSecond, gap);
    return key;
}

}  // namespace quorvel::division::balanced
