#include "division/BalancedDivision.h"

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "platform/ini/Profile.h"
#include "platform/pinyin/Pinyin.h"
#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::division {
namespace {

// Sums of a class times the roster size reach 2^31 × 10^5 × 10^5; their squares need 128 bits.
__extension__ typedef __int128 Wide;

using Vec3 = std::array<std::int64_t, 3>;

// How much the search weighs each score's imbalance (总分 first).
constexpr std::array<Wide, 3> kWeights = {4, 1, 1};

// How many steps the whole search may take (some seconds' worth), and how many moves the final stage
// may judge in all.
constexpr std::int64_t kWorkBudget = 3'000'000'000;
constexpr std::int64_t kPolishBudget = 20'000'000;

// Buckets of same-reading names larger than this are left alone: so many students cannot be kept
// apart in any useful sense, and their pairs would grow with the square of the bucket.
constexpr std::size_t kMaxNameBucket = 256;

// More readings per name than this are not expanded; the customary reading stands for the rest.
constexpr std::size_t kMaxNameKeys = 64;

// ---------------------------------------------------------------------------------------------------
// Override file: which students are locked, and where.

// Tells whether classForRow took its class from the override file: it reads a class key (a1…v1)
// only for the key that matched.
class LockSpy : public OverrideSource {
public:
    explicit LockSpy(OverrideSource& inner) : m_inner(inner) {}
    std::string read(std::string_view key) override {
        if (!key.empty() && key.back() == '1') {
            m_matched = true;
        }
        return m_inner.read(key);
    }
    void reset() { m_matched = false; }
    bool matched() const { return m_matched; }

private:
    OverrideSource& m_inner;
    bool m_matched = false;
};

// ---------------------------------------------------------------------------------------------------
// Small helpers.

// Length of the GBK/GB18030 character at s[i], framed as the rest of the program frames it.
std::size_t characterLength(std::string_view s, std::size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x81 || lead == 0xFF || i + 1 >= s.size()) {
        return 1;
    }
    const auto second = static_cast<unsigned char>(s[i + 1]);
    if (second >= 0x30 && second <= 0x39) {
        return i + 3 < s.size() ? 4 : 1;
    }
    if ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE)) {
        return 2;
    }
    return 1;
}

RuleIssue issueOf(RuleIssueKind kind) {
    RuleIssue issue;
    issue.kind = kind;
    return issue;
}

struct Rational {
    Wide num = 0;
    Wide den = 1;  // > 0
};

// a/b < c/d for positive b, d.
bool lessThan(Wide a, Wide b, Wide c, Wide d) { return a * d < c * b; }

int compare(const Rational& x, const Rational& y) {
    const Wide l = x.num * y.den;
    const Wide r = y.num * x.den;
    return l < r ? -1 : (l > r ? 1 : 0);
}

Wide floorDiv(Wide a, Wide b) {  // b > 0
    Wide q = a / b;
    if ((a % b != 0) && (a < 0)) {
        --q;
    }
    return q;
}

// Nearest whole number to a/b (b > 0), halves rounded up.
std::int64_t roundDiv(Wide a, Wide b) { return static_cast<std::int64_t>(floorDiv(2 * a + b, 2 * b)); }

// ---------------------------------------------------------------------------------------------------
// The balancer: construction, then local search.

struct Item {
    Vec3 sum{};
    int composition = 0;  // a gender for a single student, 3 and up for the kinds of unit
    int cls = -1;         // internal class
    int slot = -1;        // position in its class's list for its composition
    std::vector<int> members;
    bool neutral = true;  // no member is in a keep-apart group or has a same-reading partner
};

// One swap of a double swap: the change of p's three sums, and the items.
struct DoubleSwapEntry {
    std::int64_t t, s, r;
    int a, b;
};

struct ClassState {
    Vec3 sum{};
    std::int64_t size = 0;
    std::array<std::int64_t, 3> genders{};
    std::vector<std::vector<int>> items;  // by composition
};

// One change of the division: a swap of items a (in p) and b (in q); a transfer of a from p to q; a
// double swap: a, c in p for b, d in q.
struct Move {
    enum class Kind { None, Swap, Transfer, DoubleSwap } kind = Kind::None;
    int p = -1, q = -1;
    int a = -1, b = -1, c = -1, d = -1;
};

// What a move is judged by, smaller first: keep-apart pairs, same-name pairs (both as changes), then
// in the final stage the three spreads (as they would be), then the squared imbalance (as a change).
struct Key {
    std::int64_t apart = 0;
    std::int64_t names = 0;
    std::array<Rational, 3> range{};
    Wide phi = 0;
};

class Balancer {
public:
    Balancer(const std::vector<BalancedStudent>& students, std::int32_t classCount, OverrideSource& overrides,
             const GroupRules& groups)
        : m_students(students),
          m_classCount(std::max<std::int32_t>(classCount, 1)),
          m_overrides(overrides),
          m_groups(groups) {}

    BalancedResult run();

private:
    // construction
    void readLocks();
    void readGroups();
    void formUnits();
    void findNamePartners();
    std::vector<std::array<std::int64_t, 3>> waterfill(const std::vector<std::array<std::int64_t, 3>>& fixed,
                                                       const std::array<std::int64_t, 3>& free) const;
    void construct();
    int apartConflictsIn(int student, int internalClass) const;

    // state
    void addItem(int item, int cls);
    void removeItem(int item);
    Wide deviation(int cls, int k) const {
        const ClassState& c = m_classes[static_cast<std::size_t>(cls)];
        return static_cast<Wide>(m_count) * c.sum[static_cast<std::size_t>(k)] -
               static_cast<Wide>(c.size) * m_total[static_cast<std::size_t>(k)];
    }
    Wide badness(int cls) const;

    // search
    void search();
    bool atFloor();
    bool noConflicts() const;
    bool improveSingles(bool polish);
    bool improveDoubles(bool polish);
    std::vector<int> partners(int p, std::size_t count) const;
    void conflictDelta(const Move& move, std::int64_t& apart, std::int64_t& names);
    void swapConflicts(int a, int b, int p, int q, std::int64_t& apart, std::int64_t& names) const;
    bool outOfWork() const { return m_work > kWorkBudget; }
    Key keyOf(const Move& move, bool polish);
    bool better(const Key& x, const Key& y, bool polish) const;
    Key currentKey() const;
    void bestSingleMove(int p, int q, bool polish, Move& best, Key& bestKey, int firstComposition = 0);
    void bestPrunedSwap(int p, int q, Move& best, Key& bestKey);
    Key swapKey(int a, int b, int p, int q, const std::array<Wide, 3>& d) const;
    Wide swapPhi(int a, int b, const std::array<Wide, 3>& d) const;
    bool inConflict(int item) const;
    bool mendConflicts();
    void bestDoubleMove(int p, int q, bool polish, Move& best, Key& bestKey);
    void apply(const Move& move);
    void computeExtremes();
    Rational rangeWith(int k, int p, const Vec3& sp, std::int64_t np, int q, const Vec3& sq, std::int64_t nq) const;

    // result
    void report(BalancedResult& result) const;

    const std::vector<BalancedStudent>& m_students;
    const std::int32_t m_classCount;
    OverrideSource& m_overrides;
    const GroupRules& m_groups;

    int m_n = 0;
    int m_internal = 0;  // classes 1…m_internal are worked on; any above hold only locked students
    std::vector<std::optional<std::int32_t>> m_lock;
    std::vector<std::int32_t> m_fixed;  // the class of an immobile student, else 0
    std::vector<char> m_immobile;
    std::vector<std::int32_t> m_classOf;             // the class of each student once placed; 0: in no class
    std::vector<std::vector<int>> m_apartGroups;     // members (student indices) of each keep-apart group
    std::vector<std::vector<int>> m_togetherGroups;  // members of each keep-together group
    std::vector<std::vector<int>> m_apartOf;         // the keep-apart groups of each student
    std::vector<std::vector<int>> m_partners;        // same-reading partners of each student
    std::vector<std::pair<int, int>> m_namePairs;
    std::vector<std::vector<int>> m_units;  // mobile keep-together units (two or more students)
    std::vector<RuleIssue> m_unknown;

    std::vector<Item> m_items;
    std::vector<ClassState> m_classes;
    std::int64_t m_count = 0;  // students in classes 1…m_internal
    Vec3 m_total{};            // their score sums
    int m_compositions = 3;
    // Per score: the three classes with the highest and the lowest averages (non-empty classes).
    std::array<std::array<int, 3>, 3> m_top{};
    std::array<std::array<int, 3>, 3> m_bottom{};
    std::vector<DoubleSwapEntry> m_swapBuffer;
    std::vector<std::pair<std::int64_t, int>> m_sortBuffer;
    std::vector<std::array<std::int64_t, 3>> m_conflictCounts;
    // Moves judged in the final stage so far; it stops at kPolishBudget, which bounds its time on huge
    // classes (a count, not a clock, so the result does not depend on the machine).
    std::int64_t m_polishWork = 0;
    // Steps of the search so far, roughly one per move judged or partner looked at; the search stops
    // at kWorkBudget. Only pathological rosters (tens of thousands of namesakes in a few classes)
    // come near it. Mutable: counting is no change of the division.
    mutable std::int64_t m_work = 0;
    // Whether a single swap's change of the squared imbalance provably fits 64 bits (see construct).
    bool m_narrow = false;
    std::vector<std::pair<int, std::int32_t>> m_undoBuffer;
};

