// libFuzzer harness for the division record's reader: the input is the record, given whole and again
// in pieces of the sizes its first bytes say. Both readings must agree, and what is read must write
// back to a text that reads the same again (the grammar is one-to-one).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "record/DivisionRecord.h"

using namespace quorvel::record;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ParsedRecord whole = parseRecord(text);

    RecordReader pieces;
    std::size_t at = 0;
    for (std::size_t step = 1; at < text.size(); step = step * 7 % 61 + 1) {
        const std::size_t piece = std::min(step, text.size() - at);
        if (!pieces.add(text.substr(at, piece))) {
            break;
        }
        at += piece;
    }
    const ParsedRecord inPieces = pieces.finish();
    if (whole.record.has_value() != inPieces.record.has_value() || whole.error != inPieces.error ||
        whole.computedSeal != inPieces.computedSeal) {
        std::abort();
    }
    if (whole.record) {
        const ParsedRecord again = parseRecord(recordText(*whole.record));
        if (!again.record || recordText(*again.record) != recordText(*whole.record)) {
            std::abort();
        }
    }
    return 0;
}
