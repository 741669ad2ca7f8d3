#pragma once
// The list for posting (公示名单): every student's 学号, 姓名 and class, nothing else (no gender, no score),
// for a notice board or a web page, as a PDF to print or an .xlsx workbook. Each PDF page is footed
// with the roster's fingerprint, the draw number and the date, so a parent can match the posted list
// to the division's record; the workbook holds the same three lines below the list.
//
// Masking, when asked:
// - a name keeps its first character and, from three characters on, its last; what lies between is one
//   "*" whatever its length, so the length is not told either: 张* (张三), 张*明 (张小明), 欧*明 (欧阳晓明).
//   Compound surnames are not told apart (a list of them would always be incomplete): the first
//   character alone stays. A Latin name goes the same way letter by letter (Anne → A*e, Li → L*); blanks
//   around a name are dropped first. A one-character name shows as "*".
// - a 学号 keeps its first two and last two characters, each other one a "*" (2024001 → 20***01); one of
//   three or four characters keeps its first and last (123 → 1*3), a shorter one is all "*".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/ReportList.h"
#include "workbook/write/WorkbookWriter.h"

namespace quorvel::exporting {

std::string maskedName(std::string_view utf8);
std::string maskedNumber(std::string_view utf8);

struct PublicListSettings {
    bool maskNames = false;
    bool maskNumbers = false;
    bool byClass = false;  // by class, then 学号; else by 学号 alone
    std::string rosterFingerprint;
    std::optional<std::uint64_t> drawNumber;
    std::string date;  // as printed, "2026-12-17"
};

struct PublicEntry {
    std::string number;  // UTF-8, masked when asked
    std::string name;
    std::int32_t classNumber = 0;
};

// The division list's students (学号, 姓名, 班级 columns) in the settings' order, masked as asked. The
// order is taken on the unmasked 学号 (byte order, as the record's), students of one 学号 in list order.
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
