#pragma once
// What commands ask of the user and of the window system. The Qt layer implements it with real
// dialogs; tests implement it with scripted answers. Every text is GBK.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/BalancedDialog.h"
#include "ui/FileProposals.h"

namespace quorvel::ui {

enum class MessageButtons { Ok, OkCancel };

struct FileDialogRequest {
    bool save = false;             // save dialog; otherwise open
    std::string filter;            // "description|pattern|description|pattern…", e.g. "*.xls|*.xls"
    std::string defaultExtension;  // ".xls", appended when the chosen name has no extension
    std::string fileName;          // proposed name
    // The name proposed for each entry of the filter, in its order, each with the entry's extension:
    // the first is shown at first, and choosing another entry shows its own (ui/FileProposals.h).
    // Empty: fileName whatever the entry.
    std::vector<std::string> entryFileNames;
    // The folder the dialog opens in. Desktop::chooseFile fills it, when empty, with the folder a file
    // was last saved in or opened from, else the user's documents folder.
    std::filesystem::path folder;
};

// What the user chose in a file dialog: the full path, and which entry of the request's filter was
// selected when the dialog closed (0 for the first "description|pattern" pair), -1 when the desktop
// cannot tell.
struct FileChoice {
    std::filesystem::path path;
    int filterIndex = -1;
};

// A table for the person to choose a row of (the placement helper's proposals), texts GBK: the
// column titles, a first row that only shows (the balance as it is), then the rows to choose from.
struct ChoiceTable {
    std::string title;
    std::string caption;
    std::vector<std::string> headers;
    std::vector<std::string> shownRow;
    std::vector<std::vector<std::string>> rows;
};

// The head-teacher draw's dialog (班主任抽签) as it opens and as the person leaves it, texts GBK.
struct TeacherDrawForm {
    std::int32_t classCount = 0;
    std::string names;       // one a line
    std::string drawNumber;  // as typed
    std::string message;     // why the last answer was not taken; empty when the dialog first opens
    // For the dialog's 从文件读取…: the names of a text file (one a line) or of a workbook's first column,
    // one a line; nullopt with `error` when the file cannot be read or names nobody.
    std::function<std::optional<std::string>(const std::filesystem::path&, std::string& error)> namesFromFile;
};

class Desktop {
public:
    virtual ~Desktop() = default;

    // Open or save dialog, in request.folder or the folder remembered (see FileDialogRequest), which
    // then becomes the chosen file's folder. The chosen file and entry, or nullopt when cancelled.
    std::optional<FileChoice> chooseFile(FileDialogRequest request);
    // The same, for a caller that needs only the path.
    std::optional<std::filesystem::path> fileDialog(const FileDialogRequest& request);
    // Where the first dialog of the session opens (the user's documents folder).
    void setFirstFileFolder(std::filesystem::path folder) { m_folders.setFirstFolder(std::move(folder)); }

    // The input box. integerMode: only digits and "-" can be typed. The typed text on confirm,
    // nullopt on cancel.
    virtual std::optional<std::string> inputBox(std::string_view prompt, std::string_view title,
                                                std::string_view initial, bool integerMode) = 0;
    // A modal message box; true when closed with OK.
    virtual bool messageBox(std::string_view text, std::string_view title, MessageButtons buttons) = 0;
    virtual void showWaitCursor() = 0;
    // Lets pending window messages be handled in the middle of a long loop.
    virtual void pumpEvents() = 0;
    virtual void sleepMs(int milliseconds) = 0;
    // The balanced division's dialog over `model`; nullopt when the user cancels (nothing is saved and
    // nothing divided). A desktop without that dialog asks only the class count, through the input box
    // in integer mode as the plain division does, and always goes on: a cancelled input box keeps the
    // last class count, as it does for the plain division.
    virtual std::optional<BalancedChoice> balancedDivisionDialog(BalancedDialogModel& model);
    // The rows of `table` to choose one of: its index in table.rows, or nullopt when cancelled. A
    // desktop without such a dialog cancels.
    virtual std::optional<std::size_t> chooseRow(const ChoiceTable& table);
    // The head-teacher draw's dialog: the form as the person confirms it, or nullopt when cancelled. A
    // desktop without such a dialog cancels.
    virtual std::optional<TeacherDrawForm> teacherDrawDialog(const TeacherDrawForm& form);

protected:
    // Shows the open or save dialog of a request whose folder is filled: the chosen full path and
    // entry (filterIndex -1 when the desktop cannot tell), or nullopt when cancelled.
    virtual std::optional<FileChoice> showFileDialog(const FileDialogRequest& request) = 0;

private:
    FolderMemory m_folders;
};

// The default title of a message box: "信息：".
std::string defaultMessageTitle();

}  // namespace quorvel::ui
