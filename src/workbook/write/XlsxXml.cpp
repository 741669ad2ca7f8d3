/*
 * Appends escaped text and numbers to a string the caller owns, with no state kept between calls.
 * Cell text goes through one scan that copies unchanged runs whole: a byte table picks out
 * candidates, and a closer look at the neighbouring bytes settles '_' and 0xEF. Attribute values
 * and names share a simpler loop that differs only in its treatment of the double quote. Numbers
 * are formatted in stack buffers first.
 */
#include "workbook/write/XlsxXml.h"

#include <array>
#include <charconv>
#include <system_error>

namespace quorvel::workbook::xlsx {
namespace {

// Bytes of a cell text that may need escaping: & < >, the control characters other than tab and line
// feed (NUL included), '_' (the start of _xHHHH_) and 0xEF (the lead byte of U+FFFE and U+FFFF).
constexpr std::array<bool, 256> kMaybeEscaped = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) {
        table[c] = c != '\t' && c != '\n';
    }
    table['&'] = table['<'] = table['>'] = table['_'] = true;
    table[0xEF] = true;
    return table;
}();

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// "_x" HHHH "_" at `at`: what a reader takes for the UTF-16 unit HHHH.
bool looksLikeEscape(std::string_view text, std::size_t at) {
    // The length test comes first, so the indexing after it stays inside the text: a seven-byte
    // "_x000D_" at 0 just passes, as 6 < 7.
    return at + 6 < text.size() && text[at] == '_' && text[at + 1] == 'x' && isHexDigit(text[at + 2]) &&
           isHexDigit(text[at + 3]) && isHexDigit(text[at + 4]) && isHexDigit(text[at + 5]) && text[at + 6] == '_';
}

void appendEscape(std::string& out, unsigned unit) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    out += "_x";
    // Highest four bits first, so leading zeros are kept: unit 0x0D gives _x000D_.
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += kDigits[(unit >> shift) & 0xF];
    }
    out += '_';
}

// XML's markup characters escaped, and the double quote too when `quote` (an attribute value). Control
// characters never get here.
void appendEscaped(std::string& out, std::string_view text, bool quote) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += quote ? "&quot;" : "\"";
                break;
            default:
                out += c;
        }
    }
}

}  // namespace

void appendText(std::string& out, std::string_view text) {
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, 0xEF would otherwise become a negative table index.
        const auto c = static_cast<unsigned char>(text[i]);
        if (!kMaybeEscaped[c]) {
            continue;
        }
        std::string_view entity;
        unsigned unit = c;
        std::size_t length = 1;
        if (c == '&') {
            entity = "&amp;";
        } else if (c == '<') {
            entity = "&lt;";
        } else if (c == '>') {
            entity = "&gt;";
        } else if (c == '_') {
            // A literal "_x0041_" has its first '_' escaped, giving _x005F_x0041_, which a reader
            // turns back into the original text; other underscores stay in the run.
            if (!looksLikeEscape(text, i)) {
                continue;
            }
        } else if (c == 0xEF) {
            // 0xEF also leads ordinary characters, such as U+FF01 (EF BC 81), which stay in the
            // run.
            if (i + 2 >= text.size() || text[i + 1] != '\xBF' || (text[i + 2] != '\xBE' && text[i + 2] != '\xBF')) {
                continue;
            }
            unit = text[i + 2] == '\xBE' ? 0xFFFE : 0xFFFF;
            length = 3;
        }
        out.append(text.substr(copied, i - copied));
        if (entity.empty()) {
            appendEscape(out, unit);
        } else {
            out += entity;
        }
        copied = i + length;
        // The loop adds the last step itself: a three-byte sequence at 4 leaves i at 6, then 7,
        // equal to `copied`.
        i += length - 1;
    }
    out.append(text.substr(copied));
}

void appendAttribute(std::string& out, std::string_view text) { appendEscaped(out, text, true); }

void appendData(std::string& out, std::string_view text) { appendEscaped(out, text, false); }

void appendNumber(std::string& out, double value) {
    char text[32];
    char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 16).ptr;
    double back = 0;
    // 0.1 + 0.2 prints as 0.3 with 16 digits, which reads back as another double, so 17 are used.
    if (const auto parsed = std::from_chars(text, end, back); parsed.ec != std::errc() || back != value) {
        end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17).ptr;
    }
    for (char* p = text; p != end; ++p) {
        if (*p == 'e') {
            *p = 'E';
        }
    }
    out.append(text, end);
}

void appendCount(std::string& out, std::size_t value) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

}  // namespace quorvel::workbook::xlsx