// ---------------------------------------------------------------------------------------------------

void Balancer::readLocks() {
    LockSpy spy(m_overrides);
    m_lock.assign(static_cast<std::size_t>(m_n), std::nullopt);
    for (int i = 0; i < m_n; ++i) {
        m_overrides.refresh();
        spy.reset();
        const std::int32_t cls = classForRow(m_students[static_cast<std::size_t>(i)].number, i, m_classCount, spy);
        if (spy.matched()) {
            m_lock[static_cast<std::size_t>(i)] = cls;
        }
    }
}

void Balancer::readGroups() {
    std::unordered_map<std::string, std::vector<int>> byNumber;
    for (int i = 0; i < m_n; ++i) {
        const std::string& number = m_students[static_cast<std::size_t>(i)].number;
        if (!number.empty()) {
            byNumber[number].push_back(i);
        }
    }
    const auto resolve = [&](const StudentGroup& group, bool together) {
        std::vector<int> members;
        for (const std::string& number : group.numbers) {
            const auto found = byNumber.find(number);
            if (found == byNumber.end()) {
                RuleIssue issue = issueOf(RuleIssueKind::UnknownNumber);
                issue.togetherGroup = together;
                issue.group = group.key;
                issue.number = number;
                m_unknown.push_back(std::move(issue));
                continue;
            }
            members.insert(members.end(), found->second.begin(), found->second.end());
        }
        std::sort(members.begin(), members.end());
        members.erase(std::unique(members.begin(), members.end()), members.end());
        return members;
    };
    for (const StudentGroup& group : m_groups.together) {
        m_togetherGroups.push_back(resolve(group, true));
    }
    m_apartOf.assign(static_cast<std::size_t>(m_n), {});
    for (const StudentGroup& group : m_groups.apart) {
        m_apartGroups.push_back(resolve(group, false));
        for (const int member : m_apartGroups.back()) {
            m_apartOf[static_cast<std::size_t>(member)].push_back(static_cast<int>(m_apartGroups.size()) - 1);
        }
    }
}

// Keep-together groups that share a student are one unit. A unit with locked members goes where the
// locks say; its unlocked members follow the class most of its locked members have.
void Balancer::formUnits() {
    std::vector<int> parent(static_cast<std::size_t>(m_n));
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&](int x) {
        while (parent[static_cast<std::size_t>(x)] != x) {
            parent[static_cast<std::size_t>(x)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])];
            x = parent[static_cast<std::size_t>(x)];
        }
        return x;
    };
    for (const auto& members : m_togetherGroups) {
        for (std::size_t i = 1; i < members.size(); ++i) {
            const int a = root(members[0]);
            const int b = root(members[i]);
            if (a != b) {
                parent[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
            }
        }
    }
    std::vector<std::vector<int>> components(static_cast<std::size_t>(m_n));
    for (int i = 0; i < m_n; ++i) {
        components[static_cast<std::size_t>(root(i))].push_back(i);
    }

    m_fixed.assign(static_cast<std::size_t>(m_n), 0);
    m_immobile.assign(static_cast<std::size_t>(m_n), 0);
    for (int i = 0; i < m_n; ++i) {
        if (const auto& lock = m_lock[static_cast<std::size_t>(i)]) {
            m_fixed[static_cast<std::size_t>(i)] = *lock;
            m_immobile[static_cast<std::size_t>(i)] = 1;
        }
    }
    for (const auto& component : components) {
        if (component.size() < 2) {
            continue;
        }
        std::vector<std::int32_t> locks;
        std::vector<int> free;
        for (const int member : component) {
            const auto& lock = m_lock[static_cast<std::size_t>(member)];
            if (!lock) {
                free.push_back(member);
            } else if (*lock >= 1 && *lock <= m_classCount) {
                locks.push_back(*lock);
            }
        }
        if (!locks.empty()) {
            std::sort(locks.begin(), locks.end());
            std::int32_t chosen = locks[0];
            std::size_t best = 0;
            for (std::size_t i = 0; i < locks.size();) {
                std::size_t j = i;
                while (j < locks.size() && locks[j] == locks[i]) {
                    ++j;
                }
                if (j - i > best) {
                    best = j - i;
                    chosen = locks[i];
                }
                i = j;
            }
            for (const int member : free) {
                m_fixed[static_cast<std::size_t>(member)] = chosen;
                m_immobile[static_cast<std::size_t>(member)] = 1;
            }
        } else if (free.size() >= 2) {
            m_units.push_back(free);
        }
    }
}

