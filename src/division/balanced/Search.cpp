// The balanced division's search: the stages, and the moves tried between two classes.

#include "division/balanced/Search.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace quorvel::division::balanced {
namespace {

// Whether a student of the kind may go from the larger class (by one) to the smaller: neither has a
// set size, and it must leave the counts of its gender as even as they were (the larger has one more),
// and of its band no less even (the larger has more).
bool transferKeepsCounts(const ClassState& larger, const ClassState& smaller, std::size_t kind) {
    const std::size_t gender = genderOfKind(kind);
    return !larger.sizeSet && !smaller.sizeSet && larger.genders[gender] == smaller.genders[gender] + 1 &&
           larger.kinds[kind] > smaller.kinds[kind];
}

// Whether students of two kinds of one gender may trade places between the classes: the same kind
// always; two bands only when each class gives up a band it has more of than the other, which never
// widens the range of either band's counts over the classes.
bool swapKeepsCounts(const ClassState& first, const ClassState& second, std::size_t leavingKind,
                     std::size_t arrivingKind) {
    return leavingKind == arrivingKind || (first.kinds[leavingKind] > second.kinds[leavingKind] &&
                                           second.kinds[arrivingKind] > first.kinds[arrivingKind]);
}

bool sameSums(const Item& a, const Item& b) {
    return a.sum[0] == b.sum[0] && a.sum[1] == b.sum[1] && a.sum[2] == b.sum[2];
}

// The classes, worst imbalance first.
std::vector<ClassIndex> worstFirst(const WorkingDivision& division) {
    std::vector<std::pair<Wide, ClassIndex>> order;
    for (ClassIndex classIndex = 0; classIndex < division.classCount(); ++classIndex) {
        order.emplace_back(-division.badness(classIndex), classIndex);
    }
    std::sort(order.begin(), order.end());
    std::vector<ClassIndex> classes;
    for (const auto& entry : order) {
        classes.push_back(entry.second);
    }
    return classes;
}

}  // namespace

Search::Search(WorkingDivision& division, const Constraints& rules, const std::function<void()>& progress)
    : m_division(division),
      m_rules(rules),
      m_workBudget(kWorkPerStudent * division.placed() + kBaseWork),
      m_ticker(progress) {}

void Search::tick() { m_ticker.tick(); }

// Swaps of items of one composition, from firstComposition on; false when the final stage's budget
// ran out on the way. Swaps of neutral items are judged inline when not polishing.
bool Search::bestSwaps(ClassIndex first, ClassIndex second, bool polish, BestMove& best, std::size_t firstComposition) {
    const ClassState& firstState = m_division.at(first);
    const ClassState& secondState = m_division.at(second);
    const DeviationGap gap = deviationGap(first, second);
    for (std::size_t composition = firstComposition; composition < m_division.compositions(); ++composition) {
        for (const ItemIndex outOfFirst : firstState.items[composition]) {
            if ((polish && m_polishWork > kPolishBudget) || outOfWork()) {
                return false;
            }
            tick();
            const Item& leaving = m_division.item(outOfFirst);
            for (const ItemIndex outOfSecond : secondState.items[composition]) {
                const Item& arriving = m_division.item(outOfSecond);
                const bool neutral = isNeutral(leaving) && isNeutral(arriving);
                if (neutral && sameSums(leaving, arriving)) {
                    continue;  // changes nothing at all
                }
                const Move move{Move::Kind::Swap, first, second, outOfFirst, outOfSecond};
                if (!polish && (neutral || composition < kSingleKinds)) {
                    ++m_work;
                    MoveKey key;
                    if (!neutral) {
                        countSwapConflictChanges(leaving.members[0], arriving.members[0], first, second, key);
                    } else if (best.key.changesRules()) {
                        continue;  // a swap that changes no rule cannot beat one that mends a rule
                    }
                    key.imbalanceChange = swapImbalanceChange(outOfFirst, outOfSecond, gap);
                    best.offer(move, key, false);
                    continue;
                }
                best.offer(move, keyOf(move, polish), polish);
            }
        }
    }
    return true;
}

