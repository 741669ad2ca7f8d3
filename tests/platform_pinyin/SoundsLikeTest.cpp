/*
 * Tests the fuzzy comparison of a pattern with the beginning of a text, both in GB bytes. A table
 * of named cases feeds one parameterized test, two further tests run the characters 男 and 女
 * against the GB2312 table and against known neighbours, and a last one uses random bytes. The
 * table and the random test pass their input through exactly sized heap copies, so that the memory
 * checker can watch the ends.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "platform/pinyin/Pinyin.h"
#include "text/Gb18030.h"

namespace quorvel::pinyin {
namespace {

using text::gbk;

// The bytes copied into a heap block of exactly their size, so that reading one byte past the end is
// caught by AddressSanitizer (a std::string would hide it behind its terminating zero).
class ExactBytes {
public:
    // The negation adds one for an empty input: size 0 allocates 0 + 1 = 1 byte, size 3 allocates
    // 3 + 0 = 3. The view still reports the size that was passed in.
    explicit ExactBytes(std::string_view bytes) : m_size(bytes.size()), m_data(new char[bytes.size() + !bytes.size()]) {
        std::copy(bytes.begin(), bytes.end(), m_data.get());
    }
    // Points into the heap block, so the view must not outlive this object.
    std::string_view view() const { return {m_data.get(), m_size}; }

private:
    std::size_t m_size;
    std::unique_ptr<char[]> m_data;
};

struct Case {
    const char* name;
    std::string pattern;
    std::string text;
    bool matches;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of a dump
// of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SoundsLikeTest : public testing::TestWithParam<Case> {};

TEST_P(SoundsLikeTest, comparesLikeTheGenderTest) {
    // The argument order matters: the pattern comes first and may be shorter than the text, so 男
    // against 男生 matches while 男生 against 男 does not.
    const Case& c = GetParam();
    const ExactBytes pattern(c.pattern);
    const ExactBytes text(c.text);
    EXPECT_EQ(soundsLike(pattern.view(), text.view()), c.matches);
}

// Each row gives name, pattern, text and expected result. The function at the end turns the row's
// name into the test's name, so names have to be unique and made of letters, digits or
// underscores. Bytes that form no character with a reading, such as a lone C4 at the end, match
// when the same bytes stand on both sides.
INSTANTIATE_TEST_SUITE_P(
    Cases, SoundsLikeTest,
    testing::Values(
        // The two gender texts themselves.
        Case{"boyMatchesBoy", gbk("男"), gbk("男"), true}, Case{"girlMatchesGirl", gbk("女"), gbk("女"), true},
        Case{"boyIsNotGirl", gbk("男"), gbk("女"), false}, Case{"girlIsNotBoy", gbk("女"), gbk("男"), false},
        // Same reading, and one neighbour per fuzzy pair.
        Case{"sameReading", gbk("男"), gbk("南"), true}, Case{"initialLN", gbk("男"), gbk("兰"), true},
        Case{"finalAnAng", gbk("男"), gbk("囊"), true}, Case{"initialAndFinalBothFuzzy", gbk("男"), gbk("狼"), true},
        Case{"girlInitialNL", gbk("女"), gbk("吕"), true}, Case{"girlPolyphonicNeighbour", gbk("女"), gbk("绿"), true},
        Case{"initialZZh", gbk("子"), gbk("枝"), true}, Case{"initialCCh", gbk("次"), gbk("吃"), true},
        Case{"initialSSh", gbk("四"), gbk("是"), true}, Case{"initialFH", gbk("飞"), gbk("黑"), true},
        Case{"finalEnEng", gbk("本"), gbk("崩"), true}, Case{"finalInIng", gbk("林"), gbk("零"), true},
        Case{"finalIanIang", gbk("年"), gbk("良"), true}, Case{"finalUanUang", gbk("关"), gbk("光"), true},
        // Pairs that are not fuzzy: ü is not u, and r is not l or n.
        Case{"umlautIsNotU", gbk("女"), gbk("奴"), false}, Case{"luIsNotNv", gbk("女"), gbk("路"), false},
        Case{"nuIsNotNan", gbk("男"), gbk("奴"), false}, Case{"luIsNotNan", gbk("男"), gbk("路"), false},
        Case{"rIsNotN", gbk("男"), gbk("然"), false}, Case{"otherFinalSameInitial", gbk("男"), gbk("你"), false},
        // Polyphonic surnames, and a polyphone does not chain: 单 reads shan and chan, 善 and 产 do not
        // read alike.
        Case{"surnameShan", gbk("单"), gbk("善"), true}, Case{"surnameShanReversed", gbk("善"), gbk("单"), true},
        Case{"surnameZeng", gbk("曾"), gbk("增"), true}, Case{"polyphoneChan", gbk("单"), gbk("产"), true},
        Case{"noChainThroughPolyphone", gbk("善"), gbk("产"), false},
        // Prefix match, by character.
        Case{"longerTextPasses", gbk("男"), gbk("男生"), true},
        Case{"longerTextFuzzyPasses", gbk("男"), gbk("南方人"), true},
        Case{"girlWithTitle", gbk("女"), gbk("女士"), true}, Case{"shorterTextFails", gbk("男生"), gbk("男"), false},
        Case{"secondCharacterCompared", gbk("男生"), gbk("男孩"), false}, Case{"emptyText", gbk("男"), "", false},
        Case{"emptyBoth", "", "", true}, Case{"emptyPatternMatchesAnything", "", gbk("女"), true},
        // Blanks, letters and mixed widths.
        Case{"blankFirst", gbk("男"), " " + gbk("男"), false}, Case{"letterM", gbk("男"), "M", false},
        Case{"twoLetters", gbk("男"), "Ma", false}, Case{"letterAgainstHanzi", "M", gbk("男"), false},
        Case{"asciiIdentical", "M", "Male", true}, Case{"asciiCaseMatters", "m", "M", false},
        Case{"fullWidthBlankFirst", gbk("男"), gbk("　男"), false},
        // Characters outside GB2312 have no reading.
        Case{"gbkOnlyHasNoReading", gbk("哲"), gbk("喆"), false},
        Case{"gbkOnlyHasNoReadingReversed", gbk("喆"), gbk("哲"), false},
        Case{"gbkOnlyMatchesItself", gbk("喆"), gbk("喆"), true},
        Case{"fourByteAgainstHanzi", gbk("男"), gbk("䶮"), false},
        Case{"fourByteMatchesItself", gbk("䶮"), gbk("䶮"), true},
        Case{"emptyCellMatchesOnlyItself", "\xD7\xFA", "\xD7\xFA", true},
        Case{"emptyCellHasNoReading", "\xD7\xFA", gbk("男"), false},
        // Lone lead bytes at the end.
        Case{"textEndsInLoneLead", gbk("男"), "\xC4", false},
        Case{"textEndsInLoneLeadAfterMatch", gbk("男"), gbk("男") + "\xC4", true},
        Case{"patternEndsInLoneLead", "\xC4", gbk("男"), false}, Case{"loneLeadMatchesSameByte", "\xC4", "\xC4", true},
        Case{"loneLeadsOnBothSidesOfHanzi", gbk("男") + "\xC5", gbk("男") + "\xC5", true},
        Case{"leadBeforeBlankIsOneByte", "\xC4 ", "\xC4 ", true}),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

// Every GB2312 character, as its two bytes.
std::vector<std::string> allGb2312Hanzi() {
    std::vector<std::string> result;
    // Walks the 72 * 94 = 6768 cells of the hanzi area and lets the lookup decide; cells without a
    // reading, such as those from D7FA to D7FE, drop out.
    for (int lead = 0xB0; lead <= 0xF7; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            if (!readings(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)).empty()) {
                result.push_back({static_cast<char>(lead), static_cast<char>(trail)});
            }
        }
    }
    return result;
}

TEST(SoundsLikeGenderTest, noCharacterPassesBothGenderTests) {
    const std::string boy = gbk("男");
    const std::string girl = gbk("女");
    int boys = 0;
    int girls = 0;
    for (const std::string& character : allGb2312Hanzi()) {
        const bool asBoy = soundsLike(boy, character);
        const bool asGirl = soundsLike(girl, character);
        // A character passing both tests would make the two genders indistinguishable, so the
        // failing one is printed as readable UTF-8.
        EXPECT_FALSE(asBoy && asGirl) << text::gb18030ToUtf8Lossy(character);
        // A bool adds 0 or 1, which makes these sums counts of matches.
        boys += asBoy;
        girls += asGirl;
    }
    // Both groups have neighbours, and neither swallows a noticeable part of the table.
    EXPECT_GE(boys, 7);
    // The lower bounds equal the numbers of neighbours listed in the next test, seven for 男 and
    // four for 女; the two characters themselves come on top of that.
    EXPECT_GE(girls, 4);
    EXPECT_LT(boys, 100);
    EXPECT_LT(girls, 100);
}

TEST(SoundsLikeGenderTest, knownNeighboursOfEachGender) {
    // These cover the same reading (南), a fuzzy initial (兰), a fuzzy final (囊) and both at once
    // (狼). Each has to fail against 女 as well.
    for (const char* neighbour : {"南", "难", "兰", "蓝", "狼", "郎", "囊"}) {
        EXPECT_TRUE(soundsLike(gbk("男"), gbk(neighbour))) << neighbour;
        EXPECT_FALSE(soundsLike(gbk("女"), gbk(neighbour))) << neighbour;
    }
    for (const char* neighbour : {"吕", "绿", "旅", "律"}) {
        EXPECT_TRUE(soundsLike(gbk("女"), gbk(neighbour))) << neighbour;
        EXPECT_FALSE(soundsLike(gbk("男"), gbk(neighbour))) << neighbour;
    }
}

TEST(SoundsLikeBytesTest, arbitraryBytesMatchThemselvesAndNeverReadPastTheEnd) {
    // The fixed seed repeats the same inputs on every run of a build, so a failure can be
    // reproduced.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    // Both bounds are included: lengths 0 to 9 bring in empty texts and texts that break off
    // inside a character.
    std::uniform_int_distribution<int> length(0, 9);
    for (int i = 0; i < 20000; ++i) {
        std::string a(static_cast<std::size_t>(length(random)), '\0');
        std::string b(static_cast<std::size_t>(length(random)), '\0');
        // Odd rounds set the high bit, turning 0x41 into 0xC1 for example, so that lead bytes are
        // dense and characters get cut off at the end often. Even rounds keep the full byte range
        // and mix in ASCII.
        for (char& c : a) c = static_cast<char>(byte(random) | (i % 2 ? 0x80 : 0));
        for (char& c : b) c = static_cast<char>(byte(random) | (i % 2 ? 0x80 : 0));
        const ExactBytes pa(a);
        const ExactBytes pb(b);
        // Any byte string has to match itself, whole characters or not. The calls below have no
        // expected result for random input and run for their memory accesses alone.
        ASSERT_TRUE(soundsLike(pa.view(), pa.view()));
        (void)soundsLike(pa.view(), pb.view());
        (void)readsSame(pa.view(), pb.view());
        (void)textReadings(pb.view());
    }
}

}  // namespace
}  // namespace quorvel::pinyin
