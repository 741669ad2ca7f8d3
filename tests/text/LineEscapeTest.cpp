#include <gtest/gtest.h>

#include <string>

#include "text/AsciiCase.h"
#include "text/LineEscape.h"

namespace quorvel::text {
namespace {

struct EscapeCase {
    const char* name;
    std::string text;
    std::string kept;     // Backslash::Kept
    std::string escaped;  // Backslash::Escaped
};

class LineEscape : public testing::TestWithParam<EscapeCase> {};

TEST_P(LineEscape, writesLineBreaksAndTabsAsEscapes) {
    EXPECT_EQ(escapedForLine(GetParam().text, Backslash::Kept), GetParam().kept);
    EXPECT_EQ(escapedForLine(GetParam().text, Backslash::Escaped), GetParam().escaped);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LineEscape,
    testing::Values(EscapeCase{"plain", "张三 A1", "张三 A1", "张三 A1"},
                    EscapeCase{"breaks", "a\r\nb\tc", "a\\r\\nb\\tc", "a\\r\\nb\\tc"},
                    EscapeCase{"backslash", "C:\\t", "C:\\t", "C:\\\\t"},
                    // 0x5C as the trail byte of a GBK character ("\x95\x5C") must survive the kept form.
                    EscapeCase{"gbkTrailByte", "\x95\x5C\n", "\x95\x5C\\n", "\x95\\\\\\n"},
                    EscapeCase{"empty", "", "", ""}),
    [](const testing::TestParamInfo<EscapeCase>& row) { return std::string(row.param.name); });

TEST(AsciiCase, foldsOnlyAsciiLetters) {
    EXPECT_EQ(asciiLowered("Sheet1.XLSX"), "sheet1.xlsx");
    // Lead and trail bytes of GBK and UTF-8 above 0x7F are never touched.
    EXPECT_EQ(asciiLowered("\xC4\xE3Z@["), "\xC4\xE3z@[");
    EXPECT_TRUE(equalsIgnoringAsciiCase("[ZD]", "[zd]"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("zd", "zd "));
    EXPECT_FALSE(equalsIgnoringAsciiCase("\xC4", "\xE4"));
}

}  // namespace
}  // namespace quorvel::text
