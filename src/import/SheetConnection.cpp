/*
 * Builds the ODBC connection text for a workbook path and reads single attributes back out of such
 * text. The writer doubles each closing brace inside the braced value and the reader halves it
 * again, so a path comes back unchanged. The functions share no state and work only on their
 * arguments.
 */
#include "import/SheetConnection.h"

#include "text/AsciiCase.h"

namespace quorvel::import {
namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace

std::string connectionText(std::string_view workbookPath) {
    std::string quoted = "{";
    for (char c : workbookPath) {
        quoted += c;
        // Only the closing brace needs doubling, since the reader takes an inner "{" as an
        // ordinary character: a}b becomes {a}}b}.
        if (c == '}') {
            quoted += '}';
        }
    }
    quoted += '}';
    return "ODBC;DBQ=" + quoted + ";Driver={Microsoft Excel Driver (*.xls)}; ";
}

std::optional<std::string> connectionAttribute(std::string_view connection, std::string_view name) {
    std::size_t i = 0;
    while (i < connection.size()) {
        // Stopping at whichever comes first keeps a bare part out of the next key: in
        // "ODBC;DBQ=..." the hit is the semicolon at 4, so the key starts at 5.
        const std::size_t equals = connection.find_first_of("=;", i);
        if (equals == std::string_view::npos || connection[equals] == ';') {
            // A part without "=" (such as the leading "ODBC") is skipped.
            if (equals == std::string_view::npos) {
                break;
            }
            i = equals + 1;
            continue;
        }
        const std::string_view key = trimmed(connection.substr(i, equals - i));
        std::size_t j = equals + 1;
        std::string value;
        if (j < connection.size() && connection[j] == '{') {
            ++j;
            bool closed = false;
            while (j < connection.size()) {
                if (connection[j] == '}') {
                    // The pair is tested before the closing brace is accepted, otherwise {a}}b}
                    // would end after "a".
                    if (j + 1 < connection.size() && connection[j + 1] == '}') {
                        value += '}';
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                value += connection[j++];
            }
            if (!closed) {
                return std::nullopt;
            }
            const std::size_t end = connection.find(';', j);
            if (!trimmed(connection.substr(j, end == std::string_view::npos ? end : end - j)).empty()) {
                return std::nullopt;  // text after the closing brace
            }
            j = end == std::string_view::npos ? connection.size() : end + 1;
        } else {
            const std::size_t end = connection.find(';', j);
            value = std::string(trimmed(connection.substr(j, end == std::string_view::npos ? end : end - j)));
            j = end == std::string_view::npos ? connection.size() : end + 1;
        }
        // Compared only after the value is consumed, so semicolons inside braces never start a new
        // part. The first match wins, and an empty value is returned as an empty string, not
        // nullopt.
        if (text::equalsIgnoringAsciiCase(key, name)) {
            return value;
        }
        i = j;
    }
    return std::nullopt;
}

std::string_view sheetQuery() { return "select * from [sheet1$]"; }

}  // namespace quorvel::import
