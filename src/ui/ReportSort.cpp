#include "ui/ReportSort.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <string_view>
#include <vector>

#include "text/Convert.h"
#include "text/Gb18030.h"
#include "ui/SortKey.h"

// The order the report sort must give is the one of this selection sort over the pending entries
// (key, starting row), kept in row order:
//
//   while two or more are pending: the first is the pick; each later entry c in turn replaces the
//   pick p when c qualifies against p; output the pick and remove it, the others keeping their order.
//
// with "c qualifies against p" being, ascending / descending:
//   text       compare(p, c) ≥ 0         / compare(p, c) ≤ 0
//   date-time  L(p) ≥ L(c)               / L(p) ≤ L(c)
//   number     fl(x_p − x_c) ≥ −ε        / fl(x_p − x_c) ≤ ε        (ε = 1e-7, fl = double subtraction)
//
// Why the order computed below is the same, ties included:
//
// Text and date-time keys are totally preordered (upper-casing maps each key to one text, so it keeps
// this true). Ascending, once the pick has a least pending key m it can move only to keys equal to m,
// and the last pending entry with key m qualifies whatever the pick is when it is reached; so a round
// outputs the last pending entry among those with the least key. Removing it keeps the others' order,
// so the whole output is: keys ascending, equal keys in reverse row order. Descending likewise with
// the greatest key. That is one comparison sort by (key, row descending), O(R log R).
//
// Numbers are not: within ε is not transitive. Round-to-nearest is monotone and odd, and ε is a
// double, so fl(x − y) never decreases as x grows or as y shrinks, and fl(y − x) = −fl(x − y). Sort the
// values and cut between neighbours s ≤ s' wherever fl(s' − s) > ε; the pieces are the clusters.
// For u in a lower cluster and v in a higher one, x_u ≤ s and x_v ≥ s' for the cut between them, so
// fl(x_u − x_v) ≤ fl(s − s') < −ε (also when a value is infinite). Hence, ascending, v never
// qualifies against u and u always qualifies against v; descending the other way round. In a round
// (ascending) the pick therefore moves to the first pending entry of the lowest cluster C that has
// pending entries, or starts there, and from then on moves only among entries of C, exactly as in the
// same round run on C's pending entries alone. So the output is the clusters in ascending order
// (descending: in descending order), each ordered as the selection sort orders its own entries taken
// in row order. Within one cluster:
//   - fl(max − min) ≤ ε: every pair is within ε (monotonicity), every candidate qualifies, each round
//     outputs the last pending entry: reverse row order, in both directions;
//   - all the same infinity (the number conversion gives ±∞ past the double range): ∞ − ∞ is NaN, no
//     candidate ever qualifies, each round outputs the first: row order;
//   - otherwise the tolerance chains (90, 90.00000005, 90.0000001) and the order depends on the
//     positions: the selection sort itself runs, on that cluster only. Its cost is quadratic in the
//     cluster's size; real scores never come within 1e-7 of each other without being equal, so such
//     clusters hold a handful of rows.

namespace quorvel::ui {
namespace {

constexpr double kTolerance = 1e-7;

enum class KeyKind { Number, DateTime, Text };

// Runs the event pump about every 20 ms of the sort's own work; time spent in the pump itself does
// not count. The clock is read only every kCheckEvery units of work, so a unit may be as small as one
// comparison of two doubles.
class PumpPacer {
public:
    explicit PumpPacer(Desktop& desktop) : m_desktop(desktop), m_last(Clock::now()) {}

    void tick() {
        if (++m_count < kCheckEvery) {
            return;
        }
        m_count = 0;
        if (Clock::now() - m_last >= kInterval) {
            pump();
        }
    }