// Transfers of one student from the larger class to the smaller, where both the sizes and the gender
// counts differ by exactly one: the same counts, only in other classes.
void Search::bestTransfers(ClassIndex first, ClassIndex second, bool polish, BestMove& best) {
    for (const auto& [from, to] : {std::pair{first, second}, std::pair{second, first}}) {
        const ClassState& larger = m_division.at(from);
        const ClassState& smaller = m_division.at(to);
        if (larger.size != smaller.size + 1) {
            continue;
        }
        for (std::size_t kind = 0; kind < kSingleKinds; ++kind) {
            if (!transferKeepsCounts(larger, smaller, kind)) {
                continue;
            }
            for (const ItemIndex leaving : larger.items[kind]) {
                const Move move{Move::Kind::Transfer, from, to, leaving};
                best.offer(move, keyOf(move, polish), polish);
            }
        }
    }
}

void Search::bestSingleMove(ClassIndex first, ClassIndex second, bool polish, BestMove& best,
                            std::size_t firstComposition) {
    if (bestSwaps(first, second, polish, best, firstComposition)) {
        bestTransfers(first, second, polish, best);
    }
}

// The best swap of single students between two classes for the balance, found without trying them
// all. With u the fall of the first class's deviations and d its deviations less the second's, a swap
// changes the squared imbalance by sum w·u·(u − d) = sum w·((u − d/2)² − d²/4), so it can beat the
// best found so far, B, only if w0·h² < 4B + sum w·d², h = 2u0 − d0 being fixed by the two students'
// 总分 alone. With the second class's students sorted by 总分, h grows steadily on either side of the
// 总分 that makes h zero, so the scan stops on each side at the first student past that bound. Mending
// a rule is the mend pass's work: a student whose move would mend one is judged here only if it lies
// within the bound.
void Search::bestPrunedSwap(ClassIndex first, ClassIndex second, BestMove& best) {
    const ClassState& firstState = m_division.at(first);
    const ClassState& secondState = m_division.at(second);
    const DeviationGap gap = deviationGap(first, second);
    Wide spare = 0;
    for (std::size_t score = 0; score < kMeasures; ++score) {
        spare += kWeights[score] * gap[score] * gap[score];
    }
    // The second class's students of each kind by 总分, sorted when first needed.
    for (auto& byTotal : m_sortBuffers) {
        byTotal.clear();
    }
    const auto sortedByTotal = [&](std::size_t kind) -> const std::vector<std::pair<std::int64_t, ItemIndex>>& {
        auto& byTotal = m_sortBuffers[kind];
        if (byTotal.empty()) {
            for (const ItemIndex outOfSecond : secondState.items[kind]) {
                byTotal.emplace_back(m_division.item(outOfSecond).sum[0], outOfSecond);
            }
            std::sort(byTotal.begin(), byTotal.end());
        }
        return byTotal;
    };
    for (std::size_t leavingKind = 0; leavingKind < kSingleKinds; ++leavingKind) {
        const auto& firstItems = firstState.items[leavingKind];
        if (firstItems.empty()) {
            continue;
        }
        const std::size_t gender = genderOfKind(leavingKind);
        for (std::size_t arrivingKind = gender * kBandCount; arrivingKind < (gender + 1) * kBandCount; ++arrivingKind) {
            if (secondState.items[arrivingKind].empty() ||
                !swapKeepsCounts(firstState, secondState, leavingKind, arrivingKind)) {
                continue;
            }
            const auto& byTotal = sortedByTotal(arrivingKind);
            std::size_t judged = 0;
            for (const ItemIndex outOfFirst : firstItems) {
                if (++judged % 256 == 0) {
                    if (outOfWork() || balanceSpent()) {
                        return;
                    }
                    tick();
                }
                bestPrunedPartner(outOfFirst, byTotal, first, second, gap, spare, best);
            }
        }
    }
}

