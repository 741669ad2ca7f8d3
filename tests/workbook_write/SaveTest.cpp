// Saving replaces the target atomically: a failure of any kind leaves an existing file as it was and no
// temporary file behind.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>

#include "Support.h"
#include "workbook/write/WorkbookWriter.h"

namespace quorvel::workbook {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::ScratchFolder;
using testing::writeFile;

// Four bytes are enough to tell the two formats apart, so the tests compare a prefix of the saved
// file with one of these. The old contents they overwrite start with other letters, which means a
// match also shows that the file was replaced.
const std::string kCompoundFileMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
const std::string kZipMagic("PK\x03\x04", 4);

OutWorkbook smallBook() {
    OutWorkbook book;
    book.cellsAsText = true;
    book.sheets.push_back(
        {"Sheet1",
         {{OutCell::ofText("学号"), OutCell::ofText("姓名")}, {OutCell::ofText("001"), OutCell::ofText("张三")}}});
    return book;
}

// About a megabyte in either format.
OutWorkbook bigBook() {
    OutWorkbook book;
    book.sheets.push_back({"Sheet1", {}});
    // The row count has to stay within kXlsMaxRows, since the .xls save of this book is expected
    // to fail on writing and not with TooManyRows.
    for (int r = 0; r < 20000; ++r) {
        // Multiplying by 7919 gives each row a different text, so storing repeated strings once
        // cannot shrink the file. The largest product, 19999 * 7919 = 158372081, still fits in an
        // int.
        book.sheets[0].rows.push_back({OutCell::ofText("行" + std::to_string(r * 7919)), OutCell::ofNumber(r)});
    }
    return book;
}

// Makes every file write past `bytes` fail with EFBIG, as a full disk would fail it, for the lifetime of
// the object.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // The default action of SIGXFSZ ends the process. It is ignored before the limit drops, so
        // that an oversized write returns an error to the code under test instead.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // Starting from the old values keeps the hard limit as it was. Only the soft limit is
        // lowered, and an unprivileged process may raise that again in the destructor.
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the constructor in reverse: the limit goes back up while the signal is still ignored.
    // The limit covers the whole process, test output files included, so callers keep the object
    // in a narrow scope around the save.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // A copy would restore the limit and the handler a second time, possibly in the middle of
    // another object's lifetime.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

TEST(Save, replacesAnExistingFileKeepingItsPermissions) {
    ScratchFolder folder;
    for (const char* name : {"old.xls", "old.xlsx"}) {
        const auto target = folder / name;
        writeFile(target, "old content");
        // Mode 0640 differs from both 0600, usual for temporary files, and 0644, usual for new
        // ones, so a replacement that did not take over the old mode would show.
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        const WriteResult result = saveWorkbook(smallBook(), target);
        ASSERT_TRUE(result.ok()) << describe(result);
        EXPECT_EQ(result.path, target);
        const std::string bytes = readFile(target);
        EXPECT_EQ(bytes.substr(0, 4),
                  std::string(name).ends_with("xlsx") ? kZipMagic : kCompoundFileMagic.substr(0, 4));
        EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"old.xls", "old.xlsx"}));
}

TEST(Save, extensionChoosesTheFormatWhateverItsCase) {
    ScratchFolder folder;
    // Only the last extension counts: "g.xlsx.bak" is written as .xls, as is "f", which has none.
    const std::pair<const char*, bool> cases[] = {{"a.xlsx", true},      {"b.XLSX", true},       {"c.XlSx", true},
                                                  {"d.xls", false},      {"e.XLS", false},       {"f", false},
                                                  {"g.xlsx.bak", false}, {"全部班级.xls", false}};
    for (const auto& [name, xlsx] : cases) {
        EXPECT_EQ(isXlsxPath(name), xlsx) << name;
        const WriteResult result = saveWorkbook(smallBook(), folder / name);
        ASSERT_TRUE(result.ok()) << describe(result);
        EXPECT_EQ(readFile(folder / name).substr(0, 4), xlsx ? kZipMagic : kCompoundFileMagic.substr(0, 4)) << name;
    }
}

// One refused save. The target is built by a function because the scratch folder's path is known
// only once the test runs; inMessage is a fragment that describe() must contain.
struct BadTarget {
    const char* name;
    std::function<fs::path(const ScratchFolder&)> setUp;  // makes the situation, returns the target
    WriteError error;
    const char* inMessage;
};

const BadTarget kBadTargets[] = {
    {"FolderMissingXls", [](const ScratchFolder& f) { return f / "missing" / "a.xls"; }, WriteError::FolderMissing,
     "missing”不存在"},
    {"FolderMissingXlsx", [](const ScratchFolder& f) { return f / "missing" / "a.xlsx"; }, WriteError::FolderMissing,
     "不存在"},
    {"ParentIsAFile",
     [](const ScratchFolder& f) {
         // A regular file stands where the parent folder should be, and this is reported the same
         // way as a missing folder.
         writeFile(f / "plain", "x");
         return f / "plain" / "a.xls";
     },
     WriteError::FolderMissing, "plain"},
    {"TargetIsAFolderXls",
     [](const ScratchFolder& f) {
         fs::create_directory(f / "d.xls");
         return f / "d.xls";
     },
     WriteError::TargetIsDirectory, "同名的文件夹"},
    {"TargetIsAFolderXlsx",
     [](const ScratchFolder& f) {
         fs::create_directory(f / "d.xlsx");
         return f / "d.xlsx";
     },
     WriteError::TargetIsDirectory, "同名的文件夹"},
    {"NoFileName", [](const ScratchFolder& f) { return f.path() / ""; }, WriteError::CannotCreate, "无法保存"},
};

