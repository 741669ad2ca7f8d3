#pragma once
// The conversions every command shares. All texts are GBK bytes (see Gb18030.h).

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::text {

// Full-width GBK forms replaced by their ASCII forms: A3A1–A3FE by 21–7E, A1A1 by a blank, A1AB by "~",
// A1EE and A1EF by "*". Every other byte and character is kept as it is.
std::string fullWidthToAscii(std::string_view gbk);

// Text-to-number: the replacement above, then the longest leading decimal number (blanks skipped,
// optional sign, digits with an optional decimal point, optional exponent); 0 when there is none.
double toNumber(std::string_view gbk);

// True when the text begins with a number that toNumber would take (after the replacement and blanks).
bool startsWithNumber(std::string_view gbk);

// Text-to-integer: the replacement above, then the leading integer (blanks skipped, optional sign,
// digits up to the first other character); 0 when there is none. Saturates at the 32-bit limits.
std::int32_t toInteger(std::string_view gbk);

// What a 32-bit integer field keeps of a number: toward zero, the 32-bit limits where the number lies
// beyond them, 0 for NaN (which has no sound value).
std::int32_t truncateToInt32(double value);

// Number-to-text for reals: at most 13 significant digits, fixed notation unless the decimal exponent
// is below −4 or at least 13, trailing zeros and a trailing decimal point dropped (85.5, 90, 0.29).
std::string fromNumber(double value);

// Number-to-text for integers: plain decimal, leading minus for negatives.
std::string fromInteger(std::int64_t value);

// "真" or "假", in GBK.
std::string fromBool(bool value);

// Text comparison: byte by byte as unsigned values up to the first zero byte; a prefix is the smaller;
// no trimming, no case folding. Negative, zero or positive.
int compareText(std::string_view a, std::string_view b);

}  // namespace quorvel::text
