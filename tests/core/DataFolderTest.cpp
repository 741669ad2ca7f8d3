// The data-folder choice: a named folder wins, a writable program folder keeps the data, anything
// else sends them to the per-user folder; and what counts as writable, on real folders.

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "core/DataFolder.h"
#include "core/Paths.h"
#include "support/TestSession.h"

namespace quorvel::core {
namespace {

namespace fs = std::filesystem;
using Origin = DataFolderChoice::Origin;
using Environment = std::map<std::string, std::string>;

// The lambda holds its own copy of the map, so the lookup stays valid after the argument is gone.
// A name that is absent gives nullopt, while one set to an empty string gives that empty string;
// the empty XDG_DATA_HOME case needs the difference.
EnvironmentLookup lookupIn(const Environment& environment) {
    return [environment](const char* name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
}

struct ChoiceCase {
    const char* name;
    bool programFolderWritable;
    std::optional<fs::path> requested;
    Environment environment;
    fs::path expected;
    Origin origin;
};

class Choice : public ::testing::TestWithParam<ChoiceCase> {};

// Writability is answered by a stub, so the made-up paths need not exist and the outcome does not
// depend on the machine or the user running the test.
TEST_P(Choice, picksTheFolderTheRulesName) {
    const ChoiceCase& c = GetParam();
    const fs::path program = "/opt/quorvel/bin";
    const DataFolderChoice choice =
        chooseDataFolder(program, c.requested, lookupIn(c.environment), [&](const fs::path& folder) {
            // If the probe is called, it must be about the program folder. Nothing here requires
            // the call, so a choice that is settled by a named folder may skip it.
            EXPECT_EQ(folder, program);
            return c.programFolderWritable;
        });
    EXPECT_EQ(choice.folder, c.expected);
    EXPECT_EQ(choice.origin, c.origin);
    EXPECT_EQ(choice.error, "");
}

const Environment kHomeOnly{{"HOME", "/home/office"}};

// The rows fix the precedence: a named folder, then a writable program folder, then an absolute
// XDG_DATA_HOME, then .local/share under HOME. With a read-only program folder, /srv/data gives
// /srv/data/Quorvel, but the relative value "data" is passed over and HOME gives
// /home/office/.local/share/Quorvel. The two named-folder rows differ in writability alone, which
// must not matter.
INSTANTIATE_TEST_SUITE_P(
    DataFolder, Choice,
    ::testing::Values(ChoiceCase{"writableProgramFolderKeepsTheData", true, std::nullopt, kHomeOnly, "/opt/quorvel/bin",
                                 Origin::ProgramFolder},
                      ChoiceCase{"readOnlyProgramFolderSendsThemToTheDefaultDataHome", false, std::nullopt, kHomeOnly,
                                 "/home/office/.local/share/Quorvel", Origin::PerUser},
                      ChoiceCase{"xdgDataHomeReplacesTheDefault",
                                 false,
                                 std::nullopt,
                                 {{"HOME", "/home/office"}, {"XDG_DATA_HOME", "/srv/data"}},
                                 "/srv/data/Quorvel",
                                 Origin::PerUser},
                      ChoiceCase{"aRelativeXdgDataHomeIsIgnored",
                                 false,
                                 std::nullopt,
                                 {{"HOME", "/home/office"}, {"XDG_DATA_HOME", "data"}},
                                 "/home/office/.local/share/Quorvel",
                                 Origin::PerUser},
                      ChoiceCase{"anEmptyXdgDataHomeIsIgnored",
                                 false,
                                 std::nullopt,
                                 {{"HOME", "/home/office"}, {"XDG_DATA_HOME", ""}},
                                 "/home/office/.local/share/Quorvel",
                                 Origin::PerUser},
                      ChoiceCase{"aNamedFolderWinsOverAWritableProgramFolder", true, fs::path("/tmp/named"), kHomeOnly,
                                 "/tmp/named", Origin::Requested},
                      ChoiceCase{"aNamedFolderWinsOverThePerUserFolder", false, fs::path("/tmp/named"), kHomeOnly,
                                 "/tmp/named", Origin::Requested}),
    [](const ::testing::TestParamInfo<ChoiceCase>& row) { return std::string(row.param.name); });

// Real folders, as whichever user runs the tests (root included: a folder nobody may write to is
// read-only for root as well).
class Writable : public ::testing::Test {
protected:
    testing::TempDir dir;
    // The decimal value of the mode is part of the name, so different modes get separate folders
    // within one test: owner write plus execute is octal 300, which gives mode192.
    fs::path folder(fs::perms mode) const {
        const fs::path path = dir.path() / ("mode" + std::to_string(static_cast<int>(mode)));
        fs::create_directory(path);
        // Replaces the whole mode after creation, because the mode of a newly created directory is
        // subject to the process umask.
        fs::permissions(path, mode);
        return path;
    }
    // Runs before the fixture's members are destroyed, so the owner has full access to the folders
    // again by the time dir goes. It visits direct children, which is where folder() puts them.
    void TearDown() override {
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
        }
    }
};

TEST_F(Writable, aFolderTheUserMayWriteToIsWritableOneWithNoWriteBitIsNot) {
    using fs::perms;
    EXPECT_TRUE(isWritableFolder(folder(perms::owner_all | perms::group_read | perms::group_exec)));
    // Write and execute without read is enough: files can be created in such a folder even though
    // it cannot be listed.
    EXPECT_TRUE(isWritableFolder(folder(perms::owner_write | perms::owner_exec)));
    // Octal 555, with the write bit missing for owner, group and others alike.
    EXPECT_FALSE(isWritableFolder(folder(perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec |
                                         perms::others_read | perms::others_exec)));
}

// The file is one its owner may write to, so a check of permissions alone would accept it; being a
// directory is part of the rule.
TEST_F(Writable, aMissingFolderOrAFileIsNotAWritableFolder) {
    EXPECT_FALSE(isWritableFolder(dir.path() / "missing"));
    const fs::path file = dir.path() / "file";
    std::ofstream(file) << "x";
    EXPECT_FALSE(isWritableFolder(file));
}

TEST(DataFolder, foldersUnderUsrAreNeverWritableEvenForRoot) {
    for (const char* folder : {"/usr", "/usr/bin", "/usr/local/bin", "/usr/bin/../bin"}) {
        // Skips folders this system does not have, since a missing folder would be refused for
        // that reason and prove nothing about /usr.
        if (fs::is_directory(folder)) {
            EXPECT_FALSE(isWritableFolder(folder)) << folder;
        }
    }
    // The boundary: a folder whose name merely begins with "usr" is an ordinary folder.
    testing::TempDir dir;
    fs::create_directory(dir.path() / "usrdata");
    EXPECT_TRUE(isWritableFolder(dir.path() / "usrdata"));
}

// An empty string means success and other text is the error message, so callers must test the
// result for emptiness.
TEST(DataFolder, createDataFolderMakesTheParentsAndReportsAFolderItCannotMake) {
    testing::TempDir dir;
    const fs::path nested = dir.path() / "share" / "Quorvel";
    EXPECT_EQ(createDataFolder(nested), "");
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_EQ(createDataFolder(nested), "");  // an existing folder is fine

    const fs::path file = dir.path() / "occupied";
    std::ofstream(file) << "x";
    // A regular file stands where the parent folder would have to be, so creation fails whatever
    // rights the user has.
    const std::string failure = createDataFolder(file / "Quorvel");
    // Only the presence of the full path, as UTF-8, is required; the rest of the message may be
    // worded freely.
    EXPECT_NE(failure.find(utf8FromPath(file / "Quorvel")), std::string::npos) << failure;
}

}  // namespace
}  // namespace quorvel::core
