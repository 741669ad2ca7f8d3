#pragma once
// What tells one version of a file from another without reading it: where it lives (device and
// inode, where the system has them), its size and its times of change. Two equal stamps taken at two
// moments mean the file was neither replaced nor written in between.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quorvel::files {

struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds (Windows: 100-nanosecond ticks)
    std::int64_t changed = 0;   // of the inode (Windows: the creation time)

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the regular file at path (a link followed); nullopt when there is none.
std::optional<FileStamp> stampOf(const std::filesystem::path& path);

}  // namespace quorvel::files
