#pragma once
// The roster check: what the office must be told once the import command has staged the roster.
//
// The staging keeps only the students whose 性别 passes the gender test, a score that is no number
// counts as 0, and the rules file names students by 学号; each of these fails silently. The
// check compares the roster table with the staged roster table and collects, per kind:
//
// - LeftOut: roster records that are not in the staged roster table, so in no class and in no
//   summary line (with the 性别 text as read);
// - ScoreNotANumber: staged students with a 指标分数一, 指标分数二 or 总分 cell that is stored as 0
//   without being a number: a text that does not begin with one ("九十", "缺考"), or an empty cell
//   in a column that the roster fills for some other student (a column empty for every student is
//   taken as not used, and says nothing);
// - SubjectNotANumber: staged students with a text in a subject column of the extra table (a column
//   the import keeps beyond the six, tables/ExtraTable.h), which counts as missing, each such cell
//   named by the column's title; blank cells say nothing;
// - DuplicateNumber: a 学号 shared by two or more staged students, one finding per 学号, so an
//   lock of it takes whichever comes first;
// - EmptyNumber: staged students whose 学号 is empty or only blanks, whom no lock can name.
//
// Before all of these, MissingColumn: a field of the six that the import filled from no column (the
// first row names none and no column was chosen for it), one finding per field, named in `cells`.
// The tables cannot tell a missing column from an empty one, so the import says which were missing.
//
// A left-out student is reported as left out only: its scores and 学号 reach no class anyway. A
// roster record whose six fields are all empty (a blank row of the sheet) is no student and is
// neither counted nor reported.
//
// The check only reads: each table is opened (or used where it is already current), read and
// closed, as every step of the staging does. Texts are GBK.

#include <string>
#include <vector>

#include "tables/DataFiles.h"
#include "tables/TableStore.h"

namespace quorvel::import {

enum class FindingKind { MissingColumn, LeftOut, ScoreNotANumber, SubjectNotANumber, DuplicateNumber, EmptyNumber };

// A cell that a finding is about: the field's name and the text as the roster table holds it.
struct FindingCell {
    std::string field;
    std::string text;

    friend bool operator==(const FindingCell&, const FindingCell&) = default;
};

struct RosterFinding {
    FindingKind kind = FindingKind::LeftOut;
    int record = 0;                  // roster record position from 1; the first of them for a shared 学号
    std::string number;              // 学号
    std::vector<std::string> names;  // 姓名: one, or each student sharing the 学号, in roster order
    std::vector<FindingCell> cells;  // LeftOut: 性别; ScoreNotANumber: each such score; SubjectNotANumber:
                                     // each such subject, by its title; MissingColumn: the field, with the
                                     // empty text; others none
};

struct RosterFindings {
    // False when a table could not be read: nothing was checked, and error says why (UTF-8).
    bool checked = false;
    std::string error;
    int students = 0;  // roster records that are not wholly blank
    // Grouped by kind in the order of FindingKind, in roster order within a kind.
    std::vector<RosterFinding> findings;

    bool any() const { return !findings.empty(); }
    // Findings of one kind, and the students they name (a shared 学号 names all who share it).
    int findingCount(FindingKind kind) const;
    int studentCount(FindingKind kind) const;
};

// missingColumns: the names (GBK) of the fields the last import found no column for, as the import
// window reports them; each becomes a MissingColumn finding.
RosterFindings checkRoster(tables::TableStore& store, const tables::DataPaths& paths,
                           const std::vector<std::string>& missingColumns = {});

// The message box: title "提示", and the text that says how many students will not be divided and
// lists the findings by kind, at most kMaxLinesPerKind lines each. Empty when there is nothing to say.
inline constexpr int kMaxLinesPerKind = 20;
std::string rosterCheckTitle();
std::string rosterCheckMessage(const RosterFindings& findings);

// One line per finding, in the message's words, each led by its kind ("学号重复：…", "缺少列：总分，…"),
// none left out: for standard error.
std::vector<std::string> rosterFindingLines(const RosterFindings& findings);

}  // namespace quorvel::import
