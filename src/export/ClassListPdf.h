#pragma once
// The printable class lists (PDF文件): A4 portrait, drawn on the page canvas (platform/pdf/PageCanvas.h:
// cairo and pango on Linux, Qt's PDF writer on Windows), so the window and the batch command line share
// one writer. The font's glyphs are embedded (as a subset), so the file reads the same on a machine
// without Chinese fonts.
//
//   per class  a new page: the heading "c班 学生名单", a line with 人数, 男生 and 女生, then the class as
//              the class view shows it, followed by the roster's extra columns (ClassLists::
//              extraColumns, as the roster has the cells); a class longer than a page goes on over
//              further pages, each with the column titles again and "c班（续）" above them, and never
//              leaves only its last student or two on a page (PagePlan.h)
//   last       "分班统计": the summary table (班级 人数 男生 女生 and the three averages, then the 统计
//              sheet's item columns), the balance figures after a balanced division with each item's
//              spread, and two charts (总分 averages per class as columns on an axis from near the
//              lowest class, its range printed under it (AverageAxis.h); boys and girls per class as
//              stacked columns); long tables go on over further pages
//   wide       columns beyond the page's width go into further bands, each from a new page headed
//              "…（续）" and repeating 学号 and 姓名 (班级 on the summary); nothing is left out
//   each page  "第 p 页，共 n 页" at the bottom

#include <filesystem>
#include <optional>
#include <string>

#include "export/ClassLists.h"
#include "workbook/write/WorkbookWriter.h"

namespace quorvel::pdf {
struct Libraries;  // platform/pdf/PdfLibraries.h
}

namespace quorvel::exporting {

// The whole PDF file in memory; nullopt with `reason` (UTF-8) when the writer fails or, with cairo, when
// cairo and pango cannot be loaded (the reason then names the library or function missing).
std::optional<std::string> classListPdf(const ClassLists& lists, std::string& reason);

// Writes it to `target` atomically: a failure leaves no half-written file and an older file untouched.
// When the PDF cannot be made, no file is touched at all (WriteError::CannotWrite with that reason).
workbook::WriteResult saveClassListPdf(const ClassLists& lists, const std::filesystem::path& target);

#ifdef QUORVEL_PDF_CAIRO
// The same drawn with cairo and pango as `libraries` gives them, instead of the system's libraries
// loaded on the first call (a test names libraries that are not there).
std::optional<std::string> classListPdf(const ClassLists& lists, const pdf::Libraries& libraries, std::string& reason);
workbook::WriteResult saveClassListPdf(const ClassLists& lists, const std::filesystem::path& target,
                                       const pdf::Libraries& libraries);
#endif

}  // namespace quorvel::exporting
