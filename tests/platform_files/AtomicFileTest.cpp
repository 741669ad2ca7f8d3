/*
 * Runs replaceFile and createFile on real files in a scratch folder and checks what is left on
 * disk after success, refusal and failure. The fill callback handed to replaceFile runs while the
 * temporary file exists and before it takes the target's name, so the tests use it both to look at
 * that state and to disturb it. Outcomes are judged by the reported step and code and by the
 * folder's complete listing, where a forgotten temporary file would show up as an extra name.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <string>

#include "FilesTestUtil.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/LeftoverFiles.h"

namespace quorvel::files {
namespace {

using test::readFile;
using test::ScratchFolder;
using test::writeFile;

TEST(ReplaceFile, fillsATemporaryFileBesideTheTargetNamedAfterItThenTakesTheName) {
    ScratchFolder folder;
    const auto target = folder / "fenban.edb";
    writeFile(target, "old");
    // Copied out of the callback, because the temporary name no longer exists once replaceFile has
    // returned.
    std::filesystem::path seen;
    const ReplaceResult result = replaceFile(target, [&](TemporaryFile& temp) {
        seen = temp.path();
        // Meanwhile the old content is still there and the temporary file is ours and locked.
        EXPECT_EQ(readFile(target), "old");
        // Reads the process id back with the parser from LeftoverFiles, so the writer's naming and
        // the reader's pattern cannot drift apart unnoticed.
        EXPECT_EQ(temporaryOwner(seen.filename().string(), ".edb"), static_cast<unsigned long>(::getpid()));
        // A flock lock belongs to the open file description, not to the process, so this second
        // open conflicts with the writer's lock even though both are ours. LOCK_NB turns the
        // conflict into an error; without it the test would wait on itself forever.
        const int other = ::open(seen.c_str(), O_RDONLY);
        EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "the writer holds no lock";
        ::close(other);
        return temp.write("new");
    });
    ASSERT_TRUE(result.ok()) << result.code.message();
    EXPECT_EQ(seen.parent_path(), folder.path());
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"fenban.edb"});
}

// The disk-space seam at its boundary: exactly the file's size fits, one byte less does not.
TEST(ReplaceFile, diskSpaceForExactlyTheBytesIsEnoughAndOneByteLessIsAFullDisk) {
    ScratchFolder folder;
    const auto target = folder / "t.edb";
    writeFile(target, "old");

    // The budget is counted down in place: 4 bytes of space against 5 bytes of content ends at 0
    // with the step Write, while 5 against 5 also ends at 0 but succeeds.
    DiskSpace tooLittle = 4;
    const ReplaceResult full = replaceFile(target, "12345", &tooLittle);
    EXPECT_EQ(full.step, ReplaceStep::Write);
    EXPECT_EQ(full.code, std::errc::no_space_on_device);
    EXPECT_EQ(tooLittle, 0u);  // what fitted was written, then the disk was full
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"t.edb"});

    DiskSpace enough = 5;
    EXPECT_TRUE(replaceFile(target, "12345", &enough).ok());
    EXPECT_EQ(enough, 0u);
    EXPECT_EQ(readFile(target), "12345");
}

TEST(ReplaceFile, aFailedFillLeavesTheTargetAndNoTemporaryFile) {
    ScratchFolder folder;
    const auto target = folder / "book.xls";
    writeFile(target, "precious");
    // The callback's own error code decides: although some bytes were written, the returned
    // io_error comes back unchanged under the step Write and the rename is not reached.
    const ReplaceResult result = replaceFile(target, [](TemporaryFile& temp) {
        (void)temp.write("half of it");
        return std::make_error_code(std::errc::io_error);
    });
    EXPECT_EQ(result.step, ReplaceStep::Write);
    EXPECT_EQ(result.code, std::errc::io_error);
    EXPECT_EQ(readFile(target), "precious");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"book.xls"});
}

TEST(ReplaceFile, aFillThatRewritesTheFileByNameIsFlushedAndRenamedAlike) {
    ScratchFolder folder;
    const auto target = folder / "book.xlsx";
    // The callback ignores the handle and opens the path itself, as a library that only takes a
    // file name would. No target exists beforehand, so this also covers creating a new file.
    const ReplaceResult result = replaceFile(target, [](TemporaryFile& temp) {
        writeFile(temp.path(), "written by name");
        return std::error_code{};
    });
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(readFile(target), "written by name");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"book.xlsx"});
}

TEST(ReplaceFile, eachRefusalNamesTheStepAndTouchesNothing) {
    ScratchFolder folder;
    std::filesystem::create_directory(folder / "dir.edb");
    writeFile(folder / "dir.edb" / "keep", "keep");
    writeFile(folder / "plain", "plain");
    // Appending an empty component gives a path that ends in a separator and so has no file name.
    // A plain file used as a folder is reported just like a missing folder.
    const struct {
        const char* name;
        std::filesystem::path target;
        ReplaceStep step;
    } cases[] = {
        {"noFileName", folder.path() / "", ReplaceStep::NoFileName},
        {"folderMissing", folder / "missing" / "a.edb", ReplaceStep::FolderMissing},
        {"folderIsAFile", folder / "plain" / "a.edb", ReplaceStep::FolderMissing},
        {"targetIsAFolder", folder / "dir.edb", ReplaceStep::TargetIsDirectory},
    };
    for (const auto& c : cases) {
        const ReplaceResult result = replaceFile(c.target, "bytes");
        EXPECT_EQ(result.step, c.step) << c.name;
        EXPECT_TRUE(result.code) << c.name;
    }
    // Also shows that the missing parent folder was not created along the way.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"dir.edb", "plain"}));
    EXPECT_EQ(readFile(folder / "dir.edb" / "keep"), "keep");
    EXPECT_EQ(readFile(folder / "plain"), "plain");
}

// The last step's own failure: what takes the target's name meanwhile decides. A file there is
// replaced; a folder there makes the rename fail, and that must be reported, not taken for success.
TEST(ReplaceFile, aRenameThatFailsStopsAtReplaceAndLeavesNoTemporaryFile) {
    const struct {
        const char* name;
        bool folderAppears;
        ReplaceStep step;
    } cases[] = {
        {"fileAppears", false, ReplaceStep::Replaced},
        {"folderAppears", true, ReplaceStep::Replace},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        const auto target = folder / "fenban.edb";
        writeFile(target, "old");
        const ReplaceResult result = replaceFile(target, [&](TemporaryFile& temp) {
            // The old file has to go first, since create_directory cannot make a folder where a
            // plain file has the name.
            std::filesystem::remove(target);
            if (c.folderAppears) {
                std::filesystem::create_directory(target);
                // A file inside the folder lets the test see afterwards that the folder survived
                // with its content.
                writeFile(target / "keep", "keep");
            } else {
                writeFile(target, "other");
            }
            // The fill itself succeeds in both cases, so a failure can only come from a later
            // step.
            return temp.write("new");
        });
        EXPECT_EQ(result.step, c.step) << c.name;
        EXPECT_EQ(folder.names(), std::vector<std::string>{"fenban.edb"}) << c.name;
        if (c.folderAppears) {
            // POSIX rename refuses to put a plain file over a folder with EISDIR, which is the
            // code expected here.
            EXPECT_EQ(result.code, std::errc::is_a_directory) << c.name;
            EXPECT_EQ(readFile(target / "keep"), "keep") << c.name;
        } else {
            EXPECT_FALSE(result.code) << c.name;
            EXPECT_EQ(readFile(target), "new") << c.name;
        }
    }
}

TEST(ReplaceFile, aReadOnlyFolderStopsAtCreate) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permission bits do not stop root";
    }
    ScratchFolder folder;
    std::filesystem::create_directory(folder / "ro");
    // Read and search stay allowed, so the folder is still found and only making a new entry in it
    // fails.
    std::filesystem::permissions(folder / "ro",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const ReplaceResult result = replaceFile(folder / "ro" / "a.edb", "bytes");
    // Given back before the checks, so that the scratch folder's cleanup can delete whatever might
    // be inside.
    std::filesystem::permissions(folder / "ro", std::filesystem::perms::owner_all);
    EXPECT_EQ(result.step, ReplaceStep::Create);
    EXPECT_EQ(result.code, std::errc::permission_denied);
}

TEST(CreateFile, takesAFreeNameOnlyAndLeavesWhatExists) {
    ScratchFolder folder;
    // The link points at nothing, so a test that follows links would call the name free; it is
    // taken all the same and must count as Exists.
    std::filesystem::create_symlink(folder / "nowhere", folder / "dangling");
    EXPECT_EQ(createFile(folder / "a", "first").status, CreateStatus::Created);
    EXPECT_EQ(createFile(folder / "a", "second").status, CreateStatus::Exists);
    EXPECT_EQ(createFile(folder / "dangling", "x").status, CreateStatus::Exists);
    // With no space at all the creation fails, and the listing below shows that no empty or
    // partial file named b stays behind.
    DiskSpace none = 0;
    const CreateResult full = createFile(folder / "b", "bytes", &none);
    EXPECT_EQ(full.status, CreateStatus::Failed);
    EXPECT_EQ(full.code, std::errc::no_space_on_device);
    EXPECT_EQ(readFile(folder / "a"), "first");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"a", "dangling"}));
}

}  // namespace
}  // namespace quorvel::files
