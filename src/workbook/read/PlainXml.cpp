/*
 * Scans XML that arrives in pieces and turns a restricted form of it into start, text and end
 * events, giving up with Leave at whatever falls outside that form. feed() is the loop: it takes
 * one whole declaration, tag or text run at a time from the front of `pending`, and an item cut
 * short by the end of the buffer stays there to be read again from its first byte when more has
 * come. A start tag is checked completely before its event goes out, since delivering it
 * overwrites bytes of the buffer. The stack of open element names, shared by the tag methods,
 * decides whether an end tag matches, when namespace prefixes lapse and when the root is closed.
 * Events carry local names without their prefixes.
 */
#include "workbook/read/PlainXml.h"

#include <array>

#include "text/AsciiCase.h"
#include "text/Gb18030.h"
#include "workbook/read/ReaderInternal.h"

namespace quorvel::workbook::detail {

namespace {

// A tag that binds either of these two names is refused in applyNamespaces(), whatever the prefix.
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

// Byte classes, looked up rather than compared: the scanner asks for every byte of the part.
enum : unsigned char { kSpace = 1, kNameStart = 2, kNameChar = 4 };
// Bytes without a class are 0. That includes ':' which readName() treats by itself, and the bytes
// from 80 on, so a name with a non-ASCII letter ends in Leave.
constexpr auto kClasses = [] {
    std::array<unsigned char, 256> classes{};
    for (const unsigned char c : {' ', '\t', '\n', '\r'}) {
        classes[c] = kSpace;
    }
    for (unsigned c = 0; c < 256; ++c) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') {
            classes[c] = kNameStart | kNameChar;
        } else if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
            classes[c] = kNameChar;
        }
    }
    return classes;
}();

// The cast matters where char is signed: a byte such as E4 would otherwise be a negative index
// into the table.
bool isSpace(char c) { return kClasses[static_cast<unsigned char>(c)] & kSpace; }
bool isNameStart(char c) { return kClasses[static_cast<unsigned char>(c)] & kNameStart; }
bool isNameChar(char c) { return kClasses[static_cast<unsigned char>(c)] & kNameChar; }

// Leaves out the surrogates D800 to DFFF, FFFE and FFFF, and the control characters other than
// tab, line feed and carriage return. It serves both literal characters and numeric references.
bool isXmlChar(char32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

// The length of the UTF-8 sequence at s[i] (a byte from 80 on) when it is a character XML allows;
// 0 when it is not, or is cut short by the end of `s`.
std::size_t characterLength(std::string_view s, std::size_t i) {
    const text::Utf8Character c = text::decodeUtf8(s, i);
    return c.length != 0 && isXmlChar(c.codePoint) ? c.length : 0;
}

// NeedMore means the bytes so far could still be the beginning of a good name; Leave means that no
// further bytes can make it one.
enum class NameResult { Done, NeedMore, Leave };

// An ASCII name with at most one colon, both of its parts non-empty, at data[pos]; `end` and `colon`
// (end when there is none) are set when Done.
NameResult readName(std::string_view data, std::size_t pos, std::size_t& end, std::size_t& colon) {
    if (pos >= data.size()) {
        return NameResult::NeedMore;
    }
    if (!isNameStart(data[pos])) {
        return NameResult::Leave;
    }
    colon = std::string_view::npos;
    std::size_t i = pos + 1;
    for (; i < data.size(); ++i) {
        const char c = data[i];
        if (isNameChar(c)) {
            continue;
        }
        if (c != ':') {
            break;
        }
        // A second colon is refused at once, as in a:b:c. A first colon that is the last byte
        // available has to wait, because the byte after it decides whether the local part is well
        // begun.
        if (colon != std::string_view::npos || i + 1 >= data.size()) {
            return colon != std::string_view::npos ? NameResult::Leave : NameResult::NeedMore;
        }
        if (!isNameStart(data[i + 1])) {
            return NameResult::Leave;
        }
        colon = i;
    }
    // A name that reaches the end of the data may go on in the next piece: "ro" could become
    // "row". So it counts as Done only when a byte that ends it has been seen.
    if (i >= data.size()) {
        return NameResult::NeedMore;
    }
    end = i;
    // With colon equal to end, callers test for a prefix by comparing the two, and the range up to
    // the colon is then the whole name.
    if (colon == std::string_view::npos) {
        colon = end;
    }
    return NameResult::Done;
}

std::size_t skipSpaces(std::string_view data, std::size_t i) {
    while (i < data.size() && isSpace(data[i])) {
        ++i;
    }
    return i;
}

}  // namespace

