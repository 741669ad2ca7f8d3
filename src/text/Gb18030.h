#pragma once
// Every text the program stores, compares or sorts is held as GBK bytes in a std::string. A character
// that GBK lacks (such as 䶮) is held as its GB18030 four-byte sequence: GB18030 is a superset of GBK
// with the same bytes for every GBK character, so nothing is lost and nothing becomes "?".
// Conversion to and from UTF-8 happens only at the edges: the Qt layer, workbooks, file names.
//
// The codec is table-driven and ours, so it behaves the same on every platform; it reports, never
// substitutes, what it cannot convert.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::text {

// UTF-8 → GB18030. nullopt when the input is not valid UTF-8 (or holds a surrogate code point).
std::optional<std::string> utf8ToGb18030(std::string_view utf8);

// GB18030 → UTF-8, the whole input decoded as one unit. nullopt on any invalid or truncated sequence,
// including a lone lead byte at the end.
std::optional<std::string> gb18030ToUtf8(std::string_view bytes);

// For display only: as gb18030ToUtf8, but each byte that starts no valid character becomes U+FFFD.
std::string gb18030ToUtf8Lossy(std::string_view bytes);

// A UTF-8 literal of the program's own, in GBK. The literal must be valid UTF-8; should it not be, each
// bad byte becomes the code of U+FFFD so the fault shows. Usable during static initialisation.
std::string gbk(std::string_view utf8Literal);

// Length in bytes (1, 2 or 4) of the character that starts at bytes[pos], or 0 when no complete
// valid character starts there.
std::size_t characterLength(std::string_view bytes, std::size_t pos);

// The longest prefix of `bytes` of at most maxBytes bytes that ends on a character boundary, so a
// double-byte or four-byte character is never cut in half. Invalid bytes count as one-byte characters.
std::string_view cutToWidth(std::string_view bytes, std::size_t maxBytes);

}  // namespace quorvel::text
