/*
 * Replaces the _xHHHH_ escapes of a text by their characters in one pass from left to right.
 */
#include "workbook/read/RichText.h"

#include <charconv>

#include "text/Gb18030.h"

namespace quorvel::workbook::detail {

std::string unescapeXstring(std::string_view s) {
    if (s.find("_x") == std::string_view::npos) {
        return std::string(s);
    }
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
            unsigned value = 0;
            const auto [end, ec] = std::from_chars(s.data() + i + 2, s.data() + i + 6, value, 16);
            if (ec == std::errc() && end == s.data() + i + 6) {
                text::appendUtf8(out, value);
                // Six plus the loop's own step pass the seven characters read, so "_x005F_x000D_"
                // gives "_x000D_", which is not unescaped again.
                i += 6;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

}  // namespace quorvel::workbook::detail