// On Continue, `pending` holds just the unfinished tail, to which the next piece is to be
// appended. On Leave, events already sent are not taken back and `pending` is not trimmed, so it
// may still hold consumed tags with the NULs that deliverStart() wrote into them.
PlainXmlReader::Result PlainXmlReader::feed(std::string& pending, bool last) {
    std::size_t pos = 0;
    // True when reading has to end here: the step gave up, the input is over though the step wants
    // more, or the receiver of the events has asked to stop. A step that returns Done can still
    // have stopped the receiver, so this is asked after every tag.
    const auto stepResult = [&](Step step) {
        return step == Step::Leave || (step == Step::NeedMore && last) || m_events.stopped();
    };
    for (;;) {
        const std::string_view data = pending;
        if (pos >= data.size()) {
            break;
        }
        Step step = Step::Done;
        // Six bytes are needed to tell "<?xml " from other beginnings. While the declaration is
        // incomplete m_begun stays false, so the next call tries it again from the start.
        // Something like "<?xml-" is not taken as a declaration and is refused below as a
        // processing instruction.
        if (!m_begun) {
            // A declaration stands only at the very start.
            if (data.size() < 6 && !last) {
                break;
            }
            if (data.substr(0, 5) == "<?xml" && data.size() > 5 && isSpace(data[5])) {
                step = declaration(data, pos, last);
                if (stepResult(step)) {
                    return Result::Leave;
                }
                if (step == Step::NeedMore) {
                    break;
                }
            }
            m_begun = true;
            continue;
        }
        const char c = data[pos];
        // Outside the root element only white space is accepted, and once the root is closed even
        // another tag is refused.
        if (!m_rootSeen || m_rootClosed) {
            if (isSpace(c)) {
                ++pos;
                continue;
            }
            if (c != '<' || m_rootClosed) {
                return Result::Leave;
            }
        }
        if (c == '<') {
            if (pos + 1 >= data.size()) {
                if (last) {
                    return Result::Leave;
                }
                break;
            }
            const char next = data[pos + 1];
            if (next == '!' || next == '?') {
                return Result::Leave;  // comments, CDATA, document types, processing instructions
            }
            // The start tag gets the string itself rather than the view, because it writes into
            // it. The length does not change, so positions stay valid.
            step = next == '/' ? endTag(data, pos, last) : startTag(pending, pos, last);
            if (stepResult(step)) {
                return Result::Leave;
            }
            if (step == Step::NeedMore) {
                break;
            }
            continue;
        }
        // Text waits until the next '<' is in the buffer. That way text() sees the whole run and
        // no reference or UTF-8 sequence in it can be cut by the end of a piece.
        const std::size_t tag = data.find('<', pos);
        if (tag == std::string_view::npos) {
            if (last) {
                return Result::Leave;
            }
            break;
        }
        if (!text(data.substr(pos, tag - pos))) {
            return Result::Leave;
        }
        pos = tag;
    }
    // Erasing moves the remaining bytes to the front, so pointers and views into `pending` that
    // were passed with the events of this call do not hold beyond it.
    pending.erase(0, pos);
    if (last) {
        return pending.empty() && m_rootClosed ? Result::Done : Result::Leave;
    }
    return Result::Continue;
}