// For one student of the first class: the swaps with the second class's students (byTotal) that can
// beat the best so far, nearest 总分 first on either side.
void Search::bestPrunedPartner(ItemIndex outOfFirst, const std::vector<std::pair<std::int64_t, ItemIndex>>& byTotal,
                               ClassIndex first, ClassIndex second, const DeviationGap& gap, Wide spare,
                               BestMove& best) {
    const Wide twicePlaced = 2 * static_cast<Wide>(m_division.placed());
    const Item& leaving = m_division.item(outOfFirst);
    const Wide x = twicePlaced * leaving.sum[0] - gap[0];  // h = x − 2n·t(b)
    // The first student whose 总分 makes h ≤ 0.
    const auto centre = static_cast<std::int64_t>(-floorDiv(-x, twicePlaced));
    const auto split = std::lower_bound(byTotal.begin(), byTotal.end(), std::pair{centre, ItemIndex{0}});
    const auto tryOne = [&](const std::pair<std::int64_t, ItemIndex>& entry) {
        ++m_work;
        const Wide h = x - twicePlaced * entry.first;
        const Wide bound = 4 * (best.key.changesRules() ? 0 : std::min<Wide>(best.key.imbalanceChange, 0)) + spare;
        if (kWeights[0] * h * h >= bound) {
            return false;
        }
        const ItemIndex outOfSecond = entry.second;
        const Item& arriving = m_division.item(outOfSecond);
        if (isNeutral(leaving) && isNeutral(arriving) && sameSums(leaving, arriving)) {
            return true;
        }
        // The balance first: the rules are only counted for a swap that would win on it.
        MoveKey key;
        key.imbalanceChange = swapImbalanceChange(outOfFirst, outOfSecond, gap);
        if (!(key.imbalanceChange < best.key.imbalanceChange)) {
            return true;
        }
        if (!isNeutral(leaving) || !isNeutral(arriving)) {
            countSwapConflictChanges(leaving.members[0], arriving.members[0], first, second, key);
        }
        best.offer(Move{Move::Kind::Swap, first, second, outOfFirst, outOfSecond}, key, false);
        return true;
    };
    for (auto at = split; at != byTotal.end() && tryOne(*at); ++at) {
    }
    for (auto at = split; at != byTotal.begin() && tryOne(*(at - 1)); --at) {
    }
}

// Whether a member of the item shares its class with a keep-apart partner or a namesake.
bool Search::inConflict(ItemIndex itemIndex) const {
    for (const StudentIndex student : m_division.item(itemIndex).members) {
        m_work += static_cast<std::int64_t>(namesakesOf(student).size() + m_rules.apartGroupsOf[student].size());
        const ClassNumber at = m_division.classOf(student);
        for (const StudentIndex partner : namesakesOf(student)) {
            if (m_division.classOf(partner) == at) {
                return true;
            }
        }
        for (const GroupIndex group : m_rules.apartGroupsOf[student]) {
            for (const StudentIndex member : m_rules.apartGroups[group]) {
                if (member != student && m_division.classOf(member) == at) {
                    return true;
                }
            }
        }
    }
    return false;
}

