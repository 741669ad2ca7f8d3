#pragma once
// The balanced division's local search: from the first placement, moves that mend keep-apart pairs
// and namesakes sharing a class, then moves that even the classes' averages, judged exactly in
// integers. Budgets counted in steps, not time, bound the work, so the result does not depend on the
// machine.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "division/balanced/Progress.h"
#include "division/balanced/State.h"

namespace quorvel::division::balanced {

// How many steps the whole search may take: kWorkPerStudent for each student placed, and kBaseWork
// besides (a step is one move judged, one partner looked at; some tens of millions a second). Once
// the balance has first reached its floor, mending namesakes and keep-apart pairs (and evening what
// the mends upset) may take as many steps again as it took to get there, and kBaseWork besides. The
// final stage may judge kPolishBudget moves in all.
inline constexpr std::int64_t kWorkPerStudent = 1500;
inline constexpr std::int64_t kBaseWork = 10'000'000;
inline constexpr std::int64_t kPolishBudget = 20'000'000;

// What mending namesakes may cost the balance: a spread of a class average (of 总分 or a score) that
// ends above both this and what it was before mending began undoes the mending.
inline constexpr std::int64_t kMendSpreadHundredths = 5;

// What a move is judged by, smaller first: keep-apart pairs, same-name pairs (both as changes), then
// in the final stage the three spreads (as they would be), then the squared imbalance (as a change).
struct MoveKey {
    std::int64_t apartPairs = 0;
    std::int64_t namesakePairs = 0;
    std::array<Rational, kScores> spreads{};
    Wide imbalanceChange = 0;

    bool changesRules() const { return apartPairs != 0 || namesakePairs != 0; }
};

// Whether x beats y; the spreads count only when polishing.
bool better(const MoveKey& x, const MoveKey& y, bool polish);

// The best move found so far and its judgement.
struct BestMove {
    Move move;
    MoveKey key;

    bool found() const { return move.kind != Move::Kind::None; }
    void offer(const Move& candidate, const MoveKey& candidateKey, bool polish) {
        if (better(candidateKey, key, polish)) {
            move = candidate;
            key = candidateKey;
        }
    }
};

// Per score: a deviation of the first class less the second's.
using DeviationGap = std::array<Wide, kMeasures>;

class Search {
public:
    // progress: called at least every 50 ms or so while the search runs (may be empty).
    Search(WorkingDivision& division, const Constraints& rules, const std::function<void()>& progress);

    void run();
    // Whether a budget of steps ended the search (or the mending of rules) before it settled.
    bool cut() const { return m_cut; }
    // The steps the search took (see m_work): what it cost, for tests that hold the search's effort.
    std::int64_t steps() const { return m_work; }
    // The class of every student the search settled on (0: in no class).
    const std::vector<ClassNumber>& classes() const { return m_balanced.empty() ? m_division.classOf() : m_balanced; }

private:
    // Until the balance has first settled, namesakes do not count: the balance search runs as on a
    // roster of distinct names, and what it costs is the measure of what namesakes may cost after it.
    bool isNeutral(const Item& item) const { return m_namesakesCount ? item.neutral : item.apartNeutral; }
    const std::vector<StudentIndex>& namesakesOf(StudentIndex student) const {
        return m_namesakesCount ? m_rules.namesakesOf[student] : m_noNamesakes;
    }

    // Judging moves.
    MoveKey keyOf(const Move& move, bool polish);
    void countConflictChanges(const Move& move, MoveKey& key);
    void countSwapConflictChanges(StudentIndex first, StudentIndex second, ClassIndex firstClass,
                                  ClassIndex secondClass, MoveKey& key) const;
    Wide swapImbalanceChange(ItemIndex outOfFirst, ItemIndex outOfSecond, const DeviationGap& gap) const;
    MoveKey swapKey(ItemIndex outOfFirst, ItemIndex outOfSecond, ClassIndex first, ClassIndex second,
                    const DeviationGap& gap) const;
    DeviationGap deviationGap(ClassIndex first, ClassIndex second) const;
    void findExtremes();
    MoveKey currentKey() const;
    Rational spreadWith(std::size_t score, ClassIndex first, const Sums& firstSums, std::int64_t firstSize,
                        ClassIndex second, const Sums& secondSums, std::int64_t secondSize) const;

