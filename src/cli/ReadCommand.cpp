#include "cli/ReadCommand.h"

#include "cli/ExitStatus.h"
#include "cli/Output.h"
#include "core/Paths.h"
#include "import/CellText.h"
#include "text/Gb18030.h"

namespace quorvel::batch {

const workbook::Sheet* importedSheet(const workbook::Workbook& workbook) {
    if (const workbook::Sheet* sheet = workbook.findSheet("Sheet1")) {
        return sheet;
    }
    return workbook.sheets.empty() ? nullptr : &workbook.sheets.front();
}

std::string sheetAsLines(const workbook::Sheet& sheet) {
    std::string out;
    for (int row = 0; row <= sheet.lastUsedRow(); ++row) {
        for (int column = 0; column <= sheet.lastUsedColumn(); ++column) {
            if (column > 0) {
                out += '\t';
            }
            // The import's own conversion, to GBK, and back: what the roster table would be given.
            out += escapeForLine(text::gb18030ToUtf8Lossy(import::cellText(sheet.cell(row, column))));
        }
        out += '\n';
    }
    return out;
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
    out << sheetAsLines(*sheet);
    out.flush();
    return kSuccess;
}

}  // namespace quorvel::batch
