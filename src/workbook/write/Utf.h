#pragma once
// UTF-16 from UTF-8 for the writers, decoded strictly (text::decodeUtf8): overlong forms, surrogate code
// points, values above U+10FFFF and truncated sequences are all invalid, so what reaches a file is always
// well-formed UTF-16.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::workbook {

// Appends the UTF-16 form of `utf8` to `out`; false (with `out` partly appended) when it is not valid.
bool appendUtf16(std::string_view utf8, std::u16string& out);

// Number of UTF-16 units of `utf8`, nullopt when it is not valid UTF-8.
std::optional<std::size_t> utf16Length(std::string_view utf8);

}  // namespace quorvel::workbook
