// libFuzzer harness for the .xlsx reader. The first byte chooses what the rest is: a whole file (the
// ZIP reader sees the bytes), or the XML parts of a workbook separated by "|~|" — worksheet, shared
// strings, styles, workbook — that the harness packs into a valid archive, so that mutations reach
// the XML handlers instead of failing the archive's checksums.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "workbook/read/WorkbookReader.h"
#include "workbook_read/WorkbookFixtures.h"

using namespace quorvel::workbook;

namespace {

const char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string packParts(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (parts.size() < 4) {
        const std::size_t sep = text.find("|~|", start);
        parts.push_back(text.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
        if (sep == std::string::npos) {
            break;
        }
        start = sep + 3;
    }
    parts.resize(4);
    if (parts[3].empty()) {
        parts[3] = std::string("<workbook xmlns:r=\"") + kRelNs +
                   "\"><sheets><sheet name=\"Sheet1\" r:id=\"rId1\"/></sheets></workbook>";
    }
    const std::string rels = std::string("<Relationships><Relationship Id=\"rId1\" Type=\"") + kRelNs +
                             "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
                             kRelNs +
                             "/sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" Type=\"" +
                             kRelNs + "/styles\" Target=\"/xl/styles.xml\"/></Relationships>";
    return fixtures::buildZip({{"xl/worksheets/sheet1.xml", parts[0]},
                               {"xl/sharedStrings.xml", parts[1]},
                               {"xl/styles.xml", parts[2]},
                               {"xl/workbook.xml", parts[3]},
                               {"xl/_rels/workbook.xml.rels", rels}},
                              true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    ReadLimits limits;
    limits.maxCells = 200'000;
    limits.maxUnpackedBytes = 64u << 20;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string file = (data[0] & 1) ? packParts(rest) : rest;
    const ReadResult result = readWorkbookBytes(file, "fuzz.xlsx", Format::Xlsx, limits);
    std::size_t sum = result.message.size();
    for (const Sheet& sheet : result.workbook.sheets) {
        for (const Sheet::Entry& entry : sheet.cells()) {
            sum += entry.cell.text.size() + static_cast<std::size_t>(entry.column);
        }
    }
    return sum == 0xFFFFFFFF ? 1 : 0;
}