    // Finding moves between two classes.
    void bestSingleMove(ClassIndex first, ClassIndex second, bool polish, BestMove& best,
                        std::size_t firstComposition = 0);
    bool bestSwaps(ClassIndex first, ClassIndex second, bool polish, BestMove& best, std::size_t firstComposition);
    void bestTransfers(ClassIndex first, ClassIndex second, bool polish, BestMove& best);
    void bestPrunedSwap(ClassIndex first, ClassIndex second, BestMove& best);
    void bestPrunedPartner(ItemIndex outOfFirst, const std::vector<std::pair<std::int64_t, ItemIndex>>& byTotal,
                           ClassIndex first, ClassIndex second, const DeviationGap& gap, Wide spare, BestMove& best);
    void bestDoubleMove(ClassIndex first, ClassIndex second, bool polish, BestMove& best);
    std::vector<ClassIndex> partners(ClassIndex classIndex, std::size_t count) const;
    std::vector<ClassIndex> extremeClasses();

    // The stages.
    bool settle();
    void startMending();
    void keepBalanceOverMends();
    // Whether the balance, before namesakes count, has had four fifths of the budget.
    bool balanceSpent() const { return m_floorWork < 0 && m_work > m_workBudget / 5 * 4; }
    void polish();
    bool inConflict(ItemIndex itemIndex) const;
    bool mendConflicts();
    bool mendItem(ItemIndex itemIndex);
    bool improveSingles();
    bool improveDoubles();
    bool polishSingles();
    bool polishDoubles();
    bool atFloor();
    bool noConflicts() const;
    bool outOfWork() const { return m_work > m_workBudget; }
    bool mayMend() const { return m_floorWork < 0 || m_work <= 2 * m_floorWork + kBaseWork; }
    void tick();

    WorkingDivision& m_division;
    const Constraints& m_rules;

    // Per score: the three classes with the highest and the lowest averages (non-empty classes),
    // kNoClass where there are fewer.
    std::array<std::array<ClassIndex, 3>, kScores> m_top{};
    std::array<std::array<ClassIndex, 3>, kScores> m_bottom{};

    // One swap of a double swap: the change of the first class's sums, and the items.
    struct SwapEntry {
        std::int64_t totalChange, firstScoreChange, secondScoreChange, spreadChange;
        ItemIndex outOfFirst, outOfSecond;
    };
    std::vector<SwapEntry> m_swapBuffer;
    std::array<std::vector<std::pair<std::int64_t, ItemIndex>>, kSingleKinds> m_sortBuffers;
    std::vector<std::array<std::int64_t, 3>> m_conflictCounts;
    std::vector<std::pair<StudentIndex, ClassNumber>> m_undoBuffer;

    // Moves judged in the final stage so far; it stops at kPolishBudget, which bounds its time on huge
    // classes (a count, not a clock, so the result does not depend on the machine).
    std::int64_t m_polishWork = 0;
    // Steps of the search so far, roughly one per move judged or partner looked at; the search stops
    // at m_workBudget. Mutable: counting is no change of the division.
    mutable std::int64_t m_work = 0;
    std::int64_t m_workBudget = 0;
    // The steps it took the balance to first reach its floor (or to stall, or to spend most of the budget), when
    // namesakes start to count; -1 before.
    std::int64_t m_floorWork = -1;
    bool m_cut = false;
    // The division as it was when mending began, kept in case the mends cost the balance more than it
    // may lose (see run), with its spreads.
    std::vector<ClassNumber> m_beforeMending;
    std::array<Rational, kScores> m_spreadsBeforeMending{};
    std::vector<ClassNumber> m_balanced;  // the division chosen in the end, when not m_division's
    bool m_namesakesCount = false;
    const std::vector<StudentIndex> m_noNamesakes;

    ProgressTicker m_ticker;
};

}  // namespace quorvel::division::balanced
