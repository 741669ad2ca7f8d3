#pragma once
// Fixtures shared by the report sort tests: a desktop whose event pump runs a scripted action, lists
// built from rows of texts, and the selection sort the report sort must agree with, written straight
// from its rules (both keys converted at every comparison, the pick replaced by every candidate that
// qualifies).

#include <functional>
#include <string>
#include <vector>

#include "text/Convert.h"
#include "ui/Desktop.h"
#include "ui/ReportList.h"
#include "ui/ReportSort.h"
#include "ui/SortKey.h"

namespace quorvel::ui::testing {

class PumpDesktop : public ui::Desktop {
public:
    std::optional<std::string> inputBox(std::string_view, std::string_view, std::string_view, bool) override {
        return std::nullopt;
    }
    bool messageBox(std::string_view, std::string_view, ui::MessageButtons) override { return true; }
    std::optional<ui::FileChoice> showFileDialog(const ui::FileDialogRequest&) override { return std::nullopt; }
    void showWaitCursor() override {}
    void pumpEvents() override {
        ++pumps;
        if (onPump) {
            // One shot: what a click does once, not at every later pump.
            auto action = std::move(onPump);
            onPump = nullptr;
            action();
        }
    }
    void sleepMs(int) override {}

    int pumps = 0;
    std::function<void()> onPump;
};

inline ui::ReportList makeList(const std::vector<ui::ReportList::Row>& rows, int columns = 7) {
    std::vector<ui::ReportColumn> titles(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        titles[static_cast<std::size_t>(c)].title = "c" + std::to_string(c);
    }
    ui::ReportList list(std::move(titles));
    for (const auto& row : rows) {
        const int r = list.insertRow(list.rowCount());
        for (int c = 0; c < columns && c < static_cast<int>(row.size()); ++c) {
            list.setCellText(r, c, row[static_cast<std::size_t>(c)]);
        }
    }
    return list;
}

// A list of seven columns whose column 0 names the row ("r0", "r1", …) and whose key column holds keys[r].
inline ui::ReportList makeKeyedList(const std::vector<std::string>& keys, int keyColumn) {
    std::vector<ui::ReportList::Row> rows;
    for (std::size_t r = 0; r < keys.size(); ++r) {
        ui::ReportList::Row row(7, "x" + std::to_string(r * 7 % 5));
        row[0] = "r" + std::to_string(r);
        row[static_cast<std::size_t>(keyColumn)] = keys[r];
        rows.push_back(std::move(row));
    }
    return makeList(rows);
}

inline std::vector<std::string> column(const ui::ReportList& list, int c) {
    std::vector<std::string> texts;
    for (int r = 0; r < list.rowCount(); ++r) {
        texts.emplace_back(list.cellText(r, c));
    }
    return texts;
}

inline std::vector<ui::ReportList::Row> rowsOf(const ui::ReportList& list) {
    std::vector<ui::ReportList::Row> rows;
    for (int r = 0; r < list.rowCount(); ++r) {
        rows.push_back(list.row(r));
    }
    return rows;
}

// The selection sort as the report sort's rules state it; returns the starting row of each output row.
inline std::vector<int> referenceOrder(const std::vector<std::string>& keys, SortKind sortKind, bool ascending,
                                       bool caseSensitive) {
    const auto upper = [](std::string s) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            const auto b = static_cast<unsigned char>(s[i]);
            if (b >= 0x80) {
                ++i;
            } else if (b >= 'a' && b <= 'z') {
                s[i] = static_cast<char>(b - 32);
            }
        }
        return s;
    };
    struct Entry {
        std::string key;
        int row;
    };
    std::vector<Entry> pending;
    for (std::size_t r = 0; r < keys.size(); ++r) {
        pending.push_back({keys[r], static_cast<int>(r)});
    }
    std::vector<int> out;
    while (pending.size() >= 2) {
        Entry pick = pending[0];
        std::size_t pickAt = 0;
        for (std::size_t c = 1; c < pending.size(); ++c) {
            Entry& candidate = pending[c];
            bool qualifies = false;
            if (sortKind == SortKind::Text) {
                if (!caseSensitive) {
                    pick.key = upper(pick.key);
                    candidate.key = upper(candidate.key);
                }
                const int compare = text::compareText(pick.key, candidate.key);
                qualifies = ascending ? compare >= 0 : compare <= 0;
            } else if (sortKind == SortKind::DateTime) {
                const double a = dateTimeSortKey(pick.key);
                const double b = dateTimeSortKey(candidate.key);
                qualifies = ascending ? a >= b : a <= b;
            } else {
                const double difference = text::toNumber(pick.key) - text::toNumber(candidate.key);
                qualifies = ascending ? difference >= -1e-7 : difference <= 1e-7;
            }
            if (qualifies) {
                pick = candidate;
                pickAt = c;
            }
        }
        out.push_back(pick.row);
        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(pickAt));
    }
    for (const Entry& e : pending) {
        out.push_back(e.row);
    }
    return out;
}

}  // namespace quorvel::ui::testing
