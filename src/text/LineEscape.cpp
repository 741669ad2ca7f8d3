/*
 * Rewrites text so that it stays on one line, replacing the bytes that would break it. Both public
 * functions take the escapes for tab, CR and LF from one helper. One then works byte by byte and
 * keeps the whole text, while the other decodes UTF-8, escapes more and shortens long input.
 */
#include "text/LineEscape.h"

#include <algorithm>
#include <cstdio>

#include "text/Gb18030.h"

namespace quorvel::text {
namespace {

// The escape of a tab or line end, or nullptr for any other byte.
const char* lineControlEscape(char c) {
    switch (c) {
        case '\t':
            return "\\t";
        case '\r':
            return "\\r";
        case '\n':
            return "\\n";
        default:
            return nullptr;
    }
}

}  // namespace

std::string escapedForLine(std::string_view text, Backslash backslash) {
    std::string out;
    out.reserve(text.size());
    // Going byte by byte is correct even for GBK, whose trail bytes start at 0x30, above tab, CR
    // and LF.
    for (const char c : text) {
        if (const char* escape = lineControlEscape(c)) {
            out += escape;
        } else if (c == '\\' && backslash == Backslash::Escaped) {
            out += "\\\\";
        } else {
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
    // The limit counts characters of the input, not of the output: an escape such as \x1B counts
    // as one.
    for (; at < text.size() && characters < longest; ++characters) {
        const Utf8Character character = decodeUtf8(text, at);
        const char32_t code = character.codePoint;
        // An invalid sequence gives up only its first byte, and decoding resumes at the next one.
        if (character.length == 0 || code < 0x20 || code == 0x7F) {
            const auto byte = static_cast<unsigned char>(text[at]);
            if (const char* escape = lineControlEscape(text[at])) {
                out += escape;
            } else {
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
    // Text of exactly `longest` characters has been used up by now and gets no suffix.
    if (at < text.size()) {
        // The rest counted as the characters it holds, a byte that is no UTF-8 as one.
        std::size_t total = characters;
        while (at < text.size()) {
            // The minimum of 1 keeps the loop moving over invalid bytes, whose length is 0.
            at += std::max<std::size_t>(decodeUtf8(text, at).length, 1);
            ++total;
        }
        out += "…[" + std::to_string(total) + " characters]";
    }
    return out;
}

}  // namespace quorvel::text
