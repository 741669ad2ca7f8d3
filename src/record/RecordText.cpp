/*
 * Packs lists of texts into single tab-separated lines and unpacks them again. joinedFields
 * escapes each text before it places the tabs, so splitFields can take a raw tab as a field
 * boundary and a backslash as the start of an escape. GBK text goes through UTF-8 on its way in,
 * and gbkOf is the way back for a field that splitFields has returned.
 */
#include "record/RecordText.h"

#include "text/Gb18030.h"
#include "text/LineEscape.h"

namespace quorvel::record {

std::string escapedField(std::string_view utf8) { return text::escapedForLine(utf8, text::Backslash::Escaped); }

std::string escapedGbkField(std::string_view gbk) {
    // The fallback covers the whole text, not just its bad part: "A" followed by the invalid byte
    // 0xFF is written as \x41\xFF.
    if (const auto utf8 = text::gb18030ToUtf8(gbk)) {
        return escapedField(*utf8);
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : gbk) {
        // Where char is signed, a byte such as 0xC4 would otherwise be negative and index kHex out
        // of range.
        const auto byte = static_cast<unsigned char>(c);
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    }
    return out;
}

std::string joinedFields(const std::vector<std::string>& utf8Fields) {
    std::string line;
    for (std::size_t i = 0; i < utf8Fields.size(); ++i) {
        if (i > 0) {
            line += '\t';
        }
        line += escapedField(utf8Fields[i]);
    }
    return line;
}

namespace {

// Only uppercase digits count, as escapedGbkField writes them, so splitFields refuses \xc4.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::optional<std::vector<std::string>> splitFields(std::string_view line) {
    // Starting with one field makes n tabs give n + 1 fields, and an empty line one empty field.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
            continue;
        }
        if (c != '\\') {
            fields.back() += c;
            continue;
        }
        if (++i >= line.size()) {
            return std::nullopt;
        }
        switch (line[i]) {
            case 't':
                fields.back() += '\t';
                break;
            case 'r':
                fields.back() += '\r';
                break;
            case 'n':
                fields.back() += '\n';
                break;
            case '\\':
                fields.back() += '\\';
                break;
            case 'x': {
                // i stands on the x here, so both digits must lie within the line. \xC4 gives 12 *
                // 16 + 4 = 196; i then moves to the last digit and the loop steps past it.
                if (i + 2 >= line.size() || hexValue(line[i + 1]) < 0 || hexValue(line[i + 2]) < 0) {
                    return std::nullopt;
                }
                fields.back() += static_cast<char>(hexValue(line[i + 1]) * 16 + hexValue(line[i + 2]));
                i += 2;
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return fields;
}

std::string gbkOf(std::string_view utf8OrBytes) {
    return text::utf8ToGb18030(utf8OrBytes).value_or(std::string(utf8OrBytes));
}

}  // namespace quorvel::record
