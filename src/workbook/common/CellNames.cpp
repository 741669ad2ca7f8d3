#include "workbook/common/CellNames.h"

#include <charconv>

namespace quorvel::workbook {

void appendColumnName(std::string& out, std::size_t column) {
    // Bijective base 26: A–Z, then AA–ZZ, AAA…; 14 letters hold any std::size_t.
    char letters[14];
    std::size_t count = 0;
    for (std::size_t c = column + 1; c > 0; c = (c - 1) / 26) {
        letters[count++] = static_cast<char>('A' + (c - 1) % 26);
    }
    while (count > 0) {
        out += letters[--count];
    }
}

void appendCellName(std::string& out, std::size_t row, std::size_t column) {
    appendColumnName(out, column);
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, row + 1).ptr);
}

std::string cellName(std::size_t row, std::size_t column) {
    std::string name;
    appendCellName(name, row, column);
    return name;
}

}  // namespace quorvel::workbook
