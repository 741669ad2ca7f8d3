// libFuzzer harness for the .xls reader. The first byte chooses what the rest is: a whole file (the
// compound file reader sees the bytes), or a BIFF8 / BIFF5 record stream that the harness wraps in a
// valid compound file, so that mutations reach the record parser instead of dying in the container.

#include <cstddef>
#include <cstdint>
#include <string>

#include "workbook/read/WorkbookReader.h"
#include "workbook_read/WorkbookFixtures.h"

using namespace quorvel::workbook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    ReadLimits limits;
    limits.maxCells = 200'000;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string file;
    switch (data[0] % 3) {
        case 0:
            file = rest;
            break;
        case 1:
            file = fixtures::buildCompoundFile({{"Workbook", rest}});
            break;
        default:
            file = fixtures::buildCompoundFile({{"Book", rest}});
            break;
    }
    const ReadResult result = readWorkbookBytes(file, "fuzz.xls", Format::Xls, limits);
    // Touch every cell so a bad entry would show under the sanitizers.
    std::size_t sum = result.message.size();
    for (const Sheet& sheet : result.workbook.sheets) {
        for (const Sheet::Entry& entry : sheet.cells()) {
            sum += entry.cell.text.size() + static_cast<std::size_t>(entry.row);
        }
        sum += static_cast<std::size_t>(sheet.cell(sheet.lastUsedRow(), sheet.lastUsedColumn()).type);
    }
    return sum == 0xFFFFFFFF ? 1 : 0;
}
