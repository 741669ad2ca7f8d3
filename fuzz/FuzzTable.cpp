// libFuzzer harness for the table file reader. The first byte chooses what the rest (from the third
// byte) is: a whole file, the records of a built-in table, or bytes laid over a built-in table's header
// and descriptors; the second byte picks the table and where the bytes go. So mutations get past the
// magic and reach the descriptor and record checks. A file that parses must come back the same through
// a write and a second read.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tables/TableFile.h"

using namespace quorvel::tables;

namespace {

bool sameField(const FieldDef& a, const FieldDef& b) {
    return a.name == b.name && a.type == b.type && a.offset == b.offset && a.width == b.width;
}

bool sameTable(const TableData& a, const TableData& b) {
    return a.nextRecordNumber == b.nextRecordNumber && a.recordLength == b.recordLength && a.records == b.records &&
           std::equal(a.fields.begin(), a.fields.end(), b.fields.begin(), b.fields.end(), sameField);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const Schema* schemas[] = {&rosterSchema(), &stagedSchema(), &divisionSchema()};
    const std::string empty = emptyTableImage(*schemas[data[1] % 3]);
    std::string file;
    switch (data[0] % 3) {
        case 0:
            file = rest;
            break;
        case 1: {
            // Records after a sound header, counted there as whole records.
            TableData shape;
            parseTable(empty, shape);
            const auto count = static_cast<std::uint32_t>(rest.size() / static_cast<std::size_t>(shape.recordLength));
            file = empty + rest;
            for (int i = 0; i < 4; ++i) {
                file[16 + i] = static_cast<char>((count >> (8 * i)) & 0xFF);  // the record count
            }
            break;
        }
        default: {
            // Bytes over the header and the descriptors, from a field start (offsets in steps of four).
            file = empty;
            const std::size_t at = std::min<std::size_t>(data[1] / 3 * 4, file.size());
            file.replace(at, std::min(rest.size(), file.size() - at), rest);
            break;
        }
    }
    TableData table;
    std::string detail;
    if (parseTable(file, table, &detail) != ParseError::None) {
        return 0;
    }
    TableData again;
    if (parseTable(serializeTable(table), again, &detail) != ParseError::None || !sameTable(table, again)) {
        std::abort();  // a table that reads must survive being written back
    }
    return 0;
}
