/*
 * Runs rewriteSections on texts held in memory and compares the complete output bytes, so a stray
 * change to an untouched line fails as surely as a wrong value. A table of cases fixes the layout
 * rules, a second test parses the result back with Profile, a third lists input that must be
 * refused, and the last pins how detectEncoding classifies a text. Non-ASCII keys and values are
 * passed in as GB18030 whatever the encoding of the text being rewritten; the output follows that
 * text's encoding.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ini/Profile.h"
#include "platform/ini/ProfileWriter.h"
#include "text/Gb18030.h"

namespace quorvel::ini {
namespace {

using text::gbk;

// `name` becomes the end of the generated test's name, so it must be unique and made of letters,
// digits or underscores. `after` is written with the line ends expected outside Windows.
struct RewriteCase {
    const char* name;
    std::string before;
    std::vector<SectionText> sections;
    std::string after;
};

class RewriteSections : public testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteSections, keepsEveryOtherLineAndRewritesTheSection) {
    const Rewrite rewrite = rewriteSections(GetParam().before, GetParam().sections);
    ASSERT_TRUE(rewrite.ok()) << text::gb18030ToUtf8Lossy(rewrite.error);
    std::string after = GetParam().after;
#ifdef _WIN32
    // A text without a line end of its own gets the system's: CR LF on Windows.
    if (GetParam().before.find('\n') == std::string::npos) {
        // The insertion moves the '\n' to at + 1, so the search resumes at at + 2; starting one
        // earlier would find the same '\n' forever. In "a\nb\n" the first hit is at 1, and the
        // next search starts at 3.
        for (std::size_t at = after.find('\n'); at != std::string::npos; at = after.find('\n', at + 2)) {
            after.insert(at, 1, '\r');
        }
    }
#endif
    EXPECT_EQ(rewrite.bytes, after);
}

// Keys already present keep the file's order and take the spelling given; new ones follow the last
// key kept, ahead of any blank line. Given b, a, c for a section holding a, b and b1, the result
// is a, b, c with b1 gone. A section that has to be added is set off by a blank line unless the
// text was empty. A value gets an outer pair of quotes only where reading would strip something:
// "" is written as """", while a"b stays bare.
INSTANTIATE_TEST_SUITE_P(
    Cases, RewriteSections,
    testing::Values(
        RewriteCase{"newFileGetsTheSection", "", {{"zd", {{"a", "001"}, {"a1", "3"}}}}, "[zd]\na=001\na1=3\n"},
        RewriteCase{"emptySectionIsNotCreated", "; note\n", {{"apart", {}}}, "; note\n"},
        RewriteCase{"keysReplacedInPlaceOthersDroppedCommentsKept",
                    "; top\n[zd]\n; locks\na=001\nb=002\n\n; gap\nb1=4\n[other]\nx=1\n",
                    {{"zd", {{"b", "009"}, {"a", "001"}, {"c", "003"}}}},
                    "; top\n[zd]\n; locks\na=001\nb=009\nc=003\n\n; gap\n[other]\nx=1\n"},
        RewriteCase{
            "keysMatchWithoutCaseAndDuplicatesGo", "[ZD]\nA=1\na=2\nkeyonly\n", {{"zd", {{"a", "5"}}}}, "[ZD]\na=5\n"},
        RewriteCase{"crlfFileStaysCrlfAndGainsASection",
                    "[x]\r\nk=v\r\n",
                    {{"together", {{"g1", "001,002"}}}},
                    "[x]\r\nk=v\r\n\r\n[together]\r\ng1=001,002\r\n"},
        RewriteCase{"lastLineWithoutLineEnd", "[zd]\na=1", {{"zd", {{"a", "1"}, {"b", "2"}}}}, "[zd]\na=1\nb=2\n"},
        RewriteCase{"onlyTheFirstSectionOfANameIsRewritten",
                    "[zd]\na=1\n[zd]\na=9\n",
                    {{"zd", {{"a", "2"}}}},
                    "[zd]\na=2\n[zd]\na=9\n"},
        RewriteCase{"sectionWithOnlyCommentsGetsKeysAfterItsHeader",
                    "[apart]\n; p1=001 002\n\n[zd]\n",
                    {{"apart", {{"p1", "003 004"}}}},
                    "[apart]\np1=003 004\n; p1=001 002\n\n[zd]\n"},
        RewriteCase{"valuesThatTheReaderWouldTrimOrUnquoteAreQuoted",
                    "",
                    {{"s", {{"a", " x "}, {"b", "'q'"}, {"c", "\"\""}, {"d", ""}, {"e", "a\"b"}}}},
                    "[s]\na=\" x \"\nb=\"'q'\"\nc=\"\"\"\"\nd=\ne=a\"b\n"},
        RewriteCase{"utf8WithMarkKeepsMarkAndGetsUtf8",
                    "\xEF\xBB\xBF; 说明\n[together]\n双胞胎=001 002\n",
                    {{"together", {{gbk("双胞胎"), "001 002 003"}}}},
                    "\xEF\xBB\xBF; 说明\n[together]\n双胞胎=001 002 003\n"},
        RewriteCase{"gbkFileGetsGbk",
                    gbk("; 说明\n[together]\n"),
                    {{"together", {{gbk("双胞胎"), "001"}}}},
                    gbk("; 说明\n[together]\n双胞胎=001\n")}),
    [](const testing::TestParamInfo<RewriteCase>& param) { return std::string(param.param.name); });

// The comparison covers order as well as content. The third text holds "A=old", which matches "a"
// and is already first, so the order given survives; the second holds only "z", which is dropped.
TEST(RewriteSections, whatIsWrittenReadsBackAsGiven) {
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"a", "001"}, {"a1", "3"}, {"b", " padded "}, {"c", "'quoted'"}, {"d", ""}, {gbk("组一"), gbk("学号 甲，乙")}};
    for (const std::string& before :
         {std::string(), std::string("\xEF\xBB\xBF[zd]\r\nz=1\r\n"), gbk("; 旧文件\n[zd]\nA=old\n[keep]\nk=v\n")}) {
        const Rewrite rewrite = rewriteSections(before, {{"zd", entries}});
        ASSERT_TRUE(rewrite.ok()) << text::gb18030ToUtf8Lossy(rewrite.error);
        const Profile profile = Profile::parse(rewrite.bytes);
        EXPECT_EQ(profile.entries("zd"), entries);
        if (before.find("[keep]") != std::string::npos) {
            EXPECT_EQ(profile.value("keep", "k"), "v");
        }
    }
}

// Each case must fail with no bytes at all, so a caller cannot mistake a partial result for a file
// to save.
TEST(RewriteSections, refusesWhatCouldNotReadBack) {
    struct Refused {
        const char* why;
        std::string before;
        SectionText section;
    };
    // The UTF-16 text needs its explicit length of 10, since a plain C string would end at the
    // first NUL after three bytes. The last case hangs on the missing mark: the table above
    // accepts Chinese keys for UTF-8 that has one.
    const std::vector<Refused> cases = {
        {"empty key", "", {"zd", {{"", "1"}}}},
        {"key with =", "", {"zd", {{"a=b", "1"}}}},
        {"key starting with ;", "", {"zd", {{";a", "1"}}}},
        {"key with blanks around", "", {"zd", {{" a", "1"}}}},
        {"keys equal but for case", "", {"zd", {{"a", "1"}, {"A", "2"}}}},
        {"value with a line break", "", {"zd", {{"a", "1\n[x]"}}}},
        {"value too long", "", {"zd", {{"a", std::string(kMaxValueBytes + 1, 'x')}}}},
        {"empty section name", "", {"", {{"a", "1"}}}},
        {"utf-16 file", std::string("\xFF\xFE[\0z\0d\0]\0", 10), {"zd", {{"a", "1"}}}},
        {"gbk into utf-8 without mark", "; 说明\n", {"zd", {{"a", gbk("甲")}}}},
    };
    for (const Refused& c : cases) {
        const Rewrite rewrite = rewriteSections(c.before, {c.section});
        EXPECT_FALSE(rewrite.ok()) << c.why;
        EXPECT_TRUE(rewrite.bytes.empty()) << c.why;
    }
    // The longest value that reads back whole is accepted.
    EXPECT_TRUE(rewriteSections("", {{"zd", {{"a", std::string(kMaxValueBytes, 'x')}}}}).ok());
    // ASCII into UTF-8 without a mark keeps it UTF-8, so it is accepted.
    EXPECT_TRUE(rewriteSections("; 说明\n", {{"zd", {{"a", "001"}}}}).ok());
}

// Empty and pure ASCII texts count as Gbk, which is why a new file is written in that encoding. A
// mark decides by itself, even when only ASCII follows it.
TEST(DetectEncoding, asTheReaderTakesTheFile) {
    EXPECT_EQ(detectEncoding(""), FileEncoding::Gbk);
    EXPECT_EQ(detectEncoding("[zd]\na=1\n"), FileEncoding::Gbk);
    EXPECT_EQ(detectEncoding(gbk("; 说明")), FileEncoding::Gbk);
    EXPECT_EQ(detectEncoding("; 说明"), FileEncoding::Utf8);
    EXPECT_EQ(detectEncoding("\xEF\xBB\xBF; x"), FileEncoding::Utf8WithBom);
    EXPECT_EQ(detectEncoding("\xFE\xFF"), FileEncoding::Utf16);
}

}  // namespace
}  // namespace quorvel::ini
