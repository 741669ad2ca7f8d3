#pragma once
// quorvel-cli: the division of the window, run from the command line on the window's own routines.
//
//   quorvel-cli divide [ROSTER] [--classes N] [--overrides FILE] [--data-dir DIR]
//                      [--view C] [--export FILE] [--export-class FILE] [--strict]
//                      [--method plain|balanced] [--draw N] [--column FIELD=TITLE]... [--total-from-scores]
//                      [--export-classes FILE.xlsx] [--pdf FILE.pdf] [--move NUMBER=CLASS]...
//   quorvel-cli read FILE [--sheet NAME | --sheets]     (see ReadCommand.h)
//   quorvel-cli rules [--overrides FILE]
//   quorvel-cli --help | --version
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
// touched. rules prints the rules in force, tab-separated UTF-8, one a line: "file", the path and
// "absent" when there is no such file; then "lock", key, 学号, class for each slot of section zd the
// division reaches; "together" and "apart", key and the 学号 joined by "," for each group.
// --column FIELD=TITLE reads the column titled TITLE into FIELD (one of the six roster fields), as
// the window's dialog 选择对应列 does; --total-from-scores makes 总分 the sum of the two scores. Both
// are checked against the roster's titles before anything is touched.
// Exit status: 0 success; 1 the roster cannot be read or has no sheet Sheet1, a --column title the
// roster does not have or a sum without both scores, a class choice is
// refused, a table or export file cannot be written, --strict and the roster check found something
// (or could not read the tables); 2 usage error.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/ReadCommand.h"
#include "core/CommandContext.h"
#include "import/ColumnMapping.h"
#include "ui/ReportList.h"

namespace quorvel::batch {

enum ExitStatus { kSuccess = 0, kFailure = 1, kUsage = 2 };

struct DivideOptions {
    std::optional<std::filesystem::path> roster;  // the built-in template roster when absent
    std::string classes = "2";                    // as typed at the division command's prompt
    std::optional<std::string> viewClass;         // as typed at the class choice command's prompt
    std::optional<std::filesystem::path> overrideFile;
    std::optional<std::filesystem::path> dataDirectory;
    std::optional<std::filesystem::path> exportFile;
    std::optional<std::filesystem::path> exportClassFile;
    std::optional<std::filesystem::path> exportClassesFile;  // the per-class workbook
    std::optional<std::filesystem::path> pdfFile;            // the printable class lists
    bool strict = false;  // stop before the division when the roster check finds anything
    // plain: the division command (the cycle); balanced: the balanced division command, whose
    // summary block ends with the balance line and a line for each rule it could not meet.
    enum class Method { Plain, Balanced } method = Method::Plain;
    // --column FIELD=TITLE, in the order given, and --total-from-scores (texts GBK).
    import::ColumnRequest columns;
    // --move 学号=班级, in the order given: after the division, as the window's 调到…班 moves them
    // (every student with that 学号), before the view and the exports. 学号 in UTF-8.
    struct Move {
        std::string number;
        std::string classNumber;
    };
    std::vector<Move> moves;
    // --draw N (balanced only): the draw number, printed at the end of the summary.
    std::optional<std::uint64_t> drawNumber;
};

struct ParsedArguments {
    enum class Command { Divide, Read, Rules, Help, Version } command = Command::Help;
    DivideOptions divide;  // also rules: only its overrideFile
    ReadOptions read;
    std::string error;  // non-empty: a usage error, one line
};

ParsedArguments parseArguments(const std::vector<std::string>& arguments);
std::string usageText();

// A report list as tab-separated UTF-8 lines, title line first, cells escaped as escapeForLine does.
std::string listAsTsv(const ui::ReportList& list);
// The summary box's CR LF lines as LF lines, UTF-8.
std::string summaryAsText(const std::string& summaryGbk);

// Runs a parsed divide. programDirectory: the executable's folder, the data folder when it is writable
// and no --data-dir is given; else the per-user folder (core/DataFolder.h).
int runDivide(const DivideOptions& options, const std::filesystem::path& programDirectory, std::ostream& out,
              std::ostream& err);

// rules: the rules of `rulesFile` (the default rules file when nullopt), as described above.
int runRules(const std::optional<std::filesystem::path>& rulesFile, std::ostream& out, std::ostream& err);

int runCommandLine(const std::vector<std::string>& arguments, const std::filesystem::path& programDirectory,
                   std::ostream& out, std::ostream& err);

}  // namespace quorvel::batch