// The move that mends the most for one item in conflict (keep-apart pairs first, then namesakes) at
// the least cost to the balance, among swaps with up to kMendClasses classes where it would meet fewer
// of its partners, the classes after its own first; made if it mends anything.
bool Search::mendItem(ItemIndex itemIndex) {
    constexpr std::size_t kMendClasses = 8;
    constexpr std::size_t kMendPartners = 64;
    const Item& item = m_division.item(itemIndex);
    const ClassIndex own = item.classIndex;
    // (class number, keep-apart partners, namesakes) for the classes that hold any of them.
    auto& counts = m_conflictCounts;
    counts.clear();
    for (const StudentIndex student : item.members) {
        for (const StudentIndex partner : namesakesOf(student)) {
            counts.push_back({m_division.classOf(partner), 0, 1});
        }
        for (const GroupIndex group : m_rules.apartGroupsOf[student]) {
            for (const StudentIndex member : m_rules.apartGroups[group]) {
                if (member != student) {
                    counts.push_back({m_division.classOf(member), 1, 0});
                }
            }
        }
    }
    std::sort(counts.begin(), counts.end());
    const auto conflictsIn = [&](ClassIndex classIndex) {
        const std::int64_t classNumber = classNumberOf(classIndex);
        std::pair<std::int64_t, std::int64_t> total{0, 0};
        auto at = std::lower_bound(counts.begin(), counts.end(), std::array<std::int64_t, 3>{classNumber, 0, 0});
        for (; at != counts.end() && (*at)[0] == classNumber; ++at) {
            total.first += (*at)[1];
            total.second += (*at)[2];
        }
        return total;
    };
    const auto ownConflicts = conflictsIn(own);
    const std::size_t classes = m_division.classCount();
    BestMove best;
    std::size_t tried = 0;
    for (std::size_t step = 1; step < classes && tried < kMendClasses; ++step) {
        const ClassIndex other = (own + step) % classes;
        if (!(conflictsIn(other) < ownConflicts)) {
            continue;
        }
        ++tried;
        const DeviationGap gap = deviationGap(own, other);
        // Up to kMendPartners of the other class's items, from a place that moves on with the item, so
        // that the mends of a big class do not all pick on the same few students.
        const auto& list = m_division.at(other).items[item.composition];
        const std::size_t tries = std::min(list.size(), kMendPartners);
        for (std::size_t attempt = 0; attempt < tries; ++attempt) {
            const ItemIndex partner = list[(itemIndex + attempt) % list.size()];
            const Move move{Move::Kind::Swap, own, other, itemIndex, partner};
            best.offer(
                move,
                item.composition < kSingleKinds ? swapKey(itemIndex, partner, own, other, gap) : keyOf(move, false),
                false);
        }
        const ClassState& ownState = m_division.at(own);
        const ClassState& otherState = m_division.at(other);
        if (item.composition < kSingleKinds && ownState.size == otherState.size + 1 &&
            transferKeepsCounts(ownState, otherState, item.composition)) {
            const Move move{Move::Kind::Transfer, own, other, itemIndex};
            best.offer(move, keyOf(move, false), false);
        }
    }
    if (best.found() && (best.key.apartPairs < 0 || (best.key.apartPairs == 0 && best.key.namesakePairs < 0))) {
        m_division.apply(best.move);
        return true;
    }
    return false;
}

// Every item in conflict looks for the move that mends the most. A swap can mend more only when the
// item's own conflicts fall or its partner's do, and the partner's turn comes as an item of its own.
bool Search::mendConflicts() {
    bool mended = false;
    for (ItemIndex itemIndex = 0; itemIndex < m_division.itemCount(); ++itemIndex) {
        if (outOfWork() || !mayMend()) {
            break;
        }
        tick();
        if (isNeutral(m_division.item(itemIndex)) || !inConflict(itemIndex)) {
            continue;
        }
        mended = mendItem(itemIndex) || mended;
    }
    return mended;
}

