#pragma once
// libxlsxwriter as the oracle of our .xlsx writer: the same workbook through the library, whose parts
// the tests compare with ours. Not part of the program.

#include <filesystem>
#include <string>

#include "workbook/write/WorkbookWriter.h"

namespace quorvel::workbook::testing {

// Writes the workbook to `file` with libxlsxwriter: in its constant-memory mode without charts (the
// mode our parts follow), in memory with them (a chart's copy of its values needs the cells kept). The
// reason of a failure is lxw_strerror's.
WriteResult writeWithLibxlsxwriter(const OutWorkbook& book, const std::filesystem::path& file);

// lxw_strerror's text for a chart the library refuses.
std::string libxlsxwriterParameterError();

}  // namespace quorvel::workbook::testing
