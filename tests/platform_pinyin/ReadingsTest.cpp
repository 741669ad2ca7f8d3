/*
 * Checks the pinyin table lookup and what is built on it: the split of a syllable, the fuzzy
 * likeness of two readings, the cutting of a text into characters, and the exact comparison of two
 * texts by sound. Characters are written as UTF-8 literals, turned into GB bytes by gbk, and
 * looked up by lead and trail byte. Lists of readings are compared in order, so the customary
 * reading has to stand first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pinyin/Pinyin.h"
#include "text/Gb18030.h"

namespace quorvel::pinyin {
namespace {

using text::gbk;

std::vector<std::string> spellings(const std::vector<Reading>& list) {
    std::vector<std::string> result;
    for (const Reading& r : list) {
        result.emplace_back(r.spelling);
    }
    return result;
}

std::vector<std::string> readingsOf(const char* utf8Character) {
    const std::string bytes = gbk(utf8Character);
    // A fatal ASSERT cannot be used in a function that returns a value, so the failure is recorded
    // here and the return below keeps the lookup from running on something that is not a two-byte
    // character.
    EXPECT_EQ(bytes.size(), 2u) << utf8Character;
    if (bytes.size() != 2) return {};
    return spellings(readings(static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1])));
}

using Spellings = std::vector<std::string>;

TEST(ReadingsTest, customaryReadingFirstThenDictionaryReadings) {
    EXPECT_EQ(readingsOf("男"), Spellings{"nan"});
    // The parentheses keep the preprocessor from cutting the braced list at its commas into extra
    // macro arguments.
    EXPECT_EQ(readingsOf("单"), (Spellings{"dan", "chan", "shan"}));
    EXPECT_EQ(readingsOf("曾"), (Spellings{"ceng", "zeng"}));
    EXPECT_EQ(readingsOf("绿"), (Spellings{"lv", "lu"}));
}

TEST(ReadingsTest, umlautStaysApartAndArchaicReadingsAreLeftOut) {
    EXPECT_EQ(readingsOf("女"), Spellings{"nv"});  // no archaic ru
    EXPECT_EQ(readingsOf("奴"), Spellings{"nu"});
    EXPECT_EQ(readingsOf("略"), Spellings{"lve"});
}

TEST(ReadingsTest, everyGb2312CharacterHasAReadingAndNothingElseHasOne) {
    int withReading = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const auto l = static_cast<unsigned char>(lead);
            const auto t = static_cast<unsigned char>(trail);
            const bool hasReading = !readings(l, t).empty();
            // Rows B0 to F7 with trails A1 to FE give 72 * 94 = 6768 cells; the five cells D7FA to
            // D7FE carry no character, which leaves the 6763 expected below.
            const bool emptyCell = lead == 0xD7 && trail >= 0xFA;
            EXPECT_EQ(hasReading, isGb2312Hanzi(l, t) && !emptyCell) << std::hex << lead << ' ' << trail;
            withReading += hasReading;
        }
    }
    EXPECT_EQ(withReading, 6763);
}

TEST(ReadingsTest, syllableSplitsIntoInitialAndFinal) {
    struct Split {
        const char* character;
        const char* initial;
        const char* final;
    };
    // A syllable starting with a vowel has an empty initial, y counts as an initial, ü is written
    // v, and the bare nasal 嗯 goes wholly into the final.
    for (const Split& s : {Split{"庄", "zh", "uang"}, Split{"安", "", "an"}, Split{"儿", "", "er"},
                           Split{"女", "n", "v"}, Split{"元", "y", "uan"}, Split{"嗯", "", "n"}}) {
        const std::string bytes = gbk(s.character);
        const auto list = readings(static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1]));
        ASSERT_FALSE(list.empty()) << s.character;
        EXPECT_EQ(list[0].initial, s.initial) << s.character;
        EXPECT_EQ(list[0].final, s.final) << s.character;
    }
}

TEST(ReadingsTest, fuzzyLikenessOfReadings) {
    const auto first = [](const char* character) {
        const std::string bytes = gbk(character);
        // Takes the customary reading; at(0) throws for a character without readings, which fails
        // the test instead of reading past an empty list.
        return readings(static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1])).at(0);
    };
    EXPECT_TRUE(readingsAlike(first("男"), first("狼")));
    EXPECT_TRUE(readingsAlike(first("言"), first("羊")));  // yan / yang
    EXPECT_FALSE(readingsAlike(first("男"), first("女")));
    EXPECT_FALSE(readingsAlike(first("安"), first("恩")));
    EXPECT_FALSE(readingsAlike(first("嗯"), first("男")));
}

TEST(TextReadingsTest, eachCharacterWithItsBytesAndReadings) {
    const std::string name = gbk("单A喆生");
    const auto list = textReadings(name);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].bytes, gbk("单"));
    EXPECT_EQ(spellings(list[0].readings), (Spellings{"dan", "chan", "shan"}));
    EXPECT_EQ(list[1].bytes, "A");
    EXPECT_TRUE(list[1].readings.empty());
    EXPECT_EQ(list[2].bytes, gbk("喆"));
    EXPECT_TRUE(list[2].readings.empty());
    EXPECT_EQ(spellings(list[3].readings), Spellings{"sheng"});
    EXPECT_TRUE(textReadings("").empty());
}

TEST(ReadsSameTest, exactReadingsCharacterByCharacter) {
    struct Pair {
        const char* a;
        const char* b;
        bool same;
    };
    // One shared reading is enough: 单 and 善 meet in shan. Characters without a reading compare by
    // their bytes, so A differs from a and 喆 from 哲.
    for (const Pair& p :
         {Pair{"单明", "善明", true}, Pair{"男", "南", true}, Pair{"李丽", "李力", true},
          Pair{"男", "兰", false},  // fuzzy likeness does not count here
          Pair{"男生", "男", false}, Pair{"男", "男生", false}, Pair{"张A", "章A", true}, Pair{"张A", "章a", false},
          Pair{"喆", "哲", false}, Pair{"", "", true}, Pair{"吕", "鲁", false}}) {
        // Checked in both directions, because the comparison has to be symmetric.
        EXPECT_EQ(readsSame(gbk(p.a), gbk(p.b)), p.same) << p.a << " / " << p.b;
        EXPECT_EQ(readsSame(gbk(p.b), gbk(p.a)), p.same) << p.b << " / " << p.a;
    }
}

}  // namespace
}  // namespace quorvel::pinyin
