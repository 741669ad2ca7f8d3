#pragma once
// The list for posting (公示名单): every student's 学号, 姓名 and class, nothing else (no gender, no score),
// for a notice board or a web page, as a PDF to print or an .xlsx workbook. Each PDF page is footed
// with the roster's fingerprint, the draw number and the date, so a parent can match the posted list
// to the division's record; the workbook holds the same three lines below the list.
//
// Masking, when asked, as export/NameMask.h says. The list is in the order of what it shows, never of
// what it hides: by the 学号 as shown (masked or not), then the name as shown, then the class (with
// byClass, the class first); rows that show the same are alike to a reader, whatever order they take.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/NameMask.h"
#include "ui/ReportList.h"
#include "workbook/write/WorkbookWriter.h"

namespace quorvel::exporting {

struct PublicListSettings {
    bool maskNames = false;
    bool maskNumbers = false;
    bool byClass = false;  // by class, then as shown; else as shown alone
    std::string rosterFingerprint;
    std::optional<std::uint64_t> drawNumber;
    std::string date;  // as printed, "2026-12-17"
};

struct PublicEntry {
    std::string number;  // UTF-8, masked when asked
    std::string name;
    std::int32_t classNumber = 0;
};

// The division list's students (学号, 姓名, 班级 columns), masked as asked, in the order of what they show
// (byte order of the shown 学号, then of the shown name, then the class; with byClass the class first).
std::vector<PublicEntry> publicEntries(const ui::ReportList& divisionList, const PublicListSettings& settings);

// The footer's lines: "名册指纹：…", "摇号号码：N" (无 without a draw), "日期：…".
std::vector<std::string> publicFooterLines(const PublicListSettings& settings);

// One sheet 公示名单: the titles 学号 姓名 班级, a row per student, an empty row, the footer's lines.
workbook::OutWorkbook publicListWorkbook(const std::vector<PublicEntry>& entries, const PublicListSettings& settings);

// The PDF in memory, A4; nullopt with `reason` (UTF-8) when the writer fails or, with cairo, when cairo
// and pango cannot be loaded.
std::optional<std::string> publicListPdf(const std::vector<PublicEntry>& entries, const PublicListSettings& settings,
                                         std::string& reason);

// Whether `target` names a list for posting this program writes (.pdf or .xlsx, in any case).
bool isPublicListPath(const std::filesystem::path& target);

// Writes the list as `target`'s extension says, whole or not at all.
workbook::WriteResult savePublicList(const ui::ReportList& divisionList, const PublicListSettings& settings,
                                     const std::filesystem::path& target);

// Today's date in the local time, "2026-12-17".
std::string todayText();

}  // namespace quorvel::exporting
