/*
 * Tests the conversions between UTF-8 and GB18030, the byte framing in characterLength and the
 * cutting of text to a byte limit. Tables of named rows pin single characters, broken input and
 * the edges of byte ranges, while loops cover the two-byte area, the BMP and a sample of the
 * supplementary planes. The loops check results against code points worked out by two local UTF-8
 * helpers, so that a mistake made alike in both directions of the library does not cancel out.
 * Byte strings are mostly compared through hex, and a missing result is replaced by a marker text
 * that shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/Gb18030.h"
#include "text/TextTestUtil.h"

namespace quorvel::text {
namespace {

using namespace std::literals;
using test::hex;

// The code point of a UTF-8 text that holds exactly one character, or -1.
long singleCodePoint(std::string_view utf8) {
    // char may be signed, so without the cast a byte such as 0xE7 would compare as negative and
    // miss the ranges below.
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    // The size is tested first in each branch, so an empty text reads no byte and ends at -1.
    if (utf8.size() == 1 && b(0) < 0x80) {
        return b(0);
    }
    if (utf8.size() == 2 && b(0) >= 0xC0 && b(0) < 0xE0) {
        return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    }
    // E7 94 B7 gives 0x7000 | 0x500 | 0x37 = U+7537. Continuation bytes are masked but not
    // verified, so this reads the decoder's output and is no validator.
    if (utf8.size() == 3 && b(0) >= 0xE0 && b(0) < 0xF0) {
        return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    }
    if (utf8.size() == 4 && b(0) >= 0xF0) {
        return ((b(0) & 0x07L) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
    return -1;
}

// Surrogates and values above 10FFFF are not refused here but encoded like their neighbours, so
// callers must pass only code points that UTF-8 allows.
std::string utf8Of(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    } else if (cp < 0x10000) {
        out += {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                static_cast<char>(0x80 | (cp & 0x3F))};
    } else {
        out += {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    }
    return out;
}

// ---- Known characters ------------------------------------------------------------------------------

struct KnownCase {
    const char* name;
    // GoogleTest finds this friend by argument-dependent lookup and prints the row's name in place
    // of its raw fields.
    friend void PrintTo(const KnownCase& row, std::ostream* os) { *os << row.name; }
    // A view keeps an embedded NUL only if it is built with the sv suffix; from a plain "\0" it
    // would be empty.
    std::string_view utf8;
    std::string_view bytes;
};

class KnownCharacter : public testing::TestWithParam<KnownCase> {};

TEST_P(KnownCharacter, encodesAndDecodesToTheListedBytes) {
    const KnownCase& c = GetParam();
    EXPECT_EQ(hex(utf8ToGb18030(c.utf8).value_or("<nullopt>")), hex(c.bytes));
    // For text that converts, gbk must agree with the strict encoder; they part only on broken
    // input, as a later test shows.
    EXPECT_EQ(hex(gbk(c.utf8)), hex(c.bytes));
    EXPECT_EQ(gb18030ToUtf8(c.bytes).value_or("<nullopt>"), c.utf8);
    EXPECT_EQ(gb18030ToUtf8Lossy(c.bytes), c.utf8);
    // The framing must cover the whole code, whether it has one, two or four bytes.
    EXPECT_EQ(characterLength(c.bytes, 0), c.bytes.size());
}

const KnownCase kKnown[] = {
    {"ascii", "A", "A"},
    {"nulByte", "\0"sv, "\0"sv},
    {"nan_male", "男", "\xC4\xD0"},
    {"nv_female", "女", "\xC5\xAE"},
    {"zhen_true", "真", "\xD5\xE6"},
    {"jia_false", "假", "\xBC\xD9"},
    {"fullWidthNine", "９", "\xA3\xB9"},
    {"ideographicSpace", "\u3000", "\xA1\xA1"},
    {"euroSign", "€", "\xA2\xE3"},
    {"gbkExtensionFirstCode", "丂", "\x81\x40"},
    // 䶮 is outside GBK (code page 936 reads FE9F as a private-use character), but GB18030 gives it the
    // two-byte code FE9F, not a four-byte one.
    {"yan_outsideGbkTwoByte", "䶮", "\xFE\x9F"},
    // 䌹, another character of the 2013 list missing from GBK, has a four-byte BMP code.
    {"jiong_fourByteBmp", "䌹", "\x82\x32\xF8\x39"},
    {"emojiSupplementary", "😀", "\x94\x39\xFC\x36"},
    {"extensionBName", "𬌗", "\x99\x31\xD2\x39"},
    {"firstFourByteU0080", "\u0080", "\x81\x30\x81\x30"},
    {"lastBmpUffff", "\uFFFF", "\x84\x31\xA4\x39"},
    {"replacementCharacter", "\uFFFD", "\x84\x31\xA4\x37"},
    {"firstSupplementary", "\U00010000", "\x90\x30\x81\x30"},
    {"lastCodePoint", "\U0010FFFF", "\xE3\x32\x9A\x35"},
    // GB18030-2005 swapped these two against -2000; ICU 72 follows -2005.
    {"mAcuteTwoByte", "\u1E3F", "\xA8\xBC"},
    {"privateUseE7C7FourByte", "\uE7C7", "\x81\x35\xF4\x37"},
    // Codes where GB18030-2022 differs: kept as ICU 72 (-2005) has them, private use for the two-byte
    // code and a four-byte code for the vertical form.
    {"verticalFormCodeIsPrivateUse", "\uE78D", "\xA6\xD9"},
    {"verticalFormFourByte", "\uFE10", "\x84\x31\x82\x36"},
    {"radicalCodeIsPrivateUse", "\uE81E", "\xFE\x59"},
    {"radicalFourByte", "\u9FB4", "\x82\x35\x90\x37"},
    {"privateUseA3A0", "\uE5E5", "\xA3\xA0"},
};

INSTANTIATE_TEST_SUITE_P(Gb18030, KnownCharacter, testing::ValuesIn(kKnown), test::RowName());

TEST(Gb18030, aNameMixingOneTwoAndFourByteCharactersConvertsBothWays) {
    // The literal is split before the a because a hex escape takes every hex digit that follows:
    // \x36 and a would otherwise run together.
    const std::string_view bytes =
        "\xC1\xF5\xFE\x9F\x94\x39\xFC\x36"
        "a\x82\x32\xF8\x39";
    EXPECT_EQ(hex(utf8ToGb18030("刘䶮😀a䌹").value_or("<nullopt>")), hex(bytes));
    EXPECT_EQ(gb18030ToUtf8(bytes).value_or("<nullopt>"), "刘䶮😀a䌹");
    std::vector<std::size_t> lengths;
    // Each step advances by the length just stored, so pos stays on character starts as long as
    // the framing is right.
    for (std::size_t pos = 0; pos < bytes.size(); pos += lengths.back()) {
        lengths.push_back(characterLength(bytes, pos));
        // A length of 0 would leave pos in place and the loop would never end, hence ASSERT and
        // not EXPECT.
        ASSERT_NE(lengths.back(), 0u) << "at " << pos;
    }
    EXPECT_EQ(lengths, (std::vector<std::size_t>{2, 2, 4, 1, 4}));
}

// ---- Whole-table round trips -----------------------------------------------------------------------

TEST(Gb18030, everyTwoByteCodeDecodesToOneDistinctCharacterAndEncodesBack) {
    std::set<long> seen;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            // 7F is the one gap between 40 and FE, which leaves 190 trail bytes for each lead.
            if (trail == 0x7F) {
                continue;
            }
            const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            const auto utf8 = gb18030ToUtf8(code);
            ASSERT_TRUE(utf8.has_value()) << hex(code);
            const long cp = singleCodePoint(*utf8);
            // Also catches the -1 that singleCodePoint returns when the code decoded to more or
            // less than one character.
            ASSERT_GE(cp, 0x80) << hex(code);
            // insert reports false for a code point already in the set, so two codes that decode
            // alike are caught even if one of them encodes back correctly.
            EXPECT_TRUE(seen.insert(cp).second) << hex(code) << " repeats a code point";
            EXPECT_EQ(hex(utf8ToGb18030(*utf8).value_or("<nullopt>")), hex(code));
            EXPECT_EQ(characterLength(code, 0), 2u) << hex(code);
        }
    }
    EXPECT_EQ(seen.size(), 126u * 190u);
}

// Goes from code point to bytes and back, which also reaches the characters that have no two-byte
// code.
TEST(Gb18030, everyBmpCodePointButTheSurrogatesRoundTrips) {
    std::size_t fourByte = 0;
    for (char32_t cp = 0; cp <= 0xFFFF; ++cp) {
        // Surrogates are not characters and have no valid UTF-8, so the encoder cannot be asked
        // for them.
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            continue;
        }
        const std::string utf8 = utf8Of(cp);
        const auto bytes = utf8ToGb18030(utf8);
        ASSERT_TRUE(bytes.has_value()) << "U+" << std::hex << static_cast<std::uint32_t>(cp);
        // Two bytes are accepted as they come, and anything else from U+0080 up must be four, so a
        // length of 1 or 3 fails. Which characters take two bytes is left to the two-byte test and
        // the count at the end.
        const std::size_t expectedLength = cp < 0x80 ? 1 : bytes->size() == 2 ? 2 : 4;
        ASSERT_EQ(bytes->size(), expectedLength) << "U+" << std::hex << static_cast<std::uint32_t>(cp);
        EXPECT_EQ(gb18030ToUtf8(*bytes).value_or("<nullopt>"), utf8)
            << "U+" << std::hex << static_cast<std::uint32_t>(cp);
        fourByte += bytes->size() == 4;
    }
    // 81308130–8431A439: every BMP code point that the two-byte area leaves out.
    EXPECT_EQ(fourByte, 39420u);
}

TEST(Gb18030, supplementaryCodePointsFollowTheLinearFormula) {
    // 90308130 + (cp − U+10000), sampled across all planes with a step that visits every byte position.
    for (char32_t cp = 0x10000; cp <= 0x10FFFF; cp += 997) {
        // U+1F600 gives linear 62976: 62976 / 12600 = 4, 4998 fewer than nothing is needed for the
        // lead 94; the remaining digits 9, 123 and 6 give 39 FC 36.
        const std::uint32_t linear = cp - 0x10000;
        const std::string expected{static_cast<char>(0x90 + linear / 12600),
                                   static_cast<char>(0x30 + linear / 1260 % 10),
                                   static_cast<char>(0x81 + linear / 10 % 126), static_cast<char>(0x30 + linear % 10)};
        EXPECT_EQ(hex(utf8ToGb18030(utf8Of(cp)).value_or("<nullopt>")), hex(expected))
            << "U+" << std::hex << static_cast<std::uint32_t>(cp);
        EXPECT_EQ(gb18030ToUtf8(expected).value_or("<nullopt>"), utf8Of(cp))
            << "U+" << std::hex << static_cast<std::uint32_t>(cp);
    }
}

// ---- Invalid input ---------------------------------------------------------------------------------

struct InvalidCase {
    const char* name;
    friend void PrintTo(const InvalidCase& row, std::ostream* os) { *os << row.name; }
    std::string_view bytes;
    std::size_t badAt;       // where the bad sequence starts
    std::size_t framedAs;    // characterLength there: the byte structure, whether or not a code is assigned
    std::string_view lossy;  // gb18030ToUtf8Lossy of it
};

class InvalidGb18030 : public testing::TestWithParam<InvalidCase> {};

// One bad sequence makes the strict decoder refuse the whole text, even when valid characters
// stand before it, while the lossy one keeps what it can.
TEST_P(InvalidGb18030, isRejectedAsAWholeAndShownAsReplacement) {
    const InvalidCase& c = GetParam();
    EXPECT_FALSE(gb18030ToUtf8(c.bytes).has_value()) << hex(c.bytes);
    EXPECT_EQ(characterLength(c.bytes, c.badAt), c.framedAs) << hex(c.bytes);
    EXPECT_EQ(gb18030ToUtf8Lossy(c.bytes), c.lossy) << hex(c.bytes);
}

// The lossy decoder replaces one byte and resumes at the next, even where the framing says 4. In
// 82 32 F8 3A, 82 becomes U+FFFD, 32 is read again as the digit 2, F8 has no valid trail and is
// replaced, and 3A stays a colon.
const InvalidCase kInvalid[] = {
    {"loneLeadAtEnd", "\xC4", 0, 1, "\uFFFD"},
    {"loneLeadAfterACharacter", "\xC4\xD0\xC4", 2, 1, "男\uFFFD"},
    {"trailBelowRange", "\xC4\x20", 0, 1, "\uFFFD "},
    {"trail7F", "\xC4\x7F", 0, 1, "\uFFFD\x7F"},
    {"trailFF", "\xC4\xFF", 0, 1, "\uFFFD\uFFFD"},
    {"nulAsTrail", "\xC4\0"sv, 0, 1, "\uFFFD\0"sv},
    {"single80", "a\x80z", 1, 1, "a\uFFFDz"},
    {"singleFF", "\xFF", 0, 1, "\uFFFD"},
    {"fourByteCutAfterTwo", "\x82\x32", 0, 1, "\uFFFD2"},
    {"fourByteCutAfterThree", "\x82\x32\xF8", 0, 1, "\uFFFD2\uFFFD"},
    {"fourByteBadThird", "\x82\x32\x20\x39", 0, 1, "\uFFFD2 9"},
    {"fourByteBadFourth", "\x82\x32\xF8\x3A", 0, 1, "\uFFFD2\uFFFD:"},
    // Well-formed four-byte codes that GB18030 leaves unassigned are still one character long.
    {"justAfterTheBmpCodes", "\x84\x31\xA5\x30", 0, 4, "\uFFFD1\uFFFD0"},
    {"lastCodeBeforeSupplementary", "\x8F\x39\xFE\x39", 0, 4, "\uFFFD9\uFFFD9"},
    {"justAfterU10FFFF", "\xE3\x32\x9A\x36", 0, 4, "\uFFFD2\uFFFD6"},
    {"userDefinedFourByte", "\xFE\x39\xFE\x39", 0, 4, "\uFFFD9\uFFFD9"},
};

INSTANTIATE_TEST_SUITE_P(Gb18030, InvalidGb18030, testing::ValuesIn(kInvalid), test::RowName());

// 0 is kept for positions at or past the end, so a loop that walks a text can tell the end from a
// bad byte, which has length 1.
TEST(Gb18030, characterLengthOutsideTheTextIsZero) {
    EXPECT_EQ(characterLength("", 0), 0u);
    EXPECT_EQ(characterLength("ab", 1), 1u);  // the last byte
    EXPECT_EQ(characterLength("ab", 2), 0u);
    EXPECT_EQ(characterLength("ab", 99), 0u);
}

// ---- characterLength at the edges of every byte range ----------------------------------------------

struct FrameCase {
    const char* name;
    friend void PrintTo(const FrameCase& row, std::ostream* os) { *os << row.name; }
    std::string_view bytes;
    std::size_t length;  // characterLength(bytes, 0)
};

class CharacterFrame : public testing::TestWithParam<FrameCase> {};

// Only the structure is tested here; whether a code is assigned plays no part in the length.
TEST_P(CharacterFrame, endsWhereTheByteStructureSays) {
    EXPECT_EQ(characterLength(GetParam().bytes, 0), GetParam().length) << hex(GetParam().bytes);
}

// Rows sit on both sides of each limit. A second byte of 30–39 asks for a four-byte code, 40–7E or
// 80–FE completes a two-byte one, and a wrong or missing byte at any place gives 1, not the number
// of bytes that fitted.
const FrameCase kFrames[] = {
    {"asciiLast7F", "\x7F\x40", 1},
    {"byte80IsNoLead", "\x80\x40", 1},
    {"firstLead81", "\x81\x40", 2},
    {"lastLeadFE", "\xFE\xFE", 2},
    {"byteFFIsNoLead", "\xFF\x40", 1},
    {"trailBelow40", "\xC4\x3F", 1},
    {"firstTrail40", "\xC4\x40", 2},
    {"trail5DLooksLikeBracket", "\xC4\x5D", 2},
    {"lastLowTrail7E", "\xC4\x7E", 2},
    {"gap7F", "\xC4\x7F", 1},
    {"firstHighTrail80", "\xC4\x80", 2},
    {"lastTrailFE", "\xC4\xFE", 2},
    {"secondBelowDigits", "\x81\x2F\x81\x30", 1},
    {"fourByteLowestDigits", "\x81\x30\x81\x30", 4},
    {"fourByteHighestDigits", "\x81\x39\xFE\x39", 4},
    {"secondAboveDigits", "\x81\x3A\x81\x30", 1},
    {"thirdIs80", "\x81\x30\x80\x30", 1},
    {"thirdIsFF", "\x81\x30\xFF\x30", 1},
    {"fourthBelowDigits", "\x81\x30\x81\x2F", 1},
    {"fourthAboveDigits", "\x81\x30\x81\x3A", 1},
    {"fourByteFollowedByMore", "\x94\x39\xFC\x36\xC4\xD0", 4},
    {"truncatedAfterOne", "\x94", 1},
    {"truncatedAfterTwo", "\x94\x39", 1},
    {"truncatedAfterThree", "\x94\x39\xFC", 1},
};

INSTANTIATE_TEST_SUITE_P(Gb18030, CharacterFrame, testing::ValuesIn(kFrames), test::RowName());

TEST(Gb18030, aTruncatedFourByteTailIsWalkedByteByByte) {
    // After the two-byte character, 94 39 FC lacks a fourth byte, so 94 counts alone, 39 is plain
    // ASCII and FC is a lead with nothing after it.
    const std::string_view bytes = "\xC4\xD0\x94\x39\xFC";
    std::vector<std::size_t> lengths;
    for (std::size_t pos = 0; pos < bytes.size(); pos += lengths.back()) {
        lengths.push_back(characterLength(bytes, pos));
    }
    EXPECT_EQ(lengths, (std::vector<std::size_t>{2, 1, 1, 1}));
}

// ---- appendUtf8 ------------------------------------------------------------------------------------

TEST(Gb18030, appendUtf8WritesEachLengthAtItsLimitsAndReplacesWhatUtf8CannotHold) {
    // Pairs the last code point of each length with the first of the next: 7FF still fits in DF
    // BF, while 800 needs three bytes.
    const std::pair<char32_t, std::string_view> cases[] = {
        {0x00, "\0"sv},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xD7FF, "\xED\x9F\xBF"},
        {0xD800, "\xEF\xBF\xBD"},  // surrogates: U+FFFD
        {0xDFFF, "\xEF\xBF\xBD"},
        {0xE000, "\xEE\x80\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x110000, "\xEF\xBF\xBD"},  // beyond Unicode: U+FFFD
    };
    for (const auto& [codePoint, utf8] : cases) {
        // The text already there must survive, which shows that the function appends and does not
        // assign.
        std::string out = "x";
        appendUtf8(out, codePoint);
        EXPECT_EQ(hex(out), hex("x" + std::string(utf8))) << std::hex << static_cast<std::uint32_t>(codePoint);
    }
}

struct InvalidUtf8Case {
    const char* name;
    friend void PrintTo(const InvalidUtf8Case& row, std::ostream* os) { *os << row.name; }
    std::string_view utf8;
};

class InvalidUtf8 : public testing::TestWithParam<InvalidUtf8Case> {};

TEST_P(InvalidUtf8, isRejected) { EXPECT_FALSE(utf8ToGb18030(GetParam().utf8).has_value()) << hex(GetParam().utf8); }

// Overlong forms would decode to a valid number but spell it in too many bytes. F4 90 80 80 is
// 0x110000, one past the last code point, and the CESU-8 row spells U+1F600 as the surrogates D83D
// and DE00. In C4 D0 the second byte is no continuation.
const InvalidUtf8Case kInvalidUtf8[] = {
    {"loneContinuation", "a\x80"},
    {"truncatedAtEnd", "\xE7\x94"},
    {"truncatedBeforeAscii", "\xE7\x94z"},
    {"overlongNul", "\xC0\x80"},
    {"overlongThreeByte", "\xE0\x80\xAF"},
    {"overlongFourByte", "\xF0\x80\x80\xAF"},
    {"highSurrogate", "\xED\xA0\x80"},
    {"lowSurrogate", "\xED\xBF\xBF"},
    {"surrogatePairAsCesu8", "\xED\xA0\xBD\xED\xB8\x80"},
    {"beyondU10FFFF", "\xF4\x90\x80\x80"},
    {"fiveByteForm", "\xF8\x88\x80\x80\x80"},
    {"byteFF", "\xFF"},
    {"gbkBytesPassedAsUtf8", "\xC4\xD0"},
};

INSTANTIATE_TEST_SUITE_P(Gb18030, InvalidUtf8, testing::ValuesIn(kInvalidUtf8), test::RowName());

// The counterpart to the rejected rows: a validator that is too strict by one at a limit fails
// here.
TEST(Gb18030, utf8EdgesJustInsideTheValidRangesAreAccepted) {
    for (const char32_t cp : {char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF}, char32_t{0x800}, char32_t{0xD7FF},
                              char32_t{0xE000}, char32_t{0xFFFF}, char32_t{0x10000}, char32_t{0x10FFFF}}) {
        EXPECT_TRUE(utf8ToGb18030(utf8Of(cp)).has_value()) << "U+" << std::hex << static_cast<std::uint32_t>(cp);
    }
}

TEST(Gb18030, emptyTextsConvertToEmptyTexts) {
    // The fallback x differs from an empty text, so a nullopt cannot pass for an empty result.
    EXPECT_EQ(utf8ToGb18030("").value_or("x"), "");
    EXPECT_EQ(gb18030ToUtf8("").value_or("x"), "");
    EXPECT_EQ(gb18030ToUtf8Lossy(""), "");
    EXPECT_EQ(gbk(""), "");
}

TEST(Gb18030, gbkShowsABrokenLiteralInsteadOfDroppingIt) {
    // FF is no UTF-8, so it turns into U+FFFD, whose code is 84 31 A4 37, and the letters around
    // it stay. The literals are split because b is a hex digit and would join the escape before
    // it.
    EXPECT_EQ(hex(gbk("a\xFF"
                      "b")),
              hex("a\x84\x31\xA4\x37"
                  "b"));
}

// ---- cutToWidth ------------------------------------------------------------------------------------

struct CutCase {
    const char* name;
    friend void PrintTo(const CutCase& row, std::ostream* os) { *os << row.name; }
    // Owns its bytes, unlike the views in the other tables, because rows are joined at run time
    // and a view of such a temporary would dangle.
    std::string text;
    std::size_t maxBytes;
    std::size_t expectedLength;
};

class CutToWidth : public testing::TestWithParam<CutCase> {};

TEST_P(CutToWidth, keepsTheLongestPrefixOfWholeCharacters) {
    const CutCase& c = GetParam();
    const std::string_view cut = cutToWidth(c.text, c.maxBytes);
    // The result must be a view into the given text and not a copy, so it is valid only as long as
    // that text is.
    EXPECT_EQ(cut.data(), c.text.data());
    EXPECT_EQ(cut.size(), c.expectedLength) << hex(c.text);
}

// One byte for each character, so n sets exactly the offset at which the character under test
// begins.
std::string ascii(std::size_t n) { return std::string(n, 'x'); }

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

// With limit 5 and three two-byte characters, two take 4 bytes and the third would end at 6, so 4
// are kept. A broken byte counts as one: after 19 letters, C4 20 is two single bytes, and C4 still
// fits in 20.
const CutCase kCuts[] = {
    {"twoByteCharacterFits", ascii(18) + "\xC4\xD0", 20, 20},
    {"twoByteCharacterCrossesTheLimit", ascii(19) + "\xC4\xD0", 20, 19},
    {"fourByteCharacterFits", ascii(16) + "\x82\x32\xF8\x39", 20, 20},
    {"fourByteCharacterCrossesAfterOneByte", ascii(17) + "\x82\x32\xF8\x39", 20, 17},
    {"fourByteCharacterCrossesAfterTwoBytes", ascii(18) + "\x94\x39\xFC\x36", 20, 18},
    {"fourByteCharacterCrossesAfterThreeBytes", ascii(19) + "\x94\x39\xFC\x36", 20, 19},
    {"tenTwoByteCharactersInTwenty", repeat("\xC4\xD0", 10), 20, 20},
    {"tenTwoByteCharactersInNineteen", repeat("\xC4\xD0", 10), 19, 18},
    {"oddLimitInTwoByteRun", "\xC4\xD0\xC5\xAE\xD5\xE6", 5, 4},
    {"invalidBytesCountAsOne", std::string(25, '\x80'), 20, 20},
    {"loneLeadCountsAsOne", "abc\xC4", 4, 4},
    {"badPairCountsAsTwoSingles", ascii(19) + "\xC4\x20", 20, 20},
    {"shorterTextIsKept", "ab\xC4\xD0", 20, 4},
    {"zeroWidth", "\xC4\xD0", 0, 0},
    {"emptyText", "", 20, 0},
};

INSTANTIATE_TEST_SUITE_P(Gb18030, CutToWidth, testing::ValuesIn(kCuts), test::RowName());

TEST(Gb18030, cutToWidthNeverSplitsACharacterAtAnyWidth) {
    const std::string text = gbk("a男䌹😀b女䶮1");
    // Runs from 0 to one past the size, so the empty cut, the exact fit and a limit beyond the
    // text are all covered.
    for (std::size_t width = 0; width <= text.size() + 1; ++width) {
        const std::string_view cut = cutToWidth(text, width);
        ASSERT_LE(cut.size(), width);
        // Strict decoding fails on a character cut in half, so success shows that the cut ends on
        // a boundary.
        EXPECT_TRUE(gb18030ToUtf8(cut).has_value()) << "width " << width << ": " << hex(cut);
        if (cut.size() < text.size()) {
            // The next character must not have fitted, or the cut was too short: at width 2 only
            // the a is kept, since the two-byte character after it would end at 3.
            EXPECT_GT(cut.size() + characterLength(text, cut.size()), width) << "width " << width;
        }
    }
}

}  // namespace
}  // namespace quorvel::text
