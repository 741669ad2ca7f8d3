/*
 * Turns the GBK text of lists and summaries into UTF-8 lines. Text is decoded first and searched
 * for characters to escape only afterwards, because the second byte of a GBK character can equal a
 * backslash and a search of the raw bytes would cut such a character in two. Cells share one set
 * of escaped characters, whether written singly or as part of a list.
 */
#include "cli/Output.h"

#include "cli/ExitStatus.h"
#include "text/Gb18030.h"
#include "text/LineEscape.h"

namespace quorvel::batch {

std::string utf8(const std::string& gbk) { return text::gb18030ToUtf8Lossy(gbk); }

// Each break is replaced on its own, so CR LF becomes two blanks and the length stays the same.
std::string oneLine(std::string message) {
    for (char& c : message) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return message;
}

std::string escapeForLine(std::string_view utf8) { return text::escapedForLine(utf8, text::Backslash::Escaped); }

std::string cellAsLine(const std::string& gbk) {
    const std::string text = utf8(gbk);
    return text.find_first_of("\t\r\n\\") == std::string::npos ? text : escapeForLine(text);
}

std::string listAsTsv(const ui::ReportList& list) {
    std::string out;
    // A guess of 8 bytes a cell, with one row more for the titles; longer text just grows the
    // string.
    out.reserve(static_cast<std::size_t>(list.rowCount() + 1) * static_cast<std::size_t>(list.columnCount()) * 8);
    for (int column = 0; column < list.columnCount(); ++column) {
        out += column ? "\t" : "";
        out += utf8(list.columnTitle(column));
    }
    out += '\n';
    for (int row = 0; row < list.rowCount(); ++row) {
        for (int column = 0; column < list.columnCount(); ++column) {
            out += column ? "\t" : "";
            const std::string_view gbk = list.cellText(row, column);
            // Converted straight onto the output; only a cell that needs escaping takes a detour.
            const std::size_t start = out.size();
            text::appendGb18030AsUtf8Lossy(out, gbk);
            // Only the part from `start` is searched: the separators already in `out` are tabs and
            // would match every time.
            if (std::string_view(out).substr(start).find_first_of("\t\r\n\\") != std::string_view::npos) {
                const std::string cell = out.substr(start);
                out.resize(start);
                out += escapeForLine(cell);
            }
        }
        out += '\n';
    }
    return out;
}

std::string summaryAsText(const std::string& summaryGbk) {
    std::string out = utf8(summaryGbk);
    std::string lf;
    lf.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Drops a CR only directly before an LF: "a\r\nb\r" becomes "a\nb\r", the last CR kept.
        if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') {
            continue;
        }
        lf += out[i];
    }
    return lf;
}

int notDone(const core::Outcome& outcome, std::ostream& err, std::string_view leftAs) {
    if (outcome.isFailed()) {
        err << "quorvel-cli: " << oneLine(outcome.failure().reason) << "; " << leftAs << '\n';
    }
    return kFailure;
}

}  // namespace quorvel::batch
