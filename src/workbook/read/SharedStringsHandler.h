/*
 * Builds the list of shared strings in document order, since a cell names an entry by its
 * position. Each item's start opens m_rich, the elements and text inside it are passed on there,
 * and its end moves the finished text into strings.
 */
#pragma once
// xl/sharedStrings.xml: the texts that cells of type "s" name by their index.

#include <string>
#include <string_view>
#include <vector>

#include "workbook/read/RichText.h"
#include "workbook/read/XmlHandler.h"

namespace quorvel::workbook::detail {

class SharedStringsHandler : public XmlHandler {
public:
    bool readsQuickly() const override { return true; }
    // Drops the strings gathered so far too, or a second reading would append to them and shift
    // every index.
    void restart() override { *this = SharedStringsHandler(); }
    void start(std::string_view name, const char** attrs) override {
        if (name == "sst") {
            const char* space = attribute(attrs, "space");
            m_preserve = space && std::string_view(space) == "preserve";
        } else if (name == "si" || name == "sstItem") {  // sstItem: the 2006 pre-release format
            m_inItem = true;
            m_rich.beginItem(attrs, m_preserve);
        } else if (m_inItem) {
            m_rich.start(name, attrs);
        }
    }
    void end(std::string_view name) override {
        if (name == "si" || name == "sstItem") {
            // An item without text is stored as well, to keep later indices right.
            strings.push_back(m_rich.take());
            m_inItem = false;
        } else if (m_inItem) {
            m_rich.end(name);
        }
    }
    void text(std::string_view s) override { m_rich.text(s); }

    std::vector<std::string> strings;

private:
    RichText m_rich;
    bool m_inItem = false;
    bool m_preserve = false;
};

}  // namespace quorvel::workbook::detail
