#include "text/LineEscape.h"

#include <algorithm>
#include <cstdio>

#include "text/Gb18030.h"

namespace quorvel::text {

std::string escapedForLine(std::string_view text, Backslash backslash) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\\':
                out += backslash == Backslash::Escaped ? "\\\\" : "\\";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string terminalSafe(std::string_view text, std::size_t longest) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    std::size_t characters = 0;
    std::size_t at = 0;
    for (; at < text.size() && characters < longest; ++characters) {
        const Utf8Character character = decodeUtf8(text, at);
        const char32_t code = character.codePoint;
        if (character.length == 0 || code < 0x20 || code == 0x7F) {
            const auto byte = static_cast<unsigned char>(text[at]);
            switch (byte) {
                case '\t':
                    out += "\\t";
                    break;
                case '\r':
                    out += "\\r";
                    break;
                case '\n':
                    out += "\\n";
                    break;
                default:
                    out += "\\x";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0x0F];
            }
            ++at;
            continue;
        }
        if ((code >= 0x80 && code <= 0x9F) || (code >= 0x202A && code <= 0x202E) ||
            (code >= 0x2066 && code <= 0x2069)) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "\\u{%X}", static_cast<unsigned>(code));
            out += buffer;
        } else if (code == '\\') {
            out += "\\\\";
        } else {
            out += text.substr(at, character.length);
        }
        at += character.length;
    }
    if (at < text.size()) {
        // The rest counted as the characters it holds, a byte that is no UTF-8 as one.
        std::size_t total = characters;
        while (at < text.size()) {
            at += std::max<std::size_t>(decodeUtf8(text, at).length, 1);
            ++total;
        }
        out += "…[" + std::to_string(total) + " characters]";
    }
    return out;
}

}  // namespace quorvel::text
