#pragma once
// The text of a string item: an entry of the shared string table (<si>) or a cell's inline string (<is>).

#include <cstddef>
#include <string>
#include <string_view>

#include "workbook/read/XmlHandler.h"

namespace quorvel::workbook::detail {

// "_xHHHH_" stands for the UTF-16 unit HHHH in texts (a way to store control characters in XML).
std::string unescapeXstring(std::string_view s);

// Collects the text of <t> elements inside a string item, leaving out phonetic runs (<rPh>). As the
// application does, a <t> loses its leading and trailing blanks and line breaks unless it, or the
// item or table around it, says xml:space="preserve".
class RichText {
public:
    void start(std::string_view name, const char** attrs) {
        if (name == "rPh") {
            ++m_phonetic;
        } else if (name == "t" && m_phonetic == 0) {
            m_inText = true;
            m_runStart = m_text.size();
            const char* space = attribute(attrs, "space");
            m_preserveRun = space ? std::string_view(space) == "preserve" : m_preserveItem;
        }
    }
    void end(std::string_view name) {
        if (name == "rPh") {
            --m_phonetic;
        } else if (name == "t" && m_inText) {
            m_inText = false;
            if (!m_preserveRun) {
                const auto last = m_text.find_last_not_of(" \t\r\n");
                m_text.resize(last == std::string::npos || last < m_runStart ? m_runStart : last + 1);
                const auto first = m_text.find_first_not_of(" \t\r\n", m_runStart);
                m_text.erase(m_runStart, (first == std::string::npos ? m_text.size() : first) - m_runStart);
            }
        }
    }
    void text(std::string_view s) {
        if (m_inText) {
            m_text += s;
        }
    }
    // Called at the start of an item (<si>, <is>) with its attributes and the table's preserve setting.
    void beginItem(const char** attrs, bool tablePreserves) {
        reset();
        const char* space = attribute(attrs, "space");
        m_preserveItem = space ? std::string_view(space) == "preserve" : tablePreserves;
    }
    std::string take() {
        std::string text = unescapeXstring(m_text);
        reset();
        return text;
    }
    void reset() {
        m_text.clear();
        m_inText = false;
        m_phonetic = 0;
    }

private:
    std::string m_text;
    std::size_t m_runStart = 0;
    bool m_inText = false;
    bool m_preserveRun = false;
    bool m_preserveItem = false;
    int m_phonetic = 0;
};

}  // namespace quorvel::workbook::detail
