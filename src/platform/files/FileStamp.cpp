/*
 * Builds a stamp from a single metadata query without opening the file; a failed query and a
 * folder both give nullopt.
 */
#include "platform/files/FileStamp.h"

#include "platform/WindowsHeaders.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace quorvel::files {

#ifdef _WIN32

std::optional<FileStamp> stampOf(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    const auto ticks = [](const FILETIME& time) {
        // The high half is widened before the shift, because a 32-bit value cannot be shifted by
        // 32; high 1 and low 5 give 4294967301.
        return static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
    };
    // Device and inode stay 0 in this branch, so only size and times tell stamps apart.
    FileStamp stamp;
    stamp.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    stamp.modified = ticks(data.ftLastWriteTime);
    stamp.changed = ticks(data.ftCreationTime);
    return stamp;
}

#else

std::optional<FileStamp> stampOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    constexpr std::int64_t kBillion = 1'000'000'000;
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(status.st_dev);
    stamp.inode = static_cast<std::uint64_t>(status.st_ino);
    stamp.size = static_cast<std::uint64_t>(status.st_size);
    // 5 s and 20 ns give 5000000020.
    stamp.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * kBillion + status.st_mtim.tv_nsec;
    // Setting the modification time back still moves this one, so a same-size rewrite shows.
    stamp.changed = static_cast<std::int64_t>(status.st_ctim.tv_sec) * kBillion + status.st_ctim.tv_nsec;
    return stamp;
}

#endif

}  // namespace quorvel::files