// Two swaps at once between two classes (neutral single students only): their sum can hit the change
// that evens the two far more closely than one swap can. The swaps are indexed by their change of
// 总分 and 指标分数一; for each first swap the second is looked up around what is still missing. Up to
// kDoubleItems students of each kind per class take part: that already gives about a million
// combinations, far more than the few exact hits need.
void Search::bestDoubleMove(ClassIndex first, ClassIndex second, bool polish, BestMove& best) {
    constexpr std::size_t kDoubleItems = 13;
    const ClassState& firstState = m_division.at(first);
    const ClassState& secondState = m_division.at(second);
    std::vector<SwapEntry>& swaps = m_swapBuffer;
    swaps.clear();
    for (std::size_t kind = 0; kind < kSingleKinds; ++kind) {
        std::size_t takenFromFirst = 0;
        for (const ItemIndex outOfFirst : firstState.items[kind]) {
            const Item& leaving = m_division.item(outOfFirst);
            if (!isNeutral(leaving)) {
                continue;
            }
            if (++takenFromFirst > kDoubleItems) {
                break;
            }
            std::size_t takenFromSecond = 0;
            for (const ItemIndex outOfSecond : secondState.items[kind]) {
                const Item& arriving = m_division.item(outOfSecond);
                if (!isNeutral(arriving)) {
                    continue;
                }
                if (++takenFromSecond > kDoubleItems) {
                    break;
                }
                if (!sameSums(leaving, arriving)) {
                    swaps.push_back({arriving.sum[0] - leaving.sum[0], arriving.sum[1] - leaving.sum[1],
                                     arriving.sum[2] - leaving.sum[2], arriving.sum[3] - leaving.sum[3], outOfFirst,
                                     outOfSecond});
                }
            }
        }
    }
    if (swaps.size() < 2) {
        return;
    }
    std::sort(swaps.begin(), swaps.end(), [](const SwapEntry& x, const SwapEntry& y) {
        return std::tie(x.totalChange, x.firstScoreChange, x.secondScoreChange, x.outOfFirst, x.outOfSecond) <
               std::tie(y.totalChange, y.firstScoreChange, y.secondScoreChange, y.outOfFirst, y.outOfSecond);
    });
    const DeviationGap gap = deviationGap(first, second);
    const Wide placed = m_division.placed();
    // The change of the first class's sums that would even the two: its deviation falls by half the gap.
    const std::int64_t wantedTotal = roundDiv(-gap[0], 2 * placed);
    const std::int64_t wantedFirstScore = roundDiv(-gap[1], 2 * placed);
    const std::int64_t reach = polish ? 0 : 1;
    for (std::size_t firstSwap = 0; firstSwap < swaps.size(); ++firstSwap) {
        if (polish && m_polishWork > kPolishBudget) {
            return;
        }
        const SwapEntry& one = swaps[firstSwap];
        for (std::int64_t totalOff = -reach; totalOff <= reach; ++totalOff) {
            for (std::int64_t scoreOff = -reach; scoreOff <= reach; ++scoreOff) {
                const std::int64_t total = wantedTotal - one.totalChange + totalOff;
                const std::int64_t firstScore = wantedFirstScore - one.firstScoreChange + scoreOff;
                auto other = std::lower_bound(swaps.begin(), swaps.end(), std::pair{total, firstScore},
                                              [](const SwapEntry& x, const std::pair<std::int64_t, std::int64_t>& v) {
                                                  return x.totalChange < v.first ||
                                                         (x.totalChange == v.first && x.firstScoreChange < v.second);
                                              });
                for (; other != swaps.end() && other->totalChange == total && other->firstScoreChange == firstScore;
                     ++other) {
                    const auto secondSwap = static_cast<std::size_t>(other - swaps.begin());
                    if (secondSwap <= firstSwap || other->outOfFirst == one.outOfFirst ||
                        other->outOfSecond == one.outOfSecond) {
                        continue;
                    }
                    const Move move{Move::Kind::DoubleSwap, first,           second,
                                    one.outOfFirst,         one.outOfSecond, other->outOfFirst,
                                    other->outOfSecond};
                    if (polish) {
                        best.offer(move, keyOf(move, true), true);
                        continue;
                    }
                    if (best.key.changesRules()) {
                        continue;
                    }
                    const Sums change{
                        one.totalChange + other->totalChange, one.firstScoreChange + other->firstScoreChange,
                        one.secondScoreChange + other->secondScoreChange, one.spreadChange + other->spreadChange};
                    Wide imbalanceChange = 0;
                    for (std::size_t score = 0; score < kMeasures; ++score) {
                        const Wide fall = -placed * change[score];
                        imbalanceChange += kWeights[score] * fall * (fall - gap[score]);
                    }
                    if (imbalanceChange < best.key.imbalanceChange) {
                        best.move = move;
                        best.key.imbalanceChange = imbalanceChange;
                    }
                }
            }
        }
    }
}

