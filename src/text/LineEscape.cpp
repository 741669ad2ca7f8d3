#include "text/LineEscape.h"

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

}  // namespace quorvel::text
