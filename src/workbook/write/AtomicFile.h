#pragma once
// Saving a workbook whole or not at all (platform/files/AtomicFile.h), with the outcome as a
// WriteResult whose reason is in Chinese.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "workbook/write/WorkbookWriter.h"

namespace quorvel::workbook {

// Writes the new content into the temporary file `temp`, by its name (the .xlsx package writer opens
// it again through a FILE* of its own).
using FillTemporary = std::function<WriteResult(const std::filesystem::path& temp)>;

// Checks the folder and the target, lets `fill` write the temporary file, then flushes and renames.
// On any failure the temporary file is gone and the target untouched. A target that is a symbolic link
// to a file has that file replaced; an existing file's permission bits are kept. The result's path is
// `target`.
WriteResult replaceFile(const std::filesystem::path& target, const FillTemporary& fill);

WriteResult writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// A short Chinese description of a system error, for WriteResult::reason.
std::string systemReason(const std::error_code& error);

}  // namespace quorvel::workbook
