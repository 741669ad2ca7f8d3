// Reading the rules file's sections: the groups' 学号 and both group sections in file order.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "rules/DivisionRules.h"
#include "support/TestSession.h"
#include "text/Gb18030.h"

namespace quorvel::rules {
namespace {

using text::gbk;

// Checks how group text from the rules file becomes lists of 学号. The table rows go straight to
// splitGroupNumbers, with Chinese text turned into GBK first because the splitter works on those
// bytes. The last test writes a real file and reads it with readGroupRules, where the same
// separators must work inside both sections.
struct SplitCase {
    const char* name;
    std::string value;
    std::vector<std::string> numbers;
};

class SplitGroupNumbers : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitGroupNumbers, splitsAtCommasAndBlanksOnCharacterBoundaries) {
    EXPECT_EQ(splitGroupNumbers(GetParam().value), GetParam().numbers);
}

// Empty pieces are dropped, so ",,001 ，, 002," leaves 001 and 002, and a repeat keeps its first
// place: 7,8,7 gives 7,8. The row names become test names, so they must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Values, SplitGroupNumbers,
    ::testing::Values(SplitCase{"asciiCommas", "001,002,003", {"001", "002", "003"}},
                      SplitCase{"wideCommas", gbk("001，002"), {"001", "002"}},
                      SplitCase{"blanksAndTabs", "001  002\t003", {"001", "002", "003"}},
                      SplitCase{"wideBlank", gbk("001　002"), {"001", "002"}},
                      SplitCase{"mixedAndEmptyPieces", gbk(",,001 ，, 002,"), {"001", "002"}},
                      SplitCase{"repeatKeptOnce", "7,8,7", {"7", "8"}}, SplitCase{"empty", "", {}},
                      // 埃 (B0 A3) then the character AC 40: the bytes A3 AC inside them are no "，"
                      SplitCase{"noCommaAcrossCharacters", "\xB0\xA3\xAC\x40,9", {"\xB0\xA3\xAC\x40", "9"}},
                      SplitCase{"gbkNumbers", gbk("甲一,乙二"), {gbk("甲一"), gbk("乙二")}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(GroupRules, readsBothSectionsInFileOrderAndAnAbsentFileAsNoGroups) {
    testing::TempDir dir;
    const auto path = dir.path() / "h.ini";
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the read.
    std::ofstream(path, std::ios::binary)
        << gbk("[zd]\r\na=001\r\na1=2\r\n"
               "[together]\r\nz=001,002\r\nb=003 004\r\n"
               "[apart]\r\n组=005，006，007\r\n");
    const GroupRules rules = readGroupRules(path);
    // The [zd] lines are no groups, and z stays before b because keys are not sorted.
    ASSERT_EQ(rules.together.size(), 2u);
    EXPECT_EQ(rules.together[0].key, "z");
    EXPECT_EQ(rules.together[0].numbers, (std::vector<std::string>{"001", "002"}));
    EXPECT_EQ(rules.together[1].key, "b");
    ASSERT_EQ(rules.apart.size(), 1u);
    EXPECT_EQ(rules.apart[0].key, gbk("组"));
    EXPECT_EQ(rules.apart[0].numbers, (std::vector<std::string>{"005", "006", "007"}));

    const GroupRules none = readGroupRules(dir.path() / "absent.ini");
    EXPECT_TRUE(none.together.empty());
    EXPECT_TRUE(none.apart.empty());
}

}  // namespace
}  // namespace quorvel::rules
