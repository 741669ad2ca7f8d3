// .xlsx workbooks (Office Open XML spreadsheets): a ZIP archive of XML parts, found through
// relationship parts.
//
//   _rels/.rels                    the officeDocument relationship names the workbook part
//   xl/workbook.xml                <workbookPr date1904="1"/>, <sheets><sheet name=".." r:id="rId1"/>
//   xl/_rels/workbook.xml.rels     <Relationship Id="rId1" Type="…/worksheet" Target="worksheets/sheet1.xml"/>
//                                  targets are relative to the workbook part's folder, or absolute ("/xl/…")
//   xl/sharedStrings.xml           <si><t>text</t></si> or <si><r><t>run</t></r>…<rPh>phonetic</rPh></si>
//   xl/styles.xml                  <numFmts><numFmt numFmtId="164" formatCode="yyyy-mm-dd"/></numFmts>
//                                  <cellXfs><xf numFmtId="14"/>…</cellXfs>; a cell's s= indexes cellXfs
//   xl/worksheets/sheetN.xml       <sheetData><row r="1"><c r="A1" s="1" t="s"><f>…</f><v>0</v></c>
//                                  t: n (default) number, s shared string index, str formula text,
//                                  inlineStr <is> text, b boolean 0/1, e error name, d ISO 8601 date
//
// Element names are matched by their local name, so prefixed elements and the Strict namespace read
// the same. Parts are streamed through expat in chunks; a document type declaration is refused (no
// part has one, and it is the door to entity expansion). Unpacked bytes are counted as they come, so a
// ZIP bomb stops at the limit however its sizes are declared.

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "platform/libraries/Libzip.h"
#include "text/AsciiCase.h"
#include "workbook/common/CellNames.h"
#include "workbook/read/PlainXml.h"
#include "workbook/read/ReaderInternal.h"

