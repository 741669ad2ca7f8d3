#include "platform/files/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/files/Native.h"

namespace quorvel::files {
namespace fs = std::filesystem;
namespace {

#ifdef _WIN32
using Handle = HANDLE;
const Handle kNoHandle = INVALID_HANDLE_VALUE;
std::error_code lastError() { return {static_cast<int>(GetLastError()), std::system_category()}; }
#else
using Handle = int;
constexpr Handle kNoHandle = -1;
std::error_code lastError() { return {errno, std::generic_category()}; }
#endif

bool alreadyExists(const std::error_code& code) {
#ifdef _WIN32
    return code.value() == ERROR_FILE_EXISTS || code.value() == ERROR_ALREADY_EXISTS;
#else
    return code.value() == EEXIST;
#endif
}

// Creates a new file; fails with "exists" rather than opening what is there. On Windows others may
// open it too, so that a writer that wants a path can recreate it by name.
Handle createNew(const fs::path& path, std::error_code& code) {
#ifdef _WIN32
    Handle handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
#else
    Handle handle;
    do {
        handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (handle == kNoHandle && errno == EINTR);
#endif
    if (handle == kNoHandle) {
        code = lastError();
    }
    return handle;
}

std::error_code writeChunk(Handle handle, const char* data, std::size_t size, std::size_t& written) {
#ifdef _WIN32
    DWORD done = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!WriteFile(handle, data, wanted, &done, nullptr)) {
        return lastError();
    }
    written = done;
#else
    ssize_t done;
    do {
        done = ::write(handle, data, size);
    } while (done < 0 && errno == EINTR);
    if (done < 0) {
        return lastError();
    }
    written = static_cast<std::size_t>(done);
#endif
    return {};
}

std::error_code writeAll(Handle handle, std::string_view bytes, DiskSpace* space) {
    std::size_t allowed = bytes.size();
    const bool full = space != nullptr && *space < allowed;
    if (full) {
        allowed = static_cast<std::size_t>(*space);
    }
    for (std::size_t at = 0; at < allowed;) {
        std::size_t written = 0;
        if (const std::error_code code = writeChunk(handle, bytes.data() + at, allowed - at, written)) {
            return code;
        }
        at += written;
    }
    if (space != nullptr) {
        *space -= allowed;
    }
    return full ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
}

// Flushes to the disk and closes; a failed close is where some file systems report a write error.
std::error_code syncAndClose(Handle handle) {
    std::error_code code;
#ifdef _WIN32
    if (!FlushFileBuffers(handle)) {
        code = lastError();
    }
    if (!CloseHandle(handle) && !code) {
        code = lastError();
    }
#else
    if (::fsync(handle) != 0) {
        code = lastError();
    }
    if (::close(handle) != 0 && !code) {
        code = lastError();
    }
#endif
    return code;
}

void closeQuietly(Handle handle) {
#ifdef _WIN32
    CloseHandle(handle);
#else
    ::close(handle);
#endif
}

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// Makes a rename or link in `folder` itself durable. Not every file system can sync a folder; the
// data is already on disk by then, so a failure here is not reported.
void syncFolder([[maybe_unused]] const fs::path& folder) {
#ifndef _WIN32
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle != kNoHandle) {
        ::fsync(handle);
        ::close(handle);
    }
#endif
}

fs::path folderOf(const fs::path& file) {
    fs::path folder = file.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

unsigned long processId() {
#ifdef _WIN32
    return static_cast<unsigned long>(GetCurrentProcessId());
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

// Writes a fresh temporary file beside `target` through `fill`, synced and closed. Returns its path,
// or an empty path with `code` set and `step` saying where it stopped (no temporary file left then).
fs::path writeTemporary(const fs::path& target, const FillFile& fill, DiskSpace* space, ReplaceStep& step,
                        std::error_code& code) {
    static std::atomic<unsigned> serial{0};
    const std::string process = std::to_string(processId());
    fs::path temporary;
    Handle handle = kNoHandle;
    for (int attempt = 0; attempt < 100 && handle == kNoHandle; ++attempt) {
        fs::path name = target.filename();
        name += "." + process + "." + std::to_string(++serial) + ".tmp";
        temporary = folderOf(target) / name;
        code.clear();
        handle = createNew(temporary, code);
        if (handle == kNoHandle && !alreadyExists(code)) {
            break;
        }
    }
    if (handle == kNoHandle) {
        step = ReplaceStep::Create;
        return {};
    }
#ifndef _WIN32
    // Marks the file as being written until it is closed; see LeftoverFiles.h.
    ::flock(handle, LOCK_EX | LOCK_NB);
    // The new file takes the old one's permissions, so a rewrite does not widen or narrow access.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(handle, old.st_mode & 07777);
    }
#endif
    TemporaryFile file(temporary, handle, space);
    code = fill(file);
    if (code) {
        closeQuietly(handle);
        removeQuietly(temporary);
        step = ReplaceStep::Write;
        return {};
    }
    code = syncAndClose(handle);
    if (code) {
        removeQuietly(temporary);
        step = ReplaceStep::Write;
        return {};
    }
    return temporary;
}

ReplaceResult stopped(ReplaceStep step, std::error_code code) { return {step, code}; }

#ifdef _WIN32
// Windows refuses to replace a file that another program holds open (Excel and WPS keep a workbook open
// while it is shown) with "access denied" as often as with a sharing violation, and "access denied"
// would send the user after permissions. A file that cannot be opened for deletion while every kind of
// sharing is granted is held open by someone: that is reported as the sharing violation it is.
std::error_code inUseOrAsIs(const fs::path& file, const std::error_code& code) {
    if (code.value() != ERROR_ACCESS_DENIED && code.value() != ERROR_SHARING_VIOLATION) {
        return code;
    }
    const HANDLE probe = CreateFileW(file.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return code;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION
               ? std::error_code(ERROR_SHARING_VIOLATION, std::system_category())
               : code;
}
#endif

}  // namespace

std::error_code TemporaryFile::write(std::string_view bytes) { return writeAll(m_handle, bytes, m_space); }

ReplaceResult replaceFile(const fs::path& target, const FillFile& fill, DiskSpace* space) {
    if (!target.has_filename()) {
        return stopped(ReplaceStep::NoFileName, std::make_error_code(std::errc::invalid_argument));
    }
    std::error_code code;
    fs::path destination = target;
    if (fs::is_symlink(fs::symlink_status(target, code))) {
        const fs::path resolved = fs::canonical(target, code);
        if (!code) {
            destination = resolved;
        }
    }
    const fs::path folder = folderOf(destination);
    if (!fs::is_directory(fs::status(folder, code))) {
        return stopped(ReplaceStep::FolderMissing, std::make_error_code(std::errc::no_such_file_or_directory));
    }
    if (fs::is_directory(fs::status(destination, code))) {
        return stopped(ReplaceStep::TargetIsDirectory, std::make_error_code(std::errc::is_a_directory));
    }
    ReplaceStep step = ReplaceStep::Replaced;
    const fs::path temporary = writeTemporary(destination, fill, space, step, code);
    if (temporary.empty()) {
        return stopped(step, code);
    }
#ifdef _WIN32
    const bool renamed =
        MoveFileExW(temporary.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    const bool renamed = std::rename(temporary.c_str(), destination.c_str()) == 0;
#endif
    if (!renamed) {
        code = lastError();
        removeQuietly(temporary);
#ifdef _WIN32
        code = inUseOrAsIs(destination, code);
#endif
        return stopped(ReplaceStep::Replace, code);
    }
    syncFolder(folder);
    return {};
}

ReplaceResult replaceFile(const fs::path& target, std::string_view bytes, DiskSpace* space) {
    return replaceFile(
        target, [bytes](TemporaryFile& file) { return file.write(bytes); }, space);
}

CreateResult createFile(const fs::path& target, std::string_view bytes, DiskSpace* space) {
    std::error_code code;
    // symlink_status, so that a dangling link counts as something that exists.
    const auto status = fs::symlink_status(target, code);
    if (!code && status.type() != fs::file_type::not_found) {
        return {CreateStatus::Exists, {}};
    }
    ReplaceStep step = ReplaceStep::Replaced;
    const fs::path temporary = writeTemporary(
        target, [bytes](TemporaryFile& file) { return file.write(bytes); }, space, step, code);
    if (temporary.empty()) {
        return {CreateStatus::Failed, code};
    }
    // Taking the name must fail when something has appeared under it meanwhile; a plain rename
    // would replace it.
#ifdef _WIN32
    if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0) {
        return {CreateStatus::Created, {}};
    }
    code = lastError();
    removeQuietly(temporary);
    if (alreadyExists(code)) {
        return {CreateStatus::Exists, {}};
    }
    return {CreateStatus::Failed, code};
#else
    if (::link(temporary.c_str(), target.c_str()) == 0) {
        removeQuietly(temporary);
        syncFolder(folderOf(target));
        return {CreateStatus::Created, {}};
    }
    code = lastError();
    removeQuietly(temporary);
    if (alreadyExists(code)) {
        return {CreateStatus::Exists, {}};
    }
    // Some file systems (FAT, some network shares) have no hard links: write in place, exclusively,
    // and remove what was written if the write fails.
    code.clear();
    const Handle handle = createNew(target, code);
    if (handle == kNoHandle) {
        return {alreadyExists(code) ? CreateStatus::Exists : CreateStatus::Failed, code};
    }
    code = writeAll(handle, bytes, space);
    if (code) {
        closeQuietly(handle);
        removeQuietly(target);
        return {CreateStatus::Failed, code};
    }
    code = syncAndClose(handle);
    if (code) {
        removeQuietly(target);
        return {CreateStatus::Failed, code};
    }
    syncFolder(folderOf(target));
    return {CreateStatus::Created, {}};
#endif
}

std::string displayPath(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

}  // namespace quorvel::files
