/*
 * Picks the folder for the program's data and creates it on demand. chooseDataFolder takes a
 * requested folder as given, else the program's own folder when the writability check passes, else
 * the per-user folder worked out from the environment. Environment and check come in as functions,
 * so the choice can run without the real ones. Choosing creates nothing: createDataFolder is a
 * separate step, and each of the two reports failure as a text, not by throwing one.
 */
#include "core/DataFolder.h"

#include <cstdlib>
#include <system_error>

#include "core/Paths.h"
#include "platform/WindowsHeaders.h"

#ifndef _WIN32
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>
#endif

namespace quorvel::core {
namespace {

constexpr const char* kFolderName = "Quorvel";
#ifdef _WIN32
constexpr const wchar_t* kUninstallerName = L"uninstall.exe";
#endif

// A variable set to the empty string counts as unset, so the callers fall through to their next
// source and may read the first character of a value unchecked. An empty lookup function yields
// nothing too.
std::optional<std::string> nonEmpty(const EnvironmentLookup& environment, const char* name) {
    std::optional<std::string> value = environment ? environment(name) : std::nullopt;
    if (value && value->empty()) {
        return std::nullopt;
    }
    return value;
}

#ifndef _WIN32
// Symbolic links are resolved first, so a link elsewhere that leads into /usr counts as under it.
// Whole path parts are compared: /usr/bin gives "/", "usr" and matches, /usrdata does not.
bool isUnderUsr(const std::filesystem::path& folder) {
    std::error_code code;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, code);
    if (code) {
        // Resolving can fail, for instance on a parent that may not be searched; the path is then
        // judged by its text, with "." and ".." folded away.
        resolved = std::filesystem::absolute(folder, code).lexically_normal();
    }
    auto part = resolved.begin();
    return part != resolved.end() && *part == "/" && ++part != resolved.end() && *part == "usr";
}

std::filesystem::path passwordHome() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit; the size is then 16384 bytes.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry is no error to getpwuid_r: it returns 0 and leaves found null, so
    // both are tested. A home that is not an absolute path is refused.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        return {};
    }
    // pw_dir points into buffer, so the path must be built before this function returns.
    return std::filesystem::path(found->pw_dir);
}
#endif

}  // namespace

std::optional<std::string> processEnvironment(const char* name) {
#ifdef _WIN32
    // The wide form: a user name outside the ANSI code page would not survive getenv.
    const std::filesystem::path wideName = pathFromUtf8(name);
    const wchar_t* value = _wgetenv(wideName.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return utf8FromPath(std::filesystem::path(value));
#else
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
#endif
}

bool isWritableFolder(const std::filesystem::path& folder) {
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return false;
    }
    // A folder the installer made (its uninstaller lies beside the program) belongs to the installer,
    // even where the user may write to it, as under %LOCALAPPDATA%\Programs: an uninstall or an update
    // must never take the office's tables with it.
    if (GetFileAttributesW((folder / kUninstallerName).c_str()) != INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    // Folders such as Program Files are guarded by access lists that only a trial reads right. The
    // trial file is gone when its handle closes, even if the program dies right after.
    const std::filesystem::path probe =
        folder / (L"quorvel-write-test-" + std::to_wstring(GetCurrentProcessId()) + L".tmp");
    // CREATE_NEW fails on a name already there, so no existing file is opened and then deleted on
    // close. The process id in the name keeps two running copies from colliding.
    const HANDLE handle = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(handle);
    return true;
#else
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return false;
    }
    if (isUnderUsr(folder)) {
        return false;
    }
    // Also refuses a folder on a read-only mount, for root as for anyone.
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        // Making a file in a folder takes both write and search permission. AT_EACCESS asks for
        // the effective user, under whom files are really created, not the real one.
        return false;
    }
    // Root passes the access check whatever the mode says. Mode 0555 has no write bit and is
    // refused here; 0755 has the owner's and passes.
    if (geteuid() == 0 && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return false;
    }
    return true;
#endif
}

std::filesystem::path perUserDataFolder(const EnvironmentLookup& environment) {
#ifdef _WIN32
    if (const auto local = nonEmpty(environment, "LOCALAPPDATA")) {
        return pathFromUtf8(*local) / kFolderName;
    }
    if (const auto profile = nonEmpty(environment, "USERPROFILE")) {
        return pathFromUtf8(*profile) / "AppData" / "Local" / kFolderName;
    }
    return {};
#else
    // A relative value is skipped and the search goes on with HOME.
    if (const auto dataHome = nonEmpty(environment, "XDG_DATA_HOME"); dataHome && dataHome->front() == '/') {
        return pathFromUtf8(*dataHome) / kFolderName;
    }
    std::filesystem::path home;
    if (const auto fromEnvironment = nonEmpty(environment, "HOME")) {
        home = pathFromUtf8(*fromEnvironment);
    } else {
        home = passwordHome();
    }
    if (home.empty()) {
        return {};
    }
    return home / ".local" / "share" / kFolderName;
#endif
}

DataFolderChoice chooseDataFolder(const std::filesystem::path& programDirectory,
                                  const std::optional<std::filesystem::path>& requested,
                                  const EnvironmentLookup& environment,
                                  const std::function<bool(const std::filesystem::path&)>& writable) {
    // Neither existence nor writability is checked here, so a requested folder that cannot be used
    // shows up only when it is created or written to.
    if (requested) {
        return {*requested, DataFolderChoice::Origin::Requested, {}};
    }
    if (!programDirectory.empty() && writable && writable(programDirectory)) {
        return {programDirectory, DataFolderChoice::Origin::ProgramFolder, {}};
    }
    // The per-user folder is not tested for writability either; only an unknown one is an error.
    std::filesystem::path perUser = perUserDataFolder(environment);
    if (perUser.empty()) {
#ifdef _WIN32
        const char* hint = "set LOCALAPPDATA";
#else
        const char* hint = "set HOME or XDG_DATA_HOME";
#endif
        return {{},
                DataFolderChoice::Origin::PerUser,
                "the program folder " + utf8FromPath(programDirectory) +
                    " is not writable and there is no per-user data folder (" + hint + ")"};
    }
    return {std::move(perUser), DataFolderChoice::Origin::PerUser, {}};
}

std::string createDataFolder(const std::filesystem::path& folder) {
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    std::error_code statusCode;
    // Success is judged by the folder being there now, not by the first code, so one that another
    // process made meanwhile counts. The separate statusCode keeps the reason for the failed
    // creation for the message.
    if (std::filesystem::is_directory(folder, statusCode)) {
        return {};
    }
    return "the data folder " + utf8FromPath(folder) + " cannot be created" +
           (code ? ": " + code.message() : std::string());
}

}  // namespace quorvel::core
