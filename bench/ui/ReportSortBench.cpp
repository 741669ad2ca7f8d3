// The report sort on real report lists of seven student columns: by total (column 5) descending as
// numbers, as the staging and the class view call it, and by name (column 1) as a column-title click
// does. Target: 100,000 rows in under 0.5 s. The chained case shows the cost of the one quadratic
// path, numbers that chain within 1e-7 of each other, which real scores never do.

#include <benchmark/benchmark.h>

#include <random>

#include "ui/ReportSort.h"

namespace {

using quorvel::ui::ReportList;
using quorvel::ui::reportSort;
using quorvel::ui::SortOptions;

class QuietDesktop : public quorvel::ui::Desktop {
public:
    std::optional<std::string> inputBox(std::string_view, std::string_view, std::string_view, bool) override {
        return std::nullopt;
    }
    bool messageBox(std::string_view, std::string_view, quorvel::ui::MessageButtons) override { return true; }
    void showWaitCursor() override {}
    void pumpEvents() override { benchmark::DoNotOptimize(++pumps); }
    void sleepMs(int) override {}
    long pumps = 0;

protected:
    std::optional<quorvel::ui::FileChoice> showFileDialog(const quorvel::ui::FileDialogRequest&) override {
        return std::nullopt;
    }
};

enum class Totals { Realistic, Chained };

// Rows like an imported roster: id, a two- or three-character GBK name, 男/女, two scores with halves,
// their total, an empty class.
std::vector<ReportList::Row> roster(int rows, Totals totals) {
    std::mt19937 random(20200824);
    std::uniform_int_distribution<int> lead(0xB0, 0xD7);
    std::uniform_int_distribution<int> trail(0xA1, 0xFE);
    std::uniform_int_distribution<int> halves(60, 300);  // 30.0 … 150.0 in steps of 0.5
    std::vector<ReportList::Row> out;
    out.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        std::string name;
        for (int c = 0, n = 2 + r % 2; c < n; ++c) {
            name += static_cast<char>(lead(random));
            name += static_cast<char>(trail(random));
        }
        const int a = halves(random);
        const int b = halves(random);
        std::string total = totals == Totals::Realistic ? std::to_string((a + b) / 2) + ((a + b) % 2 ? ".5" : "")
                                                        : std::string(r % 3 == 0   ? "90"
                                                                      : r % 3 == 1 ? "90.00000006"
                                                                                   : "90.00000012");
        out.push_back({std::to_string(20200000 + r), std::move(name), r % 3 ? "\xC4\xD0" : "\xC5\xAE",
                       std::to_string(a / 2) + (a % 2 ? ".5" : ""), std::to_string(b / 2) + (b % 2 ? ".5" : ""),
                       std::move(total), ""});
    }
    return out;
}

ReportList listOf(const std::vector<ReportList::Row>& rows) {
    ReportList list(quorvel::ui::studentColumns());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        list.insertRow(static_cast<int>(r));
    }
    list.rewriteRows(rows);
    return list;
}

void sortBench(benchmark::State& state, int column, SortOptions options, Totals totals) {
    const auto rows = roster(static_cast<int>(state.range(0)), totals);
    ReportList list = listOf(rows);
    QuietDesktop desktop;
    for (auto _ : state) {
        state.PauseTiming();
        list.rewriteRows(rows);  // every round starts from the unsorted roster
        state.ResumeTiming();
        benchmark::DoNotOptimize(reportSort(list, column, options, desktop));
    }
    state.counters["pumps"] =
        benchmark::Counter(static_cast<double>(desktop.pumps) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void totalDescending(benchmark::State& state) {
    sortBench(state, 5, {.ascending = false, .sortKind = quorvel::ui::SortKind::Integer}, Totals::Realistic);
}
void nameByClick(benchmark::State& state) { sortBench(state, 1, {}, Totals::Realistic); }
void chainedTotals(benchmark::State& state) {
    sortBench(state, 5, {.ascending = false, .sortKind = quorvel::ui::SortKind::Integer}, Totals::Chained);
}

BENCHMARK(totalDescending)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(nameByClick)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(chainedTotals)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
