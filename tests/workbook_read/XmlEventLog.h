#pragma once
// The events of an XML document as one line, read by expat (as the workbook reader sets it up) or by
// the quick reader fed in chunks, so that the two can be compared: by the quick reader's tests and by
// its fuzzing harness.

#include <expat.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "workbook/read/PlainXml.h"

namespace quorvel::workbook::detail::test {

inline std::string_view localName(const char* name) {
    const std::string_view s(name);
    const std::size_t sep = s.rfind('\x01');
    return sep == std::string_view::npos ? s : s.substr(sep + 1);
}

// The events as one line: S(name a=v …) E(name) T(text), adjacent text pieces joined.
class Log {
public:
    void start(std::string_view name, const char** attrs) {
        flushText();
        m_line += "S(" + std::string(name);
        for (std::size_t i = 0; attrs[i]; i += 2) {
            m_line += " " + std::string(localName(attrs[i])) + "=" + attrs[i + 1];
        }
        m_line += ")";
    }
    void end(std::string_view name) {
        flushText();
        m_line += "E(" + std::string(name) + ")";
    }
    void text(std::string_view s) { m_text += s; }
    std::string line() {
        flushText();
        return m_line;
    }

private:
    void flushText() {
        if (!m_text.empty()) {
            m_line += "T(" + m_text + ")";
            m_text.clear();
        }
    }
    std::string m_line;
    std::string m_text;
};

// expat as the workbook reader sets it up: namespaces processed, names matched by their local part.
// nullopt when expat refuses the document.
inline std::optional<std::string> expatLog(std::string_view xml) {
    Log log;
    XML_Parser parser = XML_ParserCreateNS(nullptr, '\x01');
    XML_SetUserData(parser, &log);
    XML_SetElementHandler(
        parser,
        [](void* data, const char* name, const char** attrs) {
            static_cast<Log*>(data)->start(localName(name), attrs);
        },
        [](void* data, const char* name) { static_cast<Log*>(data)->end(localName(name)); });
    XML_SetCharacterDataHandler(parser, [](void* data, const char* s, int length) {
        static_cast<Log*>(data)->text(std::string_view(s, static_cast<std::size_t>(length)));
    });
    const bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok ? std::optional(log.line()) : std::nullopt;
}

class LogEvents : public PlainXmlReader::Events {
public:
    void start(std::string_view name, const char** attrs) override { log.start(name, attrs); }
    void end(std::string_view name) override { log.end(name); }
    void text(std::string_view s) override { log.text(s); }
    bool stopped() const override { return false; }
    Log log;
};

// How the quick reader ended: with the whole document read, by leaving it to expat, or (a fault of
// its own) neither once the last bytes were handed over.
enum class QuickEnd { Done, Left, Unfinished };

struct QuickRead {
    QuickEnd end = QuickEnd::Unfinished;
    std::string log;  // when Done
};

// The quick reader on `xml` handed over in chunks of `chunk` bytes (at least 1).
inline QuickRead quickRead(std::string_view xml, std::size_t chunk) {
    LogEvents events;
    PlainXmlReader reader(events);
    std::string pending;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t take = std::min(std::max<std::size_t>(chunk, 1), xml.size() - pos);
        pending.append(xml.substr(pos, take));
        pos += take;
        const bool last = take == 0;
        const auto result = reader.feed(pending, last);
        if (result == PlainXmlReader::Result::Leave) {
            return {QuickEnd::Left, {}};
        }
        if (result == PlainXmlReader::Result::Done) {
            return {QuickEnd::Done, events.log.line()};
        }
        if (last) {
            return {QuickEnd::Unfinished, {}};
        }
    }
}

}  // namespace quorvel::workbook::detail::test
