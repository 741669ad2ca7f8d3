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

// A text from a file as a terminal is shown it: nothing in it can drive the terminal, a long one is cut
// naming its whole length, and the rest is as it was.
TEST(TerminalSafe, escapesControlsAndCutsLongTexts) {
    const struct {
        std::string text;
        std::size_t longest;
        std::string shown;
    } cases[] = {
        {"张三", 10, "张三"},
        {"\x1B[2K\r一致", 20, "\\x1B[2K\\r一致"},
        {"a\tb\nc\\d", 20, "a\\tb\\nc\\\\d"},
        {std::string("\0\x7F", 2), 20, "\\x00\\x7F"},
        {"\xC2\x9B\xE2\x80\xAE", 20, "\\u{9B}\\u{202E}"},
        {"\xFF\xFE", 20, "\\xFF\\xFE"},                    // no UTF-8
        {"一二三四五", 5, "一二三四五"},                   // the last that is shown whole
        {"一二三四五六", 5, "一二三四五…[6 characters]"},  // the first that is cut
        {std::string(1 << 20, 'y'), 3, "yyy…[1048576 characters]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(terminalSafe(c.text, c.longest), c.shown) << c.text.substr(0, 40);
    }
}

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
