#pragma once
// The balanced division's working state: the movable items (single students and keep-together
// units), the classes' sums and counts, and the arithmetic the search judges them with.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "division/balanced/Constraints.h"

namespace quorvel::division::balanced {

// Sums of a class times the roster size reach 2^31 × 10^5 × 10^5; their squares need 128 bits.
__extension__ typedef __int128 Wide;

// 总分, 指标分数一, 指标分数二, and the spread measure of 总分 (see WorkingDivision::scaleScores).
using Sums = std::array<std::int64_t, 4>;
using ItemIndex = std::size_t;

inline constexpr std::size_t kScores = 3;    // the scores whose class averages are shown and evened
inline constexpr std::size_t kMeasures = 4;  // what the squared imbalance evens: the scores and the spread

// The kinds of single student: gender and score band. Singles trade places only within their kind,
// which keeps every class's count of each kind as the first placement dealt it.
inline constexpr auto kBandCount = static_cast<std::size_t>(kBands);
inline constexpr std::size_t kSingleKinds = kGenders * kBandCount;
inline std::size_t kindOf(Gender gender, std::int32_t band) {
    return genderIndex(gender) * static_cast<std::size_t>(kBands) + static_cast<std::size_t>(band);
}
inline std::size_t genderOfKind(std::size_t kind) { return kind / static_cast<std::size_t>(kBands); }
inline constexpr ClassIndex kNoClass = std::numeric_limits<ClassIndex>::max();
inline constexpr ItemIndex kNoItem = std::numeric_limits<ItemIndex>::max();

// How much the search weighs each score's imbalance (总分 first).
inline constexpr std::array<Wide, kMeasures> kWeights = {4, 1, 1, 1};

struct Rational {
    Wide numerator = 0;
    Wide denominator = 1;  // > 0
};

// a/b < c/d for positive b, d.
inline bool lessThan(Wide a, Wide b, Wide c, Wide d) { return a * d < c * b; }

inline int compare(const Rational& x, const Rational& y) {
    const Wide left = x.numerator * y.denominator;
    const Wide right = y.numerator * x.denominator;
    return left < right ? -1 : (left > right ? 1 : 0);
}

inline Wide floorDiv(Wide a, Wide b) {  // b > 0
    Wide quotient = a / b;
    if ((a % b != 0) && (a < 0)) {
        --quotient;
    }
    return quotient;
}

// Nearest whole number to a/b (b > 0), halves rounded up.
inline std::int64_t roundDiv(Wide a, Wide b) { return static_cast<std::int64_t>(floorDiv(2 * a + b, 2 * b)); }

// What moves as one: a single mobile student or a keep-together unit.
struct Item {
    Sums sum{};
    // The kind (kindOf) of a single student; kSingleKinds and up for each kind of unit (its members'
    // numbers of each gender). Items trade places only with items of the same composition.
    std::size_t composition = 0;
    ClassIndex classIndex = kNoClass;
    std::size_t slot = 0;  // position in its class's list for its composition
    std::vector<StudentIndex> members;
    bool neutral = true;       // no member is in a keep-apart group or has a same-reading partner
    bool apartNeutral = true;  // no member is in a keep-apart group
};

struct ClassState {
    Sums sum{};
    std::int64_t size = 0;
    std::array<std::int64_t, kGenders> genders{};
    std::array<std::int64_t, kSingleKinds> kinds{};  // students of each gender and band
    std::vector<std::vector<ItemIndex>> items;       // by composition
    bool sizeSet = false;                            // a set size: no student comes or goes alone
};

// One change of the division between classes `first` and `second`: a swap of items `outOfFirst` and
// `outOfSecond`; a transfer of `outOfFirst` to `second`; a double swap that also trades
// `alsoOutOfFirst` for `alsoOutOfSecond`.
struct Move {
    enum class Kind { None, Swap, Transfer, DoubleSwap } kind = Kind::None;
    ClassIndex first = kNoClass;
    ClassIndex second = kNoClass;
    ItemIndex outOfFirst = kNoItem;
    ItemIndex outOfSecond = kNoItem;
    ItemIndex alsoOutOfFirst = kNoItem;
    ItemIndex alsoOutOfSecond = kNoItem;
};

// Hands `go` each item the move sends to another class with that class, in the order they go.
template <typename Go>
void forEachDestination(const Move& move, Go&& go) {
    switch (move.kind) {
        case Move::Kind::Swap:
            go(move.outOfFirst, move.second);
            go(move.outOfSecond, move.first);
            break;
        case Move::Kind::Transfer:
            go(move.outOfFirst, move.second);
            break;
        case Move::Kind::DoubleSwap:
            go(move.outOfFirst, move.second);
            go(move.alsoOutOfFirst, move.second);
            go(move.outOfSecond, move.first);
            go(move.alsoOutOfSecond, move.first);
            break;
        case Move::Kind::None:
            break;
    }
}

// The division as the search sees it. Classes 1…workedClasses are worked on; any above hold only
// locked students and stay out of the sums.
class WorkingDivision {
public:
    // classOf: the first placement (0 for a student in no class); bands: each student's score band.
    WorkingDivision(const std::vector<BalancedStudent>& students, const Constraints& rules,
                    std::vector<ClassNumber> classOf, std::vector<std::int32_t> bands, std::size_t workedClasses);

