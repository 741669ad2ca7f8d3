#pragma once
// What the handlers of the .xlsx parts share: the base that receives expat's events (or the quick
// reader's, which are the same) with local names, and the small readers of names, attributes and
// numbers they all use.

#include <expat.h>

#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "workbook/read/PlainXml.h"
#include "workbook/read/WorkbookReader.h"

namespace quorvel::workbook::detail {

// The local name of an expat name with namespace processing ("uri\x01local").
inline std::string_view localName(const char* name) {
    std::string_view s(name);
    const std::size_t sep = s.rfind('\x01');
    return sep == std::string_view::npos ? s : s.substr(sep + 1);
}

inline const char* attribute(const char** attrs, std::string_view local) {
    for (std::size_t i = 0; attrs[i]; i += 2) {
        if (localName(attrs[i]) == local) {
            return attrs[i + 1];
        }
    }
    return nullptr;
}

inline std::optional<long long> parseInteger(std::string_view s) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return value;
}

inline std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// Base for the part handlers: expat callbacks forwarded with local names; a handler that finds bad
// data calls fail(), which stops the parser.
class XmlHandler : public PlainXmlReader::Events {
public:
    virtual void expectBytes(std::size_t) {}
    bool stopped() const override { return m_error != ReadError::None; }
    // A handler of the large parts (worksheets, shared strings) lets them be read by the quick reader
    // first; should that leave, restart() puts the handler back as it was made for expat to read again.
    virtual bool readsQuickly() const { return false; }
    virtual void restart() {}

    void fail(ReadError error, std::string message) {
        if (m_error == ReadError::None) {
            m_error = error;
            m_message = std::move(message);
            if (m_parser) {
                XML_StopParser(m_parser, XML_FALSE);
            }
        }
    }
    ReadError m_error = ReadError::None;
    std::string m_message;
    XML_Parser m_parser = nullptr;
};

}  // namespace quorvel::workbook::detail