// Reads the declaration only when its "?>" is in the buffer, so everything after that works within
// a known end and needs no NeedMore. `pos` moves only on success.
PlainXmlReader::Step PlainXmlReader::declaration(std::string_view data, std::size_t& pos, bool last) {
    const std::size_t close = data.find("?>", 5);
    if (close == std::string_view::npos) {
        return last ? Step::Leave : Step::NeedMore;
    }
    // version="1.0", then encoding="UTF-8" and standalone="yes"/"no" when present, in that order.
    static constexpr std::string_view kNames[] = {"version", "encoding", "standalone"};
    // `next` is the index of the first name still allowed. After version it is 1; a standalone
    // that follows directly skips encoding, is matched at 2 and leaves 3, after which any further
    // name is refused.
    std::size_t next = 0;
    std::size_t i = 5;
    for (;;) {
        const std::size_t spaced = skipSpaces(data, i);
        if (spaced == close) {
            break;
        }
        // No white space before the name, as in version="1.0"encoding="UTF-8".
        if (spaced == i) {
            return Step::Leave;
        }
        i = spaced;
        std::size_t end = i;
        while (end < close && data[end] >= 'a' && data[end] <= 'z') {
            ++end;
        }
        const std::string_view name = data.substr(i, end - i);
        while (next < 3 && kNames[next] != name) {
            if (next == 0) {
                return Step::Leave;  // the version comes first
            }
            ++next;
        }
        if (next == 3) {
            return Step::Leave;
        }
        i = skipSpaces(data, end);
        if (i >= close || data[i] != '=') {
            return Step::Leave;
        }
        i = skipSpaces(data, i + 1);
        if (i >= close || (data[i] != '"' && data[i] != '\'')) {
            return Step::Leave;
        }
        const std::size_t valueEnd = data.find(data[i], i + 1);
        // This also covers a quote that is never closed, since npos is greater than any position,
        // and a value that itself contains "?>".
        if (valueEnd >= close) {
            return Step::Leave;
        }
        const std::string_view value = data.substr(i + 1, valueEnd - i - 1);
        const bool good = next == 0   ? value == "1.0"
                          : next == 1 ? text::equalsIgnoringAsciiCase(value, "UTF-8")
                                      : value == "yes" || value == "no";
        if (!good) {
            return Step::Leave;
        }
        ++next;
        i = valueEnd + 1;
    }
    // Reached with 0 when there is nothing but white space between "<?xml" and "?>".
    if (next == 0) {
        return Step::Leave;
    }
    pos = close + 2;
    return Step::Done;
}

// Tells only whether the prefix is in scope; the bindings do not record which namespace it stands
// for. "xml" is bound without any declaration.
bool PlainXmlReader::isBound(std::string_view prefix) const {
    if (prefix == "xml") {
        return true;
    }
    for (auto it = m_bindings.rbegin(); it != m_bindings.rend(); ++it) {
        if (it->prefix == prefix) {
            return true;
        }
    }
    return false;
}

// Nothing is delivered and neither `pos` nor the bindings change before the tag has been read to
// its end, so after NeedMore the same tag can simply be read again. The order is fixed: read the
// attributes, check the names, then deliver, which destroys the bytes that the checks compare.
PlainXmlReader::Step PlainXmlReader::startTag(std::string& pending, std::size_t& pos, bool last) {
    const std::string_view data = pending;
    std::size_t nameEnd = 0;
    std::size_t nameColon = 0;
    if (const NameResult r = readName(data, pos + 1, nameEnd, nameColon); r != NameResult::Done) {
        return r == NameResult::NeedMore ? Step::NeedMore : Step::Leave;
    }
    std::size_t end = nameEnd;
    bool empty = false;
    if (const Step step = readAttributes(data, end, empty, last); step != Step::Done) {
        return step;
    }
    // Most tags have no prefix and no namespace declaration: then only a repeated name needs looking for.
    bool plain = nameColon == nameEnd;
    for (const Attribute& a : m_attributes) {
        plain = plain && a.colon == a.nameEnd && data.substr(a.nameStart, a.nameEnd - a.nameStart) != "xmlns";
    }
    // The plain case can skip applyNamespaces() because with no prefix and no declaration there is
    // nothing to bind or look up, and local names equal full names.
    if (plain ? hasRepeatedName(data) : !applyNamespaces(data, pos, nameEnd, nameColon)) {
        return Step::Leave;
    }
    deliverStart(pending, pos, nameEnd, nameColon, plain, empty);
    pos = end;
    return Step::Done;
}

// The steps of startTag, which runs for every element of a part, are inline so that they cost no call.

// The attributes of a start tag from data[i] (just after the element's name) to its ">" or "/>", into
// m_attributes; `i` moves past the tag.
inline PlainXmlReader::Step PlainXmlReader::readAttributes(std::string_view data, std::size_t& i, bool& empty,
                                                           bool last) {
    // Also drops what an earlier attempt at the same tag collected before it ran out of data.
    m_attributes.clear();
    for (;;) {
        const std::size_t spaced = skipSpaces(data, i);
        const bool hadSpace = spaced > i;
        i = spaced;
        if (i >= data.size()) {
            return Step::NeedMore;
        }
        if (data[i] == '>') {
            ++i;
            return Step::Done;
        }
        if (data[i] == '/') {
            if (i + 1 >= data.size()) {
                return Step::NeedMore;
            }
            if (data[i + 1] != '>') {
                return Step::Leave;
            }
            i += 2;
            empty = true;
            return Step::Done;
        }
        // Attributes need white space before them: a="1"b="2" is refused, while a="1"/> and a="1">
        // were accepted above without it.
        if (!hadSpace) {
            return Step::Leave;
        }
        if (const Step step = readAttribute(data, i, last); step != Step::Done) {
            return step;
        }
    }
}