    std::size_t classCount() const { return m_classes.size(); }
    const ClassState& at(ClassIndex classIndex) const { return m_classes[classIndex]; }
    const std::vector<ClassState>& classes() const { return m_classes; }
    const Item& item(ItemIndex itemIndex) const { return m_items[itemIndex]; }
    std::size_t itemCount() const { return m_items.size(); }
    std::size_t compositions() const { return m_compositions; }
    // The class number of every student (0: in no class), kept up to date by every move.
    const std::vector<ClassNumber>& classOf() const { return m_classOf; }
    ClassNumber classOf(StudentIndex student) const { return m_classOf[student]; }
    // Students in the worked classes, and their score sums.
    std::int64_t placed() const { return m_placed; }
    const Sums& total() const { return m_total; }
    // Whether a single swap's change of the squared imbalance provably fits 64 bits.
    bool narrow() const { return m_narrow; }
    // How many bits the scores were shifted right to keep the squares within 128 bits (0 for any
    // roster of ordinary scores).
    int scaleBits() const { return m_scaleBits; }

    // placed × the class's sum − the class's size × the total: the class's imbalance on one score,
    // scaled to whole numbers.
    Wide deviation(ClassIndex classIndex, std::size_t score) const {
        const ClassState& state = m_classes[classIndex];
        return static_cast<Wide>(m_placed) * state.sum[score] - static_cast<Wide>(state.size) * m_total[score];
    }
    // The weighted squared imbalance of one class.
    Wide badness(ClassIndex classIndex) const;

    void apply(const Move& move);

    // Marks the classes whose size is set (classSizes entries above 0), so that no transfer changes it.
    void setSizes(const std::vector<std::int32_t>& classSizes);

    // For judging a move without making it: students placed elsewhere for a moment, then put back.
    void setClassOf(StudentIndex student, ClassNumber classNumber) { m_classOf[student] = classNumber; }

private:
    void scaleScores();
    void addItems(const Constraints& rules, const std::vector<char>& inUnit);
    std::size_t kindOfStudent(StudentIndex student) const {
        return kindOf(m_students[student].gender, m_bands[student]);
    }
    void sumClasses();
    void checkNarrow();
    void remove(ItemIndex itemIndex);
    void add(ItemIndex itemIndex, ClassIndex classIndex);

    const std::vector<BalancedStudent>& m_students;
    // The scores the search works with: each less the smallest of its kind (which changes no
    // deviation), shifted right by m_scaleBits.
    std::vector<Sums> m_scores;
    std::vector<std::int32_t> m_bands;
    int m_scaleBits = 0;
    std::vector<Item> m_items;
    std::vector<ClassState> m_classes;
    std::vector<ClassNumber> m_classOf;
    std::size_t m_compositions = kSingleKinds;
    std::int64_t m_placed = 0;
    Sums m_total{};
    bool m_narrow = false;
    std::size_t m_largestUnit = 1;
};

}  // namespace quorvel::division::balanced
