// libFuzzer harness for the .csv reader: the input is the file.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "workbook/read/WorkbookReader.h"

using namespace quorvel::workbook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReadLimits limits;
    // Keeps a single input from taking too much time and memory.
    limits.maxCells = 200'000;
    const ReadResult result =
        readWorkbookBytes(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.csv", Format::Csv, limits);
    std::size_t sum = result.message.size();
    for (const Sheet& sheet : result.workbook.sheets) {
        for (const Sheet::Entry& entry : sheet.cells()) {
            sum += entry.cell.text.size();
        }
    }
    // The sum reaches the return value so that the compiler cannot drop the walk over the cells,
    // which touches each one's text size.
    return sum == 0xFFFFFFFF ? 1 : 0;
}
