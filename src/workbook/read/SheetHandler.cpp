/*
 * Turns the XML events of a worksheet into cells of a SheetBuilder. A row's start sets the current
 * row, a cell's start settles its position, type and date style, and the text that follows gathers
 * in m_value or m_rich. Only the cell's end converts what was gathered, because the type alone
 * does not tell whether there is a value. Input that cannot be read as its type says is reported
 * through fail() with the sheet's name, and the method returns without adding that cell.
 */
#include "workbook/read/SheetHandler.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <utility>

#include "text/AsciiCase.h"
#include "workbook/common/CellNames.h"

namespace quorvel::workbook::detail {

namespace {

constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

// Column and row (0-based) of a reference like "C5"; nullopt when malformed or out of range.
std::optional<std::pair<int, int>> parseReference(std::string_view ref) {
    std::size_t i = 0;
    long long column = 0;
    while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        column = column * 26 + (text::asciiLower(ref[i]) - 'a' + 1);
        // Checked after each letter, so a long run of letters cannot overflow. XFD comes to 24 *
        // 676 + 6 * 26 + 4 = 16384 and passes; XFE is one too many.
        if (column > kMaxColumns) {
            return std::nullopt;
        }
        ++i;
    }
    const auto row = parseInteger(ref.substr(i));
    if (i == 0 || !row || *row < 1 || *row > kMaxRows) {
        return std::nullopt;
    }
    // "C5" becomes row 4, column 2.
    return std::pair{static_cast<int>(*row - 1), static_cast<int>(column - 1)};
}

}  // namespace

void SheetHandler::start(std::string_view name, const char** attrs) {
    if (name == "row") {
        startRow(attrs);
    } else if (name == "c") {
        // Not tied to an open row: startCell copes with a cell that has none before it.
        startCell(attrs);
    } else if (m_inCell) {
        // Other children of a cell, such as a formula, set no flag, so text() discards what they
        // contain.
        if (name == "v") {
            m_inValue = true;
            m_hasValue = true;
        } else if (name == "is") {
            m_inInline = true;
            m_hasInline = true;
            m_rich.beginItem(attrs, false);
        } else if (m_inInline) {
            m_rich.start(name, attrs);
        }
    }
}

inline void SheetHandler::startRow(const char** attrs) {
    const char* r = attribute(attrs, "r");
    // A row without a number follows the one before it. m_row is 0-based and r is 1-based, hence
    // the 2: after row 5 m_row is 4 and the next is 6, and at the start -1 gives 1.
    const auto value = r ? parseInteger(r) : std::optional<long long>(m_row + 2);
    if (!value || *value < 1 || *value > kMaxRows) {
        fail(ReadError::Damaged, "sheet \"" + m_name + "\": a row number \"" + (r ? r : "") + "\" out of range");
        return;
    }
    m_row = static_cast<int>(*value - 1);
    // The first cell without a reference then steps to column 0.
    m_column = -1;
}

inline void SheetHandler::startCell(const char** attrs) {
    // One pass over the attributes, the first of each local name counting (as attribute() does).
    const char* r = nullptr;
    const char* t = nullptr;
    const char* s = nullptr;
    for (std::size_t i = 0; attrs[i]; i += 2) {
        const std::string_view local = localName(attrs[i]);
        const char** slot = local == "r" ? &r : local == "t" ? &t : local == "s" ? &s : nullptr;
        if (slot && !*slot) {
            *slot = attrs[i + 1];
        }
    }
    if (r) {
        const auto ref = parseReference(r);
        if (!ref) {
            fail(ReadError::Damaged, "sheet \"" + m_name + "\": a cell reference \"" + r + "\" out of range");
            return;
        }
        // The reference alone places the cell, even if it names another row than the enclosing
        // one; m_row stays as it is. m_column is moved along, so that a cell without a reference
        // after C5 goes to column D.
        m_cellRow = ref->first;
        m_column = ref->second;
    } else {
        // m_row is still -1 when no row has started; such a cell goes to the first row.
        m_cellRow = std::max(m_row, 0);
        ++m_column;
        if (m_column >= kMaxColumns) {
            fail(ReadError::Damaged, "sheet \"" + m_name + "\": a row with more than 16384 cells");
            return;
        }
    }
    m_type = t ? t : "n";
    m_kind = kindOf(m_type);
    // A cell without s has style 0, which may itself be a date style. A malformed or unlisted
    // index just means no date and is no error.
    const auto style = s ? parseInteger(s) : std::optional<long long>(0);
    m_date = style && *style >= 0 && static_cast<std::size_t>(*style) < m_dateStyles.size() &&
             m_dateStyles[static_cast<std::size_t>(*style)];
    m_value.clear();
    m_rich.reset();
    m_hasValue = false;
    m_hasInline = false;
    m_inCell = true;
}

