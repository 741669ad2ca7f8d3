// libFuzzer harness for the division record's reader: the input is the record, given whole and again in
// pieces of changing sizes. Both readings must agree: a record's meaning never depends on how its
// bytes arrive. A record read must also hold no more students than its 结果人数 allows.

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
    // The reader looks for a byte-order mark in the first piece it is given, which the file reader's
    // pieces of 64 KiB always hold whole: the first piece here holds three bytes too.
    for (std::size_t step = 3; at < text.size(); step = step * 7 % 61 + 1) {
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
    if (whole.record && whole.record->result.size() > kMaxRecordStudents) {
        std::abort();
    }
    return 0;
}
