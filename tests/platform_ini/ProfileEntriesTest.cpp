// Listing the keys of one section in file order: what the balanced division reads its keep-together
// and keep-apart groups with.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ini/Profile.h"
#include "text/Gb18030.h"

namespace quorvel::ini {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

TEST(ProfileEntries, listsEachKeyOnceInFileOrderWithItsValueAsReadsSeeIt) {
    const Profile profile = Profile::parse(
        "[zd]\r\na=1\r\n"
        "[together]\r\n"
        "  p2 = 003 004 \r\n"  // blanks around name and value go
        "p1=\"001,002\"\r\n"   // one pair of quotes goes
        "; a comment\r\n"
        "bare\r\n"      // no "=": listed with the empty value
        "P2=later\r\n"  // the same key again, other case: the first one counts
        "[other]\r\nx=1\r\n"
        "[TOGETHER]\r\n"  // a repeated section is ignored, as reads ignore it
        "p9=9\r\n");
    EXPECT_EQ(profile.entries("together"), (Entries{{"p2", "003 004"}, {"p1", "001,002"}, {"bare", ""}}));
    EXPECT_EQ(profile.entries(" Together "), profile.entries("together"));
    EXPECT_EQ(profile.value("together", "p2"), "003 004");
    EXPECT_TRUE(profile.entries("apart").empty());
    EXPECT_TRUE(profile.entries("").empty());
}

TEST(ProfileEntries, everyEntryAlsoListsRepeatedKeysAndRepeatedSectionsWhileReadsStillSeeTheFirst) {
    const Profile profile = Profile::parse(
        "x=outside\n"  // before any section: belongs to none
        "[apart]\n"
        "g=1,2\n"
        "G = \"3,4\"\n"  // the same key again (other case), quoted
        "bare\n"
        "[zd]\na=1\n"
        "[APART]\n"  // the section again
        "g=5,6\n");
    EXPECT_EQ(profile.everyEntry("apart"), (Entries{{"g", "1,2"}, {"G", "3,4"}, {"bare", ""}, {"g", "5,6"}}));
    EXPECT_EQ(profile.everyEntry("Apart"), profile.everyEntry("apart"));
    EXPECT_EQ(profile.everyEntry(" apart "), profile.everyEntry("apart"));
    EXPECT_TRUE(profile.everyEntry("").empty());
    EXPECT_TRUE(profile.everyEntry("none").empty());
    // What reads and entries() see does not change.
    EXPECT_EQ(profile.entries("apart"), (Entries{{"g", "1,2"}, {"bare", ""}}));
    EXPECT_EQ(profile.value("apart", "g"), "1,2");
}

TEST(ProfileEntries, keepsGbkNamesAndValuesAndCutsLongValuesAsReadsDo) {
    const std::string longValue(kMaxValueBytes + 50, '7');
    const Profile profile = Profile::parse(text::gbk("[apart]\n组一=005，006\n") + "long=" + longValue + "\n");
    const Entries entries = profile.entries("apart");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (std::pair{text::gbk("组一"), text::gbk("005，006")}));
    EXPECT_EQ(entries[1].second.size(), kMaxValueBytes);
}

TEST(ProfileEntries, fileFollowsRewritesAndReadsAnAbsentFileAsEmpty) {
    const auto path =
        std::filesystem::temp_directory_path() / ("quorvel-ini-entries-" + std::to_string(::getpid()) + ".ini");
    std::filesystem::remove(path);
    ProfileFile file(path);
    EXPECT_TRUE(file.entries("apart").empty());
    std::ofstream(path, std::ios::binary) << "[apart]\nk1=1 2 3\n";
    EXPECT_EQ(file.entries("apart"), (Entries{{"k1", "1 2 3"}}));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "[apart]\nk2=4,5\nk1=6\n";
    EXPECT_EQ(file.entries("apart"), (Entries{{"k2", "4,5"}, {"k1", "6"}}));
    std::filesystem::remove(path);
    EXPECT_TRUE(file.entries("apart").empty());
}

}  // namespace
}  // namespace quorvel::ini
