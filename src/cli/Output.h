#pragma once
// How quorvel-cli writes what the window shows: lists and summaries as UTF-8 lines, messages as one
// line each. Every command's output goes through these, so a cell reads the same in read, divide and
// rules.

#include <ostream>
#include <string>
#include <string_view>

#include "core/Outcome.h"
#include "ui/ReportList.h"

namespace quorvel::batch {

// GBK (the tables' text) as UTF-8, undecodable bytes replaced.
std::string utf8(const std::string& gbk);

// A message meant for one line of standard error: line breaks in it (from a file name) become blanks.
std::string oneLine(std::string message);

// The text of a cell or sheet name on one line: tab, CR, LF and backslash escaped (UTF-8).
std::string escapeForLine(std::string_view utf8);

// A GBK cell as UTF-8 on one line, escaped as escapeForLine does.
std::string cellAsLine(const std::string& gbk);

// A report list as tab-separated UTF-8 lines, title line first, cells escaped as escapeForLine does.
std::string listAsTsv(const ui::ReportList& list);

// The summary box's CR LF lines as LF lines, UTF-8.
std::string summaryAsText(const std::string& summaryGbk);

// What the command line says when a command ended without being done: a failure in its one line
// (the system's words, naming the file); a refusal was already written by the message box it showed.
// `leftAs` says what the run left behind. Always kFailure.
int notDone(const core::Outcome& outcome, std::ostream& err, std::string_view leftAs);

}  // namespace quorvel::batch
