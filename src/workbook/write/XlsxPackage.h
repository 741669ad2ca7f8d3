#pragma once
// Our own .xlsx writer, for every workbook: the parts libxlsxwriter writes in its constant-memory mode,
// texts inline in the cells, deflated at zlib's fastest level and zipped as they are built
// (ZipWriter.h), and for charts the chart and drawing parts it writes (XlsxChartParts.h). Every write is
// checked, so unlike libxlsxwriter's output the file needs no reading back.
//
// The parts are libxlsxwriter's, byte for byte, but for three things it gets wrong (in the cells and in
// the copy of their values that a chart keeps):
// - a number is written with 16 significant digits, as libxlsxwriter does, only when those give the
//   same double back; otherwise with 17, so every number reads back exactly;
// - a text's "_" that starts something of the form _xHHHH_ is written as _x005F_, so that the text is
//   not read back as the character HHHH;
// - a NUL character and U+FFFE, U+FFFF (which XML cannot hold) are written as _xHHHH_ like the other
//   control characters, not cut off or written raw (in a chart's copy, libxlsxwriter writes every control
//   character raw).
// A sheet name with a control character is refused (BadSheetName): an XML attribute cannot carry it.

#include <cstdint>
#include <ctime>
#include <filesystem>

#include "workbook/write/WorkbookWriter.h"
#include "workbook/write/ZipWriter.h"

namespace quorvel::workbook {

// Writes the workbook to `file` (the temporary file of a save). The workbook must have passed
// checkWorkbook with the .xlsx limits. A failed write is CannotWrite with the system's reason, a package
// beyond the ZIP format's 4 GiB TooLarge, a chart that cannot be drawn (XlsxChartParts::valid)
// CannotWrite with the reason libxlsxwriter gives for a chart it cannot draw.
WriteResult writeXlsxPackage(const OutWorkbook& book, const std::filesystem::path& file);

// The same into `sink`, with `created` as the creation and change time of the document properties and
// `maxSize` as ZipWriter's size limit.
WriteResult writeXlsxPackage(const OutWorkbook& book, const ZipWriter::Sink& sink, std::time_t created,
                             std::uint64_t maxSize = ZipWriter::kMaxSize);

}  // namespace quorvel::workbook
