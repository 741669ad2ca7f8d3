#pragma once
// Replacing a file so that readers see either the old content or the complete new one, never a mix:
// write a temporary file in the same folder (same file system, so the rename is atomic), flush it to
// disk, rename it over the target, flush the folder. POSIX only.

#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/workbookwriter/WorkbookWriter.h"

namespace quorvel::workbook {

// Writes the new content of the temporary file. `fd` is open for writing on `temp`; a writer that needs
// a path (libxlsxwriter) may instead recreate the file by that name.
using FillTemporary = std::function<WriteResult(const std::filesystem::path& temp, int fd)>;

// Checks the folder and the target, creates the temporary file, lets `fill` write it, then flushes and
// renames. On any failure the temporary file is gone and the target untouched. A target that is a
// symbolic link to a file has that file replaced; an existing file's permission bits are kept.
// The result's path is `target`.
WriteResult replaceFile(const std::filesystem::path& target, const FillTemporary& fill);

WriteResult writeFileAtomically(const std::filesystem::path& target, std::string_view bytes);

// A short Chinese description of a system error number, for WriteResult::reason.
std::string systemReason(int error);

}  // namespace quorvel::workbook
