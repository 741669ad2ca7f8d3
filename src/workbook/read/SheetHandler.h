/*
 * Holds the state of reading one worksheet between events: the current position, the open cell's
 * type and flags, and the text gathered for it. start() and end() switch the flags, and text()
 * uses them to choose where characters go. Finished cells pass into m_builder, from which finish()
 * makes the sheet once all events have come.
 */
#pragma once
// xl/worksheets/sheetN.xml: the cells of one worksheet, typed by their t attribute and, for numbers,
// by whether their style shows a date.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/read/ReaderInternal.h"
#include "workbook/read/RichText.h"
#include "workbook/read/XmlHandler.h"

namespace quorvel::workbook::detail {

class SheetHandler : public XmlHandler {
public:
    SheetHandler(std::string name, const std::vector<std::string>& strings, const std::vector<bool>& dateStyles,
                 bool date1904, std::size_t budget, std::size_t budgetTotal)
        : m_builder(name),
          m_name(std::move(name)),
          m_strings(strings),
          m_dateStyles(dateStyles),
          m_1904(date1904),
          m_budget(budget),
          m_budgetTotal(budgetTotal) {}

    void start(std::string_view name, const char** attrs) override;
    void end(std::string_view name) override;
    void text(std::string_view s) override {
        if (m_inValue) {
            // Appends, because the text of one <v> may come in several pieces.
            m_value += s;
        } else if (m_inInline) {
            m_rich.text(s);
        }
    }

    void expectBytes(std::size_t bytes) override {
        // One more than the budget, as the cell that exceeds it is added before the check. An
        // input of 1600 bytes reserves for at most 100 cells.
        m_builder.reserve(std::min(m_budget + 1, bytes / 16));  // 16: <c><v>1</v></c> and a little
    }
    bool readsQuickly() const override { return true; }
    void restart() override;
    Sheet finish() { return m_builder.finish(); }
    std::size_t size() const { return m_builder.size(); }

private:
    void startRow(const char** attrs);
    void startCell(const char** attrs);
    void finishCell();

    SheetBuilder m_builder;
    std::string m_name;
    // Held by reference, as are the date styles: both must outlive the handler.
    const std::vector<std::string>& m_strings;
    const std::vector<bool>& m_dateStyles;
    bool m_1904;
    std::size_t m_budget;
    std::size_t m_budgetTotal;

    // Both are 0-based, and -1 means that none has been read yet.
    int m_row = -1;
    int m_column = -1;
    int m_cellRow = 0;
    // The cell's t attribute, and what it names.
    enum class Kind { Number, Shared, Str, InlineStr, Boolean, Error, Date, Unknown };
    static Kind kindOf(std::string_view type) {
        return type == "n"           ? Kind::Number
               : type == "s"         ? Kind::Shared
               : type == "str"       ? Kind::Str
               : type == "inlineStr" ? Kind::InlineStr
               : type == "b"         ? Kind::Boolean
               : type == "e"         ? Kind::Error
               : type == "d"         ? Kind::Date
                                     : Kind::Unknown;
    }
    // Kept beside m_kind for the message about an unknown type.
    std::string m_type;
    Kind m_kind = Kind::Number;
    bool m_date = false;
    bool m_inCell = false;
    bool m_inValue = false;
    bool m_inInline = false;
    bool m_hasValue = false;   // a <v>
    bool m_hasInline = false;  // an <is>
    std::string m_value;
    std::string m_text;  // the text of the cell being finished, until the sheet copies it
    RichText m_rich;
};

}  // namespace quorvel::workbook::detail
