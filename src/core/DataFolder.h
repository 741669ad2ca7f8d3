#pragma once
// Where the three tables and the roster template live.
//
// A folder named on the command line (--data-dir) wins. Otherwise the data stay beside the
// executable when that folder is writable: a build folder or a copied folder works as it always
// has. An installed program's folder is not: the data go to the per-user folder `Quorvel` under
// $XDG_DATA_HOME (default ~/.local/share) on Linux, under %LOCALAPPDATA% on Windows.
//
// Writable means more than the file system's say-so, because the administrator who installed the
// program may run it too:
// - a folder under /usr is never writable here: it belongs to the package manager; likewise on Windows
//   a folder that holds the installer's uninstall.exe, even a per-user installation's;
// - for root, a folder whose mode grants write to nobody is read-only (as the kernel refuses root
//   the execution of a file with no execute bit), so `chmod a-w` means the same to every user.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quorvel::core {

// One environment variable, or nothing when it is unset. Tests hand in their own.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> processEnvironment(const char* name);

// Whether the program may keep its data in `folder` (see above). A missing folder is not writable.
bool isWritableFolder(const std::filesystem::path& folder);

// The per-user folder `Quorvel`, not created. Linux: $XDG_DATA_HOME when it is an absolute path
// (the XDG rule: a relative one is ignored), else $HOME/.local/share, else the home folder of the
// user's password entry. Windows: %LOCALAPPDATA%, else %USERPROFILE%\AppData\Local. Empty when
// none of them is known.
std::filesystem::path perUserDataFolder(const EnvironmentLookup& environment = processEnvironment);

struct DataFolderChoice {
    enum class Origin { Requested, ProgramFolder, PerUser };
    std::filesystem::path folder;  // empty when no folder could be chosen
    Origin origin = Origin::ProgramFolder;
    std::string error;  // UTF-8, one line; set exactly when `folder` is empty
};

// The choice described at the top, without touching the disk beyond the writability check.
DataFolderChoice chooseDataFolder(const std::filesystem::path& programDirectory,
                                  const std::optional<std::filesystem::path>& requested,
                                  const EnvironmentLookup& environment = processEnvironment,
                                  const std::function<bool(const std::filesystem::path&)>& writable = isWritableFolder);

// Creates `folder` and its parents when missing. Empty on success, else a one-line UTF-8 message
// that names the folder.
std::string createDataFolder(const std::filesystem::path& folder);

}  // namespace quorvel::core