void SheetHandler::end(std::string_view name) {
    if (name == "v") {
        m_inValue = false;
    } else if (name == "is") {
        // Tested before the m_inInline branch, which would otherwise pass this end tag to m_rich
        // and leave the inline string open.
        m_inInline = false;
    } else if (m_inInline) {
        m_rich.end(name);
    } else if (name == "c" && m_inCell) {
        m_inCell = false;
        finishCell();
    }
}

// Resets field by field, as the reference members rule out assigning a fresh object. The strings,
// date styles and limits given at construction stay in force.
void SheetHandler::restart() {
    m_error = ReadError::None;
    m_message.clear();
    m_builder = SheetBuilder(m_name);
    m_row = -1;
    m_column = -1;
    m_cellRow = 0;
    m_type.clear();
    m_kind = Kind::Number;
    m_date = false;
    m_inCell = m_inValue = m_inInline = m_hasValue = m_hasInline = false;
    m_value.clear();
    m_text.clear();
    m_rich.reset();
}

void SheetHandler::finishCell() {
    const auto where = [this] { return "sheet \"" + m_name + "\", cell " + cellName(m_cellRow, m_column); };
    Cell cell;
    const bool text = m_kind == Kind::Str || m_kind == Kind::InlineStr;
    // For the two text types blanks are a value, so a <v> holding one space is kept; for the
    // others a blank <v> counts as none. This comes before the type is looked at, so an unknown
    // type without a value is no error.
    if ((!m_hasValue && !m_hasInline) || (!text && trimmed(m_value).empty())) {
        return;  // styled only, or a formula without a stored result: no value
    }
    if (m_kind == Kind::Shared) {
        const auto index = parseInteger(trimmed(m_value));
        if (!index || *index < 0 || static_cast<std::size_t>(*index) >= m_strings.size()) {
            fail(ReadError::Damaged, where() + ": shared string \"" + m_value + "\" does not exist (the table has " +
                                         std::to_string(m_strings.size()) + ")");
            return;
        }
        const auto at = static_cast<std::size_t>(*index);
        m_builder.addShared(m_cellRow, m_column, at, m_strings[at]);
        // Tested after adding, so exactly m_budget cells are allowed and the next one fails. The
        // message names the total, not what was left for this sheet.
        if (m_builder.size() > m_budget) {
            fail(ReadError::TooLarge, "more than " + std::to_string(m_budgetTotal) + " cells");
        }
        return;
    } else if (m_kind == Kind::Str) {
        cell.type = Cell::Type::Text;
        m_text = unescapeXstring(m_value);
        cell.text = m_text;
    } else if (m_kind == Kind::InlineStr) {
        cell.type = Cell::Type::Text;
        // Some writers put the text in <v> instead of <is>.
        m_text = m_hasInline ? m_rich.take() : unescapeXstring(m_value);
        cell.text = m_text;
    } else if (m_kind == Kind::Boolean) {
        const std::string_view v = trimmed(m_value);
        if (v != "0" && v != "1" && v != "true" && v != "false") {
            fail(ReadError::Damaged, where() + ": \"" + m_value + "\" is not a truth value");
            return;
        }
        cell.type = Cell::Type::Boolean;
        cell.boolean = v == "1" || v == "true";
    } else if (m_kind == Kind::Error) {
        cell.type = Cell::Type::Error;
        cell.text = trimmed(m_value);
    } else if (m_kind == Kind::Date) {
        const auto dateTime = dateTimeFromIso(trimmed(m_value));
        if (!dateTime) {
            fail(ReadError::Damaged, where() + ": \"" + m_value + "\" is not a date");
            return;
        }
        cell.type = Cell::Type::DateTime;
        cell.dateTime = *dateTime;
    } else if (m_kind == Kind::Number) {
        const std::string_view v = trimmed(m_value);
        if (v.empty()) {
            return;
        }
        double number = 0;
        if (const auto exact = exactDecimal(v)) {
            // The quick path takes forms like "85.5"; "1.5E-3" goes on to from_chars, which must
            // use up the whole text. It also accepts "inf" and "nan", hence the test for a finite
            // number.
            number = *exact;
        } else if (const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), number);
                   ec != std::errc() || end != v.data() + v.size() || !std::isfinite(number)) {
            fail(ReadError::Damaged, where() + ": \"" + m_value + "\" is not a number");
            return;
        }
        cell.number = number;
        cell.type = Cell::Type::Number;
        if (m_date) {
            // A number no date can show, such as -1, stays a number despite its date style.
            if (auto dateTime = dateTimeFromSerial(number, m_1904)) {
                cell.type = Cell::Type::DateTime;
                cell.dateTime = *dateTime;
            }
        }
    } else {
        fail(ReadError::Damaged, where() + ": unknown cell type \"" + m_type + "\"");
        return;
    }
    m_builder.add(m_cellRow, m_column, cell);
    if (m_builder.size() > m_budget) {
        fail(ReadError::TooLarge, "more than " + std::to_string(m_budgetTotal) + " cells");
    }
}

}  // namespace quorvel::workbook::detail
