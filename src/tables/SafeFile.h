#pragma once
// Writing files so that a crash, a full disk or a failed call never leaves a torn one: the bytes go to
// a temporary file beside the target, are flushed to the disk, and only then take the target's name.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel::tables {

// Stands for the free space of the disk: when given, each write counts down from it and a write that
// does not fit fails as on a full disk, after writing what fitted. Tests use it; the program passes none.
using DiskSpace = std::uintmax_t;

// Replaces `target` (or creates it) with a file holding exactly `bytes`, keeping the old file's
// permissions. False with `error` (naming the file and the reason, UTF-8) when it failed; then
// `target` is as it was and no temporary file is left behind.
bool replaceFile(const std::filesystem::path& target, std::string_view bytes, std::string& error,
                 DiskSpace* space = nullptr);

enum class CreateResult { Created, Exists, Failed };

// Creates `target` holding exactly `bytes` only when nothing at all exists under that name (a file,
// even an empty one, a directory, a dangling link): what exists is never opened, read or replaced.
// The file appears whole or not at all. Failed comes with `error` set.
CreateResult createFile(const std::filesystem::path& target, std::string_view bytes, std::string& error,
                        DiskSpace* space = nullptr);

// The path as UTF-8 text, for messages.
std::string displayPath(const std::filesystem::path& path);

}  // namespace quorvel::tables
