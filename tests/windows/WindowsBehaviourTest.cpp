/*
 * Checks behaviour that rests on Windows itself: file sharing between programs, wide-character and
 * very long paths, the choice of data folder, and hashing. The tests that touch files each work in
 * a TempDir of their own, so they share no state and can run in any order. Workbooks go out
 * through saveWorkbook and come back through readWorkbook, so a path has to work in both
 * directions. The sharing test plays the second program itself, by holding a handle on the target
 * until it releases it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/DataFolder.h"
#include "core/Paths.h"
#include "platform/WindowsHeaders.h"
#include "record/Sha256.h"
#include "tables/TempDir.h"
#include "workbook/read/WorkbookReader.h"
#include "workbook/write/AtomicFile.h"
#include "workbook/write/WorkbookWriter.h"

namespace quorvel {
namespace {
namespace fs = std::filesystem;
using tables::testing::readFile;
using tables::testing::TempDir;
using tables::testing::writeFile;

// A narrow string given straight to fs::path would be read in the ANSI code page on Windows, which
// garbles these UTF-8 names.
fs::path utf8Path(const fs::path& folder, const std::string& name) { return folder / core::pathFromUtf8(name); }

// Counts direct children only, and throws if the folder cannot be opened.
std::size_t entriesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Excel and WPS keep a workbook open while it is shown, reading and writing, sharing reads only.
class HeldOpenByAnotherProgram {
public:
    // With FILE_SHARE_READ alone, other opens for writing or deleting fail while the handle lives.
    // OPEN_EXISTING means the file must already be there.
    explicit HeldOpenByAnotherProgram(const fs::path& file)
        : m_handle(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldOpenByAnotherProgram() { release(); }
    // A copy would close the same handle a second time.
    HeldOpenByAnotherProgram(const HeldOpenByAnotherProgram&) = delete;
    HeldOpenByAnotherProgram& operator=(const HeldOpenByAnotherProgram&) = delete;
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not with null.
    bool held() const { return m_handle != INVALID_HANDLE_VALUE; }
    // May be called more than once: after the first call the handle is marked invalid, so the
    // destructor has nothing left to close.
    void release() {
        if (held()) {
            CloseHandle(m_handle);
            m_handle = INVALID_HANDLE_VALUE;
        }
    }

private:
    HANDLE m_handle;
};

TEST(WindowsFiles, aWorkbookHeldOpenByAnotherProgramIsNamedAsInUseAndKeepsItsContent) {
    TempDir folder;
    const fs::path target = utf8Path(folder.path(), "全部学生分班名单.xls");
    writeFile(target, "the office's open workbook");
    HeldOpenByAnotherProgram excel(target);
    // Without the lock the save below would succeed and the test would prove nothing, so it stops
    // here.
    ASSERT_TRUE(excel.held());

    const workbook::WriteResult refused = workbook::saveWorkbook(workbook::rosterTemplateWorkbook(), target);
    ASSERT_FALSE(refused.ok());
    const std::string message = workbook::describe(refused);
    // The user needs both parts of the message: which file is blocked, and that another program is
    // using it.
    EXPECT_NE(message.find("全部学生分班名单.xls"), std::string::npos) << message;
    EXPECT_NE(message.find("文件正被其他程序使用"), std::string::npos) << message;

    // Released before the content is read, so the check does not depend on how readFile shares the
    // file.
    excel.release();
    EXPECT_EQ(readFile(target), "the office's open workbook");
    EXPECT_EQ(entriesIn(folder.path()), 1u) << "a temporary file was left behind";
    // Closed in the other program, the same save goes through.
    EXPECT_TRUE(workbook::saveWorkbook(workbook::rosterTemplateWorkbook(), target).ok());
    EXPECT_TRUE(workbook::readWorkbook(target).ok());
}

// Chinese folder and file names, and a path past the 260 characters of MAX_PATH, written and read back
// whole: every file call goes through the wide-character API, never the ANSI code page.
TEST(WindowsFiles, chineseAndVeryLongPathsAreWrittenAndReadBack) {
    TempDir folder;
    fs::path deep = utf8Path(folder.path(), "二〇二六级 分班");
    // On Windows native().size() counts UTF-16 units, the measure that MAX_PATH uses. The loop
    // ends at 300 or more, whatever the length of the temporary folder.
    while (deep.native().size() < 300) {
        deep = utf8Path(deep, "各班学生名单与统计表（初一年级）");
    }
    std::error_code code;
    ASSERT_TRUE(fs::create_directories(deep, code)) << code.message();
    // One short path and one long path, and one .xls and one .xlsx. The folder of the short path
    // exists because create_directories makes each missing parent on the way down.
    for (const fs::path& target : {utf8Path(folder.path() / core::pathFromUtf8("二〇二六级 分班"), "学生名册.xls"),
                                   utf8Path(deep, "学生名册（副本）.xlsx")}) {
        SCOPED_TRACE(core::utf8FromPath(target));
        ASSERT_TRUE(workbook::saveWorkbook(workbook::rosterTemplateWorkbook(), target).ok());
        const workbook::ReadResult read = workbook::readWorkbook(target);
        ASSERT_TRUE(read.ok()) << read.message;
        ASSERT_FALSE(read.workbook.sheets.empty());
        EXPECT_EQ(read.workbook.sheets.front().name(), "Sheet1");
    }
}

TEST(WindowsDataFolder, anInstalledProgramsFolderIsNeverItsDataFolder) {
    TempDir folder;
    EXPECT_TRUE(core::isWritableFolder(folder.path())) << "a copied or unpacked program keeps its data beside it";
    // An empty uninstall.exe is enough: its presence marks the folder as installed, although the
    // folder can still be written to.
    writeFile(folder / "uninstall.exe", "");
    EXPECT_FALSE(core::isWritableFolder(folder.path()));
    // The environment comes in as a function, so the outcome does not depend on the account that
    // runs the test.
    const core::DataFolderChoice choice = core::chooseDataFolder(
        folder.path(), std::nullopt,
        [](const char* name) -> std::optional<std::string> {
            return std::string(name) == "LOCALAPPDATA" ? std::optional<std::string>("C:\\Users\\张老师\\AppData\\Local")
                                                      : std::nullopt;
        });
    EXPECT_EQ(choice.origin, core::DataFolderChoice::Origin::PerUser);
    // The program's own subfolder is added to the per-user folder.
    EXPECT_EQ(core::utf8FromPath(choice.folder), "C:\\Users\\张老师\\AppData\\Local\\Quorvel");
}

TEST(WindowsFingerprints, sha256FromTheSystemMatchesTheStandardVectors) {
    struct Case {
        std::string input;
        const char* digest;
    };
    // The three inputs cover no data, less than one 64-byte block, and 15,625 full blocks.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto digest = record::sha256(c.input, error);
        // The digest is dereferenced below, so a failed hash has to stop the test here and show
        // its error.
        ASSERT_TRUE(digest.has_value()) << error;
        EXPECT_EQ(record::hexDigits(*digest), c.digest) << c.input.size() << " bytes";
    }
}

}  // namespace
}  // namespace quorvel
