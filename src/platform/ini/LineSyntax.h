#pragma once
// The line syntax the reader and the writer of INI files share, on GBK text (see Profile.h).

#include <cstddef>
#include <string>
#include <string_view>

#include "text/AsciiCase.h"
#include "text/Gb18030.h"

namespace quorvel::ini::syntax {

inline bool isBlank(char c) {
    // The C library's spaces, and ^Z, the DOS end-of-file mark that old editors leave behind.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '\x1A';
}

inline std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

inline std::string_view upToNul(std::string_view s) { return s.substr(0, s.find('\0')); }

// ASCII letters folded to lower case, stepping over double-byte characters, whose trail byte may look
// like a letter (0x41–0x5A) and must keep its value.
inline std::string fold(std::string_view name) {
    std::string folded(name);
    for (std::size_t i = 0; i < folded.size(); i += text::characterLength(name, i)) {
        folded[i] = text::asciiLower(folded[i]);
    }
    return folded;
}

// Position of the last "]" that is a character of its own (a trail byte may be 0x5D), or npos.
inline std::size_t lastClosingBracket(std::string_view line) {
    std::size_t found = std::string_view::npos;
    for (std::size_t i = 0; i < line.size(); i += text::characterLength(line, i)) {
        if (line[i] == ']') {
            found = i;
        }
    }
    return found;
}

enum class LineKind { Other, Header, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;  // Header: the section name; Key: the key name (not folded)
};

// What the reader makes of one line (without its line end): blank and comment lines, lines outside
// any syntax and key lines with an empty name are Other.
inline ParsedLine parseLine(std::string_view line) {
    line = trim(line);
    if (line.empty() || line.front() == ';') {
        return {};
    }
    if (line.front() == '[') {
        const std::size_t close = lastClosingBracket(line);
        if (close != std::string_view::npos) {
            return {LineKind::Header, upToNul(line.substr(1, close - 1))};
        }
    }
    const std::size_t equals = line.find('=');
    std::string_view name = line.substr(0, equals);
    if (equals != std::string_view::npos) {
        name = trim(name);
    }
    name = upToNul(name);
    return name.empty() ? ParsedLine{} : ParsedLine{LineKind::Key, name};
}

}  // namespace quorvel::ini::syntax