namespace quorvel::workbook::detail {

namespace {

constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

std::string_view localName(const char* name) {
    std::string_view s(name);
    const std::size_t sep = s.rfind('\x01');
    return sep == std::string_view::npos ? s : s.substr(sep + 1);
}

const char* attribute(const char** attrs, std::string_view local) {
    for (std::size_t i = 0; attrs[i]; i += 2) {
        if (localName(attrs[i]) == local) {
            return attrs[i + 1];
        }
    }
    return nullptr;
}

std::optional<long long> parseInteger(std::string_view s) {
    long long value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return value;
}

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// "_xHHHH_" stands for the UTF-16 unit HHHH in texts (a way to store control characters in XML).
std::string unescapeXstring(std::string_view s) {
    if (s.find("_x") == std::string_view::npos) {
        return std::string(s);
    }
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
            unsigned value = 0;
            const auto [end, ec] = std::from_chars(s.data() + i + 2, s.data() + i + 6, value, 16);
            if (ec == std::errc() && end == s.data() + i + 6) {
                appendUtf8(out, value);
                i += 6;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// Column and row (0-based) of a reference like "C5"; nullopt when malformed or out of range.
std::optional<std::pair<int, int>> parseReference(std::string_view ref) {
    std::size_t i = 0;
    long long column = 0;
    while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        column = column * 26 + (text::asciiLower(ref[i]) - 'a' + 1);
        if (column > kMaxColumns) {
            return std::nullopt;
        }
        ++i;
    }
    const auto row = parseInteger(ref.substr(i));
    if (i == 0 || !row || *row < 1 || *row > kMaxRows) {
        return std::nullopt;
    }
    return std::pair{static_cast<int>(*row - 1), static_cast<int>(column - 1)};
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

class Archive {
public:
    Archive(const libzip::Functions& z, std::size_t maxUnpacked) : m_z(z), m_maxUnpacked(maxUnpacked) {}
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;
    ~Archive() {
        if (m_zip) {
            m_z.zip_discard(m_zip);
        }
    }

    bool open(std::string_view bytes, std::string& error) {
        zip_error_t zerror;
        m_z.zip_error_init(&zerror);
        zip_source_t* source = m_z.zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zerror);
        if (source) {
            m_zip = m_z.zip_open_from_source(source, ZIP_RDONLY, &zerror);
            if (!m_zip) {
                m_z.zip_source_free(source);
            }
        }
        if (!m_zip) {
            error = m_z.zip_error_strerror(&zerror);
        }
        m_z.zip_error_fini(&zerror);
        return m_zip != nullptr;
    }

    // Part names compare without regard to case; some writers store "xl\\workbook.xml" for "xl/workbook.xml".
    zip_int64_t locate(const std::string& part) const {
        const zip_int64_t index = m_z.zip_name_locate(m_zip, part.c_str(), ZIP_FL_NOCASE);
        if (index >= 0) {
            return index;
        }
        std::string backslashed = part;
        std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
        return m_z.zip_name_locate(m_zip, backslashed.c_str(), ZIP_FL_NOCASE);
    }

    bool has(const std::string& part) const { return locate(part) >= 0; }

    // The name of a part stored twice (two readers could each see another one), or empty.
    std::string duplicatePart() const {
        std::vector<std::string> names;
        const zip_int64_t count = m_z.zip_get_num_entries(m_zip, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* name = m_z.zip_get_name(m_zip, static_cast<zip_uint64_t>(i), 0);
            std::string key = name ? name : "";
            for (char& c : key) {
                c = c == '\\' ? '/' : text::asciiLower(c);
            }
            names.push_back(std::move(key));
        }
        std::sort(names.begin(), names.end());
        const auto twice = std::adjacent_find(names.begin(), names.end());
        return twice == names.end() ? std::string() : *twice;
    }

    // Streams one part through `handler`. The caller's message prefix names the file.
    bool parse(const std::string& part, XmlHandler& handler, const std::string& file, ReadError& error,
               std::string& message) {
        const zip_int64_t index = locate(part);
        if (index < 0) {
            error = ReadError::Damaged;
            message = file + " is damaged: its part \"" + part + "\" is missing";
            return false;
        }
        zip_stat_t stat;
        m_z.zip_stat_init(&stat);
        if (m_z.zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &stat) == 0 &&
            (stat.valid & ZIP_STAT_SIZE) && stat.size > m_maxUnpacked - m_unpacked) {
            error = ReadError::TooLarge;
            message = file + " unpacks to more than " + std::to_string(m_maxUnpacked) + " bytes (part \"" + part +
                      "\" alone claims " + std::to_string(stat.size) + " bytes)";
            return false;
        }
        zip_file_t* entry = m_z.zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
        if (!entry) {
            const int code = m_z.zip_error_code_zip(m_z.zip_get_error(m_zip));
            error = (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD) ? ReadError::Encrypted : ReadError::Damaged;
            message = error == ReadError::Encrypted ? file + " is protected with a password to open"
                                                    : file + " is damaged: its part \"" + part +
                                                          "\" cannot be opened (" + m_z.zip_strerror(m_zip) + ")";
            return false;
        }
        std::unique_ptr<zip_file_t, decltype(m_z.zip_fclose)> closer(entry, m_z.zip_fclose);
        if (handler.readsQuickly()) {
            const std::size_t unpacked = m_unpacked;
            if (readQuickly(entry, stat, handler)) {
                return true;
            }
            // Read again from the start by expat. The quick reader only ever decides how fast a part is
            // read, so whatever made it leave, expat alone finds and words any fault: a damaged part gives
            // the same message whichever reader met it first.
            m_unpacked = unpacked;
            handler.restart();
            closer.reset(m_z.zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0));
            if (!closer) {
                error = ReadError::Damaged;
                message =
                    file + " is damaged: its part \"" + part + "\" cannot be opened (" + m_z.zip_strerror(m_zip) + ")";
                return false;
            }
            entry = closer.get();
        }
        if (stat.valid & ZIP_STAT_SIZE) {
            handler.expectBytes(static_cast<std::size_t>(stat.size));
        }
        std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
            XML_ParserCreateNS(nullptr, '\x01'), XML_ParserFree);
        handler.m_parser = parser.get();
        XML_SetUserData(parser.get(), &handler);
        XML_SetElementHandler(
            parser.get(),
            [](void* data, const char* name, const char** attrs) {
                static_cast<XmlHandler*>(data)->start(localName(name), attrs);
            },
            [](void* data, const char* name) { static_cast<XmlHandler*>(data)->end(localName(name)); });
        XML_SetCharacterDataHandler(parser.get(), [](void* data, const char* s, int length) {
            static_cast<XmlHandler*>(data)->text(std::string_view(s, static_cast<std::size_t>(length)));
        });
        XML_SetStartDoctypeDeclHandler(parser.get(), [](void* data, const char*, const char*, const char*, int) {
            static_cast<XmlHandler*>(data)->fail(ReadError::Damaged, "a document type declaration");
        });
        std::string buffer(1 << 16, '\0');
        for (;;) {
            const zip_int64_t got = m_z.zip_fread(entry, buffer.data(), buffer.size());
            if (got < 0) {
                error = ReadError::Damaged;
                message = file + " is damaged: its part \"" + part + "\" cannot be unpacked (" +
                          m_z.zip_file_strerror(entry) + ")";
                return false;
            }
            m_unpacked += static_cast<std::size_t>(got);
            if (m_unpacked > m_maxUnpacked) {
                error = ReadError::TooLarge;
                message = file + " unpacks to more than " + std::to_string(m_maxUnpacked) +
                          " bytes (reached in part \"" + part + "\")";
                return false;
            }
            const bool last = got == 0;
            const XML_Status status = XML_Parse(parser.get(), buffer.data(), static_cast<int>(got), last);
            if (handler.m_error != ReadError::None) {
                error = handler.m_error;
                message = handler.m_error == ReadError::Damaged
                              ? file + " is damaged: part \"" + part + "\", line " +
                                    std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " + handler.m_message
                              : handler.m_message;
                return false;
            }
            if (status != XML_STATUS_OK) {
                error = ReadError::Damaged;
                message = file + " is damaged: part \"" + part + "\", line " +
                          std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
                          XML_ErrorString(XML_GetErrorCode(parser.get()));
                return false;
            }
            if (last) {
                return true;
            }
        }
    }

private:
    // The part through PlainXmlReader; false when it leaves, or on anything amiss (an unpacking error,
    // the unpacked limit), all of which the reading by expat then meets and reports at its own place.
    bool readQuickly(zip_file_t* entry, const zip_stat_t& stat, XmlHandler& handler) {
        if (stat.valid & ZIP_STAT_SIZE) {
            handler.expectBytes(static_cast<std::size_t>(stat.size));
        }
        handler.m_parser = nullptr;
        PlainXmlReader reader(handler);
        constexpr std::size_t kChunk = 1 << 16;
        std::string pending;
        for (;;) {
            const std::size_t kept = pending.size();
            pending.resize(kept + kChunk);
            const zip_int64_t got = m_z.zip_fread(entry, pending.data() + kept, kChunk);
            if (got < 0) {
                return false;
            }
            pending.resize(kept + static_cast<std::size_t>(got));
            m_unpacked += static_cast<std::size_t>(got);
            if (m_unpacked > m_maxUnpacked) {
                return false;
            }
            switch (reader.feed(pending, got == 0)) {
                case PlainXmlReader::Result::Done:
                    return true;
                case PlainXmlReader::Result::Leave:
                    return false;
                case PlainXmlReader::Result::Continue:
                    if (got == 0) {
                        return false;
                    }
                    break;
            }
        }
    }

