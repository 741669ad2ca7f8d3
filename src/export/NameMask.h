#pragma once
// Masking for the list for posting (公示名单), on what a reader sees:
// - a name keeps its first character and, from three characters on, its last; what lies between is one
//   "*" whatever its length, so the length is not told either: 张* (张三), 张*明 (张小明), 欧*明 (欧阳晓明).
//   Characters a reader does not see as part of the name are not counted and never shown: every
//   space-like character (the Unicode spaces, tabs and other controls), joining punctuation (・ · - . and
//   their like), zero-width characters and joiners, direction marks, variation selectors and combining
//   marks. So "张　三", "王・明" and "李\u200B明" are two characters and show as 张*, 王*, 李*, never
//   whole. Compound surnames are not told apart (a list of them would always be incomplete): the first
//   character alone stays. A Latin name goes the same way letter by letter (Anne → A*e, Li → L*). A
//   name of one character shows as "*".
// - a 学号 keeps its first two and last two characters, each other one a "*" (2024001 → 20***01); one of
//   three or four characters keeps its first and last (123 → 1*3), a shorter one is all "*".

#include <string>
#include <string_view>

namespace quorvel::exporting {

std::string maskedName(std::string_view utf8);
std::string maskedNumber(std::string_view utf8);

// Whether the code point is one a reader does not see as a character of a name (above).
bool isUnseenInName(char32_t codePoint);

}  // namespace quorvel::exporting
