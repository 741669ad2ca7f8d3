// UTF-8 to UTF-16 for the writers, at each boundary of strict UTF-8: the last valid sequence and the
// first invalid one beside it, for every lead byte range.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "workbook/write/Utf.h"

namespace quorvel::workbook {
namespace {

struct UtfCase {
    const char* name;
    std::string utf8;
    std::optional<std::u16string> utf16;  // nullopt: invalid
};

class Utf : public ::testing::TestWithParam<UtfCase> {};

TEST_P(Utf, convertsValidUtf8AndRefusesTheRest) {
    const UtfCase& c = GetParam();
    std::u16string out;
    EXPECT_EQ(appendUtf16(c.utf8, out), c.utf16.has_value());
    if (c.utf16) {
        EXPECT_EQ(out, *c.utf16);
        EXPECT_EQ(utf16Length(c.utf8), c.utf16->size());
    } else {
        EXPECT_EQ(utf16Length(c.utf8), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(Boundaries, Utf,
                         ::testing::Values(UtfCase{"Empty", "", u""}, UtfCase{"Ascii", "a\x7F", u"a\x7F"},
                                           UtfCase{"LoneContinuation", "\x80", std::nullopt},
                                           UtfCase{"OverlongTwoBytes", "\xC1\xBF", std::nullopt},
                                           UtfCase{"LowestTwoBytes", "\xC2\x80", u"\x80"},
                                           UtfCase{"HighestTwoBytes", "\xDF\xBF", u"\x7FF"},
                                           UtfCase{"OverlongThreeBytes", "\xE0\x9F\xBF", std::nullopt},
                                           UtfCase{"LowestThreeBytes", "\xE0\xA0\x80", u"\x800"},
                                           UtfCase{"BelowSurrogates", "\xED\x9F\xBF", u"\xD7FF"},
                                           UtfCase{"FirstSurrogate", "\xED\xA0\x80", std::nullopt},
                                           UtfCase{"LastSurrogate", "\xED\xBF\xBF", std::nullopt},
                                           UtfCase{"AboveSurrogates", "\xEE\x80\x80", u"\xE000"},
                                           UtfCase{"OverlongFourBytes", "\xF0\x8F\xBF\xBF", std::nullopt},
                                           UtfCase{"LowestFourBytes", "\xF0\x90\x80\x80", u"\xD800\xDC00"},
                                           UtfCase{"HighestCodePoint", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
                                           UtfCase{"AboveHighest", "\xF4\x90\x80\x80", std::nullopt},
                                           UtfCase{"LeadF5", "\xF5\x80\x80\x80", std::nullopt},
                                           UtfCase{"CutShort", "a\xE4\xB8", std::nullopt},
                                           UtfCase{"ContinuationMissing",
                                                   "\xE4"
                                                   "a\xB8",
                                                   std::nullopt},
                                           UtfCase{"Mixed", "统计😀", u"统计\xD83D\xDE00"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace quorvel::workbook