    const libzip::Functions& m_z;
    zip_t* m_zip = nullptr;
    std::size_t m_maxUnpacked;
    std::size_t m_unpacked = 0;
};

struct Relationship {
    std::string type;
    std::string target;  // resolved part name, without a leading '/'
};

// "xl/workbook.xml" + "../foo/./bar%20x.xml" → "foo/bar x.xml"; absolute targets start from the root.
std::string resolveTarget(std::string_view sourcePart, std::string_view target) {
    std::string decoded;
    for (std::size_t i = 0; i < target.size(); ++i) {
        unsigned value = 0;
        if (target[i] == '%' && i + 2 < target.size() &&
            std::from_chars(target.data() + i + 1, target.data() + i + 3, value, 16).ptr == target.data() + i + 3) {
            decoded.push_back(static_cast<char>(value));
            i += 2;
        } else {
            decoded.push_back(target[i] == '\\' ? '/' : target[i]);
        }
    }
    std::vector<std::string> segments;
    std::string path;
    if (decoded.empty() || decoded[0] != '/') {
        const std::size_t slash = sourcePart.rfind('/');
        path = slash == std::string_view::npos ? std::string() : std::string(sourcePart.substr(0, slash + 1));
    }
    path += decoded;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t stop = path.find('/', start);
        if (stop == std::string::npos) {
            stop = path.size();
        }
        const std::string segment = path.substr(start, stop - start);
        if (segment == "..") {
            if (!segments.empty()) {
                segments.pop_back();
            }
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = stop + 1;
    }
    std::string result;
    for (const std::string& segment : segments) {
        result += (result.empty() ? "" : "/") + segment;
    }
    return result;
}

