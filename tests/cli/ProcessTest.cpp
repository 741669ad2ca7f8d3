// The built quorvel-cli as a process: exit statuses, standard output exactly as runCommandLine
// writes it (UTF-8, LF, nothing else), and the failures only a process shows: a table whose
// write-back fails, a standard output that cannot be written.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "cli/CliSupport.h"
#include "text/Gb18030.h"

namespace quorvel::batch {
namespace {

using namespace testing;

// Without QUORVEL_BINARY_DIR the path is relative to the working directory. Whether the file
// exists is checked in SetUp, not here.
fs::path executable() {
    const char* binaryDir = std::getenv("QUORVEL_BINARY_DIR");
    return fs::path(binaryDir ? binaryDir : ".") / "src" / "cli" / "quorvel-cli";
}

// Inside single quotes the shell leaves everything alone but the quote itself, so that one is
// written by closing, escaping and opening again: a'b becomes 'a'\''b'. An empty argument becomes
// '' and is still passed on.
std::string shellQuoted(const std::string& argument) {
    std::string out = "'";
    for (char c : argument) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// Runs the executable under /bin/bash, `setup` first (limits, traps), standard output into `stdoutPath`
// unless given as "/dev/full".
CliRun runProcess(const TempDir& dir, const std::vector<std::string>& arguments, const std::string& setup = "",
                  const std::string& stdoutPath = "") {
    const fs::path out = stdoutPath.empty() ? dir.path() / "stdout" : fs::path(stdoutPath);
    const fs::path err = dir.path() / "stderr";
    // exec replaces bash by the program, so the status is the program's own, while the limits and
    // ignored signals of the setup stay in force for it.
    std::string command = setup + " exec " + shellQuoted(executable().string());
    for (const std::string& argument : arguments) {
        command += " " + shellQuoted(argument);
    }
    command += " >" + shellQuoted(out.string()) + " 2>" + shellQuoted(err.string());
    // Quoted twice: each argument for bash above, and the whole command here for the shell that
    // std::system starts.
    const int status = std::system(("/bin/bash -c " + shellQuoted(command)).c_str());
    CliRun run;
    // An end by a signal is given as 128 plus its number, the way shells do: signal 6 gives 134,
    // which no case here expects.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // A path given by the caller is not read back, since /dev/full yields zero bytes without end.
    run.out = stdoutPath.empty() ? fileBytes(out) : "";
    run.err = fileBytes(err);
    return run;
}

class Process : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(executable())) {
            // A fatal failure in SetUp keeps the test body from running, so a missing build gives
            // this one message instead of many failed comparisons.
            GTEST_FAIL() << "no executable at " << executable() << " (build quorvel-cli; QUORVEL_BINARY_DIR)";
        }
    }
    TempDir dir;
    fs::path data() const { return dir.path() / "data"; }
};

TEST_F(Process, standardOutputIsExactlyWhatRunCommandLineWritesInUtf8WithLf) {
    writeFile(dir.path() / "none.ini", "");
    const std::vector<std::string> arguments = {"divide",        "--classes",   "4",
                                                "--view",        "3",           "--data-dir",
                                                data().string(), "--overrides", (dir.path() / "none.ini").string()};
    const CliRun process = runProcess(dir, arguments);
    ASSERT_EQ(process.status, 0) << process.err;
    EXPECT_EQ(process.out, runCli(arguments, dir.path()).out);
    // 200 students and the heading line; the summary below has one line for each of the four
    // classes.
    EXPECT_EQ(blocks(process.out).division.size(), 201u);
    EXPECT_EQ(blocks(process.out).summary.size(), 4u);
    EXPECT_EQ(process.out.find('\r'), std::string::npos);
    EXPECT_TRUE(process.out.ends_with("\n"));
    EXPECT_FALSE(process.out.starts_with("\xEF\xBB\xBF")) << "no byte-order mark";
    EXPECT_TRUE(text::utf8ToGb18030(process.out).has_value()) << "valid UTF-8";
    EXPECT_EQ(withoutFingerprintLines(process.err), "导入成功！共导入记录：200条。\n");
}

TEST_F(Process, exitStatusesAndOneLineForEachFailure) {
    writeFile(dir.path() / "notes.xls", "not a workbook");
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    // Status 2 is for arguments that cannot be parsed, 1 for a run that fails. View 3 of two
    // classes is a well-formed number and wrong only against the class count, so it gives 1.
    const std::vector<Case> cases = {
        {{"--version"}, 0},
        {{"divide", "--classes", "abc"}, 2},
        {{"divide", "--data-dir", data().string(), (dir.path() / "missing.xls").string()}, 1},
        {{"divide", "--data-dir", data().string(), dir.path().string()}, 1},
        {{"divide", "--data-dir", data().string(), (dir.path() / "notes.xls").string()}, 1},
        {{"divide", "--data-dir", data().string(), "--classes", "2", "--view", "3"}, 1},
    };
    for (const Case& c : cases) {
        const CliRun run = runProcess(dir, c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.back() << ": " << run.err;
        if (c.status != 0) {
            EXPECT_EQ(run.out, "") << c.arguments.back();
            EXPECT_NE(run.err.find('\n'), std::string::npos) << c.arguments.back();
            // These are the words the C++ runtime prints for an uncaught exception, which would
            // also end the process by a signal.
            EXPECT_EQ(run.err.find("terminate called"), std::string::npos) << run.err;
        }
    }
}

// With files limited to 20 KiB the roster table of 200 students (29 KiB) cannot be written back:
// the import's changes are lost, and the run must say so instead of printing the old division.
TEST_F(Process, aTableWriteBackThatFailsIsAFailureNotADivision) {
    const fs::path roster = dir.path() / "roster.xls";
    writeFile(roster, workbook::rosterTemplateImage());
    const std::vector<std::string> arguments = {"divide",        roster.string(), "--data-dir",
                                                data().string(), "--export",      (dir.path() / "all.xls").string()};
    ASSERT_EQ(runProcess(dir, arguments).status, 0);  // the tables exist, and hold a division
    // The first run wrote this file; once it is gone, finding it again would show that the failed
    // run exported something.
    fs::remove(dir.path() / "all.xls");

    // Passing the size limit raises SIGXFSZ, which by default kills the process. With the signal
    // ignored the write returns an error instead, and the program gets the chance to report it.
    const CliRun run = runProcess(dir, arguments, "trap '' XFSZ; ulimit -f 20;");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("xinxi.edb"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("the changes to this table are lost"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir.path() / "all.xls"));
}

TEST_F(Process, aStandardOutputThatCannotBeWrittenIsAFailure) {
    // /dev/full opens like any file, but writing to it fails for lack of space, so the division
    // itself can succeed and the failure lies in the output alone.
    const CliRun run = runProcess(dir, {"divide", "--data-dir", data().string()}, "", "/dev/full");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot write the division to standard output"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace quorvel::batch
