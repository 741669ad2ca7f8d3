// The table store at the sizes the commands reach. The import run adds 100,000 records with seven
// writes each, the division reload reads them back, the summary makes six passes per class with
// conditions that read fields by name. Each run includes the store's own file work (read at open,
// atomic write-back at close).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "tables/TableStore.h"

namespace quorvel::tables {
namespace {

// Indexed from 0, while the store numbers its fields from 1: kNames[6] is the class that
// fillDivision writes as field 7.
const std::string kNames[7] = {"\xD1\xA7\xBA\xC5",
                               "\xD0\xD5\xC3\xFB",
                               "\xD0\xD4\xB1\xF0",
                               "\xD6\xB8\xB1\xEA\xB7\xD6\xCA\xFD\xD2\xBB",
                               "\xD6\xB8\xB1\xEA\xB7\xD6\xCA\xFD\xB6\xFE",
                               "\xD7\xDC\xB7\xD6",
                               "\xB0\xE0\xBC\xB6"};
const std::string kBoy = "\xC4\xD0";
const std::string kGirl = "\xC5\xAE";

// Owns a temporary directory for the life of one benchmark. Paths from table() are good only while
// the Folder lives, so it is declared before the stores that use them.
class Folder {
public:
    Folder() {
        // mkdtemp needs the six X's at the end and replaces them in place, so pattern holds the
        // real path afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~Folder() {
        // With an error_code, a failed removal is ignored instead of thrown out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::filesystem::path table(const std::string& name, const Schema& schema) const {
        const auto path = m_path / name;
        // The unnamed stream is destroyed at the end of this statement, so the image is flushed
        // and closed before a store opens it. Truncating empties a table left by an earlier round.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << emptyTableImage(schema);
        return path;
    }

private:
    std::filesystem::path m_path;
};

// A division table of `rows` students dealt to `classes` classes.
std::filesystem::path fillDivision(const Folder& folder, int rows, int classes) {
    const auto path = folder.table("fenban.edb", divisionSchema());
    TableStore store;
    store.open(path);
    // Each blank record must be added before its writes, which go to the current record. Row 100
    // gets scores 29 and 69 and total 98; with 10 classes it lands in class 1.
    for (int i = 0; i < rows; ++i) {
        store.addBlank();
        store.write(1, std::to_string(100000 + i));
        store.write(2, std::string("Student ") + std::to_string(i));
        store.write(3, i % 3 == 0 ? kGirl : kBoy);
        store.write(4, static_cast<double>(10 + i % 81));
        store.write(5, static_cast<double>(34 + i % 65));
        store.write(6, static_cast<double>(44 + i % 81 + i % 65));
        store.write(7, static_cast<double>(i % classes + 1));
    }
    // Closing writes the table back, so it must come before the benchmark opens the same path.
    store.close();
    return path;
}

void importRoster(benchmark::State& state) {
    const Folder folder;
    const auto rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Made afresh in each round so that records do not pile up; writing the empty image is
        // therefore part of the measured time.
        const auto path = folder.table("xinxi.edb", rosterSchema());
        TableStore store;
        store.open(path);
        for (int i = 0; i < rows; ++i) {
            store.addBlank();
            store.write(kNames[0], std::to_string(100000 + i));
            store.write(kNames[1], std::string("Student ") + std::to_string(i));
            store.write(kNames[2], i % 3 == 0 ? kGirl : kBoy);
            // Scores are passed as text here, unlike the doubles in fillDivision, so the store's
            // handling of text for these fields is measured too.
            store.write(kNames[3], std::to_string(10 + i % 81));
            store.write(kNames[4], std::to_string(34 + i % 65));
            store.write(kNames[5], std::to_string(44 + i % 81 + i % 65));
            store.write(kNames[6], std::string());
        }
        store.close();
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(importRoster)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);

void reloadDivision(benchmark::State& state) {
    const Folder folder;
    const auto rows = static_cast<int>(state.range(0));
    // Filled once before the loop, so its cost is not measured.
    const auto path = fillDivision(folder, rows, 10);
    for (auto _ : state) {
        TableStore store;
        store.open(path);
        store.goToFirst();
        std::size_t bytes = 0;
        while (!store.afterLast()) {
            benchmark::DoNotOptimize(store.bookmark());
            for (int field = 1; field <= 7; ++field) {
                const FieldValue value = store.read(field);
                // Adds the number of the variant's active alternative, not a length; it only gives
                // each value a use so that the read is kept.
                bytes += value.index();
            }
            // Without this step the loop would stay on the first record and never end.
            store.skip();
        }
        store.close();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(reloadDivision)->Arg(2000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Six passes per class: three averages, boys, girls, girls again.
void summarise(benchmark::State& state) {
    const Folder folder;
    const auto rows = static_cast<int>(state.range(0));
    const auto classes = static_cast<int>(state.range(1));
    const auto path = fillDivision(folder, rows, classes);
    for (auto _ : state) {
        TableStore store;
        store.open(path);
        double checksum = 0;
        for (int c = 1; c <= classes; ++c) {
            // std::get throws unless the field reads back as a 32-bit integer. Between integers
            // the tolerance amounts to equality: 3 against 3 gives 0 and passes, 4 against 3 gives
            // 1 and fails.
            auto inClass = [&store, c] { return std::abs(std::get<std::int32_t>(store.read(kNames[6])) - c) <= 1e-7; };
            auto ofGender = [&store, inClass](const std::string& gender) {
                // Captures the gender by value because the returned condition outlives the
                // parameter. The gender is read only for records that are in the class.
                return [&store, inClass, gender] {
                    return inClass() && std::get<std::string>(store.read(kNames[2])) == gender;
                };
            };
            // Positions 3 to 5 in kNames are the two scores and the total, written by fillDivision
            // as fields 4 to 6.
            for (int field = 3; field <= 5; ++field) {
                checksum += store.average(
                    [&store, field] { return static_cast<double>(std::get<std::int32_t>(store.read(kNames[field]))); },
                    inClass);
            }
            checksum += store.count(ofGender(kBoy));
            checksum += store.count(ofGender(kGirl));
            checksum += store.count(ofGender(kGirl));
        }
        store.close();
        benchmark::DoNotOptimize(checksum);
    }
    // Counts record visits, not students: 100,000 rows, 50 classes and six passes make 30,000,000
    // a round.
    state.SetItemsProcessed(state.iterations() * rows * classes * 6);
}
BENCHMARK(summarise)->Args({2000, 10})->Args({100000, 10})->Args({100000, 50})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvel::tables
