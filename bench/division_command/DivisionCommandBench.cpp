// division::runDivisionCommand over a staged list as the import command leaves it: boys first, then
// girls, each by total from highest to lowest. Each round answers the prompt with the class count,
// deals the students out (the rules file is consulted for every student), writes the division
// table, reloads the division list from it and writes the summary: N lines, six passes of the
// table per line. Target: 100,000 students into 50 classes with an rules file in under 1 s.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "division/PlainDivision.h"
#include "support/TestSession.h"

namespace {

using quorvel::testing::Student;
using quorvel::testing::TestSession;

// Students in staging order, made up from a fixed seed: about half boys, scores in halves.
std::vector<Student> stagedStudents(int count) {
    std::uint32_t state = 20240901;
    const auto next = [&state](int bound) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<int>(state % static_cast<std::uint32_t>(bound));
    };
    static const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周"};
    static const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳"};
    std::vector<Student> students;
    students.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int first = 60 + next(81), second = 60 + next(81);  // 30 … 70 in halves
        const auto score = [](int halves) { return std::to_string(halves / 2) + (halves % 2 ? ".5" : ""); };
        char number[16];
        std::snprintf(number, sizeof number, "%06d", i + 1);
        students.push_back({number, std::string(kSurnames[next(10)]) + kGiven[next(12)] + kGiven[next(12)],
                            next(100) < 52 ? "男" : "女", score(first), score(second), score(first + second)});
    }
    // Staging order: boys first, then girls, each by total descending.
    std::stable_sort(students.begin(), students.end(), [](const Student& a, const Student& b) {
        if (a.gender != b.gender) {
            return a.gender == "男";
        }
        return std::stod(a.total) > std::stod(b.total);
    });
    return students;
}

// Eleven of the 22 manual assignments name staged students; the rest are empty, as an office
// leaves them.
std::string rulesFileText(const std::vector<Student>& students) {
    std::string ini = "[zd]\r\n";
    for (int k = 0; k < 22; ++k) {
        const char letter = static_cast<char>('a' + k);
        const std::string number =
            k % 2 == 0 ? students[static_cast<std::size_t>(k) * students.size() / 23].number : std::string();
        ini += std::string(1, letter) + "=" + number + "\r\n" + letter + "1=" + std::to_string(1 + k % 7) + "\r\n";
    }
    return ini;
}

void divisionCommand(benchmark::State& state) {
    const int students = static_cast<int>(state.range(0));
    const std::string classes = std::to_string(state.range(1));
    TestSession session;
    const std::vector<Student> staged = stagedStudents(students);
    session.stage(staged);
    session.writeRules(rulesFileText(staged));
    for (auto _ : state) {
        session.desktop.inputAnswers.push_back(classes);
        if (!quorvel::division::runDivisionCommand(session.context).isDone()) {
            state.SkipWithError("the division command did not finish");
            break;
        }
    }
    if (session.window.divisionList.rowCount() != students) {
        state.SkipWithError("the division list does not hold every staged student");
    }
    state.SetItemsProcessed(state.iterations() * students);
}

BENCHMARK(divisionCommand)
    ->Args({2'000, 20})
    ->Args({20'000, 20})
    ->Args({100'000, 50})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
