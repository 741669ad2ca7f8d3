#pragma once
// The three fingerprints of a division, each SHA-256 over a canonical form (UTF-8 lines of escaped,
// tab-separated fields, record/RecordText.h), shown as 8 groups of 8 hex digits:
//
// - the roster's: the staging list's rows in the staged order, every cell, and the extra columns
//   (fujia.edb) when the roster has some: their titles and kinds, then each row's 学号 and cells. The
//   counts of rows and columns come first, so a row or column more or less never reads as a cell.
// - the rules': the rules as the divisions read them (locks with their slot key, 同班 and 分开 groups
//   with their key, in file order), one line each; with none, the text "无规则". The canonical form,
//   not the file's bytes, so a comment or a blank line changes nothing the division does and nothing
//   here, and the record can hold the rules as lines a person reads.
// - the result's: every student's 学号 and class, in 学号 order (result lines below).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rules/DivisionRules.h"
#include "tables/ExtraTable.h"
#include "ui/ReportList.h"

namespace quorvel::record {

inline constexpr std::string_view kNoRules = "无规则";

std::string rosterCanonicalForm(const ui::ReportList& staging, const tables::ExtraTable* extras);

// The fingerprint of the staged roster with the data folder's extra table; nullopt with `error` (UTF-8)
// when the extra table cannot be read or libcrypto cannot be used.
std::optional<std::string> rosterFingerprint(const ui::ReportList& staging, const tables::DataPaths& paths,
                                             std::string& error);

// The rules as lines of fields (UTF-8): 指定班级 KEY 学号 CLASS; 同班 KEY 学号…; 分开 KEY 学号….
std::vector<std::vector<std::string>> ruleLines(const rules::DivisionRules& rules);
// The lines joined (each by joinedFields, LF after each), or kNoRules when there are none.
std::string rulesCanonicalForm(const std::vector<std::vector<std::string>>& lines);

// A student of the result: 学号 (UTF-8, or \xHH-free bytes as read back) and class.
struct Placement {
    std::string number;
    std::int32_t classNumber = 0;

    friend bool operator==(const Placement&, const Placement&) = default;
};

// The division list's 学号 and 班级 columns, sorted into 学号 order: by the 学号's bytes (UTF-8), a
// 学号 that several students share in the order of the list.
std::vector<Placement> resultOf(const ui::ReportList& divisionList);
std::string resultCanonicalForm(const std::vector<Placement>& result);

// SHA-256 of a canonical form as 8 groups of 8 hex digits; nullopt with `error` (UTF-8) when libcrypto
// cannot be used.
std::optional<std::string> fingerprintOf(const std::string& canonicalForm, std::string& error);

}  // namespace quorvel::record