// Pairs of students whose names read the same: bucketed by every reading of the whole name, then
// confirmed with pinyin::readsSame.
void Balancer::findNamePartners() {
    m_partners.assign(static_cast<std::size_t>(m_n), {});
    std::vector<std::pair<std::string, int>> keys;
    for (int i = 0; i < m_n; ++i) {
        const std::string& name = m_students[static_cast<std::size_t>(i)].name;
        if (name.empty()) {
            continue;  // nameless students are not namesakes of each other
        }
        std::vector<std::string> partial{std::string()};
        for (const auto& character : pinyin::textReadings(name)) {
            std::vector<std::string> next;
            if (character.readings.empty()) {
                for (auto& p : partial) {
                    next.push_back(p + '\x01' + std::string(character.bytes) + '\x03');
                }
            } else {
                const std::size_t take =
                    partial.size() * character.readings.size() > kMaxNameKeys ? 1 : character.readings.size();
                for (auto& p : partial) {
                    for (std::size_t r = 0; r < take; ++r) {
                        next.push_back(p + '\x02' + std::string(character.readings[r].spelling) + '\x03');
                    }
                }
            }
            partial = std::move(next);
        }
        std::sort(partial.begin(), partial.end());
        partial.erase(std::unique(partial.begin(), partial.end()), partial.end());
        for (auto& key : partial) {
            keys.emplace_back(std::move(key), i);
        }
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::pair<int, int>> pairs;
    for (std::size_t i = 0; i < keys.size();) {
        std::size_t j = i;
        while (j < keys.size() && keys[j].first == keys[i].first) {
            ++j;
        }
        if (j - i >= 2 && j - i <= kMaxNameBucket) {
            for (std::size_t a = i; a < j; ++a) {
                for (std::size_t b = a + 1; b < j; ++b) {
                    pairs.emplace_back(keys[a].second, keys[b].second);
                }
            }
        }
        i = j;
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    for (const auto& [a, b] : pairs) {
        if (pinyin::readsSame(m_students[static_cast<std::size_t>(a)].name,
                              m_students[static_cast<std::size_t>(b)].name)) {
            m_namePairs.emplace_back(a, b);
            m_partners[static_cast<std::size_t>(a)].push_back(b);
            m_partners[static_cast<std::size_t>(b)].push_back(a);
        }
    }
}

// Per class and gender, the counts that spread each gender's free students as evenly as the fixed
// ones allow: every class is raised to a common level, and the remainder goes one each to the
// classes at that level that are smallest so far (lowest class first), so that sizes stay even too.
std::vector<std::array<std::int64_t, 3>> Balancer::waterfill(const std::vector<std::array<std::int64_t, 3>>& fixed,
                                                             const std::array<std::int64_t, 3>& free) const {
    const std::size_t classes = fixed.size();
    std::vector<std::int64_t> size(classes, 0);
    for (std::size_t c = 0; c < classes; ++c) {
        size[c] = fixed[c][0] + fixed[c][1] + fixed[c][2];
    }
    auto targets = fixed;
    for (std::size_t g = 0; g < 3; ++g) {
        const std::int64_t count = free[g];
        if (count <= 0 || classes == 0) {
            continue;
        }
        const auto need = [&](std::int64_t level) {
            std::int64_t total = 0;
            for (std::size_t c = 0; c < classes; ++c) {
                total += std::max<std::int64_t>(0, level - fixed[c][g]);
            }
            return total;
        };
        std::int64_t low = fixed[0][g];
        for (std::size_t c = 1; c < classes; ++c) {
            low = std::min(low, fixed[c][g]);
        }
        std::int64_t high = low + count;  // need(high) >= count
        while (low < high) {
            const std::int64_t mid = low + (high - low + 1) / 2;
            if (need(mid) <= count) {
                low = mid;
            } else {
                high = mid - 1;
            }
        }
        const std::int64_t level = low;
        std::int64_t rest = count - need(level);
        std::vector<std::size_t> atLevel;
        for (std::size_t c = 0; c < classes; ++c) {
            targets[c][g] = std::max(fixed[c][g], level);
            if (targets[c][g] == level) {
                atLevel.push_back(c);
            }
        }
        std::stable_sort(atLevel.begin(), atLevel.end(), [&](std::size_t a, std::size_t b) {
            return size[a] + targets[a][g] - fixed[a][g] < size[b] + targets[b][g] - fixed[b][g];
        });
        for (std::size_t i = 0; i < atLevel.size() && rest > 0; ++i, --rest) {
            ++targets[atLevel[i]][g];
        }
        for (std::size_t c = 0; c < classes; ++c) {
            size[c] += targets[c][g] - fixed[c][g];
        }
    }
    return targets;
}

int Balancer::apartConflictsIn(int student, int internalClass) const {
    int conflicts = 0;
    for (const int group : m_apartOf[static_cast<std::size_t>(student)]) {
        for (const int other : m_apartGroups[static_cast<std::size_t>(group)]) {
            if (other != student && m_classOf[static_cast<std::size_t>(other)] == internalClass + 1) {
                ++conflicts;
            }
        }
    }
    return conflicts;
}

void Balancer::construct() {
    const auto genderOf = [&](int i) {
        return static_cast<std::size_t>(m_students[static_cast<std::size_t>(i)].gender);
    };
    m_internal = static_cast<int>(std::min<std::int64_t>(m_classCount, m_n));
    const auto classes = static_cast<std::size_t>(m_internal);
    m_classOf.assign(static_cast<std::size_t>(m_n), 0);

    std::vector<std::array<std::int64_t, 3>> fixed(classes, {0, 0, 0});
    std::array<std::int64_t, 3> free{0, 0, 0};
    for (int i = 0; i < m_n; ++i) {
        const std::int32_t cls = m_fixed[static_cast<std::size_t>(i)];
        if (!m_immobile[static_cast<std::size_t>(i)]) {
            ++free[genderOf(i)];
        } else if (cls >= 1 && cls <= m_internal) {
            ++fixed[static_cast<std::size_t>(cls) - 1][genderOf(i)];
        }
        if (m_immobile[static_cast<std::size_t>(i)]) {
            m_classOf[static_cast<std::size_t>(i)] = cls >= 1 && cls <= m_classCount ? cls : 0;
        }
    }

    // Units first, largest first: each where it fits the even counts best, away from keep-apart
    // partners, with the most room left.
    std::vector<std::size_t> unitOrder(m_units.size());
    std::iota(unitOrder.begin(), unitOrder.end(), 0);
    std::stable_sort(unitOrder.begin(), unitOrder.end(),
                     [&](std::size_t a, std::size_t b) { return m_units[a].size() > m_units[b].size(); });
    for (const std::size_t u : unitOrder) {
        const auto& members = m_units[u];
        std::array<std::int64_t, 3> need{0, 0, 0};
        for (const int member : members) {
            ++need[genderOf(member)];
        }
        const auto targets = waterfill(fixed, free);
        std::size_t best = 0;
        std::tuple<int, int, std::int64_t> bestScore{std::numeric_limits<int>::max(), 0, 0};
        for (std::size_t c = 0; c < classes; ++c) {
            int misfit = 0;
            std::int64_t room = 0;
            for (std::size_t g = 0; g < 3; ++g) {
                misfit += fixed[c][g] + need[g] > targets[c][g] ? 1 : 0;
                room += targets[c][g] - fixed[c][g];
            }
            int conflicts = 0;
            for (const int member : members) {
                conflicts += apartConflictsIn(member, static_cast<int>(c));
            }
            const std::tuple<int, int, std::int64_t> score{misfit, conflicts, -room};
            if (score < bestScore) {
                bestScore = score;
                best = c;
            }
        }
        for (std::size_t g = 0; g < 3; ++g) {
            fixed[best][g] += need[g];
            free[g] -= need[g];
        }
        for (const int member : members) {
            m_classOf[static_cast<std::size_t>(member)] = static_cast<std::int32_t>(best) + 1;
        }
    }

    const auto targets = waterfill(fixed, free);
    std::vector<std::array<std::int64_t, 3>> room(classes);
    for (std::size_t c = 0; c < classes; ++c) {
        for (std::size_t g = 0; g < 3; ++g) {
            room[c][g] = targets[c][g] - fixed[c][g];
        }
    }

    std::vector<char> inUnit(static_cast<std::size_t>(m_n), 0);
    for (const auto& members : m_units) {
        for (const int member : members) {
            inUnit[static_cast<std::size_t>(member)] = 1;
        }
    }
    const auto isFreeSingle = [&](int i) {
        return !m_immobile[static_cast<std::size_t>(i)] && !inUnit[static_cast<std::size_t>(i)];
    };
    const auto place = [&](int i, std::size_t c) {
        --room[c][genderOf(i)];
        m_classOf[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(c) + 1;
    };

    // Members of keep-apart groups next, each into the roomiest class that holds none of its partners.
    for (const auto& group : m_apartGroups) {
        for (const int member : group) {
            if (!isFreeSingle(member) || m_classOf[static_cast<std::size_t>(member)] != 0) {
                continue;
            }
            const std::size_t g = genderOf(member);
            std::optional<std::size_t> best;
            std::pair<int, std::int64_t> bestScore{0, 0};
            for (std::size_t c = 0; c < classes; ++c) {
                if (room[c][g] <= 0) {
                    continue;
                }
                const std::pair<int, std::int64_t> score{apartConflictsIn(member, static_cast<int>(c)), -room[c][g]};
                if (!best || score < bestScore) {
                    best = c;
                    bestScore = score;
                }
            }
            if (best) {
                place(member, *best);
            }
        }
    }

    // Everyone else: per gender from the highest total down, dealt out in a serpentine 1…N, N…1.
    for (std::size_t g = 0; g < 3; ++g) {
        std::vector<int> order;
        for (int i = 0; i < m_n; ++i) {
            if (isFreeSingle(i) && m_classOf[static_cast<std::size_t>(i)] == 0 && genderOf(i) == g) {
                order.push_back(i);
            }
        }
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return m_students[static_cast<std::size_t>(a)].scores > m_students[static_cast<std::size_t>(b)].scores;
        });
        std::size_t cursor = 0;
        const std::size_t period = 2 * classes;
        for (const int i : order) {
            for (std::size_t guard = 0; guard <= period; ++guard) {
                const std::size_t c = cursor < classes ? cursor : period - 1 - cursor;
                cursor = (cursor + 1) % period;
                if (room[c][g] > 0) {
                    place(i, c);
                    break;
                }
            }
        }
    }

    // The search's view: items (movable) and class sums.
    m_classes.assign(classes, ClassState{});
    std::map<std::array<std::int64_t, 3>, int> kinds;
    const auto newItem = [&](const std::vector<int>& members) {
        Item item;
        item.members = members;
        std::array<std::int64_t, 3> composition{0, 0, 0};
        for (const int member : members) {
            const auto& s = m_students[static_cast<std::size_t>(member)];
            for (std::size_t k = 0; k < 3; ++k) {
                item.sum[k] += s.scores[k];
            }
            ++composition[genderOf(member)];
            if (!m_apartOf[static_cast<std::size_t>(member)].empty() ||
                !m_partners[static_cast<std::size_t>(member)].empty()) {
                item.neutral = false;
            }
        }
        if (members.size() == 1) {
            item.composition = static_cast<int>(genderOf(members[0]));
        } else {
            const auto [it, inserted] = kinds.try_emplace(composition, m_compositions);
            if (inserted) {
                ++m_compositions;
            }
            item.composition = it->second;
        }
        m_items.push_back(std::move(item));
    };
    for (int i = 0; i < m_n; ++i) {
        if (isFreeSingle(i)) {
            newItem({i});
        }
    }
    for (const auto& members : m_units) {
        newItem(members);
    }
    for (auto& c : m_classes) {
        c.items.assign(static_cast<std::size_t>(m_compositions), {});
    }
    m_count = 0;
    m_total = {0, 0, 0};
    for (int i = 0; i < m_n; ++i) {
        const std::int32_t cls = m_classOf[static_cast<std::size_t>(i)];
        if (cls < 1 || cls > m_internal) {
            continue;
        }
        const auto& s = m_students[static_cast<std::size_t>(i)];
        ClassState& state = m_classes[static_cast<std::size_t>(cls) - 1];
        for (std::size_t k = 0; k < 3; ++k) {
            state.sum[k] += s.scores[k];
            m_total[k] += s.scores[k];
        }
        ++state.size;
        ++state.genders[genderOf(i)];
        ++m_count;
    }
    // |deviation| <= n·|S| + s·|T| <= 2·n·s·m for the largest class size s and score magnitude m, as
    // long as sizes keep their values (swaps and transfers keep them); a swap of items of up to k
    // students moves a deviation by u <= 2·n·m·k. The change u·(u − d), summed with the weights, must
    // stay below 2^62.
    {
        Wide magnitude = 1;
        for (const auto& student : m_students) {
            for (const std::int32_t score : student.scores) {
                magnitude = std::max<Wide>(magnitude, score < 0 ? -static_cast<Wide>(score) : score);
            }
        }
        std::int64_t largest = 1;
        for (const ClassState& c : m_classes) {
            largest = std::max(largest, c.size + 1);
        }
        const Wide deviationBound = 2 * static_cast<Wide>(m_count) * largest * magnitude;
        std::size_t members = 1;
        for (const auto& unit : m_units) {
            members = std::max(members, unit.size());
        }
        const Wide swapBound = 2 * static_cast<Wide>(m_count) * magnitude * static_cast<Wide>(members);
        const Wide phiBound = 3 * 4 * swapBound * (swapBound + 2 * deviationBound);
        m_narrow = phiBound < (static_cast<Wide>(1) << 62);
    }
    for (std::size_t item = 0; item < m_items.size(); ++item) {
        Item& it = m_items[item];
        it.cls = m_classOf[static_cast<std::size_t>(it.members[0])] - 1;
        auto& list = m_classes[static_cast<std::size_t>(it.cls)].items[static_cast<std::size_t>(it.composition)];
        it.slot = static_cast<int>(list.size());
        list.push_back(static_cast<int>(item));
    }
}

// ---------------------------------------------------------------------------------------------------
// State changes.

void Balancer::removeItem(int item) {
    Item& it = m_items[static_cast<std::size_t>(item)];
    ClassState& c = m_classes[static_cast<std::size_t>(it.cls)];
    auto& list = c.items[static_cast<std::size_t>(it.composition)];
    const int last = list.back();
    list[static_cast<std::size_t>(it.slot)] = last;
    m_items[static_cast<std::size_t>(last)].slot = it.slot;
    list.pop_back();
    for (std::size_t k = 0; k < 3; ++k) {
        c.sum[k] -= it.sum[k];
    }
    for (const int member : it.members) {
        --c.size;
        --c.genders[static_cast<std::size_t>(m_students[static_cast<std::size_t>(member)].gender)];
        m_classOf[static_cast<std::size_t>(member)] = 0;
    }
    it.cls = -1;
}

void Balancer::addItem(int item, int cls) {
    Item& it = m_items[static_cast<std::size_t>(item)];
    ClassState& c = m_classes[static_cast<std::size_t>(cls)];
    auto& list = c.items[static_cast<std::size_t>(it.composition)];
    it.cls = cls;
    it.slot = static_cast<int>(list.size());
    list.push_back(item);
    for (std::size_t k = 0; k < 3; ++k) {
        c.sum[k] += it.sum[k];
    }
    for (const int member : it.members) {
        ++c.size;
        ++c.genders[static_cast<std::size_t>(m_students[static_cast<std::size_t>(member)].gender)];
        m_classOf[static_cast<std::size_t>(member)] = cls + 1;
    }
}

void Balancer::apply(const Move& move) {
    switch (move.kind) {
        case Move::Kind::Swap:
            removeItem(move.a);
            removeItem(move.b);
            addItem(move.a, move.q);
            addItem(move.b, move.p);
            break;
        case Move::Kind::Transfer:
            removeItem(move.a);
            addItem(move.a, move.q);
            break;
        case Move::Kind::DoubleSwap:
            removeItem(move.a);
            removeItem(move.b);
            removeItem(move.c);
            removeItem(move.d);
            addItem(move.a, move.q);
            addItem(move.c, move.q);
            addItem(move.b, move.p);
            addItem(move.d, move.p);
            break;
        case Move::Kind::None:
            break;
    }
}

Wide Balancer::badness(int cls) const {
    Wide total = 0;
    for (int k = 0; k < 3; ++k) {
        const Wide e = deviation(cls, k);
        total += kWeights[static_cast<std::size_t>(k)] * e * e;
    }
    return total;
}

// ---------------------------------------------------------------------------------------------------
// Judging moves.

// Changes in keep-apart pairs and same-name pairs that sharing a class, when the move's students go
// one after another to their new classes.
void Balancer::conflictDelta(const Move& move, std::int64_t& apart, std::int64_t& names) {
    apart = 0;
    names = 0;
    std::array<std::pair<int, int>, 4> goes{};
    std::size_t count = 0;
    const auto add = [&](int item, int to) {
        if (item >= 0 && !m_items[static_cast<std::size_t>(item)].neutral) {
            goes[count++] = {item, to};
        }
    };
    switch (move.kind) {
        case Move::Kind::Swap:
            add(move.a, move.q);
            add(move.b, move.p);
            break;
        case Move::Kind::Transfer:
            add(move.a, move.q);
            break;
        case Move::Kind::DoubleSwap:
            add(move.a, move.q);
            add(move.c, move.q);
            add(move.b, move.p);
            add(move.d, move.p);
            break;
        case Move::Kind::None:
            break;
    }
    if (count == 0) {
        return;
    }
    auto& undo = m_undoBuffer;
    undo.clear();
    for (std::size_t g = 0; g < count; ++g) {
        for (const int student : m_items[static_cast<std::size_t>(goes[g].first)].members) {
            const std::int32_t from = m_classOf[static_cast<std::size_t>(student)];
            const std::int32_t to = goes[g].second + 1;
            for (const int group : m_apartOf[static_cast<std::size_t>(student)]) {
                for (const int other : m_apartGroups[static_cast<std::size_t>(group)]) {
                    if (other == student) {
                        continue;
                    }
                    const std::int32_t at = m_classOf[static_cast<std::size_t>(other)];
                    apart += (at == to ? 1 : 0) - (at == from ? 1 : 0);
                }
            }
            for (const int other : m_partners[static_cast<std::size_t>(student)]) {
                const std::int32_t at = m_classOf[static_cast<std::size_t>(other)];
                names += (at == to ? 1 : 0) - (at == from ? 1 : 0);
            }
            undo.emplace_back(student, from);
            m_classOf[static_cast<std::size_t>(student)] = to;
        }
    }
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
        m_classOf[static_cast<std::size_t>(it->first)] = it->second;
    }
}

