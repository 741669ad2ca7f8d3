#pragma once
// The pronunciation comparison: how GBK texts compare by the Mandarin readings of their characters.
//
// Readings come from a table of the 6,763 GB2312 Chinese characters (lead byte B0–F7, trail byte
// A1–FE), generated from the Unicode Han Database by tools/gen-pinyin-table.py. A reading is toneless:
// initial plus final, spelled in plain letters with "v" for ü, so 女 reads nv and 奴 nu; ü is never u.
// A character has one reading or several (单: dan, chan, shan); the customary one comes first.
// Characters outside GB2312 — ASCII, GBK-only characters such as 喆, GB18030 four-byte sequences,
// stray bytes — have no reading and match only themselves.

#include <string_view>
#include <vector>

namespace quorvel::pinyin {

// One toneless reading. The views point into the program's static table and never dangle.
struct Reading {
    std::string_view spelling;  // the whole syllable: "nan", "zhuang", "lv", "ng"
    std::string_view initial;   // "zh", "n", ...; empty for a syllable without one ("an", "er", "ng")
    std::string_view final;     // the rest: "an", "uang", "v"

    friend bool operator==(const Reading& a, const Reading& b) { return a.spelling == b.spelling; }
};

// True for the bytes of a GB2312 Chinese character position (the five empty cells D7FA–D7FE included;
// they have no reading).
bool isGb2312Hanzi(unsigned char lead, unsigned char trail);

// The readings of the GB2312 character lead/trail, customary reading first; empty for anything that is
// not one.
std::vector<Reading> readings(unsigned char lead, unsigned char trail);

// Fuzzy likeness of two readings: their initials are equal or one of the pairs z/zh, c/ch, s/sh, l/n,
// f/h, and their finals are equal or one of the pairs an/ang, en/eng, in/ing, ian/iang, uan/uang.
// Pairs are not chained and there is no other likeness: nan is like lang, never like nv or ran.
bool readingsAlike(const Reading& a, const Reading& b);

// The pronunciation comparison with fuzzy readings and prefix match. `text` passes when it is at least
// as long in bytes as `pattern` and each character of `pattern` matches the character at the same place
// in `text`; what follows in `text` is not looked at (男 matches 男生). Two characters match when their
// bytes are identical, or when both are GB2312 Chinese characters with a reading of one alike
// (readingsAlike) to a reading of the other. A one-byte character never matches a two-byte one. An
// initial alone never matches: 男 (nan) and 女 (nv) do not match each other.
//
// Characters are framed by GBK's byte structure: a byte 81–FE followed by a trail byte 40–7E or 80–FE
// is one character (four bytes for a GB18030 four-byte sequence); any other byte, a lone lead byte at
// the end included, is a character of its own. Nothing is read past the end of either text, and every
// text matches itself.
bool soundsLike(std::string_view pattern, std::string_view text);

// One character of a text and its exact readings.
struct CharacterReadings {
    std::string_view bytes;         // the character's bytes, a view into the text given
    std::vector<Reading> readings;  // empty when it is no GB2312 Chinese character
};

// Every character of a GBK text with its exact (not fuzzy) readings, framed as soundsLike frames them.
std::vector<CharacterReadings> textReadings(std::string_view gbk);

// Whether two texts read the same: the same number of characters, and at each place identical bytes or
// a shared exact toneless reading (单 and 善 share shan; 男 and 南 both read nan; 男 and 兰 do not).
// Not transitive where a character has several readings: 单 reads like 善 and like 产, which do not
// read alike.
bool readsSame(std::string_view a, std::string_view b);

}  // namespace quorvel::pinyin
