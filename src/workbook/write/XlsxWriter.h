#pragma once
// .xlsx: every workbook, charts or not, is written by our own package writer (XlsxPackage.h), which
// checks every write. libxlsxwriter is no part of the program; the tests compare our parts with the
// parts it writes for the same workbook.

#include <filesystem>

#include "workbook/write/WorkbookWriter.h"
#include "workbook/write/XlsxPackage.h"

namespace quorvel::workbook {

// Writes the workbook to `file` directly (saveWorkbook gives it the temporary file). The workbook must
// have passed checkWorkbook with the .xlsx limits.
inline WriteResult writeXlsx(const OutWorkbook& book, const std::filesystem::path& file) {
    return writeXlsxPackage(book, file);
}

}  // namespace quorvel::workbook
