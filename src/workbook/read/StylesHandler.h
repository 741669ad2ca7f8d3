/*
 * Collects two things while the XML is parsed, a date flag for each declared number format and the
 * format id of each xf inside cellXfs, and joins them only when dateStyles() is called after the
 * parse. The position in the result is the xf's position in cellXfs. The m_inCellXfs flag keeps
 * out xf elements that stand elsewhere.
 */
#pragma once
// xl/styles.xml, for one thing only: which cell styles (cellXfs) show a number as a date.

#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "workbook/read/ReaderInternal.h"
#include "workbook/read/XmlHandler.h"

namespace quorvel::workbook::detail {

class StylesHandler : public XmlHandler {
public:
    void start(std::string_view name, const char** attrs) override {
        if (name == "numFmt") {
            const char* id = attribute(attrs, "numFmtId");
            const char* code = attribute(attrs, "formatCode");
            if (id && code) {
                if (auto value = parseInteger(id)) {
                    m_formatIsDate[*value] = isDateFormatCode(code);
                }
            }
        } else if (name == "cellXfs") {
            m_inCellXfs = true;
        } else if (name == "xf" && m_inCellXfs) {
            const char* id = attribute(attrs, "numFmtId");
            // A missing or unreadable id counts as format 0. The entry is still pushed, since a
            // skipped one would shift every later style.
            const auto value = id ? parseInteger(id) : std::optional<long long>(0);
            m_xfFormats.push_back(value.value_or(0));
        }
    }
    void end(std::string_view name) override {
        if (name == "cellXfs") {
            m_inCellXfs = false;
        }
    }

    std::vector<bool> dateStyles() const {
        std::vector<bool> result;
        for (long long id : m_xfFormats) {
            // The workbook's own definition wins over the built-in table, and the range check
            // comes before the narrowing to int.
            const auto found = m_formatIsDate.find(id);
            result.push_back(found != m_formatIsDate.end() ? found->second
                                                           : (id >= 0 && id < 1000 && isBuiltInDateFormat(int(id))));
        }
        return result;
    }

private:
    std::map<long long, bool> m_formatIsDate;
    std::vector<long long> m_xfFormats;
    bool m_inCellXfs = false;
};

}  // namespace quorvel::workbook::detail
