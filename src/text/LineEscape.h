#pragma once
// A text written on one line of a report or a message: tab, CR and LF become \t, \r and \n.

#include <string>
#include <string_view>

namespace quorvel::text {

enum class Backslash {
    // Kept as it is: the only choice for GBK, where 0x5C is also the trail byte of many characters.
    Kept,
    // Written as \\ too, so that a reader can undo the escapes (UTF-8 only).
    Escaped,
};

std::string escapedForLine(std::string_view text, Backslash backslash);

// A text from a file as a terminal may be shown it (UTF-8): every control character (C0, DEL, C1), the
// characters that reorder a line's display (U+202A–U+202E, U+2066–U+2069) and a backslash escaped
// (\t, \r, \n, \\, \xHH for the other controls and for a byte that is no UTF-8, \u{202E}), so
// that nothing in it can move the cursor, clear the line or recolour what follows; and, when it has
// more than `longest` characters, its first `longest` followed by "…[N characters]", N its length.
std::string terminalSafe(std::string_view text, std::size_t longest = 200);

}  // namespace quorvel::text
