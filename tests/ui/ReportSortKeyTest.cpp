// The keys the report sort compares: text-to-date-time with its separators and validity rules, the
// continuous date-time scale, and the upper-casing that leaves double-byte characters alone.

#include <gtest/gtest.h>

#include <cmath>

#include "ui/SortKey.h"

namespace quorvel::ui {
namespace {

// Checks how texts become sort keys. A date text is first read to an optional day number, counted
// from 1899-12-30 with the time as a fraction of a day, and that number is then turned into a key
// that rises with time. Texts that can't be read share the key below with the first day, so they
// sort to the early end instead of failing. Text keys are checked separately, with and without
// folding, on GBK bytes where a letter's code may be the second half of a character.
constexpr double kFallback = -657434;  // 100-01-01, the day number of every text that is no date-time

struct DateCase {
    const char* name;
    std::string text;  // GBK
    // Empty when the text must be refused. Before the base date the time still adds to the size of
    // the number, so 06:00 on 1899-12-29 is -1.25, not -0.75.
    std::optional<double> dayNumber;
};

class TextToDateTime : public ::testing::TestWithParam<DateCase> {};

TEST_P(TextToDateTime, readsTheDayNumber) {
    const DateCase& c = GetParam();
    const std::optional<double> d = textToDateTime(c.text);
    // Has to be an ASSERT: the branch below dereferences the expected number once the result has
    // one.
    ASSERT_EQ(d.has_value(), c.dayNumber.has_value()) << c.text;
    if (d) {
        EXPECT_DOUBLE_EQ(*d, *c.dayNumber);
        // A negative day number has its fraction mirrored around the whole day: -1.25 gives 2 * -1
        // + 1.25 = -0.75. The formula knows no clamping, so a row with a time on the first or last
        // day doesn't belong in this table.
        EXPECT_DOUBLE_EQ(dateTimeSortKey(c.text), *d >= 0 ? *d : 2 * std::trunc(*d) - *d);
    } else {
        EXPECT_EQ(dateTimeSortKey(c.text), kFallback);
    }
}

// Units are written as GBK bytes, and each literal is split after them because a hex escape
// swallows every hex digit that follows: "\xEA8" would be one escape. Times are fractions of 24
// hours, so 18:00 adds 0.75. The refused rows sit next to accepted ones: year 99 against 100, 29
// February 1900 against 2000, and a blank between date fields against a blank after the day.
INSTANTIATE_TEST_SUITE_P(
    , TextToDateTime,
    ::testing::Values(
        DateCase{"dashes", "2020-08-24", 44067}, DateCase{"slashes", "2020/8/24", 44067},
        DateCase{"dots", "2020.08.24", 44067}, DateCase{"colons", "2020:08:24", 44067},
        DateCase{"units",
                 "2020\xC4\xEA"
                 "8\xD4\xC2"
                 "24\xC8\xD5",
                 44067},  // 2020年8月24日
        DateCase{"noSeparators", "20200824", 44067},
        DateCase{"fullWidth", "\xA3\xB2\xA3\xB0\xA3\xB2\xA3\xB0\xA3\xAD\xA3\xB0\xA3\xB8\xA3\xAD\xA3\xB2\xA3\xB4",
                 44067},
        DateCase{"separatorAfterDay", "2020-08-24-", 44067}, DateCase{"blankAfterDay", "2020-08-24 ", 44067},
        DateCase{"hourOnly", "2020-08-24 12", 44067.5}, DateCase{"hourAndMinute", "2020-08-24 18:00", 44067.75},
        DateCase{"fullTime", "2020/8/24 06:00:00", 44067.25},
        DateCase{"timeUnits",
                 "2020-08-24\xC8\xD5"
                 "6\xCA\xB1"
                 "0\xB7\xD6"
                 "0\xC3\xEB",
                 44067.25},  // 日6时0分0秒
        DateCase{"timeWithoutSeparators", "20200824060000", 44067.25}, DateCase{"baseDate", "1899-12-30", 0},
        DateCase{"baseDateMorning", "1899-12-30 06:00", 0.25},
        DateCase{"dayBeforeBaseMorning", "1899-12-29 06:00", -1.25},
        DateCase{"dayBeforeBaseEvening", "1899-12-29 18:00", -1.75}, DateCase{"firstDay", "100-01-01", -657434},
        DateCase{"firstDayPadded", "0100-01-01", -657434}, DateCase{"lastDay", "9999-12-31", 2958465},
        DateCase{"leapDay", "2020-02-29", 43890}, DateCase{"leapCentury", "2000-02-29", 36585},
        DateCase{"empty", "", std::nullopt}, DateCase{"yearTooSmall", "99-01-01", std::nullopt},
        DateCase{"yearOnly", "2020", std::nullopt}, DateCase{"dayMissing", "2020-08", std::nullopt},
        DateCase{"monthZero", "2020-00-10", std::nullopt}, DateCase{"monthThirteen", "2020-13-01", std::nullopt},
        DateCase{"february30", "2020-02-30", std::nullopt}, DateCase{"february29NotLeap", "2019-02-29", std::nullopt},
        DateCase{"february29Century", "1900-02-29", std::nullopt}, DateCase{"april31", "2020-04-31", std::nullopt},
        DateCase{"hour24", "2020-08-24 24:00", std::nullopt}, DateCase{"minute60", "2020-08-24 12:60", std::nullopt},
        DateCase{"second60", "2020-08-24 12:00:60", std::nullopt},
        DateCase{"textAfterTheDay", "2020-08-24x", std::nullopt},
        DateCase{"twoSeparators", "2020--08-24", std::nullopt},
        DateCase{"blankOnlyAfterTheDay", "2020 08 24", std::nullopt},
        DateCase{"separatorAfterSecond", "2020-08-24 12:00:00:", std::nullopt},
        DateCase{"unitOfTheWrongField",
                 "2020\xD4\xC2"
                 "8\xD4\xC2"
                 "24",
                 std::nullopt},  // 2020月8月24
        DateCase{"leadingBlank", " 2020-08-24", std::nullopt}, DateCase{"notADate", "abc", std::nullopt}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(DateTimeSortKey, timeBeforeTheBaseDateRunsForwardOnOneScale) {
    // The raw numbers are -1.25 and -1.75, which would put the evening before the morning;
    // mirrored, they are -0.75 and -0.25 and run forward.
    EXPECT_EQ(dateTimeSortKey("1899-12-29 06:00"), -0.75);
    EXPECT_EQ(dateTimeSortKey("1899-12-29 18:00"), -0.25);
    // One second before midnight stays just under the next day's key: here slightly below -1, and
    // in the next line slightly below 0.
    EXPECT_LT(dateTimeSortKey("1899-12-28 23:59:59"), dateTimeSortKey("1899-12-29"));
    EXPECT_LT(dateTimeSortKey("1899-12-29 23:59:59"), dateTimeSortKey("1899-12-30"));
}

TEST(DateTimeSortKey, dayNumbersAreClampedToTheFirstAndLastDay) {
    // Past the last day's midnight, and past the first day's (counting back), every time is clamped.
    EXPECT_EQ(dateTimeSortKey("9999-12-31 23:59:59"), 2958465);
    // The raw number is -657434.5, below the first day, so it is clamped before mirroring.
    // Unclamped, the key would be -657433.5 and noon would sort after midnight.
    EXPECT_EQ(dateTimeSortKey("100-01-01 12:00"), kFallback);
    EXPECT_EQ(dateTimeSortKey("2020-02-30"), kFallback);
    // A refused text ties with the first day, so the earliest date that sorts after it is the
    // second day.
    EXPECT_LT(dateTimeSortKey("2020-02-30"), dateTimeSortKey("100-01-02"));
}

TEST(DateTimeSortKey, bothWrittenFormsGiveOneKey) {
    EXPECT_EQ(dateTimeSortKey("2020\xC4\xEA"
                              "8\xD4\xC2"
                              "24\xC8\xD5"),
              dateTimeSortKey("2020-08-24"));
}

// The folded text is what the key must be when case is ignored. The case-sensitive key is derived
// from the input text in the test itself.
struct UpperCase {
    const char* name;
    std::string text;
    std::string folded;
};

class TextSortKey : public ::testing::TestWithParam<UpperCase> {};

TEST_P(TextSortKey, foldsAsciiLettersOnly) {
    EXPECT_EQ(textSortKey(GetParam().text, false), GetParam().folded);
    // Going through c_str() cuts the expected text at its first zero byte, so the case-sensitive
    // key must stop there too, though nothing is folded.
    EXPECT_EQ(textSortKey(GetParam().text, true), std::string(GetParam().text.c_str()));
}

// Folding has to step over two bytes after a lead byte. In D5 C5 81 61 62 the 61 completes the
// second character and stays, while the 62 stands alone and becomes 42. A lead byte with nothing
// after it is kept as it is. The zero-byte row passes its length, 5, because a plain literal would
// already end at the zero and test nothing.
INSTANTIATE_TEST_SUITE_P(, TextSortKey,
                         ::testing::Values(UpperCase{"ascii", "abc XYZ 09 {z}", "ABC XYZ 09 {Z}"},
                                           UpperCase{"trailByteInAToZKept", "\x81\x61\x81\x7A", "\x81\x61\x81\x7A"},
                                           UpperCase{"letterAfterDoubleByteFolded",
                                                     "\xD5\xC5"
                                                     "ab",
                                                     "\xD5\xC5"
                                                     "AB"},
                                           UpperCase{"highByteThenLetterPairs",
                                                     "\xD5\xC5\x81"
                                                     "ab",
                                                     "\xD5\xC5\x81"
                                                     "aB"},
                                           UpperCase{"leadByteAtTheEnd", "a\x81", "A\x81"},
                                           // 80 and FF lead no character in GBK: the letter after is one
                                           UpperCase{"byte80IsNoLead",
                                                     "\x80"
                                                     "a",
                                                     "\x80"
                                                     "A"},
                                           UpperCase{"byteFFIsNoLead",
                                                     "\xFF"
                                                     "a",
                                                     "\xFF"
                                                     "A"},
                                           UpperCase{"stopsAtZeroByte", std::string("ab\0cd", 5), "AB"},
                                           UpperCase{"empty", "", ""}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace quorvel::ui