// The classes most worth pairing with the one given: those whose imbalance most nearly cancels its own.
std::vector<ClassIndex> Search::partners(ClassIndex classIndex, std::size_t count) const {
    std::vector<std::pair<Wide, ClassIndex>> scored;
    scored.reserve(m_division.classCount());
    for (ClassIndex other = 0; other < m_division.classCount(); ++other) {
        if (other == classIndex) {
            continue;
        }
        Wide dot = 0;
        for (std::size_t score = 0; score < kMeasures; ++score) {
            dot += kWeights[score] * m_division.deviation(classIndex, score) * m_division.deviation(other, score);
        }
        scored.emplace_back(dot, other);
    }
    count = std::min(count, scored.size());
    std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(count), scored.end());
    std::vector<ClassIndex> chosen;
    chosen.reserve(count);
    for (std::size_t at = 0; at < count; ++at) {
        chosen.push_back(scored[at].second);
    }
    return chosen;
}

// The classes with the highest and the lowest average of any score, each once.
std::vector<ClassIndex> Search::extremeClasses() {
    findExtremes();
    std::vector<ClassIndex> ends;
    for (std::size_t score = 0; score < kScores; ++score) {
        for (const ClassIndex classIndex : {m_top[score][0], m_bottom[score][0]}) {
            if (classIndex != kNoClass && std::find(ends.begin(), ends.end(), classIndex) == ends.end()) {
                ends.push_back(classIndex);
            }
        }
    }
    return ends;
}

bool Search::improveSingles() {
    bool improved = false;
    const std::size_t partnerCount = m_division.classCount() <= 16 ? 16 : 10;
    for (const ClassIndex classIndex : worstFirst(m_division)) {
        if (outOfWork() || balanceSpent()) {
            break;
        }
        // The best move with each partner in turn: the class's imbalance falls with every one taken.
        for (const ClassIndex other : partners(classIndex, partnerCount)) {
            tick();
            BestMove best;
            bestPrunedSwap(classIndex, other, best);
            bestSingleMove(classIndex, other, false, best, kSingleKinds);
            if (best.found()) {
                m_division.apply(best.move);
                improved = true;
            }
        }
    }
    return improved;
}

bool Search::polishSingles() {
    BestMove best;
    const std::vector<ClassIndex> ends = extremeClasses();
    best.key = currentKey();
    for (const ClassIndex classIndex : ends) {
        for (const ClassIndex other : partners(classIndex, 24)) {
            bestSingleMove(classIndex, other, true, best);
        }
    }
    if (best.found()) {
        m_division.apply(best.move);
        return true;
    }
    return false;
}

bool Search::improveDoubles() {
    bool improved = false;
    const std::size_t partnerCount = m_division.classCount() <= 16 ? 16 : 4;
    for (const ClassIndex classIndex : worstFirst(m_division)) {
        if (outOfWork() || balanceSpent()) {
            break;
        }
        BestMove best;
        for (const ClassIndex other : partners(classIndex, partnerCount)) {
            tick();
            bestDoubleMove(classIndex, other, false, best);
        }
        if (best.found()) {
            m_division.apply(best.move);
            improved = true;
        }
    }
    return improved;
}

bool Search::polishDoubles() {
    BestMove best;
    const std::vector<ClassIndex> ends = extremeClasses();
    best.key = currentKey();
    for (const ClassIndex classIndex : ends) {
        for (const ClassIndex other : partners(classIndex, 8)) {
            bestDoubleMove(classIndex, other, true, best);
        }
    }
    if (best.found()) {
        m_division.apply(best.move);
        return true;
    }
    return false;
}

// Whether there is nothing left to gain: every spread is below a hundredth (all that the balance line
// can show), or no division can have smaller spreads: with equal sizes s the sums are whole numbers,
// so the averages of a score can agree exactly only when the classes can share its total evenly, and
// otherwise differ by at least 1/s.
bool Search::atFloor() {
    findExtremes();
    const MoveKey key = currentKey();
    bool belowAHundredth = true;
    for (std::size_t score = 0; score < kScores; ++score) {
        belowAHundredth = belowAHundredth && compare(key.spreads[score], Rational{1, 100}) < 0;
    }
    if (belowAHundredth) {
        return true;
    }
    std::int64_t size = -1;
    for (const ClassState& state : m_division.classes()) {
        if (size >= 0 && state.size != size) {
            return false;
        }
        size = state.size;
    }
    if (size <= 0) {
        return true;
    }
    const auto classes = static_cast<std::int64_t>(m_division.classCount());
    for (std::size_t score = 0; score < kScores; ++score) {
        const bool even = m_division.total()[score] % classes == 0;
        const Rational floor{even ? 0 : 1, size};
        if (compare(key.spreads[score], floor) > 0) {
            return false;
        }
    }
    return true;
}

