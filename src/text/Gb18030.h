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

// The same, appended to `out`: no new string for each text of a long list.
void appendGb18030AsUtf8Lossy(std::string& out, std::string_view bytes);

// One UTF-8 character at bytes[pos]: its code point and length in bytes. Length 0 when the bytes there
// are no valid UTF-8 (an overlong form, a surrogate, a sequence cut short by the end).
struct Utf8Character {
    char32_t codePoint = 0;
    std::size_t length = 0;
};
Utf8Character decodeUtf8(std::string_view bytes, std::size_t pos);

// The characters of valid UTF-8 text: its bytes that are not continuation bytes (80–BF).
std::size_t utf8Length(std::string_view utf8);

// The first `characters` characters of valid UTF-8 text, all of it when it has no more. It ends where
// the next character begins, so a character is never cut in half.
std::string_view utf8Prefix(std::string_view utf8, std::size_t characters);

// A UTF-8 literal of the program's own, in GBK. The literal must be valid UTF-8; should it not be, each
// bad byte becomes the code of U+FFFD so the fault shows. Usable during static initialisation.
std::string gbk(std::string_view utf8Literal);

// Where the character that starts at bytes[pos] ends: its length in bytes by the byte structure of
// GBK/GB18030, whether or not the codec assigns it a code point. Every walk over GBK text steps with it,
// so that a trail byte that looks like ASCII ("]", "A", ",") is never read as a character of its own.
//   4  a lead 81–FE, a digit 30–39, a lead 81–FE, a digit 30–39 (a four-byte GB18030 code)
//   2  a lead 81–FE and a trail 40–7E or 80–FE
//   1  anything else: ASCII, 80, FF, a lead whose next byte fits neither form, and a lead at the end of
//      the text or a four-byte code cut short there (its bytes then follow one by one)
//   0  only when pos is at or past the end of the text
std::size_t characterLength(std::string_view bytes, std::size_t pos);

// The longest prefix of `bytes` of at most maxBytes bytes that ends on a character boundary (as
// characterLength frames them), so a double-byte or four-byte character is never cut in half.
std::string_view cutToWidth(std::string_view bytes, std::size_t maxBytes);

// Appends the UTF-8 form of one code point. A surrogate or a value above U+10FFFF, which UTF-8 cannot
// hold, is appended as U+FFFD.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace quorvel::text