// One name="value" at data[i], appended to m_attributes; `i` moves past its closing quote.
inline PlainXmlReader::Step PlainXmlReader::readAttribute(std::string_view data, std::size_t& i, bool last) {
    Attribute attribute{};
    attribute.nameStart = i;
    if (const NameResult r = readName(data, i, attribute.nameEnd, attribute.colon); r != NameResult::Done) {
        return r == NameResult::NeedMore ? Step::NeedMore : Step::Leave;
    }
    i = skipSpaces(data, attribute.nameEnd);
    if (i >= data.size()) {
        return Step::NeedMore;
    }
    if (data[i] != '=') {
        return Step::Leave;
    }
    i = skipSpaces(data, i + 1);
    if (i >= data.size()) {
        return Step::NeedMore;
    }
    const char quote = data[i];
    if (quote != '"' && quote != '\'') {
        return Step::Leave;
    }
    attribute.valueStart = ++i;
    while (i < data.size() && data[i] != quote) {
        const auto b = static_cast<unsigned char>(data[i]);
        // References and the white space a parser must normalise are expat's to read.
        if (b < 0x20 || b == '<' || b == '&') {
            return Step::Leave;
        }
        if (b >= 0x80) {
            const std::size_t length = characterLength(data, i);
            if (length == 0) {
                // characterLength() gives 0 both for a bad sequence and for one cut short. A UTF-8
                // sequence has at most 4 bytes, so with fewer than 4 left it may be the latter and
                // is tried again with more data; with 4 or more it is surely bad.
                return data.size() - i < 4 && !last ? Step::NeedMore : Step::Leave;
            }
            i += length;
            continue;
        }
        ++i;
    }
    if (i >= data.size()) {
        return Step::NeedMore;
    }
    // valueEnd is the position of the closing quote, the byte that deliverStart() later replaces
    // with a NUL.
    attribute.valueEnd = i++;
    m_attributes.push_back(attribute);
    return Step::Done;
}

// Compares every pair, without sorting or allocating; the names are still intact in `data` at this
// point.
inline bool PlainXmlReader::hasRepeatedName(std::string_view data) const {
    for (std::size_t j = 0; j < m_attributes.size(); ++j) {
        for (std::size_t k = j + 1; k < m_attributes.size(); ++k) {
            const Attribute& a = m_attributes[j];
            const Attribute& b = m_attributes[k];
            if (data.substr(a.nameStart, a.nameEnd - a.nameStart) ==
                data.substr(b.nameStart, b.nameEnd - b.nameStart)) {
                return true;
            }
        }
    }
    return false;
}

// Covers both forms: in xmlns="u" the colon position equals the end of the name, and in
// xmlns:r="u" the part before the colon is "xmlns".
inline bool PlainXmlReader::isDeclaration(std::string_view data, const Attribute& a) {
    return data.substr(a.nameStart, a.colon - a.nameStart) == "xmlns";
}

