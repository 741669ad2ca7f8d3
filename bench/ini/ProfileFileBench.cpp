// The class assignment reads keys a..v of section zd for every staged row, and a row matched by a key
// one more; ProfileFile checks the file's size and time on each read and parses it only when changed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ini/Profile.h"

namespace {

namespace fs = std::filesystem;

// A 44-key rules file: a..v hold student numbers, a1..v1 their classes.
fs::path writeRulesFile() {
    const fs::path path = fs::temp_directory_path() / ("quorvel-ini-bench-" + std::to_string(::getpid()) + ".ini");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "; manual assignments\r\n[zd]\r\n";
    for (char letter = 'a'; letter <= 'v'; ++letter) {
        out << letter << "=2023" << 1000 + (letter - 'a') * 37 << "\r\n";
        out << letter << "1=" << 1 + (letter - 'a') % 8 << "\r\n";
    }
    return path;
}

// One staged row: the 22 student-number keys, none matching.
void BM_RulesRow(benchmark::State& state) {
    const fs::path path = writeRulesFile();
    quorvel::ini::ProfileFile profile(path);
    const char keys[22][2] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k",
                              "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v"};
    for (auto _ : state) {
        for (const auto& key : keys) {
            benchmark::DoNotOptimize(profile.read("zd", key));
        }
    }
    state.SetItemsProcessed(state.iterations() * 22);
    fs::remove(path);
}
BENCHMARK(BM_RulesRow);

// A whole division of 100,000 rows, 22 reads each.
void BM_RulesDivision100k(benchmark::State& state) {
    const fs::path path = writeRulesFile();
    quorvel::ini::ProfileFile profile(path);
    for (auto _ : state) {
        for (int row = 0; row < 100000; ++row) {
            for (char letter = 'a'; letter <= 'v'; ++letter) {
                const char key[2] = {letter, '\0'};
                benchmark::DoNotOptimize(profile.read("zd", key));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 100000 * 22);
    fs::remove(path);
}
BENCHMARK(BM_RulesDivision100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// One read without a cache: the file opened and parsed every time, as a plain profile read does.
void BM_UncachedRead(benchmark::State& state) {
    const fs::path path = writeRulesFile();
    for (auto _ : state) {
        benchmark::DoNotOptimize(quorvel::ini::readProfileString(path, "zd", "v"));
    }
    fs::remove(path);
}
BENCHMARK(BM_UncachedRead);

}  // namespace

BENCHMARK_MAIN();
