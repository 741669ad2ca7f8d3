#pragma once
// .xlsx through libxlsxwriter.

#include <filesystem>

#include "platform/workbookwriter/WorkbookWriter.h"

namespace quorvel::workbook {

// Writes the workbook to `file` directly (saveWorkbook gives it the temporary file). The workbook must
// have passed checkWorkbook with the .xlsx limits.
WriteResult writeXlsx(const OutWorkbook& book, const std::filesystem::path& file);

}  // namespace quorvel::workbook
