// Reading roster-sized workbooks: targets are 60,000 × 7 .xls in under 0.3 s and 150 MB, and
// 100,000-row .xlsx in under 1 s. The workbooks are made in memory with the fixture builders: the
// .xls has a shared string table split over CONTINUE records as Excel writes it, with strings cut at
// the seams.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "workbook/read/WorkbookReader.h"
#include "workbook_read/WorkbookFixtures.h"

namespace {

using namespace quorvel::workbook;
using namespace quorvel::workbook::fixtures;

const char* const kSurnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "涛"};

// The index splits into three picks: i % 10 for the surname, (i / 10) % 14 and (i / 140) % 14 for
// the given name. For i = 1234 these are 4, 11 and 8, which gives 刘艳军. Names repeat after 10 × 14
// × 14 = 1960 students.
std::string studentName(int i) {
    return std::string(kSurnames[i % 10]) + kGiven[(i / 10) % 14] + kGiven[(i / 140) % 14];
}

// Ten characters while i has at most six digits, so 7 becomes 2024000007.
std::string studentNumber(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "2024%06d", i);
    return text;
}

// SST with CONTINUE records of at most 8224 bytes; a string that does not fit is cut between
// characters and the rest starts with its flags byte again.
std::string sharedStrings(const std::vector<std::string>& strings) {
    constexpr std::size_t kMax = 8224;
    // The table opens with two 32-bit counts, both set to the number of strings; these eight bytes
    // count towards the first record's limit.
    std::vector<std::string> records{le32(strings.size()) + le32(strings.size())};
    for (const std::string& s : strings) {
        const std::u16string units = utf16(s);
        bool wide = false;
        // One character from 0x100 up makes the whole string two bytes per character. With the
        // three header bytes, 2024000001 takes 13 bytes and 刘艳军 takes 9.
        for (char16_t c : units) {
            wide = wide || c >= 0x100;
        }
        // The length, the flags byte and the first character must share a record, so a cut can
        // only fall later in the string. The new record stays empty here because the string brings
        // its own flags byte.
        if (records.back().size() + 3 + (wide ? 2 : 1) > kMax) {
            records.emplace_back();
        }
        records.back() += le16(units.size()) + static_cast<char>(wide ? 1 : 0);
        for (std::size_t i = 0; i < units.size(); ++i) {
            if (records.back().size() + (wide ? 2 : 1) > kMax) {
                records.emplace_back(1, static_cast<char>(wide ? 1 : 0));
            }
            records.back() += wide ? le16(units[i]) : std::string(1, static_cast<char>(units[i]));
        }
    }
    std::string out = record(0x00FC, records[0]);
    for (std::size_t i = 1; i < records.size(); ++i) {
        out += record(0x003C, records[i]);
    }
    return out;
}

std::string rosterXls(int rows) {
    std::vector<std::string> strings{"学号", "姓名", "性别", "指标分数一", "指标分数二", "总分", "班级", "男", "女"};
    std::string cells;
    auto labelSst = [&](int row, int column, std::size_t index) {
        cells += record(0x00FD, le16(row) + le16(column) + le16(0) + le32(static_cast<std::uint32_t>(index)));
    };
    for (int c = 0; c < 7; ++c) {
        labelSst(0, c, c);
    }
    for (int r = 1; r <= rows; ++r) {
        strings.push_back(studentNumber(r));
        // The index is taken after the push, so row r uses strings 2r + 7 and, for the name, 2r +
        // 8.
        labelSst(r, 0, strings.size() - 1);
        strings.push_back(studentName(r));
        labelSst(r, 1, strings.size() - 1);
        // Strings 7 and 8 are 男 and 女, so odd rows get 女. This relies on the order of the first
        // nine strings.
        labelSst(r, 2, 7 + r % 2);
        const double one = 60 + r % 41, two = 50 + (r * 7) % 51 + 0.5;
        cells += numberRecord(r, 3, one) + numberRecord(r, 4, two) + numberRecord(r, 5, one + two);
        // An RK value keeps its number in the upper 30 bits, and bit 1 marks it as an integer. Row
        // 1 is in class 2, stored as (2 << 2) | 2 = 10.
        cells += record(0x027E, le16(r) + le16(6) + le16(0) + le32(((1u + r % 12) << 2) | 2));  // RK integer
    }
    // The cells hold only indexes, so the string table can be laid out last, once every row has
    // added its strings.
    return buildXls(true, sharedStrings(strings), {{"Sheet1", 0, cells}});
}

std::string rosterXlsx(int rows) {
    std::vector<std::string> strings{"学号", "姓名", "性别", "指标分数一", "指标分数二", "总分", "班级", "男", "女"};
    std::string xml = "<row r=\"1\">";
    for (int c = 0; c < 7; ++c) {
        xml += "<c t=\"s\"><v>" + std::to_string(c) + "</v></c>";
    }
    xml += "</row>";
    for (int r = 1; r <= rows; ++r) {
        // Only names join the shared strings here, since the numbers are written inline; row r's
        // name is string r + 8.
        strings.push_back(studentName(r));
        const double one = 60 + r % 41, two = 50 + (r * 7) % 51 + 0.5;
        // snprintf would cut a longer row without stopping, leaving broken XML, so any cell added
        // to the format must still fit.
        char row[512];
        std::snprintf(row, sizeof row,
                      "<row r=\"%d\"><c r=\"A%d\" t=\"inlineStr\"><is><t>%s</t></is></c><c r=\"B%d\" t=\"s\"><v>%zu</v>"
                      "</c><c r=\"C%d\" t=\"s\"><v>%d</v></c><c r=\"D%d\"><v>%g</v></c><c r=\"E%d\"><v>%g</v></c>"
                      "<c r=\"F%d\"><f>D%d+E%d</f><v>%g</v></c><c r=\"G%d\"><v>%d</v></c></row>",
                      r + 1, r + 1, studentNumber(r).c_str(), r + 1, strings.size() - 1, r + 1, 7 + r % 2, r + 1, one,
                      r + 1, two, r + 1, r + 1, r + 1, one + two, r + 1, 1 + r % 12);
        xml += row;
    }
    return buildXlsx({{"Sheet1", xml}}, strings);
}

double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kilobytes.
    return usage.ru_maxrss / 1024.0;
}

void read(benchmark::State& state, const std::string& bytes, const char* name, int rows) {
    for (auto _ : state) {
        ReadResult result = readWorkbookBytes(bytes, name);
        // The extra row is the header. The sheet is looked at only after ok(), and a short read
        // ends the run instead of being timed as a fast one.
        if (!result.ok() || result.workbook.sheets.at(0).rowCount() != rows + 1) {
            state.SkipWithError(result.message.c_str());
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    state.counters["file_mb"] = bytes.size() / 1048576.0;
    state.counters["peak_rss_mb"] = peakRssMb();  // of the whole process, the workbook bytes included
}

void BM_ReadXls60000x7(benchmark::State& state) {
    // The library may call this function several times while it settles on an iteration count; the
    // static builds the workbook once.
    static const std::string bytes = rosterXls(60000);
    read(state, bytes, "roster.xls", 60000);
}

void BM_ReadXlsx100000x7(benchmark::State& state) {
    static const std::string bytes = rosterXlsx(100000);
    read(state, bytes, "roster.xlsx", 100000);
}

}  // namespace

// Separate processes give separate peak memories: run with --benchmark_filter to measure one.
BENCHMARK(BM_ReadXls60000x7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadXlsx100000x7)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
