// quorvel-cli rules, and the rules file as divide finds it: the file named by --overrides must be
// readable; without it the per-user file is used when the legacy one is absent.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "cli/CliSupport.h"
#include "rules/RulesEditor.h"
#include "rules/RulesFile.h"
#include "support/TestSession.h"

namespace quorvel::batch {
namespace {

// A path as the command line prints it: a backslash, which Windows' paths are full of, written twice.
std::string shownPath(const std::filesystem::path& path) {
    std::string shown;
    for (const char c : path.string()) {
        shown += c;
        if (c == '\\') {
            shown += c;
        }
    }
    return shown;
}

using namespace testing;

TEST(RulesCommand, listsTheRulesInForceOneALineAfterTheirFile) {
    TempDir dir;
    const fs::path file = dir.path() / "h.ini";
    // Lock b has neither a student nor a class and must be left out of the listing. The groups are
    // written once with a space and once with commas, and both are listed with commas.
    writeFile(file,
              "; office rules\n[zd]\na=001\na1=3\nb=\nc=002\nc1=1\n[together]\n"
              "twins=003 004\n[apart]\np1=005,006,007\n");
    const CliRun run = runCli({"rules", "--overrides", file.string()}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(lines(run.out), (std::vector<std::string>{"file\t" + shownPath(file), "lock\ta\t001\t3", "lock\tc\t002\t1",
                                                        "together\ttwins\t003,004", "apart\tp1\t005,006,007"}));
}

TEST(RulesCommand, aNamedRulesFileThatCannotBeReadIsOneLineAndStatus1) {
    TempDir dir;
    writeFile(dir.path() / "unreadable.ini", "[zd]\na=001\n");
    fs::permissions(dir.path() / "unreadable.ini", fs::perms::none);
    // Removing the permissions doesn't stop root from reading, and tests often run as root in
    // containers. Opening the file shows which applies, and the loop then skips this file, since
    // no refusal could be expected.
    const bool rootReadsAnyway = static_cast<bool>(std::ifstream(dir.path() / "unreadable.ini"));
    for (const fs::path& bad : {dir.path() / "missing.ini", dir.path(), dir.path() / "unreadable.ini"}) {
        if (bad.filename() == "unreadable.ini" && rootReadsAnyway) {
            continue;
        }
        // Both commands must refuse in the same way: status 1, nothing on standard output, one
        // line naming the path. The data folder passed to divide doesn't exist yet, so its absence
        // at the end shows that divide stopped before creating it.
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"rules", "--overrides", bad.string()},
              std::vector<std::string>{"divide", "--data-dir", (dir.path() / "data").string(), "--overrides",
                                       bad.string()}}) {
            const CliRun run = runCli(arguments, dir.path());
            EXPECT_EQ(run.status, 1) << arguments[0] << " " << bad;
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(lines(run.err).size(), 1u) << run.err;
            EXPECT_NE(run.err.find(bad.string()), std::string::npos) << run.err;
        }
    }
    EXPECT_FALSE(fs::exists(dir.path() / "data")) << "refused before anything was touched";
}

// Points the per-user configuration folder (XDG_CONFIG_HOME; on Windows APPDATA) at a temporary one for
// one test, and back.
class UserConfig {
public:
    explicit UserConfig(const fs::path& folder) {
        if (const char* old = std::getenv(kVariable)) {
            // Copied into a string at once, because the pointer from getenv may no longer be valid
            // after the environment is changed by the next step.
            m_old = old;
        }
        set(folder.string());
    }
    ~UserConfig() {
        if (m_old) {
            set(*m_old);
        } else {
#ifdef _WIN32
            // On Windows, setting a variable to an empty value removes it, which matches unsetenv
            // on the other platforms.
            _putenv_s(kVariable, "");
#else
            ::unsetenv(kVariable);
#endif
        }
    }

private:
#ifdef _WIN32
    static constexpr const char* kVariable = "APPDATA";
    static void set(const std::string& value) { _putenv_s(kVariable, value.c_str()); }
#else
    static constexpr const char* kVariable = "XDG_CONFIG_HOME";
    // The last argument, 1, makes setenv replace a value that is already there; with 0 the user's
    // real configuration folder would stay in force.
    static void set(const std::string& value) { ::setenv(kVariable, value.c_str(), 1); }
#endif
    // Empty means the variable was not set before. The destructor then removes it, instead of
    // leaving it set to an empty string.
    std::optional<std::string> m_old;
};

