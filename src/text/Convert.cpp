/*
 * Turns GBK text into numbers and numbers into text, independently of the C locale. The
 * text-to-number functions follow one path: full-width forms are folded to ASCII, leading blanks
 * are skipped, and the number is read up to the first byte that cannot belong to it. Failure is
 * not reported: text without a number simply gives 0, so a caller that must tell "0" from no
 * number has to ask startsWithNumber. No state is kept between calls.
 */
#include "text/Convert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "text/Gb18030.h"

namespace quorvel::text {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t skipBlanks(std::string_view s, std::size_t i) {
    while (i < s.size() && isBlank(s[i])) {
        ++i;
    }
    return i;
}

// Length of the longest leading decimal number of s starting at i (sign, digits, point, exponent),
// or 0 when no digit of a mantissa is there.
std::size_t numberLength(std::string_view s, std::size_t start) {
    std::size_t i = start;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" are numbers while
    // "+", "." and "-." give 0.
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return 0;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // The exponent is scanned with its own index and taken over only once a digit is found, so
        // "3e+" has length 1 and "3e+5" length 4.
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            ++j;
        }
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j])) {
                ++j;
            }
            i = j;
        }
    }
    return i - start;
}

}  // namespace

namespace {

bool isAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string fullWidthToAscii(std::string_view gbk) {
    if (isAscii(gbk)) {  // nothing double-byte to fold: most numbers and student numbers
        return std::string(gbk);
    }
    std::string out;
    out.reserve(gbk.size());
    for (std::size_t i = 0; i < gbk.size();) {
        // Stepping by whole characters keeps a trail byte A3 or A1 from being read as the lead of
        // a full-width form. The length is at least 1 here because i is inside the text, so the
        // loop always advances.
        const std::size_t length = characterLength(gbk, i);
        if (length != 2) {
            out.append(gbk.substr(i, length));
            i += length;
            continue;
        }
        const auto lead = static_cast<unsigned char>(gbk[i]);
        const auto trail = static_cast<unsigned char>(gbk[i + 1]);
        if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
            // In row A3 the trail byte is the ASCII code plus 0x80: A3B5 gives 0x35, "5".
            out.push_back(static_cast<char>(trail - 0x80));
        } else if (lead == 0xA1 && trail == 0xA1) {
            out.push_back(' ');
        } else if (lead == 0xA1 && trail == 0xAB) {
            out.push_back('~');
        } else if (lead == 0xA1 && (trail == 0xEE || trail == 0xEF)) {
            out.push_back('*');
        } else {
            out.push_back(gbk[i]);
            out.push_back(gbk[i + 1]);
        }
        i += 2;
    }
    return out;
}

double toNumber(std::string_view gbk) {
    // Most cells are a few plain digits (a score, a class): read at once, the very value the general
    // path below gives, since every whole number below 10^15 is exact in a double.
    if (!gbk.empty() && gbk.size() <= 15 &&
        std::all_of(gbk.begin(), gbk.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        std::int64_t whole = 0;
        for (const char c : gbk) {
            whole = whole * 10 + (c - '0');
        }
        return static_cast<double>(whole);
    }
    std::string folded;
    // The view may point into folded, which is therefore declared outside this expression and must
    // live as long as s. Pure ASCII text is read in place without a copy.
    const std::string_view s = isAscii(gbk) ? gbk : std::string_view(folded = fullWidthToAscii(gbk));
    const std::size_t start = skipBlanks(s, 0);
    const std::size_t length = numberLength(s, start);
    if (length == 0) {
        return 0.0;
    }
    std::size_t digits = start;
    // A length above 0 guarantees that s[start] exists.
    const bool negative = s[start] == '-';
    if (s[start] == '+' || s[start] == '-') {
        ++digits;  // from_chars takes no sign
    }
    const std::string_view number(s.data() + digits, start + length - digits);
    double value = 0.0;
    // On a range error from_chars leaves value unchanged, so the result has to be set here.
    if (std::from_chars(number.data(), number.data() + number.size(), value).ec == std::errc::result_out_of_range) {
        // Beyond a double: underflow when the exponent is negative or the whole part is zero.
        const auto e = number.find_first_of("eE");
        const bool tiny = (e != std::string_view::npos && number[e + 1] == '-') ||
                          number.find_first_not_of("0.") > std::min(number.find('.'), e);
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    // The sign is applied last, so it also reaches the replaced values: "-1e400" gives minus
    // infinity. "-0" gives negative zero, which fromNumber writes as "0".
    return negative ? -value : value;
}

bool startsWithNumber(std::string_view gbk) {
    if (!gbk.empty() && gbk[0] >= '0' && gbk[0] <= '9') {
        return true;  // a digit first is a number whatever follows
    }
    const std::string s = fullWidthToAscii(gbk);
    return numberLength(s, skipBlanks(s, 0)) > 0;
}

std::int32_t toInteger(std::string_view gbk) {
    const std::string s = fullWidthToAscii(gbk);
    std::size_t i = skipBlanks(s, 0);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    // One above the largest 32-bit value, so that after negation the smallest, -2147483648, can
    // still be reached. A positive value stopped here is brought down by the final clamp.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        // Capping after each digit keeps the next step at 21474836489 or less, so a digit string
        // of any length cannot overflow 64 bits.
        value = std::min<std::int64_t>(value * 10 + (s[i] - '0'), kLimit);
    }
    if (negative) {
        value = -value;
    }
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

std::int32_t truncateToInt32(double value) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    const double whole = std::trunc(value);
    // The limits are tested as doubles before the cast, since casting a value out of range is
    // undefined. Infinities end at the limits too; 2.9 becomes 2 and -2.9 becomes -2.
    if (whole >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (whole <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(whole);
}

std::string fromNumber(double value) {
    if (value == 0.0) {
        return "0";  // also for −0
    }
    // to_chars rather than printf: printf follows the C locale, which Qt sets from the environment.
    char buffer[64];
    // With 13 significant digits the longest result is about 20 characters, as in
    // -1.234567890123e-308, so the buffer always suffices. The rounding also hides binary noise:
    // 0.1 + 0.2 gives "0.3".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
    // to_chars writes no terminating zero, so the end comes from result.ptr.
    return std::string(buffer, result.ptr);
}

std::string fromInteger(std::int64_t value) { return std::to_string(value); }

std::string fromBool(bool value) { return value ? std::string("\xD5\xE6") : std::string("\xBC\xD9"); }

int compareText(std::string_view a, std::string_view b) {
    // Without a zero byte find gives npos, which min turns into the full length.
    a = a.substr(0, std::min(a.find('\0'), a.size()));
    b = b.substr(0, std::min(b.find('\0'), b.size()));
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Plain char may be signed, and a lead byte such as D5 would then sort before ASCII.
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace quorvel::text