// conflictDelta for the commonest case, without the general bookkeeping: single students a (in class
// p) and b (in class q) trade places. They never share a class, before or after.
void Balancer::swapConflicts(int a, int b, int p, int q, std::int64_t& apart, std::int64_t& names) const {
    apart = 0;
    names = 0;
    m_work += static_cast<std::int64_t>(
        m_partners[static_cast<std::size_t>(a)].size() + m_partners[static_cast<std::size_t>(b)].size() +
        m_apartOf[static_cast<std::size_t>(a)].size() + m_apartOf[static_cast<std::size_t>(b)].size());
    const std::int32_t classes[2] = {p + 1, q + 1};
    const int students[2] = {a, b};
    for (int side = 0; side < 2; ++side) {
        const int student = students[side];
        const int other = students[1 - side];
        const std::int32_t from = classes[side];
        const std::int32_t to = classes[1 - side];
        for (const int partner : m_partners[static_cast<std::size_t>(student)]) {
            if (partner != other) {
                const std::int32_t at = m_classOf[static_cast<std::size_t>(partner)];
                names += (at == to ? 1 : 0) - (at == from ? 1 : 0);
            }
        }
        for (const int group : m_apartOf[static_cast<std::size_t>(student)]) {
            for (const int member : m_apartGroups[static_cast<std::size_t>(group)]) {
                if (member != student && member != other) {
                    const std::int32_t at = m_classOf[static_cast<std::size_t>(member)];
                    apart += (at == to ? 1 : 0) - (at == from ? 1 : 0);
                }
            }
        }
    }
}

bool Balancer::better(const Key& x, const Key& y, bool polish) const {
    if (x.apart != y.apart) {
        return x.apart < y.apart;
    }
    if (x.names != y.names) {
        return x.names < y.names;
    }
    if (polish) {
        for (std::size_t k = 0; k < 3; ++k) {
            const int c = compare(x.range[k], y.range[k]);
            if (c != 0) {
                return c < 0;
            }
        }
    }
    return x.phi < y.phi;
}

void Balancer::computeExtremes() {
    for (std::size_t k = 0; k < 3; ++k) {
        m_top[k] = {-1, -1, -1};
        m_bottom[k] = {-1, -1, -1};
        for (int c = 0; c < m_internal; ++c) {
            const ClassState& s = m_classes[static_cast<std::size_t>(c)];
            if (s.size == 0) {
                continue;
            }
            const auto higher = [&](int a, int b) {  // class a's average above class b's
                const ClassState& x = m_classes[static_cast<std::size_t>(a)];
                const ClassState& y = m_classes[static_cast<std::size_t>(b)];
                return lessThan(y.sum[k], y.size, x.sum[k], x.size);
            };
            // insert into the top three (ties keep the lower class first)
            int carry = c;
            for (std::size_t i = 0; i < 3 && carry >= 0; ++i) {
                if (m_top[k][i] < 0 || higher(carry, m_top[k][i])) {
                    std::swap(carry, m_top[k][i]);
                }
            }
            carry = c;
            for (std::size_t i = 0; i < 3 && carry >= 0; ++i) {
                if (m_bottom[k][i] < 0 || higher(m_bottom[k][i], carry)) {
                    std::swap(carry, m_bottom[k][i]);
                }
            }
        }
    }
}

