// The balanced division of rosters with extra subjects and spread categories, made as the tests make
// them (5 subjects, 住校 ~30%, 班干部 ~10%, 原小学 12 values):
// - 100,000 students in 200 classes, in CPU time. Target: at most 10 s.
// - the balance reached on 400 in 8 and 2,000 in 40 (with and without class 3 set to 40), as counters
//   recomputed here from the classes returned, never read from the division's own figures. Targets:
//   总分 ≤ 0.05; every subject ≤ 0.10 (400/8) or 0.15 (2,000/40); counts of every category value and
//   of boys within 1 of the class's share; the whole roster's tenths by 总分 within 2.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "division/balanced/Constraints.h"
#include "division/balanced/Division.h"
#include "division/balanced/Proposals.h"
#include "division_balanced/TestRosters.h"

namespace {

using quorvel::division::BalancedStudent;
using quorvel::division::Gender;
using quorvel::division::kMissingSubject;
using quorvel::division::kSchoolShape;
using quorvel::division::MapLocks;
using quorvel::division::rosterOf;

void balanced100000In200WithSubjectsAndCategories(benchmark::State& state) {
    const auto students = rosterOf(100'000, 2026, kSchoolShape);
    for (auto _ : state) {
        MapLocks locks;
        benchmark::DoNotOptimize(quorvel::division::balanceClasses(students, 200, locks, {}).classes);
    }
}
BENCHMARK(balanced100000In200WithSubjectsAndCategories)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime();

double spreadOfAverages(const std::vector<double>& sums, const std::vector<double>& cells) {
    double high = -1e300;
    double low = 1e300;
    for (std::size_t c = 0; c < sums.size(); ++c) {
        if (cells[c] > 0) {
            high = std::max(high, sums[c] / cells[c]);
            low = std::min(low, sums[c] / cells[c]);
        }
    }
    return high - low;
}

// The largest distance of a count from the class's share of it (sizes may differ).
double worstShareDistance(const std::vector<double>& counts, const std::vector<double>& sizes, double placed) {
    double all = 0;
    for (const double count : counts) {
        all += count;
    }
    double worst = 0;
    for (std::size_t c = 0; c < counts.size(); ++c) {
        worst = std::max(worst, std::abs(counts[c] - all * sizes[c] / placed));
    }
    return worst;
}

void reportBalance(benchmark::State& state, const std::vector<BalancedStudent>& students,
                   const std::vector<std::int32_t>& classes, int count) {
    const auto n = static_cast<std::size_t>(count);
    const std::size_t subjects = students[0].subjects.size();
    std::vector<double> sizes(n, 0), totals(n, 0), boys(n, 0);
    std::vector<std::vector<double>> subjectSums(subjects, std::vector<double>(n, 0));
    std::vector<std::vector<double>> subjectCells(subjects, std::vector<double>(n, 0));
    std::vector<std::vector<std::vector<double>>> values(students[0].categories.size());
    for (std::size_t i = 0; i < students.size(); ++i) {
        const auto c = static_cast<std::size_t>(classes[i] - 1);
        sizes[c] += 1;
        totals[c] += students[i].scores[0];
        boys[c] += students[i].gender == Gender::Boy ? 1 : 0;
        for (std::size_t s = 0; s < subjects; ++s) {
            if (students[i].subjects[s] != kMissingSubject) {
                subjectSums[s][c] += students[i].subjects[s] / 100.0;
                subjectCells[s][c] += 1;
            }
        }
        for (std::size_t k = 0; k < students[i].categories.size(); ++k) {
            const auto value = static_cast<std::size_t>(students[i].categories[k]);
            values[k].resize(std::max(values[k].size(), value + 1), std::vector<double>(n, 0));
            values[k][value][c] += 1;
        }
    }
    const double placed = static_cast<double>(students.size());
    double subjectSpread = 0;
    for (std::size_t s = 0; s < subjects; ++s) {
        subjectSpread = std::max(subjectSpread, spreadOfAverages(subjectSums[s], subjectCells[s]));
    }
    double valueDistance = 0;
    for (const auto& category : values) {
        for (const auto& counts : category) {
            valueDistance = std::max(valueDistance, worstShareDistance(counts, sizes, placed));
        }
    }
    state.counters["total"] = spreadOfAverages(totals, sizes);
    state.counters["worstSubject"] = subjectSpread;
    state.counters["worstValue"] = valueDistance;
    state.counters["boys"] = worstShareDistance(boys, sizes, placed);
    state.counters["wholeTenths"] =
        static_cast<double>(quorvel::division::tenthCountDifference(students, classes, count, false));
    state.counters["genderTenths"] =
        static_cast<double>(quorvel::division::tenthCountDifference(students, classes, count, true));
}

void balanceReached(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int classCount = static_cast<int>(state.range(1));
    const auto students = rosterOf(count, static_cast<std::uint32_t>(state.range(3)), kSchoolShape);
    quorvel::division::BalanceOptions options;
    if (state.range(2) > 0) {
        options.classSizes.assign(static_cast<std::size_t>(classCount), 0);
        options.classSizes[2] = static_cast<std::int32_t>(state.range(2));
    }
    std::vector<std::int32_t> classes;
    for (auto _ : state) {
        MapLocks locks;
        classes = quorvel::division::balanceClasses(students, classCount, locks, {}, options).classes;
    }
    reportBalance(state, students, classes, classCount);
}
// students, classes, class 3's set size (0: none), roster seed
BENCHMARK(balanceReached)
    ->ArgNames({"students", "classes", "class3", "seed"})
    ->Args({400, 8, 0, 41})
    ->Args({400, 8, 0, 2026})
    ->Args({2000, 40, 0, 41})
    ->Args({2000, 40, 40, 41})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime();

}  // namespace

namespace {

// The placement helper: all proposals of one request ("student S to class k") on a balanced division,
// as the proposal dialog computes them. Targets: at most 50 ms on 2,000 students in 40 classes, at
// most 1 s on 100,000 in 200.
void proposalsOfOneRequest(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int classCount = static_cast<int>(state.range(1));
    const auto students = rosterOf(count, 2026, kSchoolShape);
    MapLocks locks;
    const std::vector<std::int32_t> classes = quorvel::division::balanceClasses(students, classCount, locks, {}).classes;
    const auto rules = quorvel::division::balanced::buildConstraints(students, classCount, locks, {});
    const std::int32_t target = classes[0] % classCount + 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            quorvel::division::proposeSwaps(students, classes, classCount, rules, false, 0, target).proposals);
    }
}
BENCHMARK(proposalsOfOneRequest)
    ->ArgNames({"students", "classes"})
    ->Args({2000, 40})
    ->Args({100'000, 200})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace
