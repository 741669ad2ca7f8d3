#include "cli/ReadCommand.h"

#include <map>
#include <sstream>
#include <utility>

#include "cli/ExitStatus.h"
#include "cli/Output.h"
#include "core/Paths.h"
#include "import/CellText.h"
#include "import/ColumnMapping.h"
#include "import/ExtraColumns.h"
#include "text/Gb18030.h"

namespace quorvel::batch {

const workbook::Sheet* importedSheet(const workbook::Workbook& workbook) {
    if (const workbook::Sheet* sheet = workbook.findSheet("Sheet1")) {
        return sheet;
    }
    return workbook.sheets.empty() ? nullptr : &workbook.sheets.front();
}

namespace {

// Lines go out in pieces of about this size, so a row of many long cells is never held whole.
constexpr std::size_t kPieceBytes = std::size_t{1} << 16;
// What the shown forms of long texts may keep in all; past it they are made again.
constexpr std::size_t kKeptLongTextBytes = std::size_t{16} << 20;

// Cells as read shows them. Thousands of cells may name one long shared text, which the sheet holds
// once: its cut form is made once too, found again by where the text lies.
class ShownCells {
public:
    void append(std::string& out, const workbook::Cell& cell) {
        const bool text = cell.type == workbook::Cell::Type::Text || cell.type == workbook::Cell::Type::Error;
        // A character is at least one byte: a text of at most the limit in bytes is shown whole.
        if (text && cell.text.size() > kLongestShownText) {
            out += longText(cell);
        } else {
            out += shown(cell);
        }
    }

private:
    // The import's own conversion, to GBK, and back: what the roster table would be given.
    static std::string shown(const workbook::Cell& cell) {
        return escapeForLine(text::gb18030ToUtf8Lossy(import::cellText(cell)));
    }

    const std::string& longText(const workbook::Cell& cell) {
        const auto key = std::pair(cell.text.data(), cell.text.size());
        if (const auto kept = m_kept.find(key); kept != m_kept.end()) {
            return kept->second;
        }
        if (m_keptBytes > kKeptLongTextBytes) {
            m_kept.clear();
            m_keptBytes = 0;
        }
        std::string text;
        if (const std::size_t length = text::utf8Length(cell.text); length > kLongestShownText) {
            workbook::Cell head = cell;
            head.text = text::utf8Prefix(cell.text, kLongestShownText);
            text = shown(head) + "…[" + std::to_string(length) + " characters]";
        } else {
            text = shown(cell);
        }
        m_keptBytes += text.size();
        return m_kept.emplace(key, std::move(text)).first->second;
    }

    std::map<std::pair<const char*, std::size_t>, std::string> m_kept;
    std::size_t m_keptBytes = 0;
};

}  // namespace

void writeSheetLines(const workbook::Sheet& sheet, std::ostream& out) {
    ShownCells cells;
    std::string piece;
    for (int row = 0; row <= sheet.lastUsedRow(); ++row) {
        for (int column = 0; column <= sheet.lastUsedColumn(); ++column) {
            if (column > 0) {
                piece += '\t';
            }
            cells.append(piece, sheet.cell(row, column));
            if (piece.size() >= kPieceBytes) {
                out << piece;
                piece.clear();
            }
        }
        piece += '\n';
    }
    out << piece;
}

std::string columnKindsLine(const workbook::Sheet& sheet) {
    if (sheet.isBlank()) {
        return {};
    }
    std::string line = "列类型";
    bool field = false, extra = false;
    for (int column = 0; column <= sheet.lastUsedColumn(); ++column) {
        const std::string title = import::cellText(sheet.cell(0, column));
        line += '\t';
        if (import::rosterFieldIndex(title)) {
            field = true;
            line += "字段";
        } else if (!title.empty()) {
            extra = true;
            line += text::gb18030ToUtf8Lossy(import::kindName(import::detectKind(sheet, column)));
        }
    }
    return field && extra ? line + '\n' : std::string();
}

std::string sheetAsLines(const workbook::Sheet& sheet) {
    std::ostringstream out;
    writeSheetLines(sheet, out);
    return std::move(out).str();
}

int runRead(const ReadOptions& options, std::ostream& out, std::ostream& err) {
    const workbook::ReadResult result = workbook::readWorkbook(options.file);
    if (!result.ok()) {
        err << "quorvel-cli: " << oneLine(result.message) << '\n';
        return kFailure;
    }
    const workbook::Workbook& book = result.workbook;
    if (options.listSheets) {
        for (const workbook::Sheet& sheet : book.sheets) {
            out << escapeForLine(sheet.name()) << '\n';
        }
        out.flush();
        return kSuccess;
    }

    const workbook::Sheet* sheet = nullptr;
    if (options.sheet) {
        for (const workbook::Sheet& candidate : book.sheets) {
            if (candidate.name() == *options.sheet) {
                sheet = &candidate;
                break;
            }
        }
        if (!sheet) {
            sheet = book.findSheet(*options.sheet);
        }
        if (!sheet) {
            err << "quorvel-cli: " << core::utf8FromPath(options.file) << " has no sheet named '"
                << oneLine(*options.sheet) << "'\n";
            return kFailure;
        }
    } else {
        sheet = importedSheet(book);
        if (!sheet) {
            err << "quorvel-cli: " << core::utf8FromPath(options.file) << " has no worksheet\n";
            return kFailure;
        }
    }
    writeSheetLines(*sheet, out);
    if (const std::string kinds = columnKindsLine(*sheet); !kinds.empty()) {
        out << '\n' << kinds;
    }
    out.flush();
    return kSuccess;
}

}  // namespace quorvel::batch