TEST(RulesCommand, rulesSavedByTheDialogWithoutALegacyFileReachDivideAndRules) {
    // The legacy file is used ahead of the per-user one, so with it present neither the dialog nor
    // the commands would reach the temporary folder.
    if (fs::exists(rules::legacyRulesFile())) {
        GTEST_SKIP() << "a legacy rules file is present on this machine";
    }
    TempDir dir;
    // Must come before the first call of defaultRulesFile, which follows this variable. The folder
    // isn't created here; saving through the editor has to do that.
    UserConfig config(dir.path() / "config");
    const fs::path file = dir.path() / "config" / "Quorvel" / "h.ini";
    ASSERT_EQ(rules::defaultRulesFile(), file);

    // The dialog's model as the window hands it over, on the staged roster.
    quorvel::testing::TestSession session;
    // Student 003 is left out of the staged roster on purpose, while the group below names 002 and
    // 003. The editor must still accept and save it, and 003 is in the roster divided later.
    session.stage({{"001", "甲", "女", "90", "85", "175"}, {"002", "乙", "男", "90", "90", "180"},
                   {"004", "丁", "女", "80", "85", "165"}, {"005", "戊", "男", "70", "90", "160"}});
    rules::RulesEditor editor(rules::defaultRulesFile(), session.window.stagingList);
    ui::RulesPages pages = editor.pages();
    EXPECT_TRUE(pages.locks.empty());
    // The lock has no name and the group's name is left empty. The saved file gives them a and g1,
    // as the listing below expects.
    pages.locks.push_back({"001", "3"});
    pages.together.push_back({"", "002 003"});
    ui::BalancedChoice choice;
    ASSERT_EQ(editor.accept("4", "", pages, choice), "");

    const CliRun rules = runCli({"rules"}, dir.path());
    ASSERT_EQ(rules.status, 0) << rules.err;
    EXPECT_EQ(lines(rules.out),
              (std::vector<std::string>{"file\t" + shownPath(file), "lock\ta\t001\t3", "together\tg1\t002,003"}));

    const fs::path roster = writeRoster(dir.path() / "roster.xlsx", {{"001", "甲", "女", "90", "85", "175"},
                                                                     {"002", "乙", "男", "90", "90", "180"},
                                                                     {"003", "丙", "男", "85", "85", "170"},
                                                                     {"004", "丁", "男", "80", "80", "160"},
                                                                     {"005", "戊", "女", "75", "75", "150"}});
    // The lock of 001 to class 3 must hold with both methods. The group is checked for balanced
    // alone.
    for (const char* method : {"plain", "balanced"}) {
        const CliRun run = runCli({"divide", roster.string(), "--classes", "4", "--method", method, "--data-dir",
                                   (dir.path() / "data").string()},
                                  dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        std::map<std::string, std::string> classOf;
        const Blocks out = blocks(run.out);
        // Starts at 1 to pass over the titles. Column 0 is the student's number and column 6 the
        // class.
        for (std::size_t i = 1; i < out.division.size(); ++i) {
            const auto row = fields(out.division[i]);
            classOf[row[0]] = row[6];
        }
        EXPECT_EQ(classOf["001"], "3") << method;
        if (std::string(method) == "balanced") {
            EXPECT_EQ(classOf["002"], classOf["003"]);
        }
    }

    // With the file gone the command still names the place it looked in and adds absent, so the
    // user learns where a rules file would be read from.
    fs::remove(file);
    EXPECT_EQ(lines(runCli({"rules"}, dir.path()).out),
              (std::vector<std::string>{"file\t" + shownPath(file) + "\tabsent"}));
}

}  // namespace
}  // namespace quorvel::batch
