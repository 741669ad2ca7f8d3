#pragma once
// quorvel-cli divide: the division of the window, run from the command line on the window's own
// routines: import the roster, divide, apply the moves, view a class, export.
//
// Standard output (UTF-8, LF): the division list as tab-separated lines (titles first), an empty
// line, the summary lines; with --view, an empty line and the class list in the same form. Inside a
// cell a tab, CR and LF are written as \t, \r and \n and a backslash as \\, so a row is one line
// (as quorvel-cli read writes cells). --export-class needs --view, which fills the class list.
// --export-classes writes the per-class workbook (always .xlsx) and --pdf the printable class lists,
// both of every class of the division, as the window's export does (export/ClassExports.h).
// Messages the window would show in a message box go to standard error in the same words, except the roster
// check's: its findings go there one a line (see import/RosterCheck.h), and the division goes on;
// with --strict a roster with findings stops before the division, the import done as the window
// would leave it, the division table and every export file untouched.
// The division rules come from the rules file (rules/RulesFile.h) unless --overrides names another;
// a named file that is absent, a folder or unreadable stops the run with one line, before anything is
// touched.
// --column FIELD=TITLE reads the column titled TITLE into FIELD (one of the six roster fields), as
// the window's dialog 选择对应列 does; --total-from-scores makes 总分 the sum of the two scores;
// --kind TITLE=学科|类别 keeps the extra column TITLE as that kind, as a double click in the window's
// column list does. All are checked against the roster's titles before anything is touched.
// Exit status: 0 success; 1 the roster cannot be read or has no sheet Sheet1, a --column title the
// roster does not have or a sum without both scores, a --kind title that names no extra column or
// is given twice, a class choice is
// refused, a table or export file cannot be written, --strict and the roster check found something
// (or could not read the tables), --strict and a balanced division that could not meet a rule (the
// division then written, printed and exported all the same); 2 usage error.

#include <filesystem>
#include <functional>
#include <ostream>

#include "cli/Options.h"
#include "core/CommandContext.h"

namespace quorvel::batch {

// Runs a parsed divide. programDirectory: the executable's folder, the data folder when it is writable
// and no --data-dir is given; else the per-user folder (core/DataFolder.h).
int runDivide(const DivideOptions& options, const std::filesystem::path& programDirectory, std::ostream& out,
              std::ostream& err);

// The steps of a divide up to the import (RunUntil::Imported: fingerprint) or through the division,
// its moves, view and exports (verify, divide); then `then` is handed the run's context and the count
// of rules a balanced division could not meet, and its status is the run's. A step that fails ends the
// run with kFailure and one line on `err`, before `then`.
enum class RunUntil { Imported, Divided };
using AfterRun = std::function<int(core::CommandContext& context, std::size_t unmetRules)>;
// `headTeachers`, when given, is the head-teacher draw of the division, which its exports carry.
int runDivision(const DivideOptions& options, const std::filesystem::path& programDirectory, std::ostream& err,
                RunUntil until, const AfterRun& then,
                const std::optional<core::HeadTeacherDraw>& headTeachers = std::nullopt);

}  // namespace quorvel::batch
