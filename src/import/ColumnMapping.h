#pragma once
// Which sheet column feeds a roster field that the first row does not name.
//
// The import run writes every checked column into the field named like its title, byte for byte. A
// roster made elsewhere names its columns its own way (语文 and 数学 for the two scores, no 总分):
// those fields would stay empty and their scores count as 0. A ColumnMapping names, for such a field,
// the column to read instead or, for 总分, the sum of the two scores. The import window asks the user
// for it (the dialog 选择对应列); the command line takes --column FIELD=TITLE and --total-from-scores.
//
// A mapped field is written after the checked columns of the row, so it wins over a column of the
// same name. Texts are GBK. Columns count from 0 and are positions in the column list, which are the
// sheet's columns (the run reads item k from sheet column k).

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "import/ExtraColumns.h"
#include "workbook/read/WorkbookReader.h"
#include "tables/TableStore.h"

namespace quorvel::import {

inline constexpr int kRosterFieldCount = 6;
enum RosterField : int { kNumberField, kNameField, kGenderField, kFirstScoreField, kSecondScoreField, kTotalField };

// 学号, 姓名, 性别, 指标分数一, 指标分数二, 总分.
const std::array<std::string, kRosterFieldCount>& rosterFieldNames();
// The field of that name (GBK, byte for byte), or nullopt.
std::optional<int> rosterFieldIndex(std::string_view name);

struct FieldSource {
    enum class Kind { None, Column, SumOfScores };
    Kind kind = Kind::None;
    int column = -1;  // Column: position in the column list

    static FieldSource fromColumn(int column) { return {Kind::Column, column}; }
    static FieldSource sumOfScores() { return {Kind::SumOfScores, -1}; }
    friend bool operator==(const FieldSource&, const FieldSource&) = default;
};

struct ColumnMapping {
    std::array<FieldSource, kRosterFieldCount> sources{};  // by RosterField

    bool empty() const;
    // The field read from column `column` (a position in the column list), if any.
    std::optional<int> fieldReadFrom(int column) const;
    friend bool operator==(const ColumnMapping&, const ColumnMapping&) = default;
};

// The fields whose name no title equals, in field order: what the dialog asks about.
std::vector<int> unmatchedFields(const std::vector<std::string>& titles);

// Whether 总分 can be the sum of the two scores: each has a column of its name or a mapped column.
bool canSumScores(const std::vector<std::string>& titles, const ColumnMapping& mapping);

// The names of the fields the import will fill from nothing: no title names them and the mapping
// gives them no source. What the roster check reports as missing columns.
std::vector<std::string> missingFields(const std::vector<std::string>& titles, const ColumnMapping& mapping);

// Why the mapping cannot be used with these titles (UTF-8, one line), or empty: a column that is not
// in the list, or a sum whose scores have no source.
std::string mappingError(const std::vector<std::string>& titles, const ColumnMapping& mapping);

// One entry of a field's drop-down in the dialog 选择对应列.
struct ColumnOption {
    std::string text;  // GBK
    FieldSource source;
};
// The drop-down of `field`: first "（不导入）" (no source), then every column by its title (an empty
// title as "第k列"), and for 总分 last "两项分数之和", which the dialog offers only while
// canSumScores holds for the choices made.
std::vector<ColumnOption> columnOptions(const std::vector<std::string>& titles, int field);

// The choices as the command line gives them: --column FIELD=TITLE (both GBK), --total-from-scores,
// and --kind TITLE=学科|类别 (the title GBK), which keeps an extra column as the kind named rather than
// the one its cells suggest, as a double click in the window's column list does.
struct ColumnRequest {
    std::vector<std::pair<std::string, std::string>> columns;  // field, title
    bool totalFromScores = false;
    std::vector<std::pair<std::string, ExtraKind>> kinds;  // title, kind
};

// An extra column kept as the kind chosen for it.
struct ColumnKind {
    int column = -1;  // position in the column list
    ExtraKind kind = ExtraKind::Category;
    friend bool operator==(const ColumnKind&, const ColumnKind&) = default;
};

// A request turned into a mapping and kinds against the titles: each title is the first column of that
// name. On a field that is not one of the six, a field given twice, a title no column has, or a sum that
// cannot be made, the error (UTF-8, one line) says which and the mapping and the kinds are empty; so
// too for a kind of a column that is no extra column (a field's, or one read into a field) or a
// title given a kind twice.
struct ResolvedMapping {
    ColumnMapping mapping;
    std::vector<ColumnKind> kinds;
    std::string error;
};
ResolvedMapping resolveColumnRequest(const std::vector<std::string>& titles, const ColumnRequest& request);

// Writes the mapped fields of the current record of `store` from row `row` of `sheet`: a column by
// the import's cell conversion, the sum as the number-to-text of both scores as the record holds
// them (each by the text-to-number conversion, as the staging reads them), left empty when both are.
void writeMappedFields(tables::TableStore& store, const workbook::Sheet& sheet, int row, const ColumnMapping& mapping);

}  // namespace quorvel::import
