#pragma once
// The extra table (fujia.edb): the roster's checked columns beyond the six fields, kept beside the
// staged roster table for the division, one record per staged student in the staged order.
//
// Not a table of TableFile.h: a column title is whatever the workbook's first row says (longer than
// the 17 bytes a field name holds, and the same title may come twice), the number of columns is the
// roster's, and a category cell may be long; a fixed-width record would cut them or be sized for the
// longest cell. So the file is a list of length-prefixed texts. Layout (numbers little-endian, 32 bits):
//
//   Header, 16 bytes
//   offset size  content
//        0    4  magic "WEXT"
//        4    4  version 1 (files of any other version are refused)
//        8    4  column count C, at least 1 (a roster without extra columns has no extra table)
//       12    4  row count R, at least 0
//
//   Then C columns: 4 bytes kind (1 subject, 2 category), then the title as a text.
//   Then R rows: the student's 学号 as a text, then the row's C cells as texts.
//   A text is 4 bytes of length N, then N bytes (GBK, no terminating zero). Nothing follows the last
//   row: extra bytes, like a length past the end, make the file damaged.
//
// A subject cell holds the number as the import wrote it ("85", "92.5"), or, when the cell was no
// number, the text it held (empty for a blank cell): the value is then missing, and the text stays
// for the roster check to name. A category cell holds its text, "（空）" for a blank cell.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/DataFiles.h"
#include "tables/SafeFile.h"

namespace quorvel::tables {

struct ExtraColumn {
    enum class Kind { Subject, Category };
    std::string title;  // GBK
    Kind kind = Kind::Category;

    friend bool operator==(const ExtraColumn&, const ExtraColumn&) = default;
};

struct ExtraTable {
    std::vector<ExtraColumn> columns;
    std::vector<std::string> numbers;             // 学号 per staged row, for a check against the staged list
    std::vector<std::vector<std::string>> cells;  // [row][column], GBK, as kept

    bool empty() const { return columns.empty(); }
    friend bool operator==(const ExtraTable&, const ExtraTable&) = default;
};

// The value of a blank category cell (GBK "（空）").
const std::string& blankCategoryText();

// A subject cell in hundredths, rounded half away from zero and held within the 32-bit range;
// kMissingHundredths when the cell holds no number (a text, or nothing).
inline constexpr std::int32_t kMissingHundredths = INT32_MIN;
std::int32_t subjectHundredths(std::string_view cell);

// A column's distinct values in the order of their first row: a category's groups.
std::vector<std::string> distinctValues(const ExtraTable& table, std::size_t column);

// The file's bytes for a table with at least one column and as many numbers as rows of cells, each
// row as wide as the columns.
std::string serializeExtraTable(const ExtraTable& table);
// The table held in `bytes`; nullopt, with `error` saying which value is wrong (English), when the
// bytes are no extra table. Never reads out of bounds.
std::optional<ExtraTable> parseExtraTable(std::string_view bytes, std::string& error);

// The data folder's extra table. nullopt with an empty error when there is none (the roster had no
// extra column); nullopt with `error` naming the file when it cannot be read or is damaged.
std::optional<ExtraTable> readExtraTable(const DataPaths& paths, std::string& error);

// Writes the data folder's extra table whole or not at all (SafeFile.h); false with `error` naming the
// file and the reason, the earlier file then kept as it was.
bool writeExtraTable(const DataPaths& paths, const ExtraTable& table, std::string& error, DiskSpace* space = nullptr);

// Removes the data folder's extra table; true when there is none afterwards, else false with `error`.
bool removeExtraTable(const DataPaths& paths, std::string& error);

}  // namespace quorvel::tables
