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

}  // namespace quorvel::text
