/*
 * Decides whether a workbook can be written within the caller's row and column limits, and which
 * sheets and cell formats the writers work with. The check stops at the first problem and returns
 * it with enough position data for a message. Sheet names are all checked before any row, so a bad
 * name on the last sheet is reported ahead of a bad cell on the first.
 */
#include "workbook/write/Validate.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "text/AsciiCase.h"
#include "workbook/write/Utf.h"

namespace quorvel::workbook {
namespace {

constexpr std::size_t kMaxSheetNameLength = 31;

bool validSheetName(std::string_view name) {
    // Counted in UTF-16 units, so a character above U+FFFF uses two of the 31.
    const auto length = utf16Length(name);
    if (!length || *length == 0 || *length > kMaxSheetNameLength) {
        return false;
    }
    // front() and back() need a non-empty name, which the length test above guarantees.
    if (name.front() == '\'' || name.back() == '\'') {
        return false;
    }
    return name.find_first_of(":\\/?*[]") == std::string_view::npos;
}

WriteResult failure(WriteError error, const OutSheet& sheet) {
    WriteResult result;
    result.error = error;
    result.sheet = sheet.name;
    return result;
}

}  // namespace

// Being listed in generalSheets exempts a sheet; while cellsAsText is false the list has no
// effect.
bool sheetCellsAsText(const OutWorkbook& book, std::size_t index) {
    return book.cellsAsText &&
           std::find(book.generalSheets.begin(), book.generalSheets.end(), index) == book.generalSheets.end();
}

std::vector<const OutSheet*> sheetsToWrite(const OutWorkbook& book) {
    // Static because the returned vector holds pointers. The other pointers lead into book.sheets,
    // so the book must outlive the result and its sheet list must not change meanwhile.
    static const OutSheet kDefault{"Sheet1", {}};
    std::vector<const OutSheet*> sheets;
    for (const OutSheet& sheet : book.sheets) {
        sheets.push_back(&sheet);
    }
    if (sheets.empty()) {
        sheets.push_back(&kDefault);
    }
    return sheets;
}

WriteResult checkWorkbook(const OutWorkbook& book, std::size_t maxRows, std::size_t maxColumns) {
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        const OutSheet& sheet = book.sheets[i];
        if (!validSheetName(sheet.name)) {
            return failure(WriteError::BadSheetName, sheet);
        }
        // Looks only at earlier sheets, so each pair is compared once and the later duplicate is
        // reported: "Data" followed by "DATA" names "DATA".
        for (std::size_t j = 0; j < i; ++j) {
            // Excel compares sheet names without regard to case; ASCII folding covers the names this
            // program uses.
            if (text::equalsIgnoringAsciiCase(book.sheets[j].name, sheet.name)) {
                return failure(WriteError::BadSheetName, sheet);
            }
        }
    }
    for (const OutSheet& sheet : book.sheets) {
        if (sheet.rows.size() > maxRows) {
            WriteResult result = failure(WriteError::TooManyRows, sheet);
            result.count = sheet.rows.size();
            result.limit = maxRows;
            return result;
        }
        for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
            const auto& row = sheet.rows[r];
            if (row.size() > maxColumns) {
                WriteResult result = failure(WriteError::TooManyColumns, sheet);
                result.row = r + 1;
                result.count = row.size();
                result.limit = maxColumns;
                return result;
            }
            for (std::size_t c = 0; c < row.size(); ++c) {
                const OutCell& cell = row[c];
                WriteError error = WriteError::None;
                std::size_t length = 0;
                // Only the field that the kind selects is checked; an Empty cell passes whatever
                // it holds.
                if (cell.kind == OutCell::Kind::Text) {
                    const auto units = utf16Length(cell.text);
                    if (!units) {
                        error = WriteError::InvalidText;
                    } else if (*units > kMaxTextLength) {
                        error = WriteError::TextTooLong;
                        length = *units;
                    }
                } else if (cell.kind == OutCell::Kind::Number && !std::isfinite(cell.number)) {
                    error = WriteError::InvalidNumber;
                }
                if (error != WriteError::None) {
                    WriteResult result = failure(error, sheet);
                    result.row = r + 1;
                    result.column = c + 1;
                    if (error == WriteError::TextTooLong) {
                        result.count = length;
                        result.limit = kMaxTextLength;
                    }
                    return result;
                }
            }
        }
    }
    // A workbook without sheets also ends here as a success, since sheetsToWrite supplies a
    // default sheet for it.
    return {};
}

}  // namespace quorvel::workbook