// The spread of score k if classes p and q had the sums and sizes given, the others as they are.
Rational Balancer::rangeWith(int k, int p, const Vec3& sp, std::int64_t np, int q, const Vec3& sq,
                             std::int64_t nq) const {
    const auto kk = static_cast<std::size_t>(k);
    bool any = false;
    Wide hiS = 0, hiN = 1, loS = 0, loN = 1;
    const auto consider = [&](Wide s, Wide n) {
        if (n <= 0) {
            return;
        }
        if (!any) {
            hiS = loS = s;
            hiN = loN = n;
            any = true;
            return;
        }
        if (lessThan(hiS, hiN, s, n)) {
            hiS = s;
            hiN = n;
        }
        if (lessThan(s, n, loS, loN)) {
            loS = s;
            loN = n;
        }
    };
    for (const int c : m_top[kk]) {
        if (c >= 0 && c != p && c != q) {
            const ClassState& s = m_classes[static_cast<std::size_t>(c)];
            consider(s.sum[kk], s.size);
            break;
        }
    }
    for (const int c : m_bottom[kk]) {
        if (c >= 0 && c != p && c != q) {
            const ClassState& s = m_classes[static_cast<std::size_t>(c)];
            consider(s.sum[kk], s.size);
            break;
        }
    }
    consider(sp[kk], np);
    consider(sq[kk], nq);
    if (!any) {
        return {};
    }
    return Rational{hiS * loN - loS * hiN, hiN * loN};
}

Key Balancer::currentKey() const {
    Key key;
    for (int k = 0; k < 3; ++k) {
        const int hi = m_top[static_cast<std::size_t>(k)][0];
        const int lo = m_bottom[static_cast<std::size_t>(k)][0];
        if (hi < 0 || lo < 0) {
            continue;
        }
        const ClassState& x = m_classes[static_cast<std::size_t>(hi)];
        const ClassState& y = m_classes[static_cast<std::size_t>(lo)];
        key.range[static_cast<std::size_t>(k)] =
            Rational{static_cast<Wide>(x.sum[static_cast<std::size_t>(k)]) * y.size -
                         static_cast<Wide>(y.sum[static_cast<std::size_t>(k)]) * x.size,
                     static_cast<Wide>(x.size) * y.size};
    }
    return key;
}

// The full judgement of a move (the search loops compute the common case inline).
Key Balancer::keyOf(const Move& move, bool polish) {
    m_work += 4;
    if (polish) {
        ++m_polishWork;
    }
    Key key;
    conflictDelta(move, key.apart, key.names);
    const ClassState& cp = m_classes[static_cast<std::size_t>(move.p)];
    const ClassState& cq = m_classes[static_cast<std::size_t>(move.q)];
    Vec3 toQ{0, 0, 0};  // sum that leaves p for q
    std::int64_t sizeToQ = 0;
    const auto moveTo = [&](int item, int sign) {
        const Item& it = m_items[static_cast<std::size_t>(item)];
        for (std::size_t k = 0; k < 3; ++k) {
            toQ[k] += sign * it.sum[k];
        }
        sizeToQ += sign * static_cast<std::int64_t>(it.members.size());
    };
    switch (move.kind) {
        case Move::Kind::Swap:
            moveTo(move.a, 1);
            moveTo(move.b, -1);
            break;
        case Move::Kind::Transfer:
            moveTo(move.a, 1);
            break;
        case Move::Kind::DoubleSwap:
            moveTo(move.a, 1);
            moveTo(move.c, 1);
            moveTo(move.b, -1);
            moveTo(move.d, -1);
            break;
        case Move::Kind::None:
            break;
    }
    Vec3 sp{}, sq{};
    for (std::size_t k = 0; k < 3; ++k) {
        sp[k] = cp.sum[k] - toQ[k];
        sq[k] = cq.sum[k] + toQ[k];
        // p's deviation falls by u, q's rises by u.
        const Wide u = static_cast<Wide>(m_count) * toQ[k] - static_cast<Wide>(sizeToQ) * m_total[k];
        const Wide d = deviation(move.p, static_cast<int>(k)) - deviation(move.q, static_cast<int>(k));
        key.phi += kWeights[k] * u * (u - d);
    }
    if (polish) {
        for (int k = 0; k < 3; ++k) {
            key.range[static_cast<std::size_t>(k)] =
                rangeWith(k, move.p, sp, cp.size - sizeToQ, move.q, sq, cq.size + sizeToQ);
        }
    }
    return key;
}

void Balancer::bestSingleMove(int p, int q, bool polish, Move& best, Key& bestKey, int firstComposition) {
    const ClassState& cp = m_classes[static_cast<std::size_t>(p)];
    const ClassState& cq = m_classes[static_cast<std::size_t>(q)];
    std::array<Wide, 3> d{};
    for (int k = 0; k < 3; ++k) {
        d[static_cast<std::size_t>(k)] = deviation(p, k) - deviation(q, k);
    }
    const Wide n = m_count;
    std::array<std::int64_t, 3> narrowD{};
    if (m_narrow) {
        for (std::size_t k = 0; k < 3; ++k) {
            narrowD[k] = static_cast<std::int64_t>(d[k]);
        }
    }
    // Swaps of items of one composition. Neutral pairs are judged inline when not polishing.
    for (int comp = firstComposition; comp < m_compositions; ++comp) {
        const auto& lp = cp.items[static_cast<std::size_t>(comp)];
        const auto& lq = cq.items[static_cast<std::size_t>(comp)];
        for (const int a : lp) {
            if (polish && m_polishWork > kPolishBudget) {
                return;
            }
            const Item& ia = m_items[static_cast<std::size_t>(a)];
            for (const int b : lq) {
                const Item& ib = m_items[static_cast<std::size_t>(b)];
                const bool neutral = ia.neutral && ib.neutral;
                if (neutral && ia.sum[0] == ib.sum[0] && ia.sum[1] == ib.sum[1] && ia.sum[2] == ib.sum[2]) {
                    continue;  // changes nothing at all
                }
                const Move move{Move::Kind::Swap, p, q, a, b};
                if (!polish && (neutral || comp < 3)) {
                    Key key;
                    if (!neutral) {
                        swapConflicts(ia.members[0], ib.members[0], p, q, key.apart, key.names);
                    } else if (bestKey.apart != 0 || bestKey.names != 0) {
                        continue;  // a swap that changes no rule cannot beat one that mends a rule
                    }
                    if (m_narrow) {
                        std::int64_t phi = 0;
                        for (std::size_t k = 0; k < 3; ++k) {
                            const std::int64_t u = m_count * (ia.sum[k] - ib.sum[k]);
                            phi += static_cast<std::int64_t>(kWeights[k]) * u * (u - narrowD[k]);
                        }
                        key.phi = phi;
                    } else {
                        for (std::size_t k = 0; k < 3; ++k) {
                            const Wide u = n * (ia.sum[k] - ib.sum[k]);
                            key.phi += kWeights[k] * u * (u - d[k]);
                        }
                    }
                    if (better(key, bestKey, false)) {
                        best = move;
                        bestKey = key;
                    }
                    continue;
                }
                const Key key = keyOf(move, polish);
                if (better(key, bestKey, polish)) {
                    best = move;
                    bestKey = key;
                }
            }
        }
    }
    // Transfers of one student from the larger class to the smaller, where both the sizes and the
    // gender counts differ by exactly one: the same counts, only in other classes.
    for (int from = 0; from < 2; ++from) {
        const int x = from == 0 ? p : q;
        const int y = from == 0 ? q : p;
        const ClassState& cx = m_classes[static_cast<std::size_t>(x)];
        const ClassState& cy = m_classes[static_cast<std::size_t>(y)];
        if (cx.size != cy.size + 1) {
            continue;
        }
        for (std::size_t g = 0; g < 3; ++g) {
            if (cx.genders[g] != cy.genders[g] + 1) {
                continue;
            }
            for (const int a : cx.items[g]) {
                const Move move{Move::Kind::Transfer, x, y, a};
                const Key key = keyOf(move, polish);
                if (better(key, bestKey, polish)) {
                    best = move;
                    bestKey = key;
                }
            }
        }
    }
}

// The change of the squared imbalance when items a (in p) and b (in q) trade places; d: p's
// deviations less q's.
Wide Balancer::swapPhi(int a, int b, const std::array<Wide, 3>& d) const {
    ++m_work;
    const Item& ia = m_items[static_cast<std::size_t>(a)];
    const Item& ib = m_items[static_cast<std::size_t>(b)];
    if (m_narrow) {
        std::int64_t phi = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::int64_t u = m_count * (ia.sum[k] - ib.sum[k]);
            phi += static_cast<std::int64_t>(kWeights[k]) * u * (u - static_cast<std::int64_t>(d[k]));
        }
        return phi;
    }
    Wide phi = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const Wide u = static_cast<Wide>(m_count) * (ia.sum[k] - ib.sum[k]);
        phi += kWeights[k] * u * (u - d[k]);
    }
    return phi;
}

// The judgement of a swap of single students a (in p) and b (in q).
Key Balancer::swapKey(int a, int b, int p, int q, const std::array<Wide, 3>& d) const {
    const Item& ia = m_items[static_cast<std::size_t>(a)];
    const Item& ib = m_items[static_cast<std::size_t>(b)];
    Key key;
    if (!ia.neutral || !ib.neutral) {
        swapConflicts(ia.members[0], ib.members[0], p, q, key.apart, key.names);
    }
    key.phi = swapPhi(a, b, d);
    return key;
}

