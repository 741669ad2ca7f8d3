// Where quorvel-cli divide keeps its tables: beside the executable when that folder is writable, in
// the per-user folder when it is not, in --data-dir whenever one is named; and a first start from a
// read-only copy of the executable, as an installed program starts.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <set>

#include "cli/CliSupport.h"

namespace quorvel::batch {
namespace {

using namespace testing;

// The four files a first start writes, by name.
const std::set<std::string> kDataFiles{"fenban.edb", "xinxi.edb", "banji.edb", "学生名册模板.xls"};

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::u8string name = entry->path().filename().u8string();
        names.emplace(name.begin(), name.end());
    }
    return names;
}

// Sets one environment variable for the life of the object, and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// A program folder (read-only on request), a per-user data home and a folder for --data-dir.
class Folders : public ::testing::Test {
protected:
    TempDir dir;
    fs::path program = dir.path() / "program";
    fs::path dataHome = dir.path() / "xdg";
    fs::path named = dir.path() / "named";
    fs::path perUser = dataHome / "Quorvel";

    void SetUp() override {
        fs::create_directories(program);
        noRulesFile(dir.path());
    }
    void makeReadOnly(const fs::path& folder) {
        fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    void TearDown() override { fs::permissions(program, fs::perms::owner_all, fs::perm_options::add); }
};

struct Case {
    const char* name;
    bool programWritable;
    bool dataDir;
    enum Where { Program, PerUser, Named } where;
};

class Choice : public Folders, public ::testing::WithParamInterface<Case> {};

TEST_P(Choice, theFourFilesGoToTheChosenFolderAndNowhereElse) {
    const Case& c = GetParam();
    if (!c.programWritable) {
        makeReadOnly(program);
    }
    const ScopedVariable xdg("XDG_DATA_HOME", dataHome.string());
    std::vector<std::string> arguments{"divide", "--classes", "4", "--overrides", (dir.path() / "none.ini").string()};
    if (c.dataDir) {
        arguments.insert(arguments.end(), {"--data-dir", named.string()});
    }
    const CliRun run = runCli(arguments, program);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(blocks(run.out).summary.size(), 4u);

    const fs::path expected = c.where == Case::Program ? program : c.where == Case::PerUser ? perUser : named;
    for (const fs::path& folder : {program, perUser, named}) {
        EXPECT_EQ(namesIn(folder), folder == expected ? kDataFiles : std::set<std::string>{}) << folder;
    }
}

INSTANTIATE_TEST_SUITE_P(DataFolder, Choice,
                         ::testing::Values(Case{"writableProgramFolder", true, false, Case::Program},
                                           Case{"readOnlyProgramFolder", false, false, Case::PerUser},
                                           Case{"dataDirOverWritableProgramFolder", true, true, Case::Named},
                                           Case{"dataDirOverReadOnlyProgramFolder", false, true, Case::Named}),
                         [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

TEST_F(Folders, aSecondRunUsesTheTablesTheFirstLeftInThePerUserFolder) {
    makeReadOnly(program);
    const ScopedVariable xdg("XDG_DATA_HOME", dataHome.string());
    const std::vector<std::string> arguments{"divide", "--classes", "3", "--overrides",
                                             (dir.path() / "none.ini").string()};
    const CliRun first = runCli(arguments, program);
    ASSERT_EQ(first.status, 0) << first.err;
    const CliRun second = runCli(arguments, program);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, first.out);
    EXPECT_EQ(namesIn(perUser), kDataFiles);
    EXPECT_EQ(namesIn(program), std::set<std::string>{});
}

TEST_F(Folders, aPerUserFolderThatCannotBeCreatedIsAFailureThatNamesIt) {
    makeReadOnly(program);
    writeFile(dataHome, "a file where the data home should be");
    const ScopedVariable xdg("XDG_DATA_HOME", dataHome.string());
    const CliRun run = runCli({"divide", "--overrides", (dir.path() / "none.ini").string()}, program);
    EXPECT_EQ(run.status, kFailure);
    EXPECT_NE(run.err.find(perUser.string()), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

// The built executable copied into a read-only folder, run with a fresh HOME and no XDG_DATA_HOME:
// its own folder comes from the system (not from an argument), and the default data home is used.
TEST_F(Folders, aFirstStartFromAReadOnlyCopyFillsTheDefaultPerUserFolderOnly) {
    const char* binaryDir = std::getenv("QUORVEL_BINARY_DIR");
    const fs::path built = fs::path(binaryDir ? binaryDir : ".") / "src" / "cli" / "quorvel-cli";
    ASSERT_TRUE(fs::exists(built)) << built;
    fs::copy_file(built, program / "quorvel-cli");
    makeReadOnly(program);
    const fs::path home = dir.path() / "home";
    fs::create_directories(home);

    const std::string command = "cd / && env -u XDG_DATA_HOME HOME='" + home.string() + "' '" +
                                (program / "quorvel-cli").string() + "' divide --classes 4 --overrides '" +
                                (dir.path() / "none.ini").string() + "' >'" + (dir.path() / "out").string() + "' 2>'" +
                                (dir.path() / "err").string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << fileBytes(dir.path() / "err");
    EXPECT_EQ(blocks(fileBytes(dir.path() / "out")).summary.size(), 4u);
    EXPECT_EQ(namesIn(home / ".local" / "share" / "Quorvel"), kDataFiles);
    EXPECT_EQ(namesIn(program), std::set<std::string>{"quorvel-cli"});
}

}  // namespace
}  // namespace quorvel::batch
