#pragma once
// The table store's way of writing files: whole or not at all (platform/files/AtomicFile.h), with
// failures as English texts for its lastError.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files/AtomicFile.h"

namespace quorvel::tables {

using files::DiskSpace;
using files::displayPath;

// Replaces `target` (or creates it) with a file holding exactly `bytes`, keeping the old file's
// permissions. False with `error` (naming the file and the reason, UTF-8) when it failed; then
// `target` is as it was and no temporary file is left behind.
bool replaceFile(const std::filesystem::path& target, std::string_view bytes, std::string& error,
                 DiskSpace* space = nullptr);

// The same with the file's bytes given in two pieces, written one after the other.
bool replaceFile(const std::filesystem::path& target, std::string_view head, std::string_view rest, std::string& error,
                 DiskSpace* space = nullptr);

enum class CreateResult { Created, Exists, Failed };

// Creates `target` holding exactly `bytes` only when nothing at all exists under that name (a file,
// even an empty one, a directory, a dangling link): what exists is never opened, read or replaced.
// The file appears whole or not at all. Failed comes with `error` set.
CreateResult createFile(const std::filesystem::path& target, std::string_view bytes, std::string& error,
                        DiskSpace* space = nullptr);

}  // namespace quorvel::tables