    void pump() {
        m_desktop.pumpEvents();
        m_last = Clock::now();
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr unsigned kCheckEvery = 1024;
    static constexpr auto kInterval = std::chrono::milliseconds(20);

    Desktop& m_desktop;
    Clock::time_point m_last;
    unsigned m_count = 0;
};

// Marks the list busy for the lifetime of one sort.
class BusyGuard {
public:
    explicit BusyGuard(ReportList& list) : m_list(list) { m_list.setBusy(true); }
    ~BusyGuard() { m_list.setBusy(false); }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    ReportList& m_list;
};

// Rows by a total preorder given as a three-way comparison, equal keys in reverse row order.
template <typename Compare>
std::vector<int> orderReversingTies(std::size_t rows, bool ascending, Compare compare, PumpPacer& pacer) {
    std::vector<int> order(rows);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        pacer.tick();
        const int c = compare(a, b);
        if (c != 0) {
            return ascending ? c < 0 : c > 0;
        }
        return a > b;
    });
    return order;
}

// The selection sort itself over `pending` (rows in row order), appended to `out`.
void selectionOrder(std::vector<int> pending, const std::vector<double>& x, bool ascending, PumpPacer& pacer,
                    std::vector<int>& out) {
    while (pending.size() >= 2) {
        std::size_t pick = 0;
        for (std::size_t c = 1; c < pending.size(); ++c) {
            const double difference =
                x[static_cast<std::size_t>(pending[pick])] - x[static_cast<std::size_t>(pending[c])];
            if (ascending ? difference >= -kTolerance : difference <= kTolerance) {
                pick = c;
            }
            pacer.tick();
        }
        out.push_back(pending[pick]);
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(pick));
    }
    out.insert(out.end(), pending.begin(), pending.end());
}

std::vector<int> numberOrder(const std::vector<double>& x, bool ascending, PumpPacer& pacer) {
    const auto value = [&x](int row) { return x[static_cast<std::size_t>(row)]; };
    std::vector<int> byValue(x.size());
    std::iota(byValue.begin(), byValue.end(), 0);
    std::sort(byValue.begin(), byValue.end(), [&](int a, int b) {
        pacer.tick();
        return value(a) < value(b) || (value(a) == value(b) && a < b);
    });

    struct Cluster {
        std::size_t begin, end;  // in byValue
    };
    std::vector<Cluster> clusters;
    for (std::size_t begin = 0; begin < byValue.size();) {
        std::size_t end = begin + 1;
        // NaN (∞ − ∞) is not > ε: equal infinities stay together.
        while (end < byValue.size() && !(value(byValue[end]) - value(byValue[end - 1]) > kTolerance)) {
            ++end;
        }
        clusters.push_back({begin, end});
        begin = end;
    }
    if (!ascending) {
        std::reverse(clusters.begin(), clusters.end());
    }

    std::vector<int> order;
    order.reserve(x.size());
    for (const Cluster& cluster : clusters) {
        const double low = value(byValue[cluster.begin]);
        const double high = value(byValue[cluster.end - 1]);
        std::vector<int> members(byValue.begin() + static_cast<std::ptrdiff_t>(cluster.begin),
                                 byValue.begin() + static_cast<std::ptrdiff_t>(cluster.end));
        std::sort(members.begin(), members.end());
        if (high - low <= kTolerance) {
            order.insert(order.end(), members.rbegin(), members.rend());
        } else if (low == high) {
            order.insert(order.end(), members.begin(), members.end());
        } else {
            selectionOrder(std::move(members), x, ascending, pacer, order);
        }
    }
    return order;
}