// The best swap of single students between p and q for the balance, found without trying them all.
// With u the fall of p's deviations and d p's deviations less q's, a swap changes the squared
// imbalance by sum w·u·(u − d) = sum w·((u − d/2)² − d²/4), so it can beat the best found so far, B,
// only if w0·h² < 4B + sum w·d², h = 2u0 − d0 being fixed by the two students' 总分 alone. With q's
// students sorted by 总分, h grows steadily on either side of the 总分 that makes h zero, so the scan
// stops on each side at the first student past that bound. Mending a rule is the mend pass's work:
// a student whose move would mend one is judged here only if it lies within the bound.
void Balancer::bestPrunedSwap(int p, int q, Move& best, Key& bestKey) {
    const ClassState& cp = m_classes[static_cast<std::size_t>(p)];
    const ClassState& cq = m_classes[static_cast<std::size_t>(q)];
    std::array<Wide, 3> d{};
    Wide spare = 0;
    for (int k = 0; k < 3; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        d[kk] = deviation(p, k) - deviation(q, k);
        spare += kWeights[kk] * d[kk] * d[kk];
    }
    const Wide twoN = 2 * static_cast<Wide>(m_count);
    auto& sorted = m_sortBuffer;
    for (std::size_t comp = 0; comp < 3; ++comp) {
        const auto& lp = cp.items[comp];
        const auto& lq = cq.items[comp];
        if (lp.empty() || lq.empty()) {
            continue;
        }
        sorted.clear();
        for (const int b : lq) {
            sorted.emplace_back(m_items[static_cast<std::size_t>(b)].sum[0], b);
        }
        std::sort(sorted.begin(), sorted.end());
        for (const int a : lp) {
            const Item& ia = m_items[static_cast<std::size_t>(a)];
            const Wide x = twoN * ia.sum[0] - d[0];  // h = x − 2n·t(b)
            // The first student whose 总分 makes h ≤ 0.
            const auto centre = static_cast<std::int64_t>(-floorDiv(-x, twoN));
            const auto split = std::lower_bound(sorted.begin(), sorted.end(),
                                                std::pair<std::int64_t, int>{centre, std::numeric_limits<int>::min()});
            const auto tryOne = [&](const std::pair<std::int64_t, int>& entry) {
                const Wide h = x - twoN * entry.first;
                const Wide bound =
                    4 * (bestKey.apart == 0 && bestKey.names == 0 ? std::min<Wide>(bestKey.phi, 0) : 0) + spare;
                if (kWeights[0] * h * h >= bound) {
                    return false;
                }
                const int b = entry.second;
                const Item& ib = m_items[static_cast<std::size_t>(b)];
                if (ia.neutral && ib.neutral && ia.sum[0] == ib.sum[0] && ia.sum[1] == ib.sum[1] &&
                    ia.sum[2] == ib.sum[2]) {
                    return true;
                }
                // The balance first: the rules are only counted for a swap that would win on it.
                Key key;
                key.phi = swapPhi(a, b, d);
                if (!(key.phi < bestKey.phi)) {
                    return true;
                }
                if (!ia.neutral || !ib.neutral) {
                    swapConflicts(ia.members[0], ib.members[0], p, q, key.apart, key.names);
                }
                if (better(key, bestKey, false)) {
                    best = Move{Move::Kind::Swap, p, q, a, b};
                    bestKey = key;
                }
                return true;
            };
            for (auto it = split; it != sorted.end() && tryOne(*it); ++it) {
            }
            for (auto it = split; it != sorted.begin() && tryOne(*(it - 1)); --it) {
            }
        }
    }
}

// Whether a member of the item shares its class with a keep-apart partner or a namesake.
bool Balancer::inConflict(int item) const {
    for (const int student : m_items[static_cast<std::size_t>(item)].members) {
        const std::int32_t at = m_classOf[static_cast<std::size_t>(student)];
        for (const int partner : m_partners[static_cast<std::size_t>(student)]) {
            if (m_classOf[static_cast<std::size_t>(partner)] == at) {
                return true;
            }
        }
        for (const int group : m_apartOf[static_cast<std::size_t>(student)]) {
            for (const int member : m_apartGroups[static_cast<std::size_t>(group)]) {
                if (member != student && m_classOf[static_cast<std::size_t>(member)] == at) {
                    return true;
                }
            }
        }
    }
    return false;
}

// Every item in conflict looks for the move that mends the most (keep-apart pairs first, then
// namesakes) at the least cost to the balance, among swaps with up to kMendClasses classes where it
// would meet fewer of its partners, the classes after its own first. A swap can mend more only when
// the item's own conflicts fall or its partner's do, and the partner's turn comes as an item of its own.
bool Balancer::mendConflicts() {
    constexpr int kMendClasses = 8;
    constexpr std::size_t kMendPartners = 64;
    bool mended = false;
    auto& counts = m_conflictCounts;
    for (int item = 0; item < static_cast<int>(m_items.size()); ++item) {
        const Item& it = m_items[static_cast<std::size_t>(item)];
        if (outOfWork()) {
            break;
        }
        if (it.neutral || !inConflict(item)) {
            continue;
        }
        const int p = it.cls;
        // (class, keep-apart partners, namesakes) for the classes that hold any of them.
        counts.clear();
        for (const int student : it.members) {
            for (const int partner : m_partners[static_cast<std::size_t>(student)]) {
                counts.push_back({m_classOf[static_cast<std::size_t>(partner)] - 1, 0, 1});
            }
            for (const int group : m_apartOf[static_cast<std::size_t>(student)]) {
                for (const int member : m_apartGroups[static_cast<std::size_t>(group)]) {
                    if (member != student) {
                        counts.push_back({m_classOf[static_cast<std::size_t>(member)] - 1, 1, 0});
                    }
                }
            }
        }
        std::sort(counts.begin(), counts.end());
        const auto conflictsIn = [&](int cls) {
            std::pair<std::int64_t, std::int64_t> total{0, 0};
            auto at = std::lower_bound(counts.begin(), counts.end(), std::array<std::int64_t, 3>{cls, 0, 0});
            for (; at != counts.end() && (*at)[0] == cls; ++at) {
                total.first += (*at)[1];
                total.second += (*at)[2];
            }
            return total;
        };
        const auto own = conflictsIn(p);
        Move best;
        Key bestKey;
        int tried = 0;
        for (int step = 1; step < m_internal && tried < kMendClasses; ++step) {
            const int q = (p + step) % m_internal;
            if (!(conflictsIn(q) < own)) {
                continue;
            }
            ++tried;
            std::array<Wide, 3> d{};
            for (int k = 0; k < 3; ++k) {
                d[static_cast<std::size_t>(k)] = deviation(p, k) - deviation(q, k);
            }
            // Up to kMendPartners of q's items, from a place that moves on with the item, so that
            // the mends of a big class do not all pick on the same few students.
            const auto& list = m_classes[static_cast<std::size_t>(q)].items[static_cast<std::size_t>(it.composition)];
            const std::size_t tries = std::min(list.size(), kMendPartners);
            for (std::size_t t = 0; t < tries; ++t) {
                const int b = list[(static_cast<std::size_t>(item) + t) % list.size()];
                const Move move{Move::Kind::Swap, p, q, item, b};
                const Key key = it.composition < 3 ? swapKey(item, b, p, q, d) : keyOf(move, false);
                if (better(key, bestKey, false)) {
                    best = move;
                    bestKey = key;
                }
            }
            const ClassState& cp = m_classes[static_cast<std::size_t>(p)];
            const ClassState& cq = m_classes[static_cast<std::size_t>(q)];
            if (it.composition < 3 && cp.size == cq.size + 1 &&
                cp.genders[static_cast<std::size_t>(it.composition)] ==
                    cq.genders[static_cast<std::size_t>(it.composition)] + 1) {
                const Move move{Move::Kind::Transfer, p, q, item};
                const Key key = keyOf(move, false);
                if (better(key, bestKey, false)) {
                    best = move;
                    bestKey = key;
                }
            }
        }
        if (best.kind != Move::Kind::None && (bestKey.apart < 0 || (bestKey.apart == 0 && bestKey.names < 0))) {
            apply(best);
            mended = true;
        }
    }
    return mended;
}