// Namespaces as expat applies them: declarations bind for this element and its content; every prefix
// used must be bound; two attributes may not share a name (nor, to be sure, a local name). False when
// the tag breaks one of these rules, or binds what the quick reader leaves to expat.
bool PlainXmlReader::applyNamespaces(std::string_view data, std::size_t pos, std::size_t nameEnd,
                                     std::size_t nameColon) {
    // The element is not on the stack yet, so its own depth is one more than the present size.
    // closeElement() relies on this number to find the bindings that end with it.
    const std::size_t depth = m_open.size() + 1;
    const auto view = [&](std::size_t from, std::size_t to) { return data.substr(from, to - from); };
    // All declarations are bound before any prefix is looked up, because a declaration may stand
    // after its use in the same tag, as in <r:a r:x="1" xmlns:r="u">.
    for (const Attribute& a : m_attributes) {
        if (!isDeclaration(data, a)) {
            continue;
        }
        const std::string_view value = view(a.valueStart, a.valueEnd);
        if (value == kXmlNamespace || value == kXmlnsNamespace) {
            return false;
        }
        // A default declaration, xmlns="u", passes without a binding, as names without a prefix
        // are not looked up. A prefix may not be bound to an empty value.
        if (a.colon != a.nameEnd) {
            const std::string_view prefix = view(a.colon + 1, a.nameEnd);
            if (prefix == "xml" || prefix == "xmlns" || value.empty()) {
                return false;
            }
            m_bindings.push_back(Binding{std::string(prefix), depth});
        }
    }
    if (nameColon != nameEnd) {
        const std::string_view prefix = view(pos + 1, nameColon);
        // "xml" has to be named here because isBound() accepts it; on an attribute, such as
        // xml:space, it is allowed.
        if (prefix == "xml" || prefix == "xmlns" || !isBound(prefix)) {
            return false;
        }
    }
    for (std::size_t j = 0; j < m_attributes.size(); ++j) {
        const Attribute& a = m_attributes[j];
        const bool declaration = isDeclaration(data, a);
        if (!declaration && a.colon != a.nameEnd && !isBound(view(a.nameStart, a.colon))) {
            return false;
        }
        for (std::size_t k = j + 1; k < m_attributes.size(); ++k) {
            const Attribute& b = m_attributes[k];
            if (view(a.nameStart, a.nameEnd) == view(b.nameStart, b.nameEnd)) {
                return false;
            }
            const auto local = [&](const Attribute& x) {
                return view(x.colon == x.nameEnd ? x.nameStart : x.colon + 1, x.nameEnd);
            };
            // Only real attributes are compared by local name, since declarations are not
            // delivered: xmlns:r="u" next to r="5" is fine, but r:id="1" next to id="2" is
            // refused.
            if (!declaration && !isDeclaration(data, b) && local(a) == local(b)) {
                return false;
            }
        }
    }
    return true;
}

// The whole tag is read and found good: now its names and values may be cut out in place,
// NUL-terminated, and handed on.
inline void PlainXmlReader::deliverStart(std::string& pending, std::size_t pos, std::size_t nameEnd,
                                         std::size_t nameColon, bool plain, bool empty) {
    // Filled as pairs of name and value pointers closed by a null pointer, so an element without
    // attributes yields just the null. The pointers lead into `pending`.
    m_attrs.clear();
    for (const Attribute& a : m_attributes) {
        if (!plain && isDeclaration(pending, a)) {
            continue;
        }
        // The NULs fall on the byte after the name ('=' or white space) and on the closing quote,
        // which are no longer needed. The element's own name is not touched, so the views taken
        // below still read correctly.
        pending[a.nameEnd] = '\0';
        pending[a.valueEnd] = '\0';
        m_attrs.push_back(pending.data() + (a.colon == a.nameEnd ? a.nameStart : a.colon + 1));
        m_attrs.push_back(pending.data() + a.valueStart);
    }
    m_attrs.push_back(nullptr);
    const std::string_view data = pending;
    const auto view = [&](std::size_t from, std::size_t to) { return data.substr(from, to - from); };
    const std::string_view local = view(nameColon == nameEnd ? pos + 1 : nameColon + 1, nameEnd);
    // The name goes on the stack with its prefix, since endTag() compares the full name. It must
    // be there before closeElement(), which takes it off again for an empty element.
    m_open.emplace_back(view(pos + 1, nameEnd));
    m_rootSeen = true;
    m_events.start(local, m_attrs.data());
    // An element written as <a/> gets its end event straight after its start, unless the receiver
    // has stopped in between.
    if (empty && !m_events.stopped()) {
        closeElement(local);
    }
}

// Incomplete input at the very end is turned into Leave by feed(), so this step reports NeedMore
// regardless.
PlainXmlReader::Step PlainXmlReader::endTag(std::string_view data, std::size_t& pos, bool /*last*/) {
    std::size_t nameEnd = 0;
    std::size_t colon = 0;
    if (const NameResult r = readName(data, pos + 2, nameEnd, colon); r != NameResult::Done) {
        return r == NameResult::NeedMore ? Step::NeedMore : Step::Leave;
    }
    const std::size_t close = skipSpaces(data, nameEnd);
    if (close >= data.size()) {
        return Step::NeedMore;
    }
    // The full names must agree, so </b:x> does not close <a:x>, even though both have the local
    // name x. An end tag with nothing open is refused too.
    if (data[close] != '>' || m_open.empty() || m_open.back() != data.substr(pos + 2, nameEnd - pos - 2)) {
        return Step::Leave;
    }
    const std::string_view local =
        data.substr(colon == nameEnd ? pos + 2 : colon + 1, nameEnd - (colon == nameEnd ? pos + 2 : colon + 1));
    pos = close + 1;
    closeElement(local);
    return Step::Done;
}