// No keep-apart pair and no same-name pair shares a class: nothing for the rules to mend.
bool Search::noConflicts() const {
    const auto together = [&](StudentIndex a, StudentIndex b) {
        ++m_work;
        const ClassNumber classNumber = m_division.classOf(a);
        return classNumber != 0 && classNumber == m_division.classOf(b);
    };
    for (const auto& [first, second] : m_rules.namesakePairs) {
        if (together(first, second)) {
            return false;
        }
    }
    for (const auto& members : m_rules.apartGroups) {
        for (std::size_t one = 0; one < members.size(); ++one) {
            for (std::size_t other = one + 1; other < members.size(); ++other) {
                if (together(members[one], members[other])) {
                    return false;
                }
            }
        }
    }
    return true;
}

void Search::run() {
    if (m_division.classCount() < 2 || m_division.itemCount() == 0) {
        return;
    }
    if (!settle()) {
        polish();
    }
    m_cut = outOfWork() || m_polishWork > kPolishBudget || (!mayMend() && !noConflicts());
    keepBalanceOverMends();
}

void Search::startMending() {
    m_floorWork = m_work;
    m_namesakesCount = true;
    findExtremes();
    m_spreadsBeforeMending = currentKey().spreads;
    m_beforeMending = m_division.classOf();
}

// The mends are kept unless the budget ended the search before the balance recovered from them,
// leaving a spread above both kMendSpreadHundredths and what it was before them; then the division
// from before them stands, and namesakes share classes as they did then.
void Search::keepBalanceOverMends() {
    if (m_beforeMending.empty() || !outOfWork()) {
        return;
    }
    findExtremes();
    const MoveKey now = currentKey();
    for (std::size_t score = 0; score < kScores; ++score) {
        if (compare(now.spreads[score], Rational{kMendSpreadHundredths, 100}) > 0 &&
            compare(now.spreads[score], m_spreadsBeforeMending[score]) > 0) {
            m_balanced = std::move(m_beforeMending);
            return;
        }
    }
}

// Evens the squared imbalances, then mends rules and evens again, round after round; true when
// nothing is left to gain (the balance at its floor and the rules mended, or out of budget). The
// balance goes first, on its own: the steps it takes are what mending may take after it.
bool Search::settle() {
    // Every step strictly lowers (apart, names, imbalance), so each loop ends; the caps only bound the
    // work on pathological rosters.
    for (int round = 0; round < 200 && !outOfWork(); ++round) {
        bool any = m_floorWork >= 0 && mayMend() && mendConflicts();
        for (int pass = 0; pass < 100 && !outOfWork() && !balanceSpent() && !atFloor() && improveSingles(); ++pass) {
            any = true;
        }
        if (atFloor()) {
            if (m_floorWork < 0) {
                startMending();
            }
            if (!mayMend() || noConflicts()) {
                return true;
            }
            continue;
        }
        if (!improveDoubles() && !any) {
            if (m_floorWork >= 0) {
                break;
            }
            startMending();  // the balance alone can do no more: the rules' turn
        } else if (balanceSpent()) {
            startMending();  // the balance has had most of the budget: the rules get the rest
        }
    }
    // What rules are left unmended, moves between the ends cannot mend either.
    return atFloor();
}

// Evening the squared imbalances leaves the spreads close to their floor; the last steps work on the
// spreads themselves, between the classes at the ends and their best partners, each step strictly
// lowering (apart, names, spreads, imbalance).
void Search::polish() {
    const std::size_t polishSteps = 4 * m_division.classCount() + 50;
    for (std::size_t step = 0; step < polishSteps; ++step) {
        tick();
        if ((!polishSingles() && !polishDoubles()) || atFloor() || m_polishWork > kPolishBudget || outOfWork()) {
            break;
        }
    }
}

}  // namespace quorvel::division::balanced
