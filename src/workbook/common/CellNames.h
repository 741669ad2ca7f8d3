#pragma once
// Cell names as the spreadsheet application shows them: column letters, then the row number from 1
// ("A1", "AA10", "XFD1048576"). Rows and columns are counted from 0.

#include <cstddef>
#include <string>

namespace quorvel::workbook {

void appendColumnName(std::string& out, std::size_t column);
void appendCellName(std::string& out, std::size_t row, std::size_t column);
std::string cellName(std::size_t row, std::size_t column);

}  // namespace quorvel::workbook
