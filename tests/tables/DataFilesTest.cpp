/*
 * Checks how the program's data files are created and replaced on disk. The fixture's cases run
 * createMissingDataFiles in a temporary directory and compare its report with what the directory
 * then holds, so a file that is reported but absent, or written but unreported, shows up. The
 * directory, its paths and a counter of workbook images are shared by the steps of a case. The
 * remaining cases look at the program's own folder and at two primitives: createFile, which
 * refuses an existing name, and replaceFile, which keeps the old permissions.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <cstdlib>

#include "tables/DataFiles.h"
#include "tables/SafeFile.h"
#include "tables/TableFile.h"
#include "tables/TempDir.h"

namespace quorvel::tables {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

const std::string kWorkbook = std::string("workbook image ") + std::string(1000, 'w');

// Lists the names directly inside the directory, folders and links included. The iterator gives
// entries in no fixed order, so the sort is what lets callers compare with a literal list.
std::vector<std::string> filesIn(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(displayPath(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

class DataFilesTest : public ::testing::Test {
protected:
    // The callable keeps a pointer to the fixture and counts its calls, which lets a case prove
    // that no image was built when no workbook was needed. It must not outlive the fixture.
    std::function<std::string()> workbook() {
        return [this] {
            ++m_imageCalls;
            return kWorkbook;
        };
    }

    TempDir m_dir;
    // Built from m_dir, so it has to stay declared after it: members are initialised in
    // declaration order.
    DataPaths m_paths{m_dir.path()};
    int m_imageCalls = 0;
};

TEST_F(DataFilesTest, pathsAreTheFourFileNamesInTheDirectory) {
    EXPECT_EQ(m_paths.division(), m_dir / "fenban.edb");
    EXPECT_EQ(m_paths.roster(), m_dir / "xinxi.edb");
    EXPECT_EQ(m_paths.staged(), m_dir / "banji.edb");
    EXPECT_EQ(displayPath(m_paths.templateWorkbook().filename()),
              "\xE5\xAD\xA6\xE7\x94\x9F\xE5\x90\x8D\xE5\x86\x8C"
              "\xE6\xA8\xA1\xE6\x9D\xBF.xls");  // 学生名册模板.xls
    EXPECT_EQ(m_paths.templateWorkbook().parent_path(), m_dir.path());
}

TEST_F(DataFilesTest, emptyDirectoryGetsAllFourFilesInOrderAndASecondRunNothing) {
    const DataFilesReport report = createMissingDataFiles(m_paths, workbook());
    EXPECT_EQ(report.created, (std::vector<std::filesystem::path>{m_paths.division(), m_paths.roster(),
                                                                  m_paths.staged(), m_paths.templateWorkbook()}));
    EXPECT_TRUE(report.failures.empty());
    EXPECT_EQ(m_imageCalls, 1);
    EXPECT_EQ(readFile(m_paths.division()), emptyTableImage(divisionSchema()));
    EXPECT_EQ(readFile(m_paths.roster()), emptyTableImage(rosterSchema()));
    EXPECT_EQ(readFile(m_paths.staged()), emptyTableImage(stagedSchema()));
    EXPECT_EQ(readFile(m_paths.templateWorkbook()), kWorkbook);
    EXPECT_EQ(filesIn(m_dir.path()).size(), 4u);  // no temporary file left

    const DataFilesReport again = createMissingDataFiles(m_paths, workbook());
    EXPECT_TRUE(again.created.empty());
    EXPECT_TRUE(again.failures.empty());
    EXPECT_EQ(m_imageCalls, 1);  // an existing workbook costs no image
}

#ifndef _WIN32  // a dangling symbolic link
TEST_F(DataFilesTest, whateverExistsIsLeftAsItIs) {
    writeFile(m_paths.roster(), "");                                         // empty file
    std::filesystem::create_directory(m_paths.staged());                     // a folder
    // std::filesystem::exists follows links and answers false for this one, so a creation guarded
    // by that check alone would take the division file for missing.
    std::filesystem::create_symlink(m_dir / "nowhere", m_paths.division());  // a dangling link
    writeFile(m_paths.templateWorkbook(), "not a workbook");

    const DataFilesReport report = createMissingDataFiles(m_paths, workbook());
    EXPECT_TRUE(report.created.empty());
    EXPECT_TRUE(report.failures.empty());
    EXPECT_EQ(m_imageCalls, 0);
    EXPECT_EQ(std::filesystem::file_size(m_paths.roster()), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(m_paths.staged()));
    EXPECT_TRUE(std::filesystem::is_symlink(m_paths.division()));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "nowhere"));  // not created through the link
    EXPECT_EQ(readFile(m_paths.templateWorkbook()), "not a workbook");
}
#endif

TEST_F(DataFilesTest, onlyTheMissingWorkbookIsWrittenAgain) {
    createMissingDataFiles(m_paths, workbook());
    // The extra 144 bytes make the file 764 long, so rewriting the roster as an empty table would
    // show as a drop to 620.
    writeFile(m_paths.roster(), emptyTableImage(rosterSchema()) + std::string(144, 'r'));  // as if with a record
    std::filesystem::remove(m_paths.templateWorkbook());

    const DataFilesReport report = createMissingDataFiles(m_paths, workbook());
    EXPECT_EQ(report.created, std::vector<std::filesystem::path>{m_paths.templateWorkbook()});
    EXPECT_EQ(readFile(m_paths.templateWorkbook()), kWorkbook);
    EXPECT_EQ(readFile(m_paths.roster()).size(), 620u + 144u);
}

TEST_F(DataFilesTest, fileThatCannotBeWrittenIsSkippedAndLeavesNoPart) {
    // Room for two tables and a part of the third.
    const DataFilesReport report = createMissingDataFiles(m_paths, workbook(), 2 * 620 + 100);
    // The limit is 1340 bytes. Two tables of 620 leave 100, too little for the third table of 620
    // and for the workbook of 1015. A failure does not end the run, so both are reported, in
    // creation order.
    EXPECT_EQ(report.created, (std::vector<std::filesystem::path>{m_paths.division(), m_paths.roster()}));
    ASSERT_EQ(report.failures.size(), 2u);
    EXPECT_NE(report.failures[0].find("banji.edb"), std::string::npos) << report.failures[0];
    EXPECT_NE(report.failures[1].find(".xls"), std::string::npos) << report.failures[1];
    EXPECT_EQ(filesIn(m_dir.path()), (std::vector<std::string>{"fenban.edb", "xinxi.edb"}));

    // With room again, the next start writes what is missing.
    const DataFilesReport later = createMissingDataFiles(m_paths, workbook());
    EXPECT_EQ(later.created, (std::vector<std::filesystem::path>{m_paths.staged(), m_paths.templateWorkbook()}));
    EXPECT_EQ(readFile(m_paths.staged()), emptyTableImage(stagedSchema()));
}

TEST_F(DataFilesTest, missingDirectoryFailsEveryFileQuietly) {
    const DataPaths nowhere{m_dir / "missing"};
    const DataFilesReport report = createMissingDataFiles(nowhere, workbook());
    EXPECT_TRUE(report.created.empty());
    EXPECT_EQ(report.failures.size(), 4u);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "missing"));
}

TEST_F(DataFilesTest, emptyWorkbookImageIsNotWritten) {
    const DataFilesReport report = createMissingDataFiles(m_paths, [] { return std::string(); });
    EXPECT_EQ(report.created.size(), 3u);
    EXPECT_EQ(report.failures.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(m_paths.templateWorkbook()));
}

#ifndef _WIN32  // a process that has ended, made with fork
TEST_F(DataFilesTest, startUpRemovesAKilledRunsTableTemporariesAndNothingElse) {
    createMissingDataFiles(m_paths, workbook());
    // Yields a process id that belonged to a real process which has ended. The child leaves
    // through _exit, so it runs none of the test's destructors or exit handlers, and waitpid reaps
    // it, since an unreaped child still counts as an existing process.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    const std::string ended = std::to_string(child);
    const std::string alive = std::to_string(::getpid());
    // The names consist of file name, process id, counter and tmp. Two of the four combine a table
    // with the ended process and are removed. The third carries this test's own live id, and the
    // fourth has a base name that is no table.
    writeFile(m_dir / ("fenban.edb." + ended + ".1.tmp"), "killed run");
    writeFile(m_dir / ("banji.edb." + ended + ".2.tmp"), "killed run");
    writeFile(m_dir / ("xinxi.edb." + alive + ".3.tmp"), "running");
    writeFile(m_dir / ("notes.txt." + ended + ".1.tmp"), "someone else's");

    const DataFilesReport report = createMissingDataFiles(m_paths, workbook());
    EXPECT_EQ(report.removedLeftovers.size(), 2u);
    EXPECT_TRUE(report.created.empty());
    EXPECT_EQ(filesIn(m_dir.path()),
              (std::vector<std::string>{"banji.edb", "fenban.edb", "notes.txt." + ended + ".1.tmp", "xinxi.edb",
                                        "xinxi.edb." + alive + ".3.tmp",
                                        displayPath(m_paths.templateWorkbook().filename())}));
}
#endif

TEST(ProgramDirectory, isTheFolderOfTheRunningExecutable) {
    const char* binaryDir = std::getenv("QUORVEL_BINARY_DIR");
    if (binaryDir == nullptr) {
        GTEST_SKIP() << "QUORVEL_BINARY_DIR is not set; run through ctest";
    }
    // The argument names a path unrelated to the test binary, so the result can match the build
    // folder only if it comes from the running process and not from this string.
    const std::filesystem::path directory = programDirectory("somewhere/else/quorvel");
#ifdef _WIN32
    EXPECT_TRUE(std::filesystem::exists(directory / "tables_tests.exe"));
#else
    EXPECT_TRUE(std::filesystem::exists(directory / "tables_tests"));
#endif
    EXPECT_TRUE(std::filesystem::equivalent(directory, std::filesystem::path(binaryDir) / "tests" / "tables"));
    EXPECT_NE(directory.string().back(), '/');
}

#ifndef _WIN32  // permission bits
TEST(SafeFile, replacementKeepsThePermissionsOfTheOldFile) {
    TempDir dir;
    const auto path = dir / "table.edb";
    writeFile(path, "old");
    // Owner read and write plus group read, 0640, differs from the 0644 that a new file commonly
    // gets under a umask of 022, so permissions that were not carried over would be noticed.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    std::string error;
    ASSERT_TRUE(replaceFile(path, "new", error)) << error;
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(
        std::filesystem::status(path).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);
}
#endif

TEST(SafeFile, creationNeverReplaces) {
    TempDir dir;
    std::string error;
    EXPECT_EQ(createFile(dir / "a", "first", error), CreateResult::Created);
    EXPECT_EQ(createFile(dir / "a", "second", error), CreateResult::Exists);
    EXPECT_EQ(readFile(dir / "a"), "first");
    // A budget of zero bytes makes the write of b fail although the name is free. The listing
    // below then shows that no empty or partial b stays behind.
    DiskSpace none = 0;
    EXPECT_EQ(createFile(dir / "b", "bytes", error, &none), CreateResult::Failed);
    EXPECT_NE(error.find("b"), std::string::npos);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace quorvel::tables