class SaveRefused : public ::testing::TestWithParam<BadTarget> {};

TEST_P(SaveRefused, reportsTheReasonAndLeavesNothingBehind) {
    ScratchFolder folder;
    const fs::path target = GetParam().setUp(folder);
    // Taken after setUp, so the files and folders it made are not mistaken for leftovers of the
    // save.
    const auto before = folder.entries();
    const WriteResult result = saveWorkbook(smallBook(), target);
    EXPECT_EQ(result.error, GetParam().error);
    EXPECT_NE(describe(result).find(GetParam().inMessage), std::string::npos) << describe(result);
    EXPECT_EQ(folder.entries(), before);
    // entries() lists only the top level, so a temporary file left inside a target that is itself
    // a folder needs this separate look. For NoFileName the target is the scratch folder itself.
    if (fs::is_directory(target)) {
        EXPECT_TRUE(fs::is_empty(target));
    }
}

// The row's name becomes the test's name suffix, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Targets, SaveRefused, ::testing::ValuesIn(kBadTargets),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Save, readOnlyFolderIsReportedWhenPermissionsApply) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permission bits do not stop root";
    }
    ScratchFolder folder;
    fs::create_directory(folder / "ro");
    // Without the write bit the folder can still be entered and listed, but no file can be created
    // in it.
    fs::permissions(folder / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    const WriteResult result = saveWorkbook(smallBook(), folder / "ro" / "a.xls");
    // Restored so that ScratchFolder can clear the folder even if the save did leave a file in it.
    fs::permissions(folder / "ro", fs::perms::owner_all);
    EXPECT_EQ(result.error, WriteError::CannotCreate);
    EXPECT_NE(describe(result).find("没有写入权限"), std::string::npos);
}

TEST(Save, writeFailureLeavesTheOldFileIntact) {
    for (const char* name : {"keep.xls", "keep.xlsx"}) {
        ScratchFolder folder;
        const auto target = folder / name;
        writeFile(target, "precious");
        WriteResult result;
        {
            // 64 KiB is far below the size of bigBook, so the write fails partway. The block ends
            // before the checks, which then run without the limit.
            FileSizeLimit limit(64 * 1024);
            result = saveWorkbook(bigBook(), target);
        }
        EXPECT_EQ(result.error, WriteError::CannotWrite) << name << ": " << describe(result);
        EXPECT_NE(describe(result).find("原有文件保持不变"), std::string::npos);
        EXPECT_EQ(readFile(target), "precious") << name;
        EXPECT_EQ(folder.entries(), std::vector<std::string>{name});
    }
}

// The .xlsx package streams to the file as it is built: a disk that fills at any point, from the first
// byte to the last few, fails the save with the system's reason and keeps the old file.
TEST(Save, xlsxFullDiskAnywhereLeavesTheOldFileIntact) {
    ScratchFolder folder;
    const auto target = folder / "keep.xlsx";
    // An unrestricted save measures the full size, from which the limits below are derived.
    ASSERT_TRUE(saveWorkbook(bigBook(), target).ok());
    const auto size = static_cast<rlim_t>(fs::file_size(target));
    // More than 262144 bytes puts size / 2 above 131072, so the five limits are distinct and
    // rising, and size - 100 cannot wrap around.
    ASSERT_GT(size, rlim_t{4} << 16);
    writeFile(target, "precious");
    // 0 stops the first byte, 1 the second, and size - 100 lets nearly everything through, so the
    // failure comes only as the package is being finished.
    for (const rlim_t limit : {rlim_t{0}, rlim_t{1}, rlim_t{1} << 16, size / 2, size - 100}) {
        WriteResult result;
        {
            FileSizeLimit fileSize(limit);
            result = saveWorkbook(bigBook(), target);
        }
        EXPECT_EQ(result.error, WriteError::CannotWrite) << limit;
        EXPECT_EQ(result.path, target);
        EXPECT_NE(describe(result).find("文件超出了允许的大小"), std::string::npos) << describe(result);
        EXPECT_EQ(readFile(target), "precious") << limit;
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"keep.xlsx"}) << limit;
    }
}

TEST(Save, refusedWorkbookLeavesTheOldFileIntact) {
    ScratchFolder folder;
    const auto target = folder / "keep.xls";
    writeFile(target, "precious");
    OutWorkbook book;
    // One row more than .xls allows, the smallest book that is refused for its rows; each row is a
    // copy of the same single cell.
    book.sheets.push_back({"Sheet1", std::vector<std::vector<OutCell>>(kXlsMaxRows + 1, {OutCell::ofText("x")})});
    const WriteResult result = saveWorkbook(book, target);
    EXPECT_EQ(result.error, WriteError::TooManyRows);
    EXPECT_NE(describe(result).find(".xlsx"), std::string::npos);
    EXPECT_EQ(readFile(target), "precious");
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"keep.xls"});
}

TEST(Save, throughASymbolicLinkReplacesTheLinkedFileAndKeepsTheLink) {
    ScratchFolder folder;
    fs::create_directory(folder / "real");
    writeFile(folder / "real" / "book.xls", "old");
    fs::create_symlink(folder / "real" / "book.xls", folder / "link.xls");
    const WriteResult result = saveWorkbook(smallBook(), folder / "link.xls");
    ASSERT_TRUE(result.ok()) << describe(result);
    // symlink_status looks at the link itself, where status would follow it. Renaming a new file
    // onto the link's own path would have turned it into a regular file.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "link.xls")));
    EXPECT_EQ(readFile(folder / "real" / "book.xls").substr(0, 8), kCompoundFileMagic);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"link.xls", "real"}));
}

}  // namespace
}  // namespace quorvel::workbook
