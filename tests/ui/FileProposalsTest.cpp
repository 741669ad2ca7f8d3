// What a file dialog proposes without a display: the folder it opens in, remembered through the
// desktop from one dialog to the next, and the name shown when another entry of the filter is chosen.

#include <gtest/gtest.h>

#include <random>

#include "support/ScriptedDesktop.h"
#include "text/Gb18030.h"
#include "ui/FileProposals.h"

namespace quorvel::ui {
namespace {

namespace fs = std::filesystem;

// Sends file dialog requests through a scripted desktop that takes its answers from a queue and
// records what it was asked, so the opening folder can be checked with no window. The folder tests
// share one desktop per test, and each answer shows its effect only in the folder of a later
// request. They use real directories, because the outcome depends on whether a remembered folder
// still exists. The later tests need no desktop: they pass one GBK request with five filter
// entries to the functions that pick an entry's extension and the name to show after a change of
// entry.
class Folders : public ::testing::Test {
protected:
    void SetUp() override {
        // The random suffix gives each test its own tree, so tests running side by side don't
        // delete each other's folders.
        m_root = fs::temp_directory_path() / ("quorvel-folders-" + std::to_string(std::random_device()()));
        for (const char* folder : {"documents", "exports", "rosters"}) {
            fs::create_directories(m_root / folder);
        }
        desktop.setFirstFileFolder(folder("documents"));
    }
    void TearDown() override {
        // With an error code remove_all reports failure instead of throwing, so a leftover folder
        // can't fail a test that has passed.
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    fs::path folder(const char* name) const { return m_root / name; }

    // One dialog answered with `answer` (nullopt: cancelled); the folder it opened in.
    fs::path dialogAnswered(std::optional<fs::path> answer, bool save = true) {
        // The answer must be queued before chooseFile asks for it. The result is the folder the
        // request carried, not the one answered, so what this answer teaches the desktop appears
        // in the next call.
        desktop.fileAnswers.push_back(std::move(answer));
        FileDialogRequest request;
        request.save = save;
        desktop.chooseFile(request);
        return desktop.fileRequests.back().folder;
    }

    quorvel::testing::ScriptedDesktop desktop;

private:
    fs::path m_root;
};

TEST_F(Folders, theFirstDialogOpensInTheDocumentsThenWhereTheLastFileWasSavedOrOpened) {
    EXPECT_EQ(dialogAnswered(folder("exports") / "a.xls"), folder("documents"));
    EXPECT_EQ(dialogAnswered(folder("rosters") / "r.xlsx", false), folder("exports")) << "an open after a save";
    EXPECT_EQ(dialogAnswered(std::nullopt), folder("rosters")) << "a save after an open";
    // The cancel under test is the one in the call before; this call only reveals that the folder
    // is still rosters.
    EXPECT_EQ(dialogAnswered(std::nullopt), folder("rosters")) << "a cancelled dialog changes nothing";
}

TEST_F(Folders, aRequestThatNamesItsFolderKeepsItAndTheChoiceIsRememberedAllTheSame) {
    desktop.fileAnswers.push_back(folder("exports") / "a.pdf");
    FileDialogRequest request;
    request.folder = folder("rosters");
    desktop.chooseFile(request);
    EXPECT_EQ(desktop.fileRequests.back().folder, folder("rosters"));
    // The folder remembered is that of the chosen file, exports, not the rosters folder the
    // request had named.
    EXPECT_EQ(dialogAnswered(std::nullopt), folder("exports"));
}

TEST_F(Folders, aFolderGoneSinceFallsBackToTheDocumentsAndThenToTheDesktopsOwnChoice) {
    dialogAnswered(folder("exports") / "a.xls");
    // Exports is the remembered folder at this point, so removing it forces the next request to
    // fall back.
    fs::remove_all(folder("exports"));
    EXPECT_EQ(dialogAnswered(std::nullopt), folder("documents"));
    fs::remove_all(folder("documents"));
    // With both folders gone the request carries an empty path, which leaves the choice to the
    // desktop.
    EXPECT_EQ(dialogAnswered(std::nullopt), fs::path());
}

TEST_F(Folders, thePathOnlyDialogOfTheImportRemembersToo) {
    desktop.fileAnswers.push_back(folder("rosters") / "r.csv");
    EXPECT_EQ(desktop.fileDialog(FileDialogRequest{}), folder("rosters") / "r.csv");
    EXPECT_EQ(dialogAnswered(std::nullopt), folder("rosters"));
}

// The export's filter and proposals, in GBK as the commands give them.
FileDialogRequest exportRequest() {
    FileDialogRequest request;
    request.save = true;
    request.filter = text::gbk("EXCEL文件|*.XLS|EXCEL 2007文件|*.xlsx|PDF文件|*.pdf|记录|*.txt;*.log|所有文件|*");
    // One proposal per filter entry, in the filter's order: index 2 is the PDF entry in both. The
    // from and to numbers of the cases below count the same way, from 0.
    request.entryFileNames = {text::gbk("名单_2026-09-01.xls"), text::gbk("名单_2026-09-01.xlsx"),
                              text::gbk("各班名单_2026-09-01.pdf"), text::gbk("分班记录_2026-09-01.txt"),
                              text::gbk("全部_2026-09-01")};
    return request;
}

TEST(EntryExtension, isTheFirstPatternsInLowerCaseAndNothingForAnEntryWithoutOne) {
    const FileDialogRequest request = exportRequest();
    // "*.XLS" gives ".xls", and "*.txt;*.log" gives only ".txt". Entry 4 is the bare "*", which
    // has no extension, and entry 5 lies past the end of the filter.
    const std::vector<std::string> expected = {".xls", ".xlsx", ".pdf", ".txt", "", ""};
    for (int entry = 0; entry < static_cast<int>(expected.size()); ++entry) {
        EXPECT_EQ(entryExtension(request, entry), expected[static_cast<std::size_t>(entry)]) << "entry " << entry;
    }
    EXPECT_EQ(entryExtension(request, -1), "");
}

// Both shown and expected are UTF-8 here; the test converts the first to GBK before the call and
// the result back to UTF-8 after it, so failure messages stay readable.
struct EntryChangeCase {
    const char* name;
    const char* shown;
    int from;
    int to;
    const char* expected;
};

class EntryChange : public ::testing::TestWithParam<EntryChangeCase> {};

TEST_P(EntryChange, showsTheNewEntrysProposalUnlessThePersonTypedAName) {
    const EntryChangeCase& param = GetParam();
    const std::string shown = nameForEntryChange(exportRequest(), text::gbk(param.shown), param.from, param.to);
    EXPECT_EQ(text::gb18030ToUtf8Lossy(shown), param.expected);
}

// A name equal to the old entry's proposal is replaced whole, while a typed name keeps its stem,
// as 三年级.xls becomes 三年级.pdf. In "v1.2/三年级" the last dot belongs to the folder; taking it for an
// extension would give "v1.pdf".
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryChange,
    ::testing::Values(
        EntryChangeCase{"proposalToProposal", "名单_2026-09-01.xls", 0, 2, "各班名单_2026-09-01.pdf"},
        EntryChangeCase{"extensionAlreadyChangedByTheDialog", "名单_2026-09-01.XLSX", 0, 1, "名单_2026-09-01.xlsx"},
        EntryChangeCase{"backToTheFirst", "分班记录_2026-09-01.txt", 3, 0, "名单_2026-09-01.xls"},
        EntryChangeCase{"toAnEntryWithoutExtension", "名单_2026-09-01.xls", 0, 4, "全部_2026-09-01"},
        EntryChangeCase{"typedNameTakesTheNewExtension", "三年级.xls", 0, 2, "三年级.pdf"},
        EntryChangeCase{"typedNameWithoutExtensionStays", "三年级", 0, 2, "三年级"},
        EntryChangeCase{"typedNameToAnEntryWithoutExtensionStays", "三年级.pdf", 2, 4, "三年级.pdf"},
        EntryChangeCase{"aDotInAFolderIsNoExtension", "v1.2/三年级", 0, 2, "v1.2/三年级"},
        EntryChangeCase{"anEntryBeyondTheFilterChangesNothing", "全部_2026-09-01", 4, 5, "全部_2026-09-01"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(EntryChange, withoutProposalsATypedNameOnlyChangesItsExtension) {
    FileDialogRequest request = exportRequest();
    // With no proposals to compare against, "list.xls" counts as typed, and only its extension
    // follows the entry.
    request.entryFileNames.clear();
    EXPECT_EQ(nameForEntryChange(request, "list.xls", 0, 2), "list.pdf");
}

}  // namespace
}  // namespace quorvel::ui
