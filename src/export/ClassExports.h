#pragma once
// The export's save dialog and what its entries make: the one-sheet workbook of a list (.xls or .xlsx),
// the per-class workbook, or the printable class lists. The entry chosen in the dialog decides the
// format; a name typed without the entry's extension gets it.

#include <filesystem>
#include <string>

#include "core/CommandContext.h"
#include "ui/Desktop.h"

namespace quorvel::exporting {

enum class ExportFormat { List, ClassWorkbook, ClassListPdf, PublicListPdf, PublicListXlsx, DivisionRecord };

struct ExportTarget {
    ExportFormat format = ExportFormat::List;
    std::filesystem::path path;
};

// The save dialog's filter (GBK): EXCEL文件 (*.XLS), EXCEL 2007文件 (*.xlsx), 每班一张工作表 (*.xlsx),
// PDF文件 (*.pdf), 公示名单 (*.pdf), 公示名单 (*.xlsx), 分班记录 (*.txt), in this order.
std::string exportDialogFilter();

// Entry 0 and 1: the list, its format by the extension as always (a name without one gets .xls or
// .xlsx); entry 2: the per-class workbook, entry 3: the PDF, each under a name ending in .xlsx or .pdf
// (appended when the name ends otherwise), entries 4 to 6 likewise with .pdf, .xlsx and .txt. A desktop that cannot
// tell the entry (-1): a name ending in .pdf is the PDF, every other the list.
ExportTarget exportTargetFor(const ui::FileChoice& choice);

// Collects every class of the last division and writes the per-class workbook or the PDF to `target`;
// the list for posting and the record are made of the division on show (export/RecordExport.h).
// Empty on success, else the message for the user (GBK); after the record, `seal` (when given) is its
// seal (记录指纹).
std::string exportClassLists(core::CommandContext& context, ExportFormat format, const std::filesystem::path& target,
                             std::string* seal = nullptr);

}  // namespace quorvel::exporting