// Two swaps at once between p and q (neutral single students only): their sum can hit the change
// that evens p and q far more closely than one swap can. The swaps are indexed by their change of
// 总分 and 指标分数一; for each first swap the second is looked up around what is still missing.
// Up to kDoubleItems students of each gender per class take part: that already gives millions of
// combinations, far more than the few exact hits need.
void Balancer::bestDoubleMove(int p, int q, bool polish, Move& best, Key& bestKey) {
    constexpr std::size_t kDoubleItems = 40;
    const ClassState& cp = m_classes[static_cast<std::size_t>(p)];
    const ClassState& cq = m_classes[static_cast<std::size_t>(q)];
    std::vector<DoubleSwapEntry>& swaps = m_swapBuffer;
    swaps.clear();
    for (std::size_t g = 0; g < 3; ++g) {
        std::size_t takenA = 0;
        for (const int a : cp.items[g]) {
            const Item& ia = m_items[static_cast<std::size_t>(a)];
            if (!ia.neutral) {
                continue;
            }
            if (++takenA > kDoubleItems) {
                break;
            }
            std::size_t takenB = 0;
            for (const int b : cq.items[g]) {
                const Item& ib = m_items[static_cast<std::size_t>(b)];
                if (!ib.neutral) {
                    continue;
                }
                if (++takenB > kDoubleItems) {
                    break;
                }
                if (ia.sum[0] != ib.sum[0] || ia.sum[1] != ib.sum[1] || ia.sum[2] != ib.sum[2]) {
                    swaps.push_back({ib.sum[0] - ia.sum[0], ib.sum[1] - ia.sum[1], ib.sum[2] - ia.sum[2], a, b});
                }
            }
        }
    }
    if (swaps.size() < 2) {
        return;
    }
    std::sort(swaps.begin(), swaps.end(), [](const DoubleSwapEntry& x, const DoubleSwapEntry& y) {
        return std::tie(x.t, x.s, x.r, x.a, x.b) < std::tie(y.t, y.s, y.r, y.a, y.b);
    });
    std::array<Wide, 3> d{};
    for (int k = 0; k < 3; ++k) {
        d[static_cast<std::size_t>(k)] = deviation(p, k) - deviation(q, k);
    }
    const Wide n = m_count;
    // The change of p's sums that would even p and q: p's deviation falls by half the difference.
    const std::int64_t wantT = roundDiv(-d[0], 2 * n);
    const std::int64_t wantS = roundDiv(-d[1], 2 * n);
    const std::int64_t reach = polish ? 0 : 1;
    for (std::size_t i = 0; i < swaps.size(); ++i) {
        if (polish && m_polishWork > kPolishBudget) {
            return;
        }
        const DoubleSwapEntry& first = swaps[i];
        for (std::int64_t dt = -reach; dt <= reach; ++dt) {
            for (std::int64_t ds = -reach; ds <= reach; ++ds) {
                const std::int64_t t = wantT - first.t + dt;
                const std::int64_t s = wantS - first.s + ds;
                auto it =
                    std::lower_bound(swaps.begin(), swaps.end(), std::pair{t, s},
                                     [](const DoubleSwapEntry& x, const std::pair<std::int64_t, std::int64_t>& v) {
                                         return x.t < v.first || (x.t == v.first && x.s < v.second);
                                     });
                for (; it != swaps.end() && it->t == t && it->s == s; ++it) {
                    const auto j = static_cast<std::size_t>(it - swaps.begin());
                    if (j <= i || it->a == first.a || it->b == first.b) {
                        continue;
                    }
                    const Move move{Move::Kind::DoubleSwap, p, q, first.a, first.b, it->a, it->b};
                    if (polish) {
                        const Key key = keyOf(move, true);
                        if (better(key, bestKey, true)) {
                            best = move;
                            bestKey = key;
                        }
                        continue;
                    }
                    if (bestKey.apart != 0 || bestKey.names != 0) {
                        continue;
                    }
                    const std::array<std::int64_t, 3> delta{first.t + it->t, first.s + it->s, first.r + it->r};
                    Wide phi = 0;
                    for (std::size_t k = 0; k < 3; ++k) {
                        const Wide u = -n * delta[k];
                        phi += kWeights[k] * u * (u - d[k]);
                    }
                    if (phi < bestKey.phi) {
                        best = move;
                        bestKey.phi = phi;
                    }
                }
            }
        }
    }
}

// The classes most worth pairing with p: those whose imbalance most nearly cancels p's.
std::vector<int> Balancer::partners(int p, std::size_t count) const {
    std::vector<std::pair<Wide, int>> scored;
    scored.reserve(static_cast<std::size_t>(m_internal));
    for (int q = 0; q < m_internal; ++q) {
        if (q == p) {
            continue;
        }
        Wide dot = 0;
        for (int k = 0; k < 3; ++k) {
            dot += kWeights[static_cast<std::size_t>(k)] * deviation(p, k) * deviation(q, k);
        }
        scored.emplace_back(dot, q);
    }
    count = std::min(count, scored.size());
    std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(count), scored.end());
    std::vector<int> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(scored[i].second);
    }
    return out;
}

bool Balancer::improveSingles(bool polish) {
    bool improved = false;
    if (polish) {
        computeExtremes();
        std::vector<int> ends;
        for (std::size_t k = 0; k < 3; ++k) {
            for (const int c : {m_top[k][0], m_bottom[k][0]}) {
                if (c >= 0 && std::find(ends.begin(), ends.end(), c) == ends.end()) {
                    ends.push_back(c);
                }
            }
        }
        Move best;
        Key bestKey = currentKey();
        for (const int p : ends) {
            for (const int q : partners(p, 24)) {
                bestSingleMove(p, q, true, best, bestKey);
            }
        }
        if (best.kind != Move::Kind::None) {
            apply(best);
            improved = true;
        }
        return improved;
    }
    std::vector<std::pair<Wide, int>> order;
    for (int c = 0; c < m_internal; ++c) {
        order.emplace_back(-badness(c), c);
    }
    std::sort(order.begin(), order.end());
    for (const auto& [unused, p] : order) {
        // The best move with each partner in turn: p's imbalance falls with every one taken.
        for (const int q : partners(p, m_internal <= 16 ? 16 : 10)) {
            Move best;
            Key bestKey;
            bestPrunedSwap(p, q, best, bestKey);
            bestSingleMove(p, q, false, best, bestKey, 3);
            if (best.kind != Move::Kind::None) {
                apply(best);
                improved = true;
            }
        }
    }
    return improved;
}

bool Balancer::improveDoubles(bool polish) {
    if (polish) {
        computeExtremes();
        std::vector<int> ends;
        for (std::size_t k = 0; k < 3; ++k) {
            for (const int c : {m_top[k][0], m_bottom[k][0]}) {
                if (c >= 0 && std::find(ends.begin(), ends.end(), c) == ends.end()) {
                    ends.push_back(c);
                }
            }
        }
        Move best;
        Key bestKey = currentKey();
        for (const int p : ends) {
            for (const int q : partners(p, 8)) {
                bestDoubleMove(p, q, true, best, bestKey);
            }
        }
        if (best.kind != Move::Kind::None) {
            apply(best);
            return true;
        }
        return false;
    }
    bool improved = false;
    std::vector<std::pair<Wide, int>> order;
    for (int c = 0; c < m_internal; ++c) {
        order.emplace_back(-badness(c), c);
    }
    std::sort(order.begin(), order.end());
    for (const auto& [unused, p] : order) {
        Move best;
        Key bestKey;
        for (const int q : partners(p, m_internal <= 16 ? 16 : 4)) {
            bestDoubleMove(p, q, false, best, bestKey);
        }
        if (best.kind != Move::Kind::None) {
            apply(best);
            improved = true;
        }
    }
    return improved;
}

// Whether there is nothing left to gain: every spread is below a hundredth (all that the balance
// line can show), or no division can have smaller spreads: with equal sizes s the sums are whole
// numbers, so the averages of a score can agree exactly only when the classes can share its total
// evenly, and otherwise differ by at least 1/s.
bool Balancer::atFloor() {
    computeExtremes();
    const Key key = currentKey();
    bool belowAHundredth = true;  // all the balance line can show
    for (std::size_t k = 0; k < 3; ++k) {
        belowAHundredth = belowAHundredth && compare(key.range[k], Rational{1, 100}) < 0;
    }
    if (belowAHundredth) {
        return true;
    }
    std::int64_t size = -1;
    for (const ClassState& c : m_classes) {
        if (size >= 0 && c.size != size) {
            return false;
        }
        size = c.size;
    }
    if (size <= 0) {
        return true;
    }
    for (std::size_t k = 0; k < 3; ++k) {
        const bool even = m_total[k] % m_internal == 0;
        const Rational floor{even ? 0 : 1, size};
        if (compare(key.range[k], floor) > 0) {
            return false;
        }
    }
    return true;
}

// No keep-apart pair and no same-name pair shares a class: nothing for the rules to mend.
bool Balancer::noConflicts() const {
    for (const auto& [a, b] : m_namePairs) {
        if (m_classOf[static_cast<std::size_t>(a)] != 0 &&
            m_classOf[static_cast<std::size_t>(a)] == m_classOf[static_cast<std::size_t>(b)]) {
            return false;
        }
    }
    for (const auto& members : m_apartGroups) {
        for (std::size_t i = 0; i < members.size(); ++i) {
            for (std::size_t j = i + 1; j < members.size(); ++j) {
                const std::int32_t c = m_classOf[static_cast<std::size_t>(members[i])];
                if (c != 0 && c == m_classOf[static_cast<std::size_t>(members[j])]) {
                    return false;
                }
            }
        }
    }
    return true;
}