// `cells`: the sorted column's cells, row by row.
std::vector<int> sortedOrder(const std::vector<std::string>& cells, KeyKind kind, bool ascending, bool caseSensitive,
                             PumpPacer& pacer) {
    switch (kind) {
        case KeyKind::Number: {
            std::vector<double> x(cells.size());
            for (std::size_t r = 0; r < x.size(); ++r) {
                x[r] = text::toNumber(cells[r]);
                pacer.tick();
            }
            return numberOrder(x, ascending, pacer);
        }
        case KeyKind::DateTime: {
            std::vector<double> keys(cells.size());
            for (std::size_t r = 0; r < keys.size(); ++r) {
                keys[r] = dateTimeSortKey(cells[r]);
                pacer.tick();
            }
            return orderReversingTies(
                keys.size(), ascending,
                [&](int a, int b) {
                    const double ka = keys[static_cast<std::size_t>(a)];
                    const double kb = keys[static_cast<std::size_t>(b)];
                    return ka < kb ? -1 : (kb < ka ? 1 : 0);
                },
                pacer);
        }
        case KeyKind::Text:
            break;
    }
    std::vector<std::string> keys(cells.size());
    for (std::size_t r = 0; r < keys.size(); ++r) {
        keys[r] = textSortKey(cells[r], caseSensitive);
        pacer.tick();
    }
    // std::string compares its bytes as unsigned char, a prefix first: the text comparison.
    return orderReversingTies(
        keys.size(), ascending,
        [&](int a, int b) { return keys[static_cast<std::size_t>(a)].compare(keys[static_cast<std::size_t>(b)]); },
        pacer);
}

std::optional<KeyKind> keyKind(SortKind sortKind) {
    switch (sortKind) {
        case SortKind::Integer:
        case SortKind::LongInteger:
        case SortKind::Double:
            return KeyKind::Number;
        case SortKind::DateTime:
            return KeyKind::DateTime;
        case SortKind::Text:
            return KeyKind::Text;
    }
    return std::nullopt;  // a value cast in from outside the enumeration
}

}  // namespace

std::string describeSortOutcome(SortOutcome outcome) {
    switch (outcome) {
        case SortOutcome::NotReportStyle:
            return text::gbk("该超级列表框不是报表类型");
        case SortOutcome::BadColumn:
            return text::gbk("错误的列索引");
        case SortOutcome::BadSortKind:
            return text::gbk("排序类型不对");
        case SortOutcome::Sorted:
            return text::gbk("排序完成");
        case SortOutcome::Busy:
        case SortOutcome::ListChanged:
            break;
    }
    return {};
}

SortOutcome sortReportList(ReportList& list, int column, const SortOptions& options, Desktop& desktop) {
    if (!list.isReportStyle()) {
        return SortOutcome::NotReportStyle;
    }
    const int columns = list.columnCount();
    if (column < 0 || static_cast<double>(column) - (static_cast<double>(columns) - 1.0) > kTolerance) {
        return SortOutcome::BadColumn;
    }
    const bool ascending = options.ascending.value_or(true);
    const bool caseSensitive = options.caseSensitive.value_or(false);
    const std::optional<KeyKind> kind = keyKind(options.sortKind.value_or(SortKind::Text));
    if (!kind) {
        return SortOutcome::BadSortKind;
    }
    if (list.isBusy()) {
        return SortOutcome::Busy;
    }

    const BusyGuard busy(list);
    // The sorted column, taken without pumping, so it is one consistent state of the list; any change
    // made from the pump while the order is computed shows in the list's change count.
    std::vector<std::string> cells;
    cells.reserve(static_cast<std::size_t>(list.rowCount()));
    for (int r = 0; r < list.rowCount(); ++r) {
        cells.emplace_back(list.cellText(r, column));
    }
    const std::uint64_t changesBefore = list.changeCount();
    PumpPacer pacer(desktop);
    pacer.pump();
    const std::vector<int> order = sortedOrder(cells, *kind, ascending, caseSensitive, pacer);

    // No pump between this check and the rewrite: the rows reordered are exactly the ones read.
    if (list.changeCount() != changesBefore || list.columnCount() != columns) {
        return SortOutcome::ListChanged;
    }
    if (cells.empty()) {
        return SortOutcome::Sorted;
    }
    list.reorderRows(order);
    return SortOutcome::Sorted;
}

std::string reportSort(ReportList& list, int column, const SortOptions& options, Desktop& desktop) {
    return describeSortOutcome(sortReportList(list, column, options, desktop));
}

}  // namespace quorvel::ui
