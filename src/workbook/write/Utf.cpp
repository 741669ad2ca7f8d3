/*
 * Walks UTF-8 one decoded character at a time, either appending its UTF-16 units or only counting
 * them. Both loops split at 0x10000, which keeps a count equal to what would be appended.
 */
#include "workbook/write/Utf.h"

#include "text/Gb18030.h"

namespace quorvel::workbook {

bool appendUtf16(std::string_view utf8, std::u16string& out) {
    for (std::size_t i = 0; i < utf8.size();) {
        const text::Utf8Character c = text::decodeUtf8(utf8, i);
        // Length 0 marks invalid input; stepping by it would also never end the loop.
        if (c.length == 0) {
            return false;
        }
        if (c.codePoint < 0x10000) {
            out.push_back(static_cast<char16_t>(c.codePoint));
        } else {
            // Leaves 20 bits, split ten and ten: U+1F600 gives 0xF600, hence 0xD83D and 0xDE00.
            const char32_t v = c.codePoint - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        }
        i += c.length;
    }
    return true;
}

std::optional<std::size_t> utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const text::Utf8Character c = text::decodeUtf8(utf8, i);
        if (c.length == 0) {
            return std::nullopt;
        }
        units += c.codePoint < 0x10000 ? 1 : 2;
        i += c.length;
    }
    return units;
}

}  // namespace quorvel::workbook
