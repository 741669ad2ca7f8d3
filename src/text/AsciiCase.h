#pragma once
// ASCII case folding for names that compare without regard to case: file endings, XML part names,
// INI sections and keys, 学号 typed in either case. Bytes 0x80 and above (GBK and UTF-8 lead and trail
// bytes) are never touched, so a multibyte character is never changed by folding.

#include <algorithm>
#include <string>
#include <string_view>

namespace quorvel::text {

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string asciiLowered(std::string_view s) {
    std::string folded(s);
    std::transform(folded.begin(), folded.end(), folded.begin(), asciiLower);
    return folded;
}

inline bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

}  // namespace quorvel::text
