/*
 * Decides whether an extra column holds numbers or categories, and gives the text kept for each of
 * its cells. Detection and conversion share the same tests for a blank cell and for a number, so
 * every filled cell that let a column count as a subject is also written as a number.
 */
#include "import/ExtraColumns.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

#include "import/CellText.h"
#include "text/Gb18030.h"

namespace quorvel::import {
namespace {

using Type = workbook::Cell::Type;

// The result is a view into the argument and must not outlive it. For " 85 " first is 1 and the
// last kept position 2, giving length 2.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool isBlank(const workbook::Cell& cell) {
    return cell.type == Type::Empty || (cell.type == Type::Text && trimmed(cell.text).empty());
}

// The number a cell holds: a number cell's, or a text's that is one decimal number and nothing else.
std::optional<double> numberIn(const workbook::Cell& cell) {
    if (cell.type == Type::Number) {
        return cell.number;
    }
    if (cell.type != Type::Text) {
        return std::nullopt;
    }
    std::string_view digits = trimmed(cell.text);
    // std::from_chars takes a minus sign but no plus sign, so "+5" needs its sign removed.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    double value = 0;
    const auto [end, code] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Parsing must reach the end of the text: "85分" stops after 85 and is no number.
    const bool whole = !digits.empty() && code == std::errc() && end == digits.data() + digits.size();
    // std::from_chars also accepts "inf" and "nan", which the finite test keeps out.
    return whole && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

}  // namespace

ExtraKind detectKind(const workbook::Sheet& sheet, int column) {
    bool filled = false;
    for (int row = 1; row < sheet.rowCount(); ++row) {
        const workbook::Cell cell = sheet.cell(row, column);
        if (isBlank(cell)) {
            continue;
        }
        // One filled cell without a number settles it, and a date or truth value counts as such a
        // cell.
        if (!numberIn(cell)) {
            return ExtraKind::Category;
        }
        filled = true;
    }
    return filled ? ExtraKind::Subject : ExtraKind::Category;
}

std::string extraCellText(const workbook::Cell& cell, ExtraKind kind) {
    if (kind == ExtraKind::Category) {
        return isBlank(cell) ? tables::blankCategoryText() : cellText(cell);
    }
    if (const auto number = numberIn(cell)) {
        // Going through a number cell makes the text " +85 " and the number 85 both come out as
        // "85".
        workbook::Cell numberCell;
        numberCell.type = Type::Number;
        numberCell.number = *number;
        return cellText(numberCell);
    }
    return isBlank(cell) ? std::string() : cellText(cell);
}

std::string kindName(ExtraKind kind) { return text::gbk(kind == ExtraKind::Subject ? "学科" : "类别"); }

std::optional<ExtraKind> kindNamed(std::string_view name) {
    for (const ExtraKind kind : {ExtraKind::Subject, ExtraKind::Category}) {
        if (name == kindName(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

}  // namespace quorvel::import
