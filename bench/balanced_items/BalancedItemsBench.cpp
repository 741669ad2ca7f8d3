// 100,000 students in 200 classes with 5 extra subjects and 3 spread categories (住校 ~30%, 班干部
// ~10%, 原小学 12 values), made as the tests make them: the whole balanced division, in CPU time.
// Target: at most 10 s.

#include <benchmark/benchmark.h>

#include "division/balanced/Division.h"
#include "division_balanced/TestRosters.h"

namespace {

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

}  // namespace
