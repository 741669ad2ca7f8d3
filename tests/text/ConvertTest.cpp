/*
 * Pins down how GBK text turns into numbers and back, how full-width forms become ASCII, and how
 * two texts compare. The larger groups are table-driven: a row struct holds input and expected
 * result, a parameterized fixture runs one check per row, and the instantiation at the end of the
 * group feeds the table in. A new case there is therefore just a new row. Byte strings go through
 * hex() in many checks, so that a failure shows bytes instead of unreadable GBK.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "text/Convert.h"
#include "text/Gb18030.h"
#include "text/TextTestUtil.h"

namespace quorvel::text {
namespace {

using namespace std::literals;
using test::hex;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// ---- Full-width forms ------------------------------------------------------------------------------

TEST(FullWidthToAscii, replacesTheListedFormsAndKeepsEverythingElse) {
    EXPECT_EQ(fullWidthToAscii(gbk("１２．５")), "12.5");
    EXPECT_EQ(fullWidthToAscii(gbk("！～")), "!~");  // A3A1 and A3FE, the ends of the block
    // The literal is split because a hex escape takes in every hex digit that follows: "\xA1a"
    // would be read as one escape. The pairs A1A1, A1AB, A1EE and A1EF become a blank, a tilde and
    // two asterisks.
    EXPECT_EQ(fullWidthToAscii("\xA1\xA1"
                               "a\xA1\xAB"
                               "b\xA1\xEE\xA1\xEF"),
              " a~b**");
    EXPECT_EQ(hex(fullWidthToAscii(gbk("男３女"))), hex(gbk("男3女")));
    // A3A0 lies just outside the block; four-byte and lone lead bytes stay as they are.
    EXPECT_EQ(hex(fullWidthToAscii("\xA3\xA0")), "A3 A0");
    EXPECT_EQ(hex(fullWidthToAscii(gbk("䌹😀"))), hex(gbk("䌹😀")));
    EXPECT_EQ(hex(fullWidthToAscii("1\xA3")), "31 A3");
    // A byte that leads no character stands alone, so the full-width form after it is still replaced.
    EXPECT_EQ(hex(fullWidthToAscii("\x80\xA3\xB1")), "80 31");
    // 0x20 cannot be the second byte of a character, so C4 must not swallow it; both stay, and A3
    // B1 becomes 31.
    EXPECT_EQ(hex(fullWidthToAscii("\xC4\x20\xA3\xB1")), "C4 20 31");
}

// ---- Number to 32-bit field ------------------------------------------------------------------------

TEST(TruncateToInt32, goesTowardZeroAndStopsAtTheLimits) {
    constexpr double kMax = 2147483647.0;
    constexpr double kMin = -2147483648.0;
    // A plain cast of NaN or of an out-of-range double to a 32-bit integer is undefined in C++, so
    // these rows fix the result: NaN gives 0 and values beyond either end give that end. The
    // limits and the half steps beside them are exact in a double.
    const std::pair<double, std::int32_t> cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {85.9, 85},
        {-85.9, -85},
        {kMax - 1, 2147483646},
        {kMax, 2147483647},
        {kMax + 0.5, 2147483647},
        {kMax + 1, 2147483647},
        {kMin + 1, -2147483647},
        {kMin, std::numeric_limits<std::int32_t>::min()},
        {kMin - 0.5, std::numeric_limits<std::int32_t>::min()},
        {kMin - 1, std::numeric_limits<std::int32_t>::min()},
        {1e300, 2147483647},
        {kInfinity, 2147483647},
        {-kInfinity, std::numeric_limits<std::int32_t>::min()},
        {std::nan(""), 0},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(truncateToInt32(value), expected) << value;
    }
}

// ---- Text to number --------------------------------------------------------------------------------

struct NumberCase {
    const char* name;
    // GoogleTest finds this friend by argument-dependent lookup and prints the row's name in place
    // of a dump of its bytes.
    friend void PrintTo(const NumberCase& row, std::ostream* os) { *os << row.name; }
    std::string text;  // GBK
    double expected;
};

class ToNumber : public testing::TestWithParam<NumberCase> {};

// The comparison is exact, so parsing must yield the same double as the compiler does for the
// literal. Exact equality also works for the infinite rows, where a difference-based tolerance
// would compute NaN.
TEST_P(ToNumber, takesTheLongestLeadingNumber) {
    const NumberCase& c = GetParam();
    EXPECT_EQ(toNumber(c.text), c.expected) << hex(c.text);
}

// An exponent counts only if at least one digit follows it: "1e+x" falls back to 1, while "5.e2"
// gives 500. A point needs a digit on one side, so "5." is 5 but "." is 0. Text without a leading
// number gives 0, and overflow gives infinity with the sign kept.
const NumberCase kNumbers[] = {
    {"decimal", "85.5", 85.5},
    // Plain digits are read at once; the characters either side of '0'..'9' end the number there.
    {"everyDigit", "9876543210", 9876543210},
    {"slashEndsADate", "2024/9/1", 2024},
    {"colonEndsATime", "12:30", 12},
    {"blanksSignAndTail", "  -3.7abc", -3.7},
    {"notANumber", "abc", 0},
    {"fullWidthDigits", "\xA3\xB9\xA3\xB0", 90},
    {"fullWidthSignPointAndBlank", gbk("\u3000－１．５"), -1.5},
    {"exponent", "1e3", 1000},
    {"exponentWithSign", "2.5E-2", 0.025},
    {"exponentWithoutDigits", "1e", 1},
    {"exponentSignWithoutDigits", "1e+x", 1},
    {"leadingPoint", ".5", 0.5},
    {"negativeLeadingPoint", "-.5", -0.5},
    {"trailingPoint", "5.", 5},
    {"pointAndExponent", "5.e2", 500},
    {"plusAlone", "+", 0},
    {"pointAlone", ".", 0},
    {"empty", "", 0},
    {"blankBetweenSignAndDigits", "- 3", 0},
    {"doubleSign", "--3", 0},
    {"secondPointEnds", "1.2.3", 1.2},
    {"fractionalExponentStops", "1e3.5", 1000},
    {"commaEnds", "1,000", 1},
    {"hexIsNotRead", "0x1A", 0},
    {"allBlanks", " \t\r\n", 0},
    {"followedByChinese", gbk("85分"), 85},
    {"chineseFirst", gbk("约85"), 0},
    {"overflowIsInfinite", "1e400", kInfinity},
    {"negativeOverflow", "-1e400", -kInfinity},
    {"manyDigitsOverflow", std::string(400, '9'), kInfinity},
    {"underflowIsZero", "1e-400", 0},
    {"longZeroFractionUnderflows", "0." + std::string(400, '0') + "1", 0},
};

INSTANTIATE_TEST_SUITE_P(Convert, ToNumber, testing::ValuesIn(kNumbers), test::RowName());

// toNumber returns 0 both for "abc" and for "-0"; this predicate tells the two apart. "0x1A" and
// "1e" count as numbers because the leading 0 or 1 is already complete. The s suffix makes every
// element a std::string, as the deduced list type requires.
TEST(StartsWithNumber, isTrueExactlyWhenToNumberFindsANumber) {
    for (const std::string& text : {"85.5"s, " -3"s, "-0"s, "0x1A"s, ".5"s, "1e"s, gbk("．５"), gbk("\u3000９")}) {
        EXPECT_TRUE(startsWithNumber(text)) << hex(text);
    }
    for (const std::string& text : {""s, "+"s, "."s, "-."s, "e5"s, "abc"s, "- 3"s, gbk("约85")}) {
        EXPECT_FALSE(startsWithNumber(text)) << hex(text);
    }
}

// ---- Text to integer -------------------------------------------------------------------------------

struct IntegerCase {
    const char* name;
    friend void PrintTo(const IntegerCase& row, std::ostream* os) { *os << row.name; }
    std::string text;  // GBK
    std::int32_t expected;
};

class ToInteger : public testing::TestWithParam<IntegerCase> {};

TEST_P(ToInteger, takesTheLeadingInteger) {
    EXPECT_EQ(toInteger(GetParam().text), GetParam().expected) << hex(GetParam().text);
}

// Unlike toNumber, reading stops at a point or an exponent, so "2e3" is 2 and "3.9" is 3. Values
// out of range stop at the nearer limit. The row of forty nines exceeds 64 bits too, so a wider
// accumulator alone would not be enough.
const IntegerCase kIntegers[] = {
    {"className", gbk("3班"), 3},
    {"negative", "-3", -3},
    {"blanksAndTail", " 12x", 12},
    {"notANumber", "x", 0},
    {"empty", "", 0},
    {"plusSign", "+4", 4},
    {"decimalPartIgnored", "3.9", 3},
    {"exponentIgnored", "2e3", 2},
    {"fullWidthDigits", gbk("１２"), 12},
    {"fullWidthMinus", gbk("－１２"), -12},
    {"fullWidthBlank", gbk("\u3000７"), 7},
    {"signAlone", "-", 0},
    {"largest", "2147483647", std::numeric_limits<std::int32_t>::max()},
    {"smallest", "-2147483648", std::numeric_limits<std::int32_t>::min()},
    {"aboveLargestSaturates", "2147483648", std::numeric_limits<std::int32_t>::max()},
    {"belowSmallestSaturates", "-99999999999", std::numeric_limits<std::int32_t>::min()},
    {"hugeSaturates", std::string(40, '9'), std::numeric_limits<std::int32_t>::max()},
    {"leadingZeros", "007", 7},
};

INSTANTIATE_TEST_SUITE_P(Convert, ToInteger, testing::ValuesIn(kIntegers), test::RowName());

// ---- Number to text --------------------------------------------------------------------------------

struct FromNumberCase {
    const char* name;
    friend void PrintTo(const FromNumberCase& row, std::ostream* os) { *os << row.name; }
    double value;
    const char* expected;
};

class FromNumber : public testing::TestWithParam<FromNumberCase> {};

TEST_P(FromNumber, writesAtMostThirteenSignificantDigits) {
    EXPECT_EQ(fromNumber(GetParam().value), GetParam().expected);
}

// Fixed notation holds for decimal exponents from -4 to 12, judged after rounding to thirteen
// digits: 9999999999999.5 rounds up to 10000000000000, whose exponent is 13, and so prints as
// "1e+13". Trailing zeros are dropped, and the exponent has at least two digits. Negative zero
// must lose its sign, which printf's %g would keep.
const FromNumberCase kFromNumbers[] = {
    {"oneDecimal", 85.5, "85.5"},
    {"whole", 90, "90"},
    {"belowOne", 0.29, "0.29"},
    {"twoDecimals", 173.66, "173.66"},
    {"negative", -85.5, "-85.5"},
    {"zero", 0.0, "0"},
    {"negativeZero", -0.0, "0"},
    {"binaryNoiseRoundedAway", 0.1 + 0.2, "0.3"},
    {"average", 1.0 / 3.0, "0.3333333333333"},
    {"averageRoundsUp", 2.0 / 3.0, "0.6666666666667"},
    {"thirteenDigitsFixed", 9999999999999.0, "9999999999999"},
    {"exponent12StaysFixed", 1234567890123.4, "1234567890123"},
    {"exponent13IsScientific", 1e13, "1e+13"},
    {"fourteenDigitsRounded", 12345678901234.0, "1.234567890123e+13"},
    {"roundingCarriesIntoExponent13", 9999999999999.5, "1e+13"},
    {"exponentMinus4StaysFixed", 0.0001, "0.0001"},
    {"exponentMinus5IsScientific", 1e-5, "1e-05"},
    {"smallWithDigits", 1.25e-7, "1.25e-07"},
};

INSTANTIATE_TEST_SUITE_P(Convert, FromNumber, testing::ValuesIn(kFromNumbers), test::RowName());

// Holds only for values that thirteen significant digits identify. 1.0 / 3.0 would not belong
// here, since "0.3333333333333" reads back as a different double.
TEST(FromNumber, textReadsBackAsTheSameNumber) {
    for (const double value : {85.5, 0.29, 173.66, -3.7, 1e13, 1e-5, 12345.678}) {
        EXPECT_EQ(toNumber(fromNumber(value)), value) << fromNumber(value);
    }
}

TEST(FromInteger, writesPlainDecimal) {
    EXPECT_EQ(fromInteger(0), "0");
    EXPECT_EQ(fromInteger(42), "42");
    EXPECT_EQ(fromInteger(-7), "-7");
    // The smallest 64-bit value has no positive counterpart in its type, so negating it before
    // writing the digits would overflow.
    EXPECT_EQ(fromInteger(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

TEST(FromBool, writesZhenOrJiaInGbk) {
    // The literal bytes check the result independently of gbk(), which the two lines below rely
    // on.
    EXPECT_EQ(hex(fromBool(true)), "D5 E6");
    EXPECT_EQ(hex(fromBool(false)), "BC D9");
    EXPECT_EQ(fromBool(true), gbk("真"));
    EXPECT_EQ(fromBool(false), gbk("假"));
}

// ---- Text comparison -------------------------------------------------------------------------------

struct CompareCase {
    const char* name;
    friend void PrintTo(const CompareCase& row, std::ostream* os) { *os << row.name; }
    // Views keep their length, so a row such as "a\0b"sv reaches compareText with the zero byte
    // and what follows it; a plain C string would end there.
    std::string_view a;
    std::string_view b;
    int sign;  // of compareText(a, b)
};

class CompareText : public testing::TestWithParam<CompareCase> {};

// Reduces a result to -1, 0 or 1, because the tests rely only on its sign and not its size.
int sign(int v) { return (v > 0) - (v < 0); }

// Each row runs in both orders, so swapping the arguments must flip the sign and equal texts must
// give 0 either way.
TEST_P(CompareText, comparesUnsignedBytesUpToTheFirstZero) {
    const CompareCase& c = GetParam();
    EXPECT_EQ(sign(compareText(c.a, c.b)), c.sign) << hex(c.a) << " vs " << hex(c.b);
    EXPECT_EQ(sign(compareText(c.b, c.a)), -c.sign) << hex(c.b) << " vs " << hex(c.a);
}

// Bytes compare as unsigned: B0 is 176 and sorts above "a" (97), whereas as a signed char it would
// be -80 and sort below. A zero byte ends the text, so "a\0zzz" counts as "a": equal to "a" and,
// as a prefix, smaller than "ab".
const CompareCase kComparisons[] = {
    {"equal", "abc", "abc", 0},
    {"firstDifferenceDecides", "abd", "abc", 1},
    {"prefixIsSmaller", "ab", "abc", -1},
    {"emptyIsSmallest", "", "\x01", -1},
    {"bothEmpty", "", "", 0},
    {"highByteAboveAscii", "\xB0", "a", 1},
    {"highBytesUnsigned", "\xFF", "\x80", 1},
    {"gbkOrderNanBeforeNv", "\xC4\xD0", "\xC5\xAE", -1},
    {"noCaseFolding", "A", "a", -1},
    {"noTrimming", " a", "a", -1},
    {"trailingBlankCounts", "a ", "a", 1},
    {"stopsAtZeroByte", "a\0b"sv, "a\0c"sv, 0},
    {"zeroByteEndsTheText", "a\0zzz"sv, "a", 0},
    {"zeroByteMakesAPrefix", "a\0zzz"sv, "ab", -1},
};

INSTANTIATE_TEST_SUITE_P(Convert, CompareText, testing::ValuesIn(kComparisons), test::RowName());

}  // namespace
}  // namespace quorvel::text
