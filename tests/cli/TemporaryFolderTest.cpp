// The data folder of verify: a name no one can foresee, readable by its owner only, gone after the run
// however it ends (Ctrl+C, SIGTERM, SIGHUP), and the folders of runs killed outright cleared by the next
// run while those of runs still going stay. And the filter that keeps file-derived text from driving
// the terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <sstream>

#include "cli/CliSupport.h"
#include "cli/TemporaryDataFolder.h"
#include "cli/TerminalStream.h"

namespace quorvel::batch {
namespace {

using namespace testing;

// TMPDIR pointed at `folder` for as long as this lives.
class TemporaryBase {
public:
    explicit TemporaryBase(const fs::path& folder) {
        const char* before = std::getenv("TMPDIR");
        m_before = before ? std::optional<std::string>(before) : std::nullopt;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryBase() {
        if (m_before) {
            setenv("TMPDIR", m_before->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

private:
    std::optional<std::string> m_before;
};

std::vector<fs::path> checkFolders(const fs::path& base) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(base)) {
        if (entry.path().filename().string().starts_with(kTemporaryFolderPrefix)) {
            found.push_back(entry.path());
        }
    }
    return found;
}

TEST(TemporaryDataFolder, hasAnUnforeseenNameIsTheOwnersAloneAndGoesWithTheRun) {
    TempDir dir;
    const TemporaryBase base(dir.path());
    fs::path made, other;
    {
        const TemporaryDataFolder folder;
        const TemporaryDataFolder second;
        made = folder.path();
        other = second.path();
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(made.parent_path(), dir.path());
        EXPECT_NE(made, other);
        EXPECT_EQ(made.filename().string().find(std::to_string(getpid())), std::string::npos) << made;
        struct stat status {};
        ASSERT_EQ(stat(made.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        fs::create_directories(made / "data");
        writeFile(made / "data" / "xinxi.edb", "roster");
    }
    EXPECT_FALSE(fs::exists(made));
    EXPECT_FALSE(fs::exists(other));
}

// A child that makes the folder, fills it like verify, tells its path and is then sent the signal.
TEST(TemporaryDataFolder, isRemovedWhenTheRunIsEndedByASignal) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeEnds[0]);
            setenv("TMPDIR", dir.path().c_str(), 1);
            const TemporaryDataFolder folder;
            std::error_code ignored;
            fs::create_directories(folder.path() / "data" / "deeper", ignored);
            std::ofstream(folder.path() / "data" / "xinxi.edb") << "roster";
            std::ofstream(folder.path() / "data" / "deeper" / "x") << "x";
            const std::string path = folder.path().string() + "\n";
            (void)!write(pipeEnds[1], path.data(), path.size());
            close(pipeEnds[1]);
            for (;;) {
                pause();
            }
        }
        close(pipeEnds[1]);
        std::string path;
        char c = 0;
        while (read(pipeEnds[0], &c, 1) == 1 && c != '\n') {
            path += c;
        }
        close(pipeEnds[0]);
        ASSERT_FALSE(path.empty());
        EXPECT_TRUE(fs::exists(fs::path(path) / "data" / "xinxi.edb"));
        kill(child, signal);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "the run still ends by the signal";
        EXPECT_FALSE(fs::exists(path)) << "signal " << signal << " left " << path;
        EXPECT_TRUE(checkFolders(dir.path()).empty());
    }
}

TEST(TemporaryDataFolder, foldersOfKilledRunsAreClearedThoseOfLiveRunsKept) {
    TempDir dir;
    const TemporaryBase base(dir.path());
    // Killed outright: a folder whose lock no one holds, and one of the first version's names whose
    // process is gone.
    const fs::path killed = dir.path() / (std::string(kTemporaryFolderPrefix) + "a1b2c3");
    fs::create_directories(killed / "data");
    writeFile(killed / "run.lock", "");
    const fs::path oldName = dir.path() / (std::string(kTemporaryFolderPrefix) + "999999999-0");
    fs::create_directories(oldName);
    // Alive: a folder whose lock is held, one of an old name whose process runs, and another file.
    const fs::path alive = dir.path() / (std::string(kTemporaryFolderPrefix) + "d4e5f6");
    fs::create_directories(alive);
    writeFile(alive / "run.lock", "");
    const int lock = open((alive / "run.lock").c_str(), O_RDONLY);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    const fs::path running = dir.path() / (std::string(kTemporaryFolderPrefix) + std::to_string(getpid()) + "-0");
    fs::create_directories(running);
    writeFile(dir.path() / "quorvel-notes.txt", "");
    {
        const TemporaryDataFolder folder;
        EXPECT_FALSE(fs::exists(killed));
        EXPECT_FALSE(fs::exists(oldName));
        EXPECT_TRUE(fs::exists(alive));
        EXPECT_TRUE(fs::exists(running));
    }
    close(lock);
    EXPECT_TRUE(fs::exists(dir.path() / "quorvel-notes.txt"));
}

TEST(TerminalStream, escapesWhatWouldDriveTheTerminalAndLeavesTheRestByteForByte) {
    const struct {
        std::string written;
        std::string shown;
    } cases[] = {
        {"一致\n", "一致\n"},
        {"a\tb\n", "a\tb\n"},
        {"\x1B[2K\r一致", "\\x1B[2K\\x0D一致"},
        {std::string("a\0b", 3) + "\x7F", "a\\x00b\\x7F"},
        {"\xC2\x9B"
         "31m",
         "\\u{9B}31m"},                                            // C1 CSI
        {"\xC2\xA0\xC3\xA9", "\xC2\xA0\xC3\xA9"},                  // ordinary two-byte characters
        {"x\xE2\x80\xAEy\xE2\x81\xA6z", "x\\u{202E}y\\u{2066}z"},  // direction overrides
        {"\xE2\x80\x94\xE2\x82\xAC", "\xE2\x80\x94\xE2\x82\xAC"},  // — and €
    };
    for (const auto& c : cases) {
        std::ostringstream target;
        {
            TerminalStream out(target);
            // One byte at a time, as well as whole: a character cut between writes is still seen.
            for (const char byte : c.written) {
                out << byte;
            }
            out << std::flush;
        }
        EXPECT_EQ(target.str(), c.shown) << ::testing::PrintToString(c.written);
        std::ostringstream whole;
        {
            TerminalStream out(whole);
            out << c.written;
        }
        EXPECT_EQ(whole.str(), c.shown);
    }
}

}  // namespace
}  // namespace quorvel::batch
