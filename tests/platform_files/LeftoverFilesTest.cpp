/*
 * Checks how temporary files left by ended processes are recognised and removed. The tests go from
 * the parts to the whole: the name pattern that yields a process id, the question whether that
 * process runs, then the removal itself on real folders. A file has to pass several conditions
 * before it may go: a matching name, a plain file directly in the folder, an ended owner and no
 * held lock. The last test plays this through with a child process that is killed in the middle of
 * a replaceFile.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "FilesTestUtil.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/LeftoverFiles.h"

namespace quorvel::files {
namespace {

using test::endedProcessId;
using test::readFile;
using test::ScratchFolder;
using test::writeFile;

struct NameCase {
    const char* name;
    // Makes a failing case print its short name in place of the raw bytes of the row.
    friend void PrintTo(const NameCase& row, std::ostream* os) { *os << row.name; }
    std::string_view fileName;
    // Empty when the name must not be taken for a table's temporary file.
    std::optional<unsigned long> owner;
};

class TemporaryOwner : public ::testing::TestWithParam<NameCase> {};

TEST_P(TemporaryOwner, isTheProcessIdOfATableTemporaryAndNothingElse) {
    EXPECT_EQ(temporaryOwner(GetParam().fileName, ".edb"), GetParam().owner);
}

// The accepted shape is a non-empty name with the table suffix, a decimal process id, a decimal
// serial and .tmp: fenban.edb.4711.3.tmp gives 4711. The suffix matches in either case, the final
// .tmp only in lower case. The process id must fit 32 bits, so 4294967295 passes and 4294967296
// does not, while a serial far longer than that is accepted.
const NameCase kNames[] = {
    {"tableTemporary", "fenban.edb.4711.3.tmp", 4711},
    {"chineseName", "\xE5\x88\x86\xE7\x8F\xAD.edb.12.1.tmp", 12},
    {"suffixInUpperCase", "FENBAN.EDB.4711.3.tmp", 4711},
    {"largestProcessId", "a.edb.4294967295.1.tmp", 4294967295ul},
    {"processIdBeyond32Bits", "a.edb.4294967296.1.tmp", std::nullopt},
    {"longSerial", "a.edb.7.123456789012345.tmp", 7},
    {"workbookTemporary", "fenban.xls.4711.3.tmp", std::nullopt},
    {"tableItself", "fenban.edb", std::nullopt},
    {"noSerial", "fenban.edb.4711.tmp", std::nullopt},
    {"emptySerial", "fenban.edb.4711..tmp", std::nullopt},
    {"emptyProcessId", "fenban.edb..3.tmp", std::nullopt},
    {"signedProcessId", "fenban.edb.-4711.3.tmp", std::nullopt},
    {"letterInSerial", "fenban.edb.4711.3a.tmp", std::nullopt},
    {"otherEnding", "fenban.edb.4711.3.temp", std::nullopt},
    {"endingInUpperCase", "fenban.edb.4711.3.TMP", std::nullopt},
    {"somethingAfter", "fenban.edb.4711.3.tmp.bak", std::nullopt},
    {"nameIsOnlyTheSuffix", ".edb.4711.3.tmp", std::nullopt},
    {"justTmp", ".tmp", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Names, TemporaryOwner, ::testing::ValuesIn(kNames),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ProcessRuns, tellsALiveProcessFromAnEndedOne) {
    EXPECT_TRUE(processRuns(static_cast<unsigned long>(::getpid())));
    EXPECT_TRUE(processRuns(1));  // init: another user's, still running
    EXPECT_FALSE(processRuns(endedProcessId()));
    EXPECT_FALSE(processRuns(0));  // names a process group, not a process
    // As a 32-bit pid_t this is -1, which kill takes to mean every process it may signal, so it
    // must not pass for a running one.
    EXPECT_FALSE(processRuns(4294967295ul));
}

// Builds names in the pattern that temporaryOwner reads: fenban.edb, 4711 and 3 give
// fenban.edb.4711.3.tmp.
std::string temporaryName(std::string_view table, unsigned long process, int serial) {
    return std::string(table) + "." + std::to_string(process) + "." + std::to_string(serial) + ".tmp";
}

TEST(RemoveLeftoverTemporaries, removesAnEndedProcesssTableTemporariesOnly) {
    ScratchFolder folder;
    const unsigned long ended = endedProcessId();
    const unsigned long alive = static_cast<unsigned long>(::getpid());
    const std::string gone[] = {temporaryName("fenban.edb", ended, 1), temporaryName("banji.edb", ended, 7)};
    const std::string kept[] = {
        "fenban.edb",
        temporaryName("fenban.edb", alive, 2),  // a live process's
        temporaryName("export.xls", ended, 1),  // not a table's
        "fenban.edb.tmp",                       // not this program's pattern
        "notes.txt",
    };
    for (const std::string& name : gone) {
        writeFile(folder / name, "leftover");
    }
    for (const std::string& name : kept) {
        writeFile(folder / name, "keep");
    }
    // Names of the pattern that are not plain files are not ours either.
    std::filesystem::create_directory(folder / temporaryName("dir.edb", ended, 1));
    // The link leads to a real table, so following it instead of looking at the link itself would
    // make it seem a plain file.
    std::filesystem::create_symlink(folder / "fenban.edb", folder / temporaryName("link.edb", ended, 1));
    std::filesystem::create_directory(folder / "below");
    writeFile(folder / "below" / temporaryName("fenban.edb", ended, 3), "not in the folder itself");

    const std::vector<std::filesystem::path> removed = removeLeftoverTemporaries(folder.path(), ".edb");

    // The order of the returned paths is not part of the check, so the names are sorted first;
    // banji, which is gone[1], then comes before fenban, gone[0].
    std::vector<std::string> removedNames;
    for (const auto& path : removed) {
        EXPECT_EQ(path.parent_path(), folder.path());
        removedNames.push_back(path.filename().string());
    }
    std::sort(removedNames.begin(), removedNames.end());
    EXPECT_EQ(removedNames, (std::vector<std::string>{gone[1], gone[0]}));
    for (const std::string& name : kept) {
        EXPECT_EQ(readFile(folder / name), "keep") << name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder / temporaryName("dir.edb", ended, 1)));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / temporaryName("link.edb", ended, 1)));
    EXPECT_TRUE(std::filesystem::exists(folder / "below" / temporaryName("fenban.edb", ended, 3)));
}

// A writer the id does not tell about (another machine on a shared folder, another process id space)
// still holds the lock on its temporary file.
TEST(RemoveLeftoverTemporaries, leavesAFileWhoseLockIsHeld) {
    ScratchFolder folder;
    // The owner has ended, so going by the id alone the file could be removed; only the lock
    // stands in the way.
    const auto path = folder / temporaryName("fenban.edb", endedProcessId(), 1);
    writeFile(path, "being written");
    const int writer = ::open(path.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(removeLeftoverTemporaries(folder.path(), ".edb").empty());
    EXPECT_TRUE(std::filesystem::exists(path));
    ::close(writer);
    // Closing the descriptor dropped the lock, and the same file now goes, which shows that
    // nothing else had kept it.
    EXPECT_EQ(removeLeftoverTemporaries(folder.path(), ".edb").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(RemoveLeftoverTemporaries, aMissingFolderRemovesNothing) {
    ScratchFolder folder;
    EXPECT_TRUE(removeLeftoverTemporaries(folder / "missing", ".edb").empty());
}

// The whole story: a run killed while it writes a table leaves its temporary file, the target keeps
// its old content, and the next start removes the leftover.
TEST(RemoveLeftoverTemporaries, aRunKilledWhileWritingLeavesATemporaryThatTheNextStartRemoves) {
    ScratchFolder folder;
    const auto target = folder / "fenban.edb";
    writeFile(target, "old");
    // The child reports through this pipe that its temporary file exists and has content.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        (void)replaceFile(target, [&](TemporaryFile& temp) {
            (void)temp.write(std::string(100000, 'n'));
            (void)::write(ready[1], "w", 1);
            // Never returning keeps replaceFile inside the fill, before the rename, until the
            // signal arrives.
            for (;;) {
                ::pause();
            }
            return std::error_code{};
        });
        ::_exit(0);
    }
    // Blocks until the child has written its bytes; looking earlier could find no temporary file
    // yet.
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    // While it runs, its temporary file is left alone.
    EXPECT_TRUE(removeLeftoverTemporaries(folder.path(), ".edb").empty());
    ::kill(child, SIGKILL);
    // Waiting makes sure that the child is dead and reaped, so its lock is released and its id no
    // longer counts as running when the removal is tried again.
    int status = 0;
    ::waitpid(child, &status, 0);

    const std::vector<std::string> names = folder.names();
    ASSERT_EQ(names.size(), 2u);
    // The target's name is a prefix of the temporary one and therefore sorts first, which puts the
    // leftover at index 1. The size check above guards this access.
    const std::string leftover = names[1];
    EXPECT_EQ(temporaryOwner(leftover, ".edb"), static_cast<unsigned long>(child));
    EXPECT_EQ(readFile(target), "old");
    // The same call that returned nothing while the child was alive now returns exactly its file.
    EXPECT_EQ(removeLeftoverTemporaries(folder.path(), ".edb"), std::vector<std::filesystem::path>{folder / leftover});
    EXPECT_EQ(folder.names(), std::vector<std::string>{"fenban.edb"});
}

}  // namespace
}  // namespace quorvel::files
