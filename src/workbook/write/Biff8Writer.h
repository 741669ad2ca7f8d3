#pragma once
// The BIFF8 "Workbook" stream ([MS-XLS]) and the .xls file around it.

#include <cstddef>
#include <optional>
#include <string>

#include "workbook/write/WorkbookWriter.h"

namespace quorvel::workbook {

// The workbook stream. The workbook must have passed checkWorkbook with the .xls limits.
std::string biff8Stream(const OutWorkbook& book);

// The .xls file, its workbook stream padded with zero bytes after the final EOF record to at least
// minStreamSize bytes (and always to the 4096 bytes that keep it out of the compound file's mini
// stream). Checks the workbook first; nullopt with `result` set when it cannot be written.
std::optional<std::string> xlsImage(const OutWorkbook& book, std::size_t minStreamSize, WriteResult& result);

}  // namespace quorvel::workbook
