#pragma once
// The checks both formats share, run before anything is built or written, so a refused workbook never
// leaves a file behind.

#include <cstddef>
#include <vector>

#include "workbook/write/WorkbookWriter.h"

namespace quorvel::workbook {

// The first problem found, sheet by sheet, row by row: sheet names, then per sheet the row count, then
// per row the column count and each cell (valid UTF-8, at most kMaxTextLength UTF-16 units, finite).
WriteResult checkWorkbook(const OutWorkbook& book, std::size_t maxRows, std::size_t maxColumns);

// The sheets to write: the workbook's own, or one empty "Sheet1" when it has none.
std::vector<const OutSheet*> sheetsToWrite(const OutWorkbook& book);

// Whether the cells of sheets[index] get the text format.
bool sheetCellsAsText(const OutWorkbook& book, std::size_t index);

// What a cell becomes in the file.
enum class CellOutput { None, Text, Number, Blank };

inline CellOutput cellOutput(const OutCell& cell, bool cellsAsText) {
    switch (cell.kind) {
        case OutCell::Kind::Number:
            return CellOutput::Number;
        case OutCell::Kind::Text:
            // An empty text is no value; as text-formatted it is a blank cell that keeps the format.
            if (cell.text.empty()) {
                return cellsAsText ? CellOutput::Blank : CellOutput::None;
            }
            return CellOutput::Text;
        case OutCell::Kind::Empty:
            break;
    }
    return CellOutput::None;
}

}  // namespace quorvel::workbook
