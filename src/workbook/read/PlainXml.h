#pragma once
// A quick reader for the plain XML that worksheets and shared string tables are written in, beside
// expat rather than instead of it. A worksheet of 100,000 rows is 25 MB of the same few elements;
// expat, which must handle all of XML, spends most of an .xlsx import on it.
//
// It reads only a subset, and reads it exactly as expat does with namespace processing: UTF-8, an
// optional XML declaration (version 1.0, encoding UTF-8), elements with ASCII names and at most one
// prefix bound in scope, attribute values without references or white-space characters that need
// normalising, text with the five predefined entities and character references. Anything else — a
// comment, a processing instruction, CDATA, a document type, a carriage return in text, an undeclared
// prefix, a name or character it does not know, malformed markup — makes it stop with Leave, and the
// caller then reads the part again from the start with expat, which decides. So the subset only ever
// decides how fast a part is read, never what comes out of it or which error a damaged part gives.
//
// Events are those of expat's handlers: start with the element's local name and its attributes (local
// names and values, NUL-terminated, namespace declarations left out), end with the local name, and
// text in pieces that together are the character data between two tags.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::workbook::detail {

class PlainXmlReader {
public:
    class Events {
    public:
        virtual ~Events() = default;
        virtual void start(std::string_view name, const char** attrs) = 0;
        virtual void end(std::string_view name) = 0;
        virtual void text(std::string_view) {}
        // True once a handler has failed: the reader then stops with Leave.
        virtual bool stopped() const = 0;
    };

    enum class Result {
        Continue,  // all complete markup read; what is left of `pending` needs the bytes that follow
        Done,      // the document is complete and well-formed
        Leave,     // outside the subset (or a handler stopped): read the part with expat instead
    };

    explicit PlainXmlReader(Events& events) : m_events(events) {}

    // Reads the complete markup at the front of `pending`, removing it; what remains is an unfinished
    // tag or text, to be continued by the next call with more bytes appended. `last`: no bytes follow.
    // The bytes of `pending` may be changed in place.
    Result feed(std::string& pending, bool last);

private:
    struct Attribute {
        std::size_t nameStart;
        std::size_t nameEnd;
        std::size_t colon;  // position of the prefix's colon, or nameEnd when there is no prefix
        std::size_t valueStart;
        std::size_t valueEnd;
    };
    struct Binding {
        std::string prefix;
        std::size_t depth;
    };
    enum class Step { Done, NeedMore, Leave };

    Step declaration(std::string_view data, std::size_t& pos, bool last);
    Step startTag(std::string& data, std::size_t& pos, bool last);
    Step readAttributes(std::string_view data, std::size_t& i, bool& empty, bool last);
    Step readAttribute(std::string_view data, std::size_t& i, bool last);
    bool hasRepeatedName(std::string_view data) const;
    static bool isDeclaration(std::string_view data, const Attribute& a);
    bool applyNamespaces(std::string_view data, std::size_t pos, std::size_t nameEnd, std::size_t nameColon);
    void deliverStart(std::string& pending, std::size_t pos, std::size_t nameEnd, std::size_t nameColon, bool plain,
                      bool empty);
    Step endTag(std::string_view data, std::size_t& pos, bool last);
    // The end of the innermost open element, written out or implied by an empty-element tag.
    void closeElement(std::string_view local);
    bool text(std::string_view run);
    bool isBound(std::string_view prefix) const;

    Events& m_events;
    bool m_begun = false;  // the first bytes (where a declaration may stand) are behind
    bool m_rootSeen = false;
    bool m_rootClosed = false;
    std::vector<std::string> m_open;  // qualified names of the open elements
    std::vector<Binding> m_bindings;
    std::vector<Attribute> m_attributes;
    std::vector<const char*> m_attrs;
    std::string m_decoded;
};

}  // namespace quorvel::workbook::detail