// Shared by end tags and empty elements. The stack must shrink before the bindings are trimmed: a
// prefix declared on the root has depth 1, and it goes when the size drops to 0 because 1 > 0.
void PlainXmlReader::closeElement(std::string_view local) {
    m_events.end(local);
    m_open.pop_back();
    // The namespace prefixes it declared go out of scope with it.
    while (!m_bindings.empty() && m_bindings.back().depth > m_open.size()) {
        m_bindings.pop_back();
    }
    // From here on feed() accepts nothing but white space.
    m_rootClosed = m_open.empty();
}

// Sends a run in pieces split at its references: "a&lt;b" gives "a", "<" and "b", so a receiver
// that wants the whole text must join them. When something later in the run is refused, the pieces
// before it have already been sent.
bool PlainXmlReader::text(std::string_view run) {
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < run.size()) {
        const auto b = static_cast<unsigned char>(run[i]);
        if (b >= 0x20 && b < 0x80 && b != '&' && b != ']') {
            ++i;
            continue;
        }
        if (b == ']') {
            // XML forbids "]]>" in text; a single ']' or "]]" without the '>' is ordinary.
            if (run.substr(i, 3) == "]]>") {
                return false;
            }
            ++i;
            continue;
        }
        if (b == '\t' || b == '\n') {
            ++i;
            continue;
        }
        if (b < 0x20) {
            return false;  // a carriage return (expat turns line ends into \n) or a control character
        }
        if (b >= 0x80) {
            const std::size_t length = characterLength(run, i);
            if (length == 0) {
                return false;
            }
            i += length;
            continue;
        }
        // A reference: the five predefined entities and character references.
        const std::size_t semicolon = run.find(';', i);
        if (semicolon == std::string_view::npos) {
            return false;
        }
        const std::string_view name = run.substr(i + 1, semicolon - i - 1);
        m_decoded.clear();
        if (name == "lt") {
            m_decoded = "<";
        } else if (name == "gt") {
            m_decoded = ">";
        } else if (name == "amp") {
            m_decoded = "&";
        } else if (name == "quot") {
            m_decoded = "\"";
        } else if (name == "apos") {
            m_decoded = "'";
        } else if (name.size() >= 2 && name[0] == '#') {
            // Only a small x marks hexadecimal. In "&#X41;" the X is taken for a decimal digit and
            // refused.
            const bool hex = name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            // Eight digits are the most that cannot overflow 32 bits: FFFFFFFF in hexadecimal just
            // fits, and 99999999 in decimal is well below. Values above 10FFFF are then refused by
            // isXmlChar().
            if (digits.empty() || digits.size() > 8) {
                return false;
            }
            char32_t cp = 0;
            for (const char c : digits) {
                unsigned digit = 0;
                const char lower = text::asciiLower(c);
                if (c >= '0' && c <= '9') {
                    digit = static_cast<unsigned>(c - '0');
                } else if (hex && lower >= 'a' && lower <= 'f') {
                    digit = static_cast<unsigned>(lower - 'a' + 10);
                } else {
                    return false;
                }
                // For "&#x41;" this goes 0, 4, 4 × 16 + 1 = 65, the letter A.
                cp = cp * (hex ? 16 : 10) + digit;
            }
            if (!isXmlChar(cp)) {
                return false;
            }
            text::appendUtf8(m_decoded, cp);
        } else {
            return false;
        }
        // The stretch before the reference goes out first, to keep the order of the text; it is
        // empty when the run begins with a reference or two of them are adjacent.
        if (i > start) {
            m_events.text(run.substr(start, i - start));
        }
        m_events.text(m_decoded);
        i = semicolon + 1;
        start = i;
    }
    if (start < run.size()) {
        m_events.text(run.substr(start));
    }
    // False here can also mean that the receiver has stopped, and feed() ends with Leave in either
    // case.
    return !m_events.stopped();
}

}  // namespace quorvel::workbook::detail