std::string relsPartOf(std::string_view part) {
    const std::size_t slash = part.rfind('/');
    const std::string folder = slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
    const std::string name = std::string(slash == std::string_view::npos ? part : part.substr(slash + 1));
    return folder + "_rels/" + name + ".rels";
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

class RelsHandler : public XmlHandler {
public:
    explicit RelsHandler(std::string sourcePart) : m_source(std::move(sourcePart)) {}
    void start(std::string_view name, const char** attrs) override {
        if (name != "Relationship") {
            return;
        }
        const char* id = attribute(attrs, "Id");
        const char* type = attribute(attrs, "Type");
        const char* target = attribute(attrs, "Target");
        const char* mode = attribute(attrs, "TargetMode");
        if (id && type && target && !(mode && std::string_view(mode) == "External")) {
            relationships[id] = Relationship{type, resolveTarget(m_source, target)};
        }
    }
    void end(std::string_view) override {}

    std::map<std::string, Relationship> relationships;

private:
    std::string m_source;
};

class WorkbookHandler : public XmlHandler {
public:
    void start(std::string_view name, const char** attrs) override {
        if (name == "workbookPr") {
            const char* value = attribute(attrs, "date1904");
            date1904 = value && (std::string_view(value) == "1" || std::string_view(value) == "true");
        } else if (name == "sheet") {
            const char* sheetName = attribute(attrs, "name");
            const char* id = attribute(attrs, "id");
            if (!sheetName || !id) {
                fail(ReadError::Damaged, "a <sheet> without a name or a relationship id");
                return;
            }
            sheets.emplace_back(sheetName, id);
        }
    }
    void end(std::string_view) override {}

    bool date1904 = false;
    std::vector<std::pair<std::string, std::string>> sheets;  // name, relationship id
};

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

class SharedStringsHandler : public XmlHandler {
public:
    bool readsQuickly() const override { return true; }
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

    void start(std::string_view name, const char** attrs) override {
        if (name == "row") {
            const char* r = attribute(attrs, "r");
            const auto value = r ? parseInteger(r) : std::optional<long long>(m_row + 2);
            if (!value || *value < 1 || *value > kMaxRows) {
                fail(ReadError::Damaged,
                     "sheet \"" + m_name + "\": a row number \"" + (r ? r : "") + "\" out of range");
                return;
            }
            m_row = static_cast<int>(*value - 1);
            m_column = -1;
        } else if (name == "c") {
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
                m_cellRow = ref->first;
                m_column = ref->second;
            } else {
                m_cellRow = std::max(m_row, 0);
                ++m_column;
                if (m_column >= kMaxColumns) {
                    fail(ReadError::Damaged, "sheet \"" + m_name + "\": a row with more than 16384 cells");
                    return;
                }
            }
            m_type = t ? t : "n";
            m_kind = kindOf(m_type);
            const auto style = s ? parseInteger(s) : std::optional<long long>(0);
            m_date = style && *style >= 0 && static_cast<std::size_t>(*style) < m_dateStyles.size() &&
                     m_dateStyles[static_cast<std::size_t>(*style)];
            m_value.clear();
            m_rich.reset();
            m_hasValue = false;
            m_hasInline = false;
            m_inCell = true;
        } else if (m_inCell) {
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

    void end(std::string_view name) override {
        if (name == "v") {
            m_inValue = false;
        } else if (name == "is") {
            m_inInline = false;
        } else if (m_inInline) {
            m_rich.end(name);
        } else if (name == "c" && m_inCell) {
            m_inCell = false;
            finishCell();
        }
    }

    void text(std::string_view s) override {
        if (m_inValue) {
            m_value += s;
        } else if (m_inInline) {
            m_rich.text(s);
        }
    }

    void expectBytes(std::size_t bytes) override {
        m_builder.reserve(std::min(m_budget + 1, bytes / 16));  // 16: <c><v>1</v></c> and a little
    }
    bool readsQuickly() const override { return true; }
    void restart() override {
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
    Sheet finish() { return m_builder.finish(); }
    std::size_t size() const { return m_builder.size(); }

private:
    void finishCell() {
        const auto where = [this] { return "sheet \"" + m_name + "\", cell " + cellName(m_cellRow, m_column); };
        Cell cell;
        const bool text = m_kind == Kind::Str || m_kind == Kind::InlineStr;
        if ((!m_hasValue && !m_hasInline) || (!text && trimmed(m_value).empty())) {
            return;  // styled only, or a formula without a stored result: no value
        }
        if (m_kind == Kind::Shared) {
            const auto index = parseInteger(trimmed(m_value));
            if (!index || *index < 0 || static_cast<std::size_t>(*index) >= m_strings.size()) {
                fail(ReadError::Damaged, where() + ": shared string \"" + m_value +
                                             "\" does not exist (the table has " + std::to_string(m_strings.size()) +
                                             ")");
                return;
            }
            const auto at = static_cast<std::size_t>(*index);
            m_builder.addShared(m_cellRow, m_column, at, m_strings[at]);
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
                number = *exact;
            } else if (const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), number);
                       ec != std::errc() || end != v.data() + v.size() || !std::isfinite(number)) {
                fail(ReadError::Damaged, where() + ": \"" + m_value + "\" is not a number");
                return;
            }
            cell.number = number;
            cell.type = Cell::Type::Number;
            if (m_date) {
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

    SheetBuilder m_builder;
    std::string m_name;
    const std::vector<std::string>& m_strings;
    const std::vector<bool>& m_dateStyles;
    bool m_1904;
    std::size_t m_budget;
    std::size_t m_budgetTotal;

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

// In the reader's words: which library or function is missing.
std::string missingLibrary(const libraries::Missing& missing) {
    if (!missing.symbol.empty()) {
        return "the library " + missing.library + " lacks the function " + missing.symbol;
    }
    return "the library " + missing.library + " cannot be loaded" +
           (missing.system.empty() ? std::string() : " (" + missing.system + ")");
}

}  // namespace

ReadResult readXlsx(std::string_view bytes, std::string_view fileName, const ReadLimits& limits) {
    return readXlsxWith(libzip::systemLibrary(), bytes, fileName, limits);
}

ReadResult readXlsxWith(const libzip::Library& library, std::string_view bytes, std::string_view fileName,
                        const ReadLimits& limits) {
    const std::string file = "\"" + std::string(fileName) + "\"";
    if (!library.ok()) {
        return failure(ReadError::Unreadable, file + " cannot be read: " + missingLibrary(library));
    }
    Archive archive(*library.functions, limits.maxUnpackedBytes);
    std::string zipError;
    if (!archive.open(bytes, zipError)) {
        return failure(ReadError::Damaged, file + " is damaged: it is not a readable ZIP archive (" + zipError + ")");
    }
    const std::string twice = archive.duplicatePart();
    if (!twice.empty()) {
        return failure(ReadError::Damaged, file + " is damaged: it holds two parts named \"" + twice + "\"");
    }
    ReadError error = ReadError::None;
    std::string message;

    std::string workbookPart = "xl/workbook.xml";
    if (archive.has("_rels/.rels")) {
        RelsHandler root("");
        if (!archive.parse("_rels/.rels", root, file, error, message)) {
            return failure(error, message);
        }
        for (const auto& [id, rel] : root.relationships) {
            if (endsWith(rel.type, "/officeDocument")) {
                workbookPart = rel.target;
                break;
            }
        }
    }
    if (!archive.has(workbookPart)) {
        return failure(ReadError::NotAWorkbook,
                       file + " is a ZIP archive without a workbook in it (perhaps another kind of document)");
    }
    WorkbookHandler workbook;
    if (!archive.parse(workbookPart, workbook, file, error, message)) {
        return failure(error, message);
    }
    RelsHandler rels(workbookPart);
    const std::string relsPart = relsPartOf(workbookPart);
    if (!archive.parse(relsPart, rels, file, error, message)) {
        return failure(error, message);
    }

    std::vector<std::string> strings;
    std::vector<bool> dateStyles;
    for (const auto& [id, rel] : rels.relationships) {
        if (endsWith(rel.type, "/sharedStrings")) {
            SharedStringsHandler handler;
            if (!archive.parse(rel.target, handler, file, error, message)) {
                return failure(error, message);
            }
            strings = std::move(handler.strings);
        } else if (endsWith(rel.type, "/styles")) {
            StylesHandler handler;
            if (!archive.parse(rel.target, handler, file, error, message)) {
                return failure(error, message);
            }
            dateStyles = handler.dateStyles();
        }
    }

    ReadResult result;
    std::size_t budget = limits.maxCells;
    for (const auto& [name, id] : workbook.sheets) {
        if (id.empty()) {
            continue;  // a sheet without a part of its own (a leftover macro module): no cells to read
        }
        const auto found = rels.relationships.find(id);
        if (found == rels.relationships.end()) {
            return failure(ReadError::Damaged, file + " is damaged: sheet \"" + name + "\" names relationship \"" + id +
                                                   "\", which \"" + relsPart + "\" does not have");
        }
        if (!endsWith(found->second.type, "/worksheet")) {
            continue;  // chart sheets, dialog sheets, macro sheets
        }
        SheetHandler handler(name, strings, dateStyles, workbook.date1904, budget, limits.maxCells);
        if (!archive.parse(found->second.target, handler, file, error, message)) {
            if (error == ReadError::TooLarge) {
                message = file + " has " + message;
            }
            return failure(error, message);
        }
        budget -= handler.size();
        result.workbook.sheets.push_back(handler.finish());
    }
    return result;
}

}  // namespace quorvel::workbook::detail
