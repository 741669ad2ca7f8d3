// Where the rules file is, and saving its sections: the legacy file when it is there, else the user's
// own; a save keeps everything else of the file and fails without touching it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/ini/Profile.h"
#include "rules/RulesFile.h"
#include "support/TestSession.h"
#include "text/Gb18030.h"

namespace quorvel::rules {
namespace {

namespace fs = std::filesystem;
using quorvel::testing::TempDir;

// Works on real files in temporary folders, from choosing the path to saving. The choice depends
// on the environment passed in and on whether a regular file stands at the legacy path. Checking
// and saving both return an empty string on success and a reason otherwise. Saves are compared as
// raw bytes or read back through the ini reader, so both the layout and the values are covered.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream closes before the function returns, so the next call sees all the bytes.
void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

#ifndef _WIN32
TEST(RulesFile, theLegacyFileWhenItIsThereElseTheUsersOwn) {
    TempDir dir;
    const fs::path legacy = dir.path() / "se" / "h.ini";
    const std::string home = (dir.path() / "home").string();
    const std::string xdg = (dir.path() / "xdg").string();
    const fs::path inXdg = dir.path() / "xdg" / "Quorvel" / "h.ini";
    const fs::path inHome = dir.path() / "home" / ".config" / "Quorvel" / "h.ini";

    struct Case {
        const char* what;
        RulesEnvironment environment;
        fs::path expected;
    };
    // None of these paths exists on disk yet, so a user's own path is chosen even before there is
    // a file at it.
    const std::vector<Case> absentLegacy = {
        {"XDG_CONFIG_HOME first", {xdg, home, std::nullopt}, inXdg},
        {"~/.config without it", {std::nullopt, home, std::nullopt}, inHome},
        {"a relative XDG_CONFIG_HOME is ignored", {"relative/xdg", home, std::nullopt}, inHome},
        {"no folder at all: the legacy path, which reads as no rules", {}, legacy},
    };
    for (const Case& c : absentLegacy) {
        EXPECT_EQ(chooseRulesFile(legacy, c.environment), c.expected) << c.what;
    }

    fs::create_directories(legacy);  // a folder by that name is no rules file
    EXPECT_EQ(chooseRulesFile(legacy, {xdg, home, std::nullopt}), inXdg);
    // The folder must go before a file can take its name. Its parent stays, and the write below
    // needs it.
    fs::remove(legacy);
    write(legacy, "[zd]\n");
    EXPECT_EQ(chooseRulesFile(legacy, {xdg, home, std::nullopt}), legacy);
}
#endif

TEST(RulesFile, aNamedFileThatCannotBeReadIsSaidInOneLine) {
    TempDir dir;
    write(dir.path() / "h.ini", "[zd]\n");
    EXPECT_EQ(unreadableRulesFile(dir.path() / "h.ini"), "");
    // A missing file and a folder are different failures, but both messages must name the path.
    for (const fs::path& bad : {dir.path() / "missing.ini", dir.path()}) {
        const std::string why = unreadableRulesFile(bad);
        EXPECT_NE(why.find(bad.string()), std::string::npos) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos);
    }
}

TEST(RulesFile, aSaveKeepsCommentsAndOtherSectionsAndReadsBack) {
    TempDir dir;
    const fs::path file = dir.path() / "h.ini";
    const std::string before = text::gbk(
        "; 教务处的分班规则\r\n[school]\r\nname=一中\r\n\r\n[zd]\r\n; 老师的孩子\r\na=009\r\n"
        "a1=2\r\n[together]\r\nold=1 2\r\n");
    write(file, before);
    // A named section gets exactly the keys given: a and a1 change in place, and old disappears.
    // Its comment lines stay, new lines take the file's \r\n, and an empty [apart] is not added.
    ASSERT_EQ(
        saveRuleSections(file, {{"zd", {{"a", "001"}, {"a1", "3"}}}, {"together", {{"g1", "001,002"}}}, {"apart", {}}}),
        "");
    EXPECT_EQ(contents(file), text::gbk("; 教务处的分班规则\r\n[school]\r\nname=一中\r\n\r\n[zd]\r\n; 老师的孩子\r\n"
                                        "a=001\r\na1=3\r\n[together]\r\ng1=001,002\r\n"));
    EXPECT_EQ(ini::readProfileString(file, "zd", "a"), "001");
    EXPECT_EQ(ini::readProfileString(file, "school", "name"), text::gbk("一中"));
}

TEST(RulesFile, aSaveCreatesTheFileAndItsFolders) {
    TempDir dir;
    const fs::path file = dir.path() / "config" / "Quorvel" / "h.ini";
    ASSERT_EQ(saveRuleSections(file, {{"zd", {{"a", "001"}, {"a1", "3"}}}}), "");
    EXPECT_EQ(ini::readProfileString(file, "zd", "a1"), "3");
}

TEST(RulesFile, aRefusedSaveLeavesTheFileAsItWas) {
    TempDir dir;
    const fs::path file = dir.path() / "h.ini";
    const std::string before = "; keep me\n[zd]\na=1\n";
    write(file, before);
    // Written as it is, this value would break into two lines and the second would read as a
    // section header.
    EXPECT_NE(saveRuleSections(file, {{"zd", {{"a", "1\n[zd]"}}}}), "");
    EXPECT_EQ(contents(file), before);
    EXPECT_NE(saveRuleSections(dir.path(), {{"zd", {{"a", "1"}}}}), "") << "a folder is no rules file";
    // The one entry is h.ini; a file left behind by either refused save would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no temporary left";
}

}  // namespace
}  // namespace quorvel::rules
