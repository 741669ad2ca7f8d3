#pragma once
// The keys the report sort compares, each computed once per row. All texts are GBK.

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::ui {

// The key of a text comparison: the text up to its first zero byte, with the ASCII letters a–z made
// upper case when caseSensitive is false. Double-byte and four-byte characters (as text::characterLength
// frames them) are kept whatever they are, so a trail byte in a–z is never altered.
std::string textSortKey(std::string_view gbk, bool caseSensitive);

// Text to date-time as a day number: days since 1899-12-30, the time of day as the fraction, and for
// days before that date the whole part counting back while the fraction counts forward
// (1899-12-29 06:00 is −1.25). Full-width forms are read as ASCII. The text is year (up to 4 digits),
// month, day, hour, minute, second (up to 2 digits each), each field optionally followed by one
// separator: after the year "-" "/" "." ":" or 年; after the month those four or 月; after the day a
// blank, those four or 日; after the hour those four or 时; after the minute those four or 分; after
// the second only 秒. The text must end there. Missing time fields count as 0; the date fields are
// required. nullopt unless year 100–9999, a valid Gregorian day, hour 0–23, minute and second 0–59.
std::optional<double> textToDateTime(std::string_view gbk);

// The key of a date-time comparison: the day number above (100-01-01 for a text that is no
// date-time), clamped to −657434 … 2958465, then mapped to one continuous scale: d itself when
// d ≥ 0, otherwise 2·t − d with t the whole part of d (−1.25 gives −0.75).
double dateTimeSortKey(std::string_view gbk);

}  // namespace quorvel::ui
