#include "export/SheetLayout.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace quorvel::exporting {
namespace {

// Room for the cell's margins and the filter arrow a user may add to the title row.
constexpr double kPadding = 2;

// The code point starting at `at` (a byte that is not a lead byte counts as one character).
char32_t codePointAt(std::string_view utf8, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(utf8[at++]);
    const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t point = more == 0 ? lead : lead & (0x3F >> more);
    for (int i = 0; i < more && at < utf8.size(); ++i) {
        point = (point << 6) | (static_cast<unsigned char>(utf8[at++]) & 0x3F);
    }
    return point;
}

// East Asian wide and full-width characters: Hangul Jamo, the CJK blocks from the radicals on
// (punctuation, kana, ideographs, Hangul), the compatibility forms, the full-width forms, and the
// supplementary ideographs.
bool isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// A number as a spreadsheet shows it in the general format, near enough: its shortest decimal form.
std::string numberText(double value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

double cellWidth(const workbook::OutCell& cell) {
    switch (cell.kind) {
        case workbook::OutCell::Kind::Text:
            return displayWidth(cell.text);
        case workbook::OutCell::Kind::Number:
            return displayWidth(numberText(cell.number));
        case workbook::OutCell::Kind::Empty:
            break;
    }
    return 0;
}

}  // namespace

double displayWidth(std::string_view utf8) {
    double width = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        width += isWide(codePointAt(utf8, at)) ? 2 : 1;
    }
    return width;
}

void layOutTable(workbook::OutSheet& sheet, std::size_t end) {
    sheet.titleRow = true;
    sheet.columnWidths.clear();
    for (std::size_t r = 0; r < end && r < sheet.rows.size(); ++r) {
        const auto& row = sheet.rows[r];
        if (sheet.columnWidths.size() < row.size()) {
            sheet.columnWidths.resize(row.size(), kNarrowestColumn);
        }
        for (std::size_t c = 0; c < row.size(); ++c) {
            const double wanted = std::clamp(cellWidth(row[c]) + kPadding, kNarrowestColumn, kWidestColumn);
            sheet.columnWidths[c] = std::max(sheet.columnWidths[c], wanted);
        }
    }
}

}  // namespace quorvel::exporting
