// Export of a division list: seven text columns (学号, 姓名, 性别, two scores, total, class) with every
// cell formatted as text, as the export command writes it. Target: under one second per save.
// The per-class workbook's shape too (a sheet per class, then 统计 with its two charts), and both
// .xlsx writers side by side on the same workbooks: our package writer and libxlsxwriter.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "workbook/write/WorkbookWriter.h"
#include "workbook/write/XlsxPackage.h"
#include "workbook_write/ClassesBook.h"
#include "workbook_write/Libxlsxwriter.h"

namespace {

using quorvel::workbook::OutCell;
using quorvel::workbook::OutWorkbook;

// Every value follows from the row index, so each run writes the same book. Row i = 20 is student
// 100020, 陈一20, 男, with scores 69 and 34, total 103, class 9.
OutWorkbook divisionList(int rows) {
    static const char* const kNames[] = {"王思涵", "李浩然", "张子轩", "欧阳雨桐",
                                         "陈一",   "刘梦琪", "黄俊杰", "赵欣怡"};
    OutWorkbook book;
    book.cellsAsText = true;
    book.sheets.push_back({"Sheet1", {}});
    // This reference stays good only while no further sheet is added to the book, which could move
    // the sheets.
    auto& sheet = book.sheets.back().rows;
    sheet.reserve(static_cast<std::size_t>(rows) + 1);
    sheet.push_back({OutCell::ofText("学号"), OutCell::ofText("姓名"), OutCell::ofText("性别"),
                     OutCell::ofText("指标分数一"), OutCell::ofText("指标分数二"), OutCell::ofText("总分"),
                     OutCell::ofText("班级")});
    for (int i = 0; i < rows; ++i) {
        // The product is taken before the remainder, so the first score runs from 10 to 90 and the
        // second from 34 to 98.
        const int first = 10 + i * 7 % 81;
        const int second = 34 + i * 13 % 65;
        // The index at the end of the name makes every name different, so names never repeat as
        // they would with the eight base names alone.
        sheet.push_back({OutCell::ofText(std::to_string(100000 + i)),
                         OutCell::ofText(kNames[i % 8] + std::to_string(i)), OutCell::ofText(i % 3 == 0 ? "女" : "男"),
                         OutCell::ofText(std::to_string(first)), OutCell::ofText(std::to_string(second)),
                         OutCell::ofText(std::to_string(first + second)), OutCell::ofText(std::to_string(1 + i % 12))});
    }
    return book;
}

// The per-class workbook of `students` divided into `classes`: the list's columns on one sheet per class,
// then 统计 with a row per class and the two charts the export draws there.
OutWorkbook classWorkbook(int students, int classes) {
    const OutWorkbook list = divisionList(students);
    const auto& rows = list.sheets.front().rows;
    OutWorkbook book;
    book.cellsAsText = true;
    for (int k = 0; k < classes; ++k) {
        // Each class sheet starts with its own copy of the list's header row. All the sheets must
        // exist before the students are dealt out below.
        book.sheets.push_back({std::to_string(k + 1) + "班", {rows.front()}});
    }
    // Starts at 1 to skip the header, then deals the students out in turn: with 20 classes, rows 1
    // and 21 both go to the first sheet. Class sizes differ by at most one, and classes must not
    // be zero.
    for (std::size_t r = 1; r < rows.size(); ++r) {
        book.sheets[(r - 1) % static_cast<std::size_t>(classes)].rows.push_back(rows[r]);
    }
    std::vector<quorvel::workbook::testing::ClassFigures> figures;
    for (int k = 0; k < classes; ++k) {
        // The header row is not a student.
        const double size = static_cast<double>(book.sheets[static_cast<std::size_t>(k)].rows.size() - 1);
        // These are made-up figures, not counted from the rows: a class of 5000 gets about 3333.33
        // and 1666.67, and the last value rises by 0.02 per class.
        figures.push_back({size, size - size / 3, size / 3, 120.75 + k * 0.02});
    }
    quorvel::workbook::testing::addStatisticsAndCharts(book, figures);
    return book;
}

// The process id keeps benchmark processes running at the same time out of each other's files.
// Within one process each call gives the same folder, created again if an earlier benchmark
// removed it.
std::filesystem::path benchFolder() {
    auto folder = std::filesystem::temp_directory_path() / ("quorvel-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

void save(benchmark::State& state, int rows, const char* fileName) {
    // Built before the loop, so only the saving is timed.
    const OutWorkbook book = divisionList(rows);
    const auto folder = benchFolder();
    const auto target = folder / fileName;
    for (auto _ : state) {
        // The target is the same each time: the first save creates the file and later ones replace
        // it.
        const auto result = quorvel::workbook::saveWorkbook(book, target);
        if (!result.ok()) {
            state.SkipWithError(quorvel::workbook::describe(result).c_str());
            break;
        }
    }
    // The size has to be read before the folder is removed.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(target));
    std::filesystem::remove_all(folder);
}

// An .xls sheet holds at most 65,536 rows, hence the smaller count than for .xlsx.
void BM_SaveXls60000Rows(benchmark::State& state) { save(state, 60000, "export.xls"); }
void BM_SaveXlsx100000Rows(benchmark::State& state) { save(state, 100000, "export.xlsx"); }

using Writer = quorvel::workbook::WriteResult (*)(const OutWorkbook&, const std::filesystem::path&);

// One writer straight to a file, without the atomic save around it.
void writeWith(benchmark::State& state, const OutWorkbook& book, Writer writer) {
    // The callers pass a temporary book, which lives until this function returns; building it
    // falls outside the timed loop.
    const auto folder = benchFolder();
    const auto target = folder / "book.xlsx";
    for (auto _ : state) {
        const auto result = writer(book, target);
        if (!result.ok()) {
            state.SkipWithError(quorvel::workbook::describe(result).c_str());
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(target));
    std::filesystem::remove_all(folder);
}

// This and the next benchmark get the same book, so their times and file sizes can be compared
// directly. The pairs below do the same for the per-class workbook.
void BM_Xlsx100000RowsPackage(benchmark::State& state) {
    writeWith(state, divisionList(100000), quorvel::workbook::writeXlsxPackage);
}
void BM_Xlsx100000RowsLibxlsxwriter(benchmark::State& state) {
    writeWith(state, divisionList(100000), quorvel::workbook::testing::writeWithLibxlsxwriter);
}
// 20 class sheets of 5000 students each.
void BM_ClassWorkbook100000In20Package(benchmark::State& state) {
    writeWith(state, classWorkbook(100000, 20), quorvel::workbook::writeXlsxPackage);
}
void BM_ClassWorkbook100000In20Libxlsxwriter(benchmark::State& state) {
    writeWith(state, classWorkbook(100000, 20), quorvel::workbook::testing::writeWithLibxlsxwriter);
}
// Only 100 students per class, so costs that do not grow with the rows, such as those of the
// sheets and charts, weigh more.
void BM_ClassWorkbook2000In20Package(benchmark::State& state) {
    writeWith(state, classWorkbook(2000, 20), quorvel::workbook::writeXlsxPackage);
}
void BM_ClassWorkbook2000In20Libxlsxwriter(benchmark::State& state) {
    writeWith(state, classWorkbook(2000, 20), quorvel::workbook::testing::writeWithLibxlsxwriter);
}

// Produces the .xls bytes of the same 60,000-row list that BM_SaveXls60000Rows saves, without
// naming a target file; comparing the two shows what the rest of the save costs.
void BM_XlsBytes60000Rows(benchmark::State& state) {
    const OutWorkbook book = divisionList(60000);
    for (auto _ : state) {
        quorvel::workbook::WriteResult result;
        // Handing the bytes to DoNotOptimize keeps the compiler from dropping the work, as nothing
        // else uses them.
        benchmark::DoNotOptimize(quorvel::workbook::xlsBytes(book, result));
    }
}

void BM_RosterTemplateImage(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(quorvel::workbook::rosterTemplateImage());
    }
}

// With repetitions, the fastest run is the figure least disturbed by other work on the machine.
double fastest(const std::vector<double>& runs) { return *std::min_element(runs.begin(), runs.end()); }

}  // namespace

// The library computes statistics only over repeated runs, so the "min" line needs
// --benchmark_repetitions of two or more.
BENCHMARK(BM_SaveXls60000Rows)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_SaveXlsx100000Rows)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_Xlsx100000RowsPackage)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_Xlsx100000RowsLibxlsxwriter)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_ClassWorkbook100000In20Package)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_ClassWorkbook100000In20Libxlsxwriter)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_ClassWorkbook2000In20Package)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_ClassWorkbook2000In20Libxlsxwriter)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_XlsBytes60000Rows)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_RosterTemplateImage)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

BENCHMARK_MAIN();
