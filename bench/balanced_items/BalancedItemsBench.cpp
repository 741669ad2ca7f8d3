// 100,000 students in 200 classes with 5 extra subjects and 3 spread categories (住校 ~30%, 班干部
// ~10%, 原小学 12 values): the whole balanced division, in CPU time. Target: at most 10 s.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "division/balanced/Division.h"

namespace {

using quorvel::division::BalancedStudent;
using quorvel::division::Gender;

class Random {
public:
    explicit Random(std::uint32_t seed) : m_state(seed ? seed : 1) {}
    std::uint32_t next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    int between(int low, int high) {
        return low + static_cast<int>(next() % static_cast<std::uint32_t>(high - low + 1));
    }

private:
    std::uint32_t m_state;
};

// Near a normal of mean 75 and deviation 12, in hundredths.
std::int32_t subjectScore(Random& random) {
    std::int64_t sum = 0;
    for (int i = 0; i < 12; ++i) {
        sum += random.between(0, 10000);
    }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(7500 + (sum - 60000) * 12 / 100, 0, 10000));
}

// Staged order: boys first, each gender by total from the highest. Distinct names.
std::vector<BalancedStudent> roster(int count) {
    Random random(2026);
    std::vector<BalancedStudent> students;
    for (int i = 0; i < count; ++i) {
        BalancedStudent s;
        s.number = "S" + std::to_string(i + 1);
        s.name = "N" + std::to_string(i + 1);
        s.gender = random.between(0, 99) < 55 ? Gender::Boy : Gender::Girl;
        const int first = random.between(10, 90);
        const int second = random.between(34, 98);
        s.scores = {first + second, first, second};
        for (int subject = 0; subject < 5; ++subject) {
            s.subjects.push_back(subjectScore(random));
        }
        s.categories = {random.between(0, 99) < 30 ? 1 : 0, random.between(0, 99) < 10 ? 1 : 0, random.between(0, 11)};
        students.push_back(std::move(s));
    }
    std::stable_sort(students.begin(), students.end(), [](const BalancedStudent& a, const BalancedStudent& b) {
        return a.gender != b.gender ? a.gender < b.gender : a.scores[0] > b.scores[0];
    });
    return students;
}

class NoLocks : public quorvel::rules::LockSource {
public:
    void refresh() override {}
    std::string read(std::string_view) override { return {}; }
};

void balanced100000In200WithSubjectsAndCategories(benchmark::State& state) {
    const auto students = roster(100'000);
    for (auto _ : state) {
        NoLocks locks;
        benchmark::DoNotOptimize(quorvel::division::balanceClasses(students, 200, locks, {}).classes);
    }
}
BENCHMARK(balanced100000In200WithSubjectsAndCategories)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime();

}  // namespace
