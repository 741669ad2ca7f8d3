/*
 * Makes a number cell only of text that parses as a number from first to last character; other
 * text passes through unchanged.
 */
#include "export/CellValues.h"

#include <charconv>
#include <cmath>

namespace quorvel::exporting {

std::optional<double> exactNumber(std::string_view text) {
    double value = 0;
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12分" parses as 12 but stops early, so the end check refuses it; "inf" parses whole and
    // falls to isfinite.
    if (text.empty() || code != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

workbook::OutCell numberOrText(std::string utf8) {
    const std::optional<double> value = exactNumber(utf8);
    return value ? workbook::OutCell::ofNumber(*value) : workbook::OutCell::ofText(std::move(utf8));
}

}  // namespace quorvel::exporting
