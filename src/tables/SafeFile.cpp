#include "tables/SafeFile.h"

#include <algorithm>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace quorvel::tables {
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

// Creates a new file; fails with "exists" rather than opening what is there.
Handle createNew(const std::filesystem::path& path, std::error_code& code) {
#ifdef _WIN32
    Handle handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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

bool writeChunk(Handle handle, const char* data, std::size_t size, std::size_t& written, std::error_code& code) {
#ifdef _WIN32
    DWORD done = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!WriteFile(handle, data, wanted, &done, nullptr)) {
        code = lastError();
        return false;
    }
    written = done;
#else
    ssize_t done;
    do {
        done = ::write(handle, data, size);
    } while (done < 0 && errno == EINTR);
    if (done < 0) {
        code = lastError();
        return false;
    }
    written = static_cast<std::size_t>(done);
#endif
    return true;
}

bool writeAll(Handle handle, std::string_view bytes, DiskSpace* space, std::error_code& code) {
    std::size_t allowed = bytes.size();
    const bool full = space != nullptr && *space < allowed;
    if (full) {
        allowed = static_cast<std::size_t>(*space);
    }
    std::size_t at = 0;
    while (at < allowed) {
        std::size_t written = 0;
        if (!writeChunk(handle, bytes.data() + at, allowed - at, written, code)) {
            return false;
        }
        at += written;
    }
    if (space != nullptr) {
        *space -= allowed;
    }
    if (full) {
        code = std::make_error_code(std::errc::no_space_on_device);
        return false;
    }
    return true;
}

bool syncAndClose(Handle handle, std::error_code& code) {
#ifdef _WIN32
    bool ok = FlushFileBuffers(handle) != 0;
    if (!ok) {
        code = lastError();
    }
    if (!CloseHandle(handle) && ok) {
        code = lastError();
        ok = false;
    }
#else
    bool ok = ::fsync(handle) == 0;
    if (!ok) {
        code = lastError();
    }
    if (::close(handle) != 0 && ok) {
        code = lastError();
        ok = false;
    }
#endif
    return ok;
}

void closeQuietly(Handle handle) {
#ifdef _WIN32
    CloseHandle(handle);
#else
    ::close(handle);
#endif
}

void removeQuietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// Makes a rename or link in `directory` itself durable. Not every file system can sync a
// directory; the data is already on disk by then, so a failure here is not reported.
void syncDirectory([[maybe_unused]] const std::filesystem::path& directory) {
#ifndef _WIN32
    const std::filesystem::path dir = directory.empty() ? std::filesystem::path(".") : directory;
    const int handle = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle != kNoHandle) {
        ::fsync(handle);
        ::close(handle);
    }
#endif
}

// Writes `bytes` into a fresh temporary file beside `target`, synced and closed. Returns its path,
// or an empty path with `code` set (no temporary file left then).
std::filesystem::path writeTemporary(const std::filesystem::path& target, std::string_view bytes, DiskSpace* space,
                                     std::error_code& code) {
    static unsigned serial = 0;
#ifdef _WIN32
    const auto process = static_cast<unsigned long>(GetCurrentProcessId());
#else
    const auto process = static_cast<unsigned long>(::getpid());
#endif
    std::filesystem::path temporary;
    Handle handle = kNoHandle;
    for (int attempt = 0; attempt < 100 && handle == kNoHandle; ++attempt) {
        std::filesystem::path name = target.filename();
        name += ".";
        name += std::to_string(process);
        name += ".";
        name += std::to_string(++serial);
        name += ".tmp";
        temporary = target.parent_path() / name;
        code.clear();
        handle = createNew(temporary, code);
        if (handle == kNoHandle && !alreadyExists(code)) {
            return {};
        }
    }
    if (handle == kNoHandle) {
        return {};
    }
#ifndef _WIN32
    // The new file takes the old one's permissions, so a rewrite does not widen or narrow access.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) {
        ::fchmod(handle, old.st_mode & 07777);
    }
#endif
    if (!writeAll(handle, bytes, space, code)) {
        closeQuietly(handle);
        removeQuietly(temporary);
        return {};
    }
    if (!syncAndClose(handle, code)) {
        removeQuietly(temporary);
        return {};
    }
    return temporary;
}

std::string failure(const std::filesystem::path& target, const char* what, const std::error_code& code) {
    return displayPath(target) + ": " + what + ": " + code.message();
}

}  // namespace

std::string displayPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

bool replaceFile(const std::filesystem::path& target, std::string_view bytes, std::string& error, DiskSpace* space) {
    std::error_code code;
    const std::filesystem::path temporary = writeTemporary(target, bytes, space, code);
    if (temporary.empty()) {
        error = failure(target, "cannot write the new file", code);
        return false;
    }
#ifdef _WIN32
    const bool renamed =
        MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    const bool renamed = ::rename(temporary.c_str(), target.c_str()) == 0;
#endif
    if (!renamed) {
        code = lastError();
        removeQuietly(temporary);
        error = failure(target, "cannot replace the old file", code);
        return false;
    }
    syncDirectory(target.parent_path());
    return true;
}

CreateResult createFile(const std::filesystem::path& target, std::string_view bytes, std::string& error,
                        DiskSpace* space) {
    std::error_code code;
    // symlink_status, so that a dangling link counts as something that exists.
    const auto status = std::filesystem::symlink_status(target, code);
    if (!code && status.type() != std::filesystem::file_type::not_found) {
        return CreateResult::Exists;
    }
    const std::filesystem::path temporary = writeTemporary(target, bytes, space, code);
    if (temporary.empty()) {
        error = failure(target, "cannot write the file", code);
        return CreateResult::Failed;
    }
    // Taking the name must fail when something has appeared under it meanwhile; a plain rename
    // would replace it.
#ifdef _WIN32
    if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0) {
        return CreateResult::Created;
    }
    code = lastError();
    removeQuietly(temporary);
    if (alreadyExists(code)) {
        return CreateResult::Exists;
    }
    error = failure(target, "cannot create the file", code);
    return CreateResult::Failed;
#else
    if (::link(temporary.c_str(), target.c_str()) == 0) {
        removeQuietly(temporary);
        syncDirectory(target.parent_path());
        return CreateResult::Created;
    }
    code = lastError();
    removeQuietly(temporary);
    if (alreadyExists(code)) {
        return CreateResult::Exists;
    }
    // Some file systems (FAT, some network shares) have no hard links: write in place, exclusively,
    // and remove what was written if the write fails.
    code.clear();
    const Handle handle = createNew(target, code);
    if (handle == kNoHandle) {
        if (alreadyExists(code)) {
            return CreateResult::Exists;
        }
        error = failure(target, "cannot create the file", code);
        return CreateResult::Failed;
    }
    if (!writeAll(handle, bytes, space, code)) {
        closeQuietly(handle);
        removeQuietly(target);
        error = failure(target, "cannot write the file", code);
        return CreateResult::Failed;
    }
    if (!syncAndClose(handle, code)) {
        removeQuietly(target);
        error = failure(target, "cannot write the file", code);
        return CreateResult::Failed;
    }
    syncDirectory(target.parent_path());
    return CreateResult::Created;
#endif
}

}  // namespace quorvel::tables
