#pragma once
// What a file dialog proposes, worked out without a display: the folder it opens in, and the name it
// shows when the person chooses another entry of the filter. Texts are GBK.

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel::ui {

struct FileDialogRequest;

// The folder of the file last saved or opened in this session, so that the next dialog opens where
// the person works; before the first, the first folder (the user's documents). Only the session
// remembers it: the program keeps no settings of its own besides the rules file.
class FolderMemory {
public:
    void setFirstFolder(std::filesystem::path folder) { m_first = std::move(folder); }
    // The last folder while it is still a folder, else the first folder while it is one, else empty
    // (the desktop's own choice): a folder removed since, or a drive taken out, opens nothing stale.
    std::filesystem::path folderToOpen() const;
    // The folder of a file just chosen.
    void remember(const std::filesystem::path& chosenFile);

private:
    std::filesystem::path m_first;
    std::filesystem::path m_last;
};

// The extension an entry of the request's filter gives, lower case with its dot ("*.XLS" → ".xls");
// empty for an entry that names none ("*") or is not there.
std::string entryExtension(const FileDialogRequest& request, int entry);

// The name the dialog shows once the entry `from` is left for `to`, the name shown being `shown`: the
// new entry's proposal while the shown name is the old entry's proposal (whatever its extension, which
// the dialog may have changed already); a name the person typed keeps its stem and takes the new
// entry's extension when it has one; with no proposals, the shown name.
std::string nameForEntryChange(const FileDialogRequest& request, std::string_view shown, int from, int to);

}  // namespace quorvel::ui
