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
//
// This file finds the parts; each part has its handler: SharedStringsHandler, StylesHandler,
// SheetHandler (XlsxArchive streams them, through the quick PlainXmlReader where it can).

#include <charconv>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/libraries/Libzip.h"
#include "workbook/read/ReaderInternal.h"
#include "workbook/read/SharedStringsHandler.h"
#include "workbook/read/SheetHandler.h"
#include "workbook/read/StylesHandler.h"
#include "workbook/read/XlsxArchive.h"
#include "workbook/read/XmlHandler.h"

namespace quorvel::workbook::detail {

namespace {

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

// In the reader's words: which library or function is missing.
std::string missingLibrary(const libraries::Missing& missing) {
    if (!missing.symbol.empty()) {
        return "the library " + missing.library + " lacks the function " + missing.symbol;
    }
    return "the library " + missing.library + " cannot be loaded" +
           (missing.system.empty() ? std::string() : " (" + missing.system + ")");
}

// One reading of a workbook package. Each step reads one or more parts; a step that fails leaves the
// error and its message in m_error and m_message.
class PackageReader {
public:
    PackageReader(XlsxArchive& archive, const std::string& file) : m_archive(archive), m_file(file) {}

    ReadResult read(const ReadLimits& limits);

private:
    bool parse(const std::string& part, XmlHandler& handler) {
        return m_archive.parse(part, handler, m_file, m_error, m_message);
    }
    bool findWorkbookPart(std::string& part);
    bool readSharedParts(const RelsHandler& rels);
    bool readSheets(const WorkbookHandler& workbook, const RelsHandler& rels, const std::string& relsPart,
                    const ReadLimits& limits, ReadResult& result);

    XlsxArchive& m_archive;
    const std::string& m_file;
    ReadError m_error = ReadError::None;
    std::string m_message;
    std::vector<std::string> m_strings;
    std::vector<bool> m_dateStyles;
};

ReadResult PackageReader::read(const ReadLimits& limits) {
    std::string workbookPart;
    if (!findWorkbookPart(workbookPart)) {
        return failure(m_error, m_message);
    }
    WorkbookHandler workbook;
    if (!parse(workbookPart, workbook)) {
        return failure(m_error, m_message);
    }
    RelsHandler rels(workbookPart);
    const std::string relsPart = relsPartOf(workbookPart);
    if (!parse(relsPart, rels) || !readSharedParts(rels)) {
        return failure(m_error, m_message);
    }
    ReadResult result;
    if (!readSheets(workbook, rels, relsPart, limits, result)) {
        return failure(m_error, m_message);
    }
    return result;
}

// The part the package's relationships name as the office document, "xl/workbook.xml" when it has
// none; NotAWorkbook when there is no such part.
bool PackageReader::findWorkbookPart(std::string& part) {
    part = "xl/workbook.xml";
    if (m_archive.has("_rels/.rels")) {
        RelsHandler root("");
        if (!parse("_rels/.rels", root)) {
            return false;
        }
        for (const auto& [id, rel] : root.relationships) {
            if (endsWith(rel.type, "/officeDocument")) {
                part = rel.target;
                break;
            }
        }
    }
    if (!m_archive.has(part)) {
        m_error = ReadError::NotAWorkbook;
        m_message = m_file + " is a ZIP archive without a workbook in it (perhaps another kind of document)";
        return false;
    }
    return true;
}

// What every sheet uses: the shared strings and which styles show dates.
bool PackageReader::readSharedParts(const RelsHandler& rels) {
    for (const auto& [id, rel] : rels.relationships) {
        if (endsWith(rel.type, "/sharedStrings")) {
            SharedStringsHandler handler;
            if (!parse(rel.target, handler)) {
                return false;
            }
            m_strings = std::move(handler.strings);
        } else if (endsWith(rel.type, "/styles")) {
            StylesHandler handler;
            if (!parse(rel.target, handler)) {
                return false;
            }
            m_dateStyles = handler.dateStyles();
        }
    }
    return true;
}

bool PackageReader::readSheets(const WorkbookHandler& workbook, const RelsHandler& rels, const std::string& relsPart,
                               const ReadLimits& limits, ReadResult& result) {
    std::size_t budget = limits.maxCells;
    for (const auto& [name, id] : workbook.sheets) {
        if (id.empty()) {
            continue;  // a sheet without a part of its own (a leftover macro module): no cells to read
        }
        const auto found = rels.relationships.find(id);
        if (found == rels.relationships.end()) {
            m_error = ReadError::Damaged;
            m_message = m_file + " is damaged: sheet \"" + name + "\" names relationship \"" + id + "\", which \"" +
                        relsPart + "\" does not have";
            return false;
        }
        if (!endsWith(found->second.type, "/worksheet")) {
            continue;  // chart sheets, dialog sheets, macro sheets
        }
        SheetHandler handler(name, m_strings, m_dateStyles, workbook.date1904, budget, limits.maxCells);
        if (!parse(found->second.target, handler)) {
            if (m_error == ReadError::TooLarge) {
                m_message = m_file + " has " + m_message;
            }
            return false;
        }
        budget -= handler.size();
        result.workbook.sheets.push_back(handler.finish());
    }
    return true;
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
    XlsxArchive archive(*library.functions, limits.maxUnpackedBytes);
    std::string zipError;
    if (!archive.open(bytes, zipError)) {
        return failure(ReadError::Damaged, file + " is damaged: it is not a readable ZIP archive (" + zipError + ")");
    }
    const std::string twice = archive.duplicatePart();
    if (!twice.empty()) {
        return failure(ReadError::Damaged, file + " is damaged: it holds two parts named \"" + twice + "\"");
    }
    return PackageReader(archive, file).read(limits);
}

}  // namespace quorvel::workbook::detail
