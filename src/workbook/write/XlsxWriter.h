#pragma once
// .xlsx: our own package writer (XlsxPackage.h) for workbooks without charts, libxlsxwriter for those
// with charts.

#include <filesystem>

#include "platform/libraries/Libxlsxwriter.h"
#include "platform/libraries/Libzip.h"
#include "workbook/write/WorkbookWriter.h"

namespace quorvel::workbook {

// Writes the workbook to `file` directly (saveWorkbook gives it the temporary file). The workbook must
// have passed checkWorkbook with the .xlsx limits.
WriteResult writeXlsx(const OutWorkbook& book, const std::filesystem::path& file);

// The workbook through libxlsxwriter, charts or not, the package read back afterwards (libxlsxwriter
// does not notice a failed write of its own temporary files). writeXlsx uses it for workbooks with
// charts; the tests compare the two writers with it.
WriteResult writeXlsxThroughLibrary(const OutWorkbook& book, const std::filesystem::path& file);

// The same through the libraries given (the test seam for one of them missing): nothing is written
// unless both loaded.
WriteResult writeXlsxThroughLibrary(const OutWorkbook& book, const std::filesystem::path& file,
                                    const libxlsxwriter::Library& writer, const libzip::Library& zip);

}  // namespace quorvel::workbook
