/*
 * Pins down how values are read from INI files: first single lookups over a large table of file
 * contents, then the file handling around them. readProfileString takes a path and looks at the
 * file afresh, whereas a ProfileFile object keeps its parse and renews it when the file's size or
 * time changes; the tests play the two against each other to tell a kept parse from a new one.
 * Unusable files, random bytes and the mapping of drive paths to native ones complete the picture.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/ini/Profile.h"
#include "text/Gb18030.h"

namespace quorvel::ini {
namespace {

namespace fs = std::filesystem;
using text::gbk;
using namespace std::string_literals;

// A fresh folder per test, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // Test name and process id together keep parallel runs apart.
        std::string name = std::string("quorvel-ini-") + info->test_suite_name() + "-" + info->name() + "-" +
                           std::to_string(::getpid());
        // Names of parameterized tests contain slashes, as in Cases/ProfileValueTest, which would
        // otherwise turn into nested folders.
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        m_path = fs::temp_directory_path() / name;
        // Clears what an earlier run with the same process id may have left, so that each test
        // starts empty.
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }

    // The stream is closed on return, so the bytes are in the file before the caller reads it. An
    // existing file of that name is replaced, which the rereading tests use to change content in
    // place.
    fs::path write(const std::string& name, std::string_view bytes) const {
        const fs::path file = m_path / name;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

private:
    fs::path m_path;
};

// Writes the byte order mark and then each unit as two bytes: U+5F20 becomes 20 5F in little
// endian and 5F 20 in big endian. The result has an even length, so a case that needs an odd one
// appends a byte itself.
std::string utf16(std::u16string_view units, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t u : units) {
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        bytes += bigEndian ? hi : lo;
        bytes += bigEndian ? lo : hi;
    }
    return bytes;
}

// One lookup: the whole file content, the section and key as the caller asks for them, and the
// value expected back. An empty expected value covers both a key that is absent and one that has
// no value. The content is a std::string so that it can hold zero bytes.
struct Case {
    const char* name;
    std::string file;
    std::string section;
    std::string key;
    std::string expected;
};

// Keeps failure messages short; some rows hold file contents of a megabyte.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ProfileValueTest : public testing::TestWithParam<Case> {};

TEST_P(ProfileValueTest, readsTheKeyAsWindowsDoes) {
    const Case& c = GetParam();
    TempFolder folder;
    const fs::path file = folder.write("h.ini", c.file);
    EXPECT_EQ(readProfileString(file, c.section, c.key), c.expected);
}

// Longer than kMaxValueBytes, so that the cut is really reached.
const std::string kLongX(20000, 'x');

std::string repeat(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Some rows need a closer look. In 81 41 the second byte looks like the letter A but is half of a
// character, so it is not case-folded; after 80, which leads nothing, the same byte is a letter
// and is. A line without "=" still claims its key, so a later a=2 reads as empty. Bad UTF-8 gives
// one question mark for FF and one for the cut-off E5. The 6000 two-byte characters make 12000
// bytes, of which kMaxValueBytes / 2 whole characters remain, so no character is split.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileValueTest,
    testing::Values(
        Case{"plain", "[zd]\na=2023001\na1=3\n", "zd", "a", "2023001"},
        Case{"crlfLines", "[zd]\r\na=2023001\r\na1=3\r\n", "zd", "a1", "3"},
        Case{"lastLineWithoutNewline", "[zd]\na=7", "zd", "a", "7"},
        Case{"dosEndOfFileMark", "[zd]\r\na=7\r\n\x1A", "zd", "a", "7"},
        Case{"missingValue", "[zd]\na=\nb=2\n", "zd", "a", ""}, Case{"absentKey", "[zd]\na=1\n", "zd", "b", ""},
        Case{"absentSection", "[other]\na=1\n", "zd", "a", ""},
        Case{"keyInAnotherSection", "[other]\na=1\n[zd]\nb=2\n", "zd", "a", ""},
        Case{"keyBeforeAnySection", "a=1\n[zd]\nb=2\n", "zd", "a", ""}, Case{"emptyFile", "", "zd", "a", ""},
        Case{"emptyKeyName", "[zd]\n=5\n", "zd", "", ""}, Case{"emptySectionName", "[]\na=5\n", "", "a", ""},
        // Blanks and quotes.
        Case{"blanksAroundNameAndValue", "[zd]\n \t a \t=   x y \t\n", "zd", "a", "x y"},
        Case{"blanksAroundSectionLine", "  [zd]  \na=1\n", "zd", "a", "1"},
        Case{"requestedNamesTrimmed", "[zd]\na=1\n", " zd ", " a\t", "1"},
        Case{"doubleQuotes", "[zd]\na=\" 12 \"\n", "zd", "a", " 12 "},
        Case{"singleQuotes", "[zd]\na='12'\n", "zd", "a", "12"},
        Case{"quotesAfterBlanks", "[zd]\na=  \"12\"  \n", "zd", "a", "12"},
        Case{"onlyOnePairRemoved", "[zd]\na=\"\"12\"\"\n", "zd", "a", "\"12\""},
        Case{"emptyQuotes", "[zd]\na=\"\"\n", "zd", "a", ""}, Case{"loneQuote", "[zd]\na=\"\n", "zd", "a", "\""},
        Case{"unmatchedQuotes", "[zd]\na=\"12'\n", "zd", "a", "\"12'"},
        Case{"quoteOnlyAtStart", "[zd]\na=\"12\n", "zd", "a", "\"12"},
        Case{"fullWidthBlanksKept", "[zd]\na=" + gbk("　12　") + "\n", "zd", "a", gbk("　12　")},
        // Names.
        Case{"sectionAndKeyCaseFolded", "[ZD]\nA1=3\n", "Zd", "a1", "3"},
        Case{"gbkSectionName", "[" + gbk("分班") + "]\n" + gbk("甲") + "=1\n", gbk("分班"), gbk("甲"), "1"},
        Case{"gbkTrailByteNotFolded", "[zd]\n\x81\x41=1\n", "zd", "\x81\x61", ""},
        Case{"gbkTrailByteExact", "[zd]\n\x81\x41=1\n", "zd", "\x81\x41", "1"},
        Case{"lastBracketEndsSectionName", "[a]b]\nk=1\n", "a]b", "k", "1"},
        Case{"trailByteIsNoBracket", "[zd]\nk=0\n[x\x81]\nk=1\n", "x\x81", "k", ""},
        // 80 leads no GBK character: the "]" or the letter after it is a character of its own.
        Case{"bracketAfterByte80", "[x\x80]\nk=1\n", "x\x80", "k", "1"},
        Case{"letterAfterByte80Folded",
             "[zd]\n\x80"
             "A=1\n",
             "zd",
             "\x80"
             "a",
             "1"},
        Case{"bracketAfterFourByteCharacter", "[x\x81\x30\x81\x30]\nk=1\n", "x\x81\x30\x81\x30", "k", "1"},
        Case{"sectionLineWithoutBracket", "[zd]\n[oops\nk=1\n", "zd", "k", "1"},
        // Repeats, comments, lines without "=".
        Case{"duplicateKeyFirstWins", "[zd]\na=1\na=2\n", "zd", "a", "1"},
        Case{"duplicateKeyOtherCaseFirstWins", "[zd]\nA=1\na=2\n", "zd", "a", "1"},
        Case{"duplicateSectionFirstWins", "[zd]\na=1\n[zd]\na=2\n", "zd", "a", "1"},
        Case{"keyOnlyInRepeatedSection", "[zd]\na=1\n[ZD]\nb=2\n", "zd", "b", ""},
        Case{"commentLineIgnored", "[zd]\n;a=1\na=2\n", "zd", "a", "2"},
        Case{"commentIsNoKey", "[zd]\n;a=1\n", "zd", ";a", ""},
        Case{"lineWithoutEquals", "[zd]\njunk line\na=2\n", "zd", "junk line", ""},
        Case{"lineWithoutEqualsShadowsLaterKey", "[zd]\na\na=2\n", "zd", "a", ""},
        Case{"equalsInValueKept", "[zd]\na=x=y\n", "zd", "a", "x=y"},
        // Encodings.
        Case{"gbkValueAsItIs", "[zd]\na=" + gbk("三班") + "\n", "zd", "a", gbk("三班")},
        Case{"utf8WithByteOrderMark", "\xEF\xBB\xBF[zd]\r\na=张三\r\n", "zd", "a", gbk("张三")},
        Case{"utf8SectionName", "\xEF\xBB\xBF[分班]\na=1\n", gbk("分班"), "a", "1"},
        Case{"utf8BadBytesBecomeQuestionMarks", "\xEF\xBB\xBF[zd]\na=x\xFFy\xE5\n", "zd", "a", "x?y?"},
        Case{"utf16LittleEndian", utf16(u"[zd]\r\na=张三\r\n", false), "zd", "a", gbk("张三")},
        Case{"utf16BigEndian", utf16(u"[zd]\na=张三\n", true), "zd", "a", gbk("张三")},
        Case{"utf16OddLength", utf16(u"[zd]\na=1", false) + "\x00"s, "zd", "a", "1?"},
        Case{"nulEndsValue", "[zd]\na=12\0 34\nb=5\n"s, "zd", "a", "12"},
        Case{"nulEndsName", "[zd]\nb\0c=5\n"s, "zd", "b", "5"},
        // Length.
        Case{"longValueCut", "[zd]\na=" + kLongX + "\n", "zd", "a", kLongX.substr(0, kMaxValueBytes)},
        Case{"longValueCutOnCharacterBoundary", "[zd]\na=" + repeat(gbk("男"), 6000) + "\n", "zd", "a",
             repeat(gbk("男"), kMaxValueBytes / 2)},
        Case{"quotesRemovedBeforeCut", "[zd]\na=\"" + kLongX.substr(0, kMaxValueBytes) + "\"\n", "zd", "a",
             kLongX.substr(0, kMaxValueBytes)},
        Case{"longLineBeforeKey", "[zd]\n" + repeat("y", 1 << 20) + "\na=1\n", "zd", "a", "1"}),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

TEST(ProfileFileTest, absentOrUnusableFilesReadAsEmpty) {
    TempFolder folder;
    EXPECT_EQ(readProfileString(folder.path() / "missing.ini", "zd", "a"), "");
    EXPECT_EQ(readProfileString(folder.path() / "no" / "such" / "folder.ini", "zd", "a"), "");
    // A folder can carry the name of an INI file too, and must read as empty rather than raise an
    // error.
    fs::create_directory(folder.path() / "dir.ini");
    EXPECT_EQ(readProfileString(folder.path() / "dir.ini", "zd", "a"), "");
#ifndef _WIN32
    // A pipe would block a read until someone writes to it: it must not even be opened.
    const fs::path pipe = folder.path() / "pipe.ini";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(readProfileString(pipe, "zd", "a"), "");
#endif
}

TEST(ProfileFileTest, binaryGarbageNeverBreaksTheRead) {
    TempFolder folder;
    // The fixed seed produces the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 20; ++round) {
        std::string garbage(4096, '\0');
        for (char& c : garbage) c = static_cast<char>(byte(random));
        // Sends the garbage through different decoders: odd rounds start with the UTF-8 mark, even
        // rounds not divisible by 3 with the UTF-16 little endian mark, and rounds 0, 6, 12 and 18
        // have none.
        const std::string prefix = round % 2 ? "\xEF\xBB\xBF" : (round % 3 ? "\xFF\xFE" : "");
        const fs::path file = folder.write("garbage.ini", prefix + garbage);
        (void)readProfileString(file, "zd", "a");
        // Garbage after a good key does not disturb it (first occurrence wins).
        const fs::path mixed = folder.write("mixed.ini", "[zd]\na=1\n" + garbage);
        EXPECT_EQ(readProfileString(mixed, "zd", "a"), "1");
    }
}

TEST(ProfileFileTest, rereadsTheFileWhenItsSizeOrTimeChanges) {
    TempFolder folder;
    const fs::path file = folder.write("h.ini", "[zd]\na=1\n");
    ProfileFile profile(file);
    EXPECT_EQ(profile.read("zd", "a"), "1");

    // The content grows from 9 to 10 bytes, so the size alone gives the change away, even if both
    // writes fall into the same clock tick.
    folder.write("h.ini", "[zd]\na=22\n");  // a new size
    EXPECT_EQ(profile.read("zd", "a"), "22");

    const auto before = fs::last_write_time(file);
    folder.write("h.ini", "[zd]\na=33\n");  // the same size, a later time
    // Sets the time forward explicitly, because two quick writes can end up with the same
    // timestamp on a coarse clock, and the size is 10 bytes both times.
    fs::last_write_time(file, before + std::chrono::seconds(5));
    EXPECT_EQ(profile.read("zd", "a"), "33");

    fs::remove(file);
    // A file that has gone must not go on answering from the kept parse, and one that comes back
    // must be read anew.
    EXPECT_EQ(profile.read("zd", "a"), "");
    folder.write("h.ini", "[zd]\na=44\n");
    EXPECT_EQ(profile.read("zd", "a"), "44");
}

TEST(ProfileFileTest, keepsItsParseWhileSizeAndTimeStayTheSame) {
    TempFolder folder;
    const fs::path file = folder.write("h.ini", "[zd]\na=1\n");
    ProfileFile profile(file);
    EXPECT_EQ(profile.read("zd", "a"), "1");
    const auto time = fs::last_write_time(file);
    folder.write("h.ini", "[zd]\na=2\n");
    // Putting the old time back, with the size unchanged, hides the new content from the size and
    // time check. The answer 1 therefore proves that the kept parse was used.
    fs::last_write_time(file, time);
    EXPECT_EQ(profile.read("zd", "a"), "1");  // not parsed again
    // The lookup without a kept parse finds 2, so the file really did change.
    EXPECT_EQ(readProfileString(file, "zd", "a"), "2");
}

TEST(ProfileFileTest, neverWritesTheFile) {
    TempFolder folder;
    // Blanks around the sign, quotes and a repeated key are things that a rewrite would be likely
    // to tidy up, so a byte comparison would notice it.
    const std::string bytes = "[zd]\r\na = \"1\"\r\nA=2\r\n";
    const fs::path file = folder.write("h.ini", bytes);
    const auto time = fs::last_write_time(file);
    ProfileFile profile(file);
    (void)profile.read("zd", "a");
    (void)profile.read("new", "key");
    // Read only after looking up both an existing key and an absent section, since neither may add
    // anything to the file.
    std::ifstream in(file, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, bytes);
    EXPECT_EQ(fs::last_write_time(file), time);
    // Exactly one entry in the folder means that no backup or temporary file was made beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

#ifndef _WIN32
TEST(NativeProfilePathTest, drivePathsMapUnderMnt) {
    EXPECT_EQ(nativeProfilePath(kLegacyRulesFile), fs::path("/mnt/d/se/h.ini"));
    // Only the drive letter is lowered; the rest keeps its case, which matters on a case-sensitive
    // file system.
    EXPECT_EQ(nativeProfilePath("D:\\SE\\H.ini"), fs::path("/mnt/d/SE/H.ini"));
    // A drive without a following separator is taken from that drive's root, not from a current
    // folder.
    EXPECT_EQ(nativeProfilePath("c:x.ini"), fs::path("/mnt/c/x.ini"));
    EXPECT_EQ(nativeProfilePath("se\\h.ini"), fs::path("se/h.ini"));
    EXPECT_EQ(nativeProfilePath("/tmp/h.ini"), fs::path("/tmp/h.ini"));
    // A digit is no drive letter, so nothing is mapped and only the backslash is turned round.
    EXPECT_EQ(nativeProfilePath("1:\\x"), fs::path("1:/x"));
}
#endif

}  // namespace
}  // namespace quorvel::ini
