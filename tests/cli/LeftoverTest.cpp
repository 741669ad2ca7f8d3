// The batch command line at start-up removes the temporary files a killed run left in its data folder,
// and nothing else.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/CliSupport.h"

namespace quorvel::batch {
namespace {

using namespace testing;

// Makes leftovers of a process that has ended, one that is still running and files of other kinds,
// then runs one ordinary division over the same data folder.
TEST(Leftovers, aDivisionRunRemovesAKilledRunsTemporariesFromItsDataFolderOnly) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    fs::create_directories(data);
    // The child exits at once and waitpid reaps it, so its id names no process, not even a zombie,
    // when it goes into the file names.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    const std::string ended = std::to_string(child);
    const std::string killed[] = {"fenban.edb." + ended + ".4.tmp", "xinxi.edb." + ended + ".1.tmp"};
    // Each survivor breaks one condition: this test's own id is still running, roster.xls is not a
    // table file, and notes.tmp carries no process id.
    const std::string others[] = {"fenban.edb." + std::to_string(::getpid()) + ".9.tmp",
                                  "roster.xls." + ended + ".1.tmp", "notes.tmp"};
    for (const std::string& name : killed) {
        writeFile(data / name, std::string(1000, 'k'));
    }
    for (const std::string& name : others) {
        writeFile(data / name, "keep");
    }

    const CliRun run = runCli({"divide", "--classes", "4", "--data-dir", data.string()}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string& name : killed) {
        EXPECT_FALSE(fs::exists(data / name)) << name;
    }
    for (const std::string& name : others) {
        // Comparing the content also catches a file that was emptied or written anew.
        EXPECT_EQ(fileBytes(data / name), "keep") << name;
    }
}

}  // namespace
}  // namespace quorvel::batch