void Balancer::search() {
    if (m_internal < 2 || m_items.empty()) {
        return;
    }
    // Every step strictly lowers (apart, names, phi), then (apart, names, spreads, phi), so each loop
    // ends; the caps only bound the work on pathological rosters.
    const auto settled = [&] { return noConflicts() && atFloor(); };
    for (int round = 0; round < 200 && !outOfWork(); ++round) {
        bool any = mendConflicts();
        for (int pass = 0; pass < 100 && !outOfWork() && improveSingles(false); ++pass) {
            any = true;
        }
        if (settled()) {
            return;
        }
        if (!improveDoubles(false) && !any) {
            break;
        }
    }
    if (atFloor()) {
        return;  // what rules are left unmended, moves between the ends cannot mend either
    }
    // Evening the squared imbalances leaves the spreads close to their floor; the last steps work on
    // the spreads themselves, between the classes at the ends and their best partners.
    const int polishSteps = 4 * m_internal + 50;
    for (int step = 0; step < polishSteps; ++step) {
        if ((!improveSingles(true) && !improveDoubles(true)) || atFloor() || m_polishWork > kPolishBudget ||
            outOfWork()) {
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// The result and what it could not meet.

void Balancer::report(BalancedResult& result) const {
    result.issues = m_unknown;
    for (int i = 0; i < m_n; ++i) {
        const auto& lock = m_lock[static_cast<std::size_t>(i)];
        if (lock && (*lock < 1 || *lock > m_classCount)) {
            RuleIssue issue = issueOf(RuleIssueKind::LockOutsideClasses);
            issue.number = m_students[static_cast<std::size_t>(i)].number;
            issue.amount = *lock;
            result.issues.push_back(std::move(issue));
        }
    }
    for (std::size_t g = 0; g < m_togetherGroups.size(); ++g) {
        std::vector<std::int32_t> classes;
        for (const int member : m_togetherGroups[g]) {
            classes.push_back(result.classes[static_cast<std::size_t>(member)]);
        }
        std::sort(classes.begin(), classes.end());
        classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
        if (classes.size() > 1) {
            RuleIssue issue = issueOf(RuleIssueKind::TogetherSplit);
            issue.group = m_groups.together[g].key;
            issue.classes = std::move(classes);
            result.issues.push_back(std::move(issue));
        }
    }
    const auto inClass = [&](int student) {
        const std::int32_t c = result.classes[static_cast<std::size_t>(student)];
        return c >= 1 && c <= m_classCount;
    };
    for (std::size_t g = 0; g < m_apartGroups.size(); ++g) {
        std::int64_t pairs = 0;
        const auto& members = m_apartGroups[g];
        for (std::size_t a = 0; a < members.size(); ++a) {
            for (std::size_t b = a + 1; b < members.size(); ++b) {
                pairs += inClass(members[a]) && result.classes[static_cast<std::size_t>(members[a])] ==
                                                    result.classes[static_cast<std::size_t>(members[b])];
            }
        }
        if (pairs > 0) {
            RuleIssue issue = issueOf(RuleIssueKind::ApartShared);
            issue.group = m_groups.apart[g].key;
            issue.amount = pairs;
            result.issues.push_back(std::move(issue));
        }
    }
    // Sizes over every class 1…N: classes above the ones worked on hold only locked students.
    std::map<std::int32_t, std::array<std::int64_t, 4>> counts;  // size, boys, girls, others
    for (int i = 0; i < m_n; ++i) {
        if (inClass(i)) {
            auto& c = counts[result.classes[static_cast<std::size_t>(i)]];
            ++c[0];
            ++c[1 + static_cast<std::size_t>(m_students[static_cast<std::size_t>(i)].gender)];
        }
    }
    const bool someEmpty = static_cast<std::int64_t>(counts.size()) < m_classCount;
    bool anyOther = false;
    for (const auto& s : m_students) {
        anyOther = anyOther || s.gender == Gender::Other;
    }
    const RuleIssueKind kinds[4] = {RuleIssueKind::SizesUneven, RuleIssueKind::BoysUneven, RuleIssueKind::GirlsUneven,
                                    RuleIssueKind::OthersUneven};
    for (std::size_t f = 0; f < 4; ++f) {
        if (f == 3 && !anyOther) {
            continue;
        }
        std::int64_t high = 0;
        std::int64_t low = someEmpty ? 0 : std::numeric_limits<std::int64_t>::max();
        for (const auto& [cls, c] : counts) {
            high = std::max(high, c[f]);
            low = std::min(low, c[f]);
        }
        if (counts.empty()) {
            low = 0;
        }
        if (high - low > 1) {
            RuleIssue issue = issueOf(kinds[f]);
            issue.amount = high - low;
            result.issues.push_back(std::move(issue));
        }
    }
    std::int64_t shared = 0;
    std::vector<std::string> examples;
    for (const auto& [a, b] : m_namePairs) {
        const std::int32_t ca = result.classes[static_cast<std::size_t>(a)];
        if (inClass(a) && ca == result.classes[static_cast<std::size_t>(b)]) {
            ++shared;
            if (examples.size() < kListedNamePairs) {
                examples.push_back(m_students[static_cast<std::size_t>(a)].name + "/" +
                                   m_students[static_cast<std::size_t>(b)].name + text::gbk("（") +
                                   text::fromInteger(ca) + text::gbk("班）"));
            }
        }
    }
    if (shared > 0) {
        RuleIssue issue = issueOf(RuleIssueKind::SameNamesShared);
        issue.amount = shared;
        issue.examples = std::move(examples);
        result.issues.push_back(std::move(issue));
    }
}

BalancedResult Balancer::run() {
    BalancedResult result;
    m_n = static_cast<int>(m_students.size());
    if (m_n == 0) {
        return result;
    }
    readLocks();
    readGroups();
    formUnits();
    findNamePartners();
    construct();
    search();
    result.classes.assign(static_cast<std::size_t>(m_n), 0);
    for (int i = 0; i < m_n; ++i) {
        result.classes[static_cast<std::size_t>(i)] = m_immobile[static_cast<std::size_t>(i)]
                                                          ? m_fixed[static_cast<std::size_t>(i)]
                                                          : m_classOf[static_cast<std::size_t>(i)];
    }
    report(result);
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

std::vector<std::string> splitGroupNumbers(std::string_view value) {
    static const std::string kWideComma = text::gbk("，");
    static const std::string kWideBlank = text::gbk("　");
    std::vector<std::string> numbers;
    std::string current;
    const auto flush = [&] {
        if (!current.empty() && std::find(numbers.begin(), numbers.end(), current) == numbers.end()) {
            numbers.push_back(current);
        }
        current.clear();
    };
    for (std::size_t i = 0; i < value.size();) {
        const std::size_t length = characterLength(value, i);
        const std::string_view character = value.substr(i, length);
        if (character == "," || character == " " || character == "\t" || character == kWideComma ||
            character == kWideBlank) {
            flush();
        } else {
            current.append(character);
        }
        i += length;
    }
    flush();
    return numbers;
}

GroupRules readGroupRules(const std::filesystem::path& overrideFile) {
    ini::ProfileFile file(overrideFile);
    GroupRules rules;
    for (const auto& [key, value] : file.entries("together")) {
        rules.together.push_back({key, splitGroupNumbers(value)});
    }
    for (const auto& [key, value] : file.entries("apart")) {
        rules.apart.push_back({key, splitGroupNumbers(value)});
    }
    return rules;
}

std::string describe(const RuleIssue& issue) {
    using text::gbk;
    switch (issue.kind) {
        case RuleIssueKind::UnknownNumber:
            return gbk("未找到：") + gbk(issue.togetherGroup ? "同班组" : "分开组") + issue.group + gbk("中的学号") +
                   issue.number + gbk("不在名单中");
        case RuleIssueKind::LockOutsideClasses:
            return gbk("未满足：学号") + issue.number + gbk("指定的班级") + text::fromInteger(issue.amount) +
                   gbk("不存在，该生未分入任何班级");
        case RuleIssueKind::TogetherSplit: {
            std::string classes;
            for (std::size_t i = 0; i < issue.classes.size(); ++i) {
                classes += (i ? gbk("、") : std::string()) + text::fromInteger(issue.classes[i]);
            }
            return gbk("未满足：同班组") + issue.group + gbk("的学生分在") + classes + gbk("班");
        }
        case RuleIssueKind::ApartShared:
            return gbk("未满足：分开组") + issue.group + gbk("中有") + text::fromInteger(issue.amount) +
                   gbk("对学生同班");
        case RuleIssueKind::SizesUneven:
            return gbk("未满足：各班人数相差") + text::fromInteger(issue.amount);
        case RuleIssueKind::BoysUneven:
            return gbk("未满足：各班男生人数相差") + text::fromInteger(issue.amount);
        case RuleIssueKind::GirlsUneven:
            return gbk("未满足：各班女生人数相差") + text::fromInteger(issue.amount);
        case RuleIssueKind::OthersUneven:
            return gbk("未满足：各班其他性别人数相差") + text::fromInteger(issue.amount);
        case RuleIssueKind::SameNamesShared: {
            std::string line = gbk("提示：") + text::fromInteger(issue.amount) + gbk("对同名或同音的学生同班：");
            for (std::size_t i = 0; i < issue.examples.size(); ++i) {
                line += (i ? gbk("、") : std::string()) + issue.examples[i];
            }
            if (static_cast<std::int64_t>(issue.examples.size()) < issue.amount) {
                line += gbk("等");
            }
            return line;
        }
    }
    return {};
}

BalancedResult balanceClasses(const std::vector<BalancedStudent>& students, std::int32_t classCount,
                              OverrideSource& overrides, const GroupRules& groups) {
    return Balancer(students, classCount, overrides, groups).run();
}

}  // namespace quorvel::division
