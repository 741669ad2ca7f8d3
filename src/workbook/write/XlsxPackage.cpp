/*
 * Writes a workbook as an .xlsx package, a ZIP of XML parts that goes piece by piece to a sink.
 * The overload with a sink checks sheet names and charts before it creates the ZIP writer; then
 * writeParts emits the parts in a fixed order, the worksheets in chunks and the others built whole
 * in memory. The cell styles and chart parts are worked out beforehand from one shared list of
 * sheets, because the numbers they give out appear in several parts and must agree. Helpers report
 * failure as false, and the ZIP writer's status is turned into a WriteResult at the end. The
 * overload with a path uses OutputFile as the sink and counts the package as written only once the
 * file has closed without error.
 */
#include "workbook/write/XlsxPackage.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "workbook/common/CellNames.h"
#include "workbook/write/AtomicFile.h"
#include "workbook/write/Validate.h"
#include "workbook/write/XlsxChartParts.h"
#include "workbook/write/XlsxXml.h"

namespace quorvel::workbook {
namespace {

using xlsx::appendAttribute;
using xlsx::appendCount;
using xlsx::appendData;
using xlsx::appendNumber;
using xlsx::appendText;
using xlsx::kDeclaration;

// The worksheet XML is handed to the ZIP writer whenever this much has gathered.
constexpr std::size_t kSheetChunk = 1 << 16;

// Office's default theme, which the styles' font colour refers to: its colours, its fonts, its formats.
constexpr std::string_view kThemeColours =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    R"XML(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Office Theme">)XML"
    R"XML(<a:themeElements><a:clrScheme name="Office"><a:dk1><a:sysClr val="windowText" lastClr="000000"/>)XML"
    R"XML(</a:dk1><a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1><a:dk2><a:srgbClr val="1F497D"/>)XML"
    R"XML(</a:dk2><a:lt2><a:srgbClr val="EEECE1"/></a:lt2><a:accent1><a:srgbClr val="4F81BD"/></a:accent1>)XML"
    R"XML(<a:accent2><a:srgbClr val="C0504D"/></a:accent2><a:accent3><a:srgbClr val="9BBB59"/></a:accent3>)XML"
    R"XML(<a:accent4><a:srgbClr val="8064A2"/></a:accent4><a:accent5><a:srgbClr val="4BACC6"/></a:accent5>)XML"
    R"XML(<a:accent6><a:srgbClr val="F79646"/></a:accent6><a:hlink><a:srgbClr val="0000FF"/></a:hlink>)XML"
    R"XML(<a:folHlink><a:srgbClr val="800080"/></a:folHlink></a:clrScheme><a:fontScheme name="Office">)XML";

// The theme's fonts for one script each: `latin` for Latin, `western` for Arabic, Hebrew and
// Vietnamese, `khmer` for Khmer; the heading and the body font name the same fonts for the rest.
std::string themeFonts(std::string_view latin, std::string_view western, std::string_view khmer) {
    // Called once for the headings and once for the body text, with the result placed inside
    // a:majorFont or a:minorFont.
    std::string xml;
    // Appends both names as they are, without escaping, so a typeface added to the table must hold
    // no XML special characters.
    const auto font = [&xml](std::string_view script, std::string_view typeface) {
        xml.append("<a:font script=\"").append(script).append("\" typeface=\"").append(typeface).append("\"/>");
    };
    // The latin, East Asian and complex script entries have to come before the list by script; the
    // latter two stay empty.
    xml.append("<a:latin typeface=\"").append(latin).append(R"XML("/><a:ea typeface=""/><a:cs typeface=""/>)XML");
    // An empty typeface marks a script whose font depends on the caller. The names go out byte for
    // byte into a part declared as UTF-8, so the string literals must be compiled as UTF-8.
    constexpr std::pair<std::string_view, std::string_view> kFonts[] = {{"Jpan", "ＭＳ Ｐゴシック"},
                                                                        {"Hang", "맑은 고딕"},
                                                                        {"Hans", "宋体"},
                                                                        {"Hant", "新細明體"},
                                                                        {"Arab", {}},
                                                                        {"Hebr", {}},
                                                                        {"Thai", "Tahoma"},
                                                                        {"Ethi", "Nyala"},
                                                                        {"Beng", "Vrinda"},
                                                                        {"Gujr", "Shruti"},
                                                                        {"Khmr", {}},
                                                                        {"Knda", "Tunga"},
                                                                        {"Guru", "Raavi"},
                                                                        {"Cans", "Euphemia"},
                                                                        {"Cher", "Plantagenet Cherokee"},
                                                                        {"Yiii", "Microsoft Yi Baiti"},
                                                                        {"Tibt", "Microsoft Himalaya"},
                                                                        {"Thaa", "MV Boli"},
                                                                        {"Deva", "Mangal"},
                                                                        {"Telu", "Gautami"},
                                                                        {"Taml", "Latha"},
                                                                        {"Syrc", "Estrangelo Edessa"},
                                                                        {"Orya", "Kalinga"},
                                                                        {"Mlym", "Kartika"},
                                                                        {"Laoo", "DokChampa"},
                                                                        {"Sinh", "Iskoola Pota"},
                                                                        {"Mong", "Mongolian Baiti"},
                                                                        {"Viet", {}},
                                                                        {"Uigh", "Microsoft Uighur"}};
    for (const auto& [script, typeface] : kFonts) {
        // Of the empty entries, Khmr takes the khmer font and the others take western: for the
        // headings, Arab, Hebr and Viet get Times New Roman and Khmr gets MoolBoran. An entry
        // added without a typeface would get western as well.
        font(script, !typeface.empty() ? typeface : script == "Khmr" ? khmer : western);
    }
    return xml;
}

// Continues after the font scheme and closes a:themeElements and a:theme, both opened in
// kThemeColours.
constexpr std::string_view kThemeFormats =
    R"XML(<a:fmtScheme name="Office"><a:fillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill>)XML"
    R"XML(<a:gradFill rotWithShape="1"><a:gsLst><a:gs pos="0"><a:schemeClr val="phClr"><a:tint val="50000"/>)XML"
    R"XML(<a:satMod val="300000"/></a:schemeClr></a:gs><a:gs pos="35000"><a:schemeClr val="phClr">)XML"
    R"XML(<a:tint val="37000"/><a:satMod val="300000"/></a:schemeClr></a:gs><a:gs pos="100000">)XML"
    R"XML(<a:schemeClr val="phClr"><a:tint val="15000"/><a:satMod val="350000"/></a:schemeClr></a:gs>)XML"
    R"XML(</a:gsLst><a:lin ang="16200000" scaled="1"/></a:gradFill><a:gradFill rotWithShape="1"><a:gsLst>)XML"
    R"XML(<a:gs pos="0"><a:schemeClr val="phClr"><a:shade val="51000"/><a:satMod val="130000"/></a:schemeClr>)XML"
    R"XML(</a:gs><a:gs pos="80000"><a:schemeClr val="phClr"><a:shade val="93000"/><a:satMod val="130000"/>)XML"
    R"XML(</a:schemeClr></a:gs><a:gs pos="100000"><a:schemeClr val="phClr"><a:shade val="94000"/>)XML"
    R"XML(<a:satMod val="135000"/></a:schemeClr></a:gs></a:gsLst><a:lin ang="16200000" scaled="0"/>)XML"
    R"XML(</a:gradFill></a:fillStyleLst><a:lnStyleLst><a:ln w="9525" cap="flat" cmpd="sng" algn="ctr">)XML"
    R"XML(<a:solidFill><a:schemeClr val="phClr"><a:shade val="95000"/><a:satMod val="105000"/></a:schemeClr>)XML"
    R"XML(</a:solidFill><a:prstDash val="solid"/></a:ln><a:ln w="25400" cap="flat" cmpd="sng" algn="ctr">)XML"
    R"XML(<a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:prstDash val="solid"/></a:ln>)XML"
    R"XML(<a:ln w="38100" cap="flat" cmpd="sng" algn="ctr"><a:solidFill><a:schemeClr val="phClr"/>)XML"
    R"XML(</a:solidFill><a:prstDash val="solid"/></a:ln></a:lnStyleLst><a:effectStyleLst><a:effectStyle>)XML"
    R"XML(<a:effectLst><a:outerShdw blurRad="40000" dist="20000" dir="5400000" rotWithShape="0">)XML"
    R"XML(<a:srgbClr val="000000"><a:alpha val="38000"/></a:srgbClr></a:outerShdw></a:effectLst>)XML"
    R"XML(</a:effectStyle><a:effectStyle><a:effectLst>)XML"
    R"XML(<a:outerShdw blurRad="40000" dist="23000" dir="5400000" rotWithShape="0"><a:srgbClr val="000000">)XML"
    R"XML(<a:alpha val="35000"/></a:srgbClr></a:outerShdw></a:effectLst></a:effectStyle><a:effectStyle>)XML"
    R"XML(<a:effectLst><a:outerShdw blurRad="40000" dist="23000" dir="5400000" rotWithShape="0">)XML"
    R"XML(<a:srgbClr val="000000"><a:alpha val="35000"/></a:srgbClr></a:outerShdw></a:effectLst><a:scene3d>)XML"
    R"XML(<a:camera prst="orthographicFront"><a:rot lat="0" lon="0" rev="0"/></a:camera>)XML"
    R"XML(<a:lightRig rig="threePt" dir="t"><a:rot lat="0" lon="0" rev="1200000"/></a:lightRig></a:scene3d>)XML"
    R"XML(<a:sp3d><a:bevelT w="63500" h="25400"/></a:sp3d></a:effectStyle></a:effectStyleLst>)XML"
    R"XML(<a:bgFillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:gradFill rotWithShape="1">)XML"
    R"XML(<a:gsLst><a:gs pos="0"><a:schemeClr val="phClr"><a:tint val="40000"/><a:satMod val="350000"/>)XML"
    R"XML(</a:schemeClr></a:gs><a:gs pos="40000"><a:schemeClr val="phClr"><a:tint val="45000"/>)XML"
    R"XML(<a:shade val="99000"/><a:satMod val="350000"/></a:schemeClr></a:gs><a:gs pos="100000">)XML"
    R"XML(<a:schemeClr val="phClr"><a:shade val="20000"/><a:satMod val="255000"/></a:schemeClr></a:gs>)XML"
    R"XML(</a:gsLst><a:path path="circle"><a:fillToRect l="50000" t="-80000" r="50000" b="180000"/></a:path>)XML"
    R"XML(</a:gradFill><a:gradFill rotWithShape="1"><a:gsLst><a:gs pos="0"><a:schemeClr val="phClr">)XML"
    R"XML(<a:tint val="80000"/><a:satMod val="300000"/></a:schemeClr></a:gs><a:gs pos="100000">)XML"
    R"XML(<a:schemeClr val="phClr"><a:shade val="30000"/><a:satMod val="200000"/></a:schemeClr></a:gs>)XML"
    R"XML(</a:gsLst><a:path path="circle"><a:fillToRect l="50000" t="50000" r="50000" b="50000"/></a:path>)XML"
    R"XML(</a:gradFill></a:bgFillStyleLst></a:fmtScheme></a:themeElements><a:objectDefaults/>)XML"
    R"XML(<a:extraClrSchemeLst/></a:theme>)XML"
    "\n";
;

// The theme does not depend on the workbook, so it is put together at the first call and kept;
// initialising a local static is thread-safe. kThemeColours ends with a:fontScheme open, which is
// closed here between the fonts and the formats.
const std::string& themePart() {
    static const std::string theme = std::string(kThemeColours) + "<a:majorFont>" +
                                     themeFonts("Cambria", "Times New Roman", "MoolBoran") +
                                     "</a:majorFont><a:minorFont>" + themeFonts("Calibri", "Arial", "DaunPenh") +
                                     "</a:minorFont></a:fontScheme>" + std::string(kThemeFormats);
    return theme;
}

// Where a reader starts: it finds the workbook and the two property parts from here. The targets
// are relative to the package root and must match the names that writeParts gives those parts.
constexpr std::string_view kRootRelationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    R"XML(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)XML"
    R"XML(<Relationship Id="rId1" )XML"
    R"XML(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument")XML"
    R"XML( Target="xl/workbook.xml"/>)XML"
    R"XML(<Relationship Id="rId2" )XML"
    R"XML(Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties")XML"
    R"XML( Target="docProps/core.xml"/>)XML"
    R"XML(<Relationship Id="rId3" )XML"
    R"XML(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties")XML"
    R"XML( Target="docProps/app.xml"/>)XML"
    R"XML(</Relationships>)XML";

// The styles: the default cell format and those the cells use of text ("@"), bold and bold text.
constexpr std::string_view kStylesStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    R"XML(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)XML";
// Number formats of one's own start at id 164, below which the ids are built in. kTextXf and
// kBoldTextXf refer to this id, so the element must be present whenever either is written.
constexpr std::string_view kTextNumberFormat =
    R"XML(<numFmts count="1"><numFmt numFmtId="164" formatCode="@"/></numFmts>)XML";
// Font 0, which the formats without bold refer to. Its colour is an index into the theme's
// colours, and the minor scheme ties it to the theme's body font.
constexpr std::string_view kRegularFont =
    R"XML(<font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>)XML";
// Font 1, so it must come second in the list; kBoldXf and kBoldTextXf refer to it by that
// position.
constexpr std::string_view kBoldFont =
    R"XML(<font><b/><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/>)XML"
    R"XML(</font>)XML";
// Excel expects these two fills in the first two places, even though the formats here use just the
// first. The single border and the single base format are what the zeros in borderId and xfId
// point to.
constexpr std::string_view kStylesMiddle =
    R"XML(<fills count="2"><fill><patternFill patternType="none"/></fill>)XML"
    R"XML(<fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border><left/><right/>)XML"
    R"XML(<top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" )XML"
    R"XML(fillId="0" borderId="0"/></cellStyleXfs>)XML";
// Must stay first among the cell formats: a cell without an s attribute has format 0.
constexpr std::string_view kGeneralXf = R"XML(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)XML";
// The apply attribute tells the reader to take the number format from here and not from the base
// style; the bold formats do the same for the font.
constexpr std::string_view kTextXf =
    R"XML(<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)XML";
constexpr std::string_view kBoldXf =
    R"XML(<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/>)XML";
constexpr std::string_view kBoldTextXf =
    R"XML(<xf numFmtId="164" fontId="1" fillId="0" borderId="0" xfId="0" applyNumberFormat="1" applyFont="1"/>)XML";
constexpr std::string_view kStylesEnd =
    R"XML(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles><dxfs count="0"/>)XML"
    R"XML(<tableStyles count="0" defaultTableStyle="TableStyleMedium9" defaultPivotStyle="PivotStyleLight16"/>)XML"
    R"XML(</styleSheet>)XML";

// A written cell's format: text-formatted or general, bold in a title row or not.
enum class CellStyle { General, Text, Bold, BoldText };

// The caller decides whether the row is a title row; the sheet's text setting then picks between
// the two formats left.
CellStyle styleOf(bool asText, bool title) {
    if (title) {
        return asText ? CellStyle::BoldText : CellStyle::Bold;
    }
    return asText ? CellStyle::Text : CellStyle::General;
}

// Looks at rows first up to but not including end, and stops at the last row there is, so asking
// for the title row of a sheet without rows is allowed and gives false.
bool rowsHoldAWrittenCell(const OutSheet& sheet, std::size_t first, std::size_t end, bool asText) {
    for (std::size_t r = first; r < end && r < sheet.rows.size(); ++r) {
        for (const OutCell& cell : sheet.rows[r]) {
            if (cellOutput(cell, asText) != CellOutput::None) {
                return true;
            }
        }
    }
    return false;
}

// The cell formats beyond the default and their numbers in styles.xml. libxlsxwriter numbers formats
// in the order the cells first use them; a workbook without title rows keeps the numbering it always
// had (the text format whenever the cells are text, used or not).
class CellStyles {
public:
    // The order of the calls to use() fixes each format's number. Take a sheet of general cells
    // with a title, then one of text cells with a title: bold gets 1, bold text 2 and text 3.
    CellStyles(const OutWorkbook& book, const std::vector<const OutSheet*>& sheets) {
        const bool titles = std::any_of(sheets.begin(), sheets.end(), [](const OutSheet* s) { return s->titleRow; });
        if (!titles) {
            if (book.cellsAsText) {
                use(CellStyle::Text);
            }
            // Without title rows the sheets' cells are not looked at; the workbook's setting alone
            // decides.
            return;
        }
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            const OutSheet& sheet = *sheets[i];
            const bool asText = sheetCellsAsText(book, i);
            // The title row is checked apart from the body, so that a text format used by nothing
            // but the title is not listed as a plain text format.
            const std::size_t bodyStart = sheet.titleRow ? 1 : 0;
            // A title row with nothing to write registers no format. attribute() then gives an
            // empty string for it, which does no harm, as that row has no cells to carry it.
            if (sheet.titleRow && rowsHoldAWrittenCell(sheet, 0, 1, asText)) {
                use(styleOf(asText, true));
            }
            // Body cells that are not text have the default format, which needs no entry.
            if (asText && rowsHoldAWrittenCell(sheet, bodyStart, sheet.rows.size(), asText)) {
                use(CellStyle::Text);
            }
        }
    }

    // The cell's s="N" attribute, empty for the default format.
    std::string attribute(CellStyle style) const {
        // Numbers follow the place in m_used, shifted by 1 because 0 is the default format: the
        // first registered style gives s="1". A style that was not registered gives no attribute,
        // so the cell falls back to the default. The leading space lets the result follow the
        // cell's r attribute directly.
        const auto at = std::find(m_used.begin(), m_used.end(), style);
        if (at == m_used.end()) {
            return {};
        }
        return " s=\"" + std::to_string(at - m_used.begin() + 1) + "\"";
    }

    // Lists the formats in the order of m_used, as attribute() numbers them; sorting or filtering
    // here would give cells the wrong format.
    std::string part() const {
        const auto uses = [&](CellStyle a, CellStyle b) {
            return std::find(m_used.begin(), m_used.end(), a) != m_used.end() ||
                   std::find(m_used.begin(), m_used.end(), b) != m_used.end();
        };
        std::string xml(kStylesStart);
        // Both formats with id 164 are asked for, as either one alone needs its definition.
        if (uses(CellStyle::Text, CellStyle::BoldText)) {
            xml += kTextNumberFormat;
        }
        const bool bold = uses(CellStyle::Bold, CellStyle::BoldText);
        // The count must equal the number of fonts that follow.
        xml += bold ? R"XML(<fonts count="2">)XML" : R"XML(<fonts count="1">)XML";
        xml += kRegularFont;
        if (bold) {
            xml += kBoldFont;
        }
        xml += "</fonts>";
        xml += kStylesMiddle;
        // One more than the registered styles, for the general format in front.
        xml += "<cellXfs count=\"" + std::to_string(m_used.size() + 1) + "\">";
        xml += kGeneralXf;
        for (const CellStyle style : m_used) {
            // General cannot occur here, because use() keeps it out, so what is neither Text nor
            // Bold is BoldText.
            xml += style == CellStyle::Text ? kTextXf : style == CellStyle::Bold ? kBoldXf : kBoldTextXf;
        }
        xml += "</cellXfs>";
        return xml += kStylesEnd;
    }

private:
    // A style seen before keeps its first number; General is turned away, as it is format 0 in any
    // case.
    void use(CellStyle style) {
        if (style != CellStyle::General && std::find(m_used.begin(), m_used.end(), style) == m_used.end()) {
            m_used.push_back(style);
        }
    }

    // Registered styles in order of first use; a style's index plus 1 is its number in styles.xml.
    std::vector<CellStyle> m_used;
};

// Ends inside the ref attribute of the dimension: writeSheet appends the used range and then
// closes the quote and the element.
constexpr std::string_view kWorksheetStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    R"XML(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )XML"
    R"XML(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><dimension ref=")XML";
// The schema puts the margins after the cells and before a drawing.
constexpr std::string_view kPageMargins =
    R"XML(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>)XML";

// Takes an index from 0 and gives a file number from 1. contentTypes and writeParts share it, so
// the declared name and the written one match but for the slash.
std::string sheetPartName(std::size_t index) { return "xl/worksheets/sheet" + std::to_string(index + 1) + ".xml"; }

// Gives the content type of each kind of part: relationship parts are covered by the default for
// the rels extension, the others have an override by name. A part added to writeParts needs an
// entry here too, or readers will take it for plain XML.
std::string contentTypes(std::size_t sheets, const XlsxChartParts& charts) {
    std::string xml(kDeclaration);
    xml += R"XML(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)XML"
           R"XML(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)XML"
           R"XML(<Default Extension="xml" ContentType="application/xml"/>)XML"
           R"XML(<Override PartName="/docProps/app.xml" )XML"
           R"XML(ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>)XML"
           R"XML(<Override PartName="/docProps/core.xml" )XML"
           R"XML(ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)XML"
           R"XML(<Override PartName="/xl/styles.xml" )XML"
           R"XML(ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)XML"
           R"XML(<Override PartName="/xl/theme/theme1.xml" )XML"
           R"XML(ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/>)XML"
           R"XML(<Override PartName="/xl/workbook.xml" )XML"
           R"XML(ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)XML";
    for (std::size_t i = 0; i < sheets; ++i) {
        xml += "<Override PartName=\"/" + sheetPartName(i) +
               "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    }
    charts.appendContentTypes(xml);
    return xml + "</Types>";
}

// Sheets take the ids from 1 up, and the theme and styles follow: with three sheets these are rId4
// and rId5. workbookPart refers to the sheets by the same ids, so the two must change together.
// Targets are relative to the xl folder.
std::string workbookRelationships(std::size_t sheets) {
    std::string xml(kDeclaration);
    xml += R"XML(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)XML";
    auto relationship = [&](std::size_t id, std::string_view type, const std::string& target) {
        xml += "<Relationship Id=\"rId" + std::to_string(id) +
               "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + std::string(type) +
               "\" Target=\"" + target + "\"/>";
    };
    for (std::size_t i = 0; i < sheets; ++i) {
        relationship(i + 1, "worksheet", "worksheets/sheet" + std::to_string(i + 1) + ".xml");
    }
    relationship(sheets + 1, "theme", "theme/theme1.xml");
    relationship(sheets + 2, "styles", "styles.xml");
    return xml + "</Relationships>";
}

std::string workbookPart(const std::vector<const OutSheet*>& sheets) {
    std::string xml(kDeclaration);
    xml += R"XML(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )XML"
           R"XML(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)XML"
           R"XML(<fileVersion appName="xl" lastEdited="4" lowestEdited="4" rupBuild="4505"/>)XML"
           R"XML(<workbookPr defaultThemeVersion="124226"/><bookViews><workbookView xWindow="240" yWindow="15" )XML"
           R"XML(windowWidth="16095" windowHeight="9660"/></bookViews><sheets>)XML";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        xml += "<sheet name=\"";
        appendAttribute(xml, sheets[i]->name);
        // The sheet's id and its relationship both come from its place in the list, which is also
        // the order of the tabs.
        xml += "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"rId" + std::to_string(i + 1) + "\"/>";
    }
    // fullCalcOnLoad asks the reader to calculate the workbook anew when it opens it.
    return xml + R"XML(</sheets><calcPr calcId="124519" fullCalcOnLoad="1"/></workbook>)XML";
}

std::string utcTime(std::time_t time) {
    std::tm parts{};
#ifdef _WIN32
    // The Windows function takes its arguments in the opposite order from gmtime_r. Both fill the
    // caller's struct and not a static one shared between threads.
    gmtime_s(&parts, &time);
#else
    gmtime_r(&time, &parts);
#endif
    // A time with a four-digit year needs 20 characters and the terminator. Should the text not
    // fit, strftime returns 0 and the result is an empty string.
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return std::string(text, length);
}

// One time serves as both created and modified. It comes from the caller, so this part depends on
// the argument and not on the clock.
std::string coreProperties(std::time_t created) {
    const std::string time = utcTime(created);
    std::string xml(kDeclaration);
    xml +=
        R"XML(<cp:coreProperties )XML"
        R"XML(xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )XML"
        R"XML(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" )XML"
        R"XML(xmlns:dcmitype="http://purl.org/dc/dcmitype/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)XML"
        R"XML(<dc:creator></dc:creator><cp:lastModifiedBy></cp:lastModifiedBy><dcterms:created )XML"
        R"XML(xsi:type="dcterms:W3CDTF">)XML";
    xml += time;
    xml += R"XML(</dcterms:created><dcterms:modified xsi:type="dcterms:W3CDTF">)XML";
    xml += time;
    return xml + R"XML(</dcterms:modified></cp:coreProperties>)XML";
}

std::string appProperties(const std::vector<const OutSheet*>& sheets) {
    // Used twice, for the number of worksheets and for the size of the list of titles; the latter
    // must equal the number of names the loop writes.
    const std::string count = std::to_string(sheets.size());
    std::string xml(kDeclaration);
    xml += R"XML(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" )XML"
           R"XML(xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)XML"
           R"XML(<Application>Microsoft Excel</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>)XML"
           R"XML(<HeadingPairs><vt:vector size="2" baseType="variant"><vt:variant><vt:lpstr>Worksheets</vt:lpstr>)XML"
           R"XML(</vt:variant><vt:variant><vt:i4>)XML";
    xml += count;
    xml += R"XML(</vt:i4></vt:variant></vt:vector></HeadingPairs><TitlesOfParts><vt:vector size=")XML";
    xml += count;
    xml += R"XML(" baseType="lpstr">)XML";
    for (const OutSheet* sheet : sheets) {
        xml += "<vt:lpstr>";
        appendData(xml, sheet->name);
        xml += "</vt:lpstr>";
    }
    xml += R"XML(</vt:vector></TitlesOfParts><Company></Company><LinksUpToDate>false</LinksUpToDate>)XML"
           R"XML(<SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged>)XML"
           R"XML(<AppVersion>12.0000</AppVersion>)XML"
           R"XML(</Properties>)XML";
    return xml;
}

// The used range as libxlsxwriter states it: from the first to the last row and column written.
struct Extent {
    // SIZE_MAX stands for nothing found yet: as the largest value it gives way to the first index
    // in std::min, and empty() can test for it. The last row and column mean something only when
    // empty() is false.
    std::size_t firstRow = SIZE_MAX;
    std::size_t lastRow = 0;
    std::size_t firstColumn = SIZE_MAX;
    std::size_t lastColumn = 0;

    bool empty() const { return firstRow == SIZE_MAX; }
};

// Cells without output do not count, so trailing cells that are not written do not widen the
// range. Written cells at D2 and B3 give rows 1 to 2 and columns 1 to 3, which writeSheet states
// as B2:D3.
Extent extentOf(const OutSheet& sheet, bool asText) {
    Extent extent;
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        const auto& row = sheet.rows[r];
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (cellOutput(row[c], asText) != CellOutput::None) {
                extent.firstRow = std::min(extent.firstRow, r);
                // Rows are visited in rising order, so the latest one is the last; columns start
                // over in each row and need the maximum.
                extent.lastRow = r;
                extent.firstColumn = std::min(extent.firstColumn, c);
                extent.lastColumn = std::max(extent.lastColumn, c);
            }
        }
    }
    return extent;
}

// The sheet's view: the tab selected or not, and a title row frozen above the rest.
void appendSheetView(std::string& xml, bool selected, bool frozenTitle) {
    // The first piece leaves the sheetView tag open, and the second closes it either way:
    // directly, or around a pane that splits off one row and starts the scrolling part at A2.
    xml += selected ? R"XML(<sheetViews><sheetView tabSelected="1" workbookViewId="0")XML"
                    : R"XML(<sheetViews><sheetView workbookViewId="0")XML";
    xml += frozenTitle ? R"XML(><pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/>)XML"
                         R"XML(<selection pane="bottomLeft"/></sheetView></sheetViews>)XML"
                       : R"XML(/></sheetViews>)XML";
}

// A width in characters as libxlsxwriter stores it: widened by the cell's padding of 5 pixels over
// digits 7 pixels wide, in 1/256 of a digit.
double storedWidth(double width) {
    constexpr double kDigit = 7;
    constexpr double kPadding = 5;
    // A width under one digit scales by the whole 12 pixels, padding included: 0.5 gives 6 pixels,
    // 6 / 7 * 256 cut to 219, and so 0.85546875.
    if (width < 1) {
        return static_cast<double>(static_cast<std::uint16_t>(
                   static_cast<std::uint16_t>(width * (kDigit + kPadding) + 0.5) / kDigit * 256.0)) /
               256.0;
    }
    // A width of 10 gives 70 pixels, 75 with the padding, 75 / 7 * 256 cut to 2742, and so
    // 10.7109375. The inner cast rounds to whole pixels and the outer one cuts off. The result
    // must fit 16 bits: 255 gives 65462, while 256 would already be too large, so callers limit
    // the width first.
    return static_cast<double>(static_cast<std::uint16_t>(
               (static_cast<std::uint16_t>(width * kDigit + 0.5) + kPadding) / kDigit * 256.0)) /
           256.0;
}

// The columns given a width; nothing at all when none is.
void appendColumnWidths(std::string& xml, const std::vector<double>& widths) {
    // The opening tag waits for the first column that has a width, because an empty cols element
    // is not allowed by the schema.
    bool open = false;
    for (std::size_t c = 0; c < widths.size() && c < kXlsxMaxColumns; ++c) {
        // The negated comparison also catches NaN. A column skipped here keeps its place, as the
        // numbers below come from c.
        if (!(widths[c] > 0) || !std::isfinite(widths[c])) {
            continue;  // the default width
        }
        xml += open ? "" : "<cols>";
        open = true;
        xml += "<col min=\"";
        // Each column gets an element of its own, with min and max equal, even when its neighbour
        // has the same width.
        appendCount(xml, c + 1);
        xml += "\" max=\"";
        appendCount(xml, c + 1);
        xml += "\" width=\"";
        appendNumber(xml, storedWidth(std::min(widths[c], kMaxColumnWidth)));
        // libxlsxwriter, as Excel, marks only a width other than the default as chosen.
        xml += widths[c] == kDefaultColumnWidth ? "\"/>" : "\" customWidth=\"1\"/>";
    }
    xml += open ? "</cols>" : "";
}

// Streams one worksheet part: rows without written cells are left out, as libxlsxwriter does.
bool writeSheet(ZipWriter& zip, const OutSheet& sheet, bool asText, const CellStyles& styles, bool selected,
                bool drawing) {
    // The dimension comes before the cells, so the whole sheet is looked through once before any
    // row is written. The caller begins and ends the ZIP entry; here its content is only added.
    const Extent extent = extentOf(sheet, asText);
    std::string xml(kWorksheetStart);
    // A sheet with nothing written still needs a reference, and A1 is the usual one.
    if (extent.empty()) {
        xml += "A1";
    } else {
        appendCellName(xml, extent.firstRow, extent.firstColumn);
        // A single written cell is stated alone, C5 and not C5:C5.
        if (extent.firstRow != extent.lastRow || extent.firstColumn != extent.lastColumn) {
            xml += ':';
            appendCellName(xml, extent.lastRow, extent.lastColumn);
        }
    }
    xml += "\"/>";
    appendSheetView(xml, selected, sheet.titleRow);
    xml += R"XML(<sheetFormatPr defaultRowHeight="15"/>)XML";
    appendColumnWidths(xml, sheet.columnWidths);
    if (extent.empty()) {
        xml += "<sheetData/>";
    } else {
        xml += "<sheetData>";
        // Without a title row this is the same as the body's style, so the loop can take it for
        // row 0 without asking again.
        const std::string titleStyle = styles.attribute(styleOf(asText, sheet.titleRow));
        const std::string bodyStyle = styles.attribute(styleOf(asText, false));
        // The extent was taken from these same rows, so each index up to lastRow exists, and rows
        // outside it hold nothing to write.
        for (std::size_t r = extent.firstRow; r <= extent.lastRow; ++r) {
            const std::string& style = r == 0 ? titleStyle : bodyStyle;
            bool rowOpen = false;
            const auto& row = sheet.rows[r];
            for (std::size_t c = 0; c < row.size(); ++c) {
                const CellOutput output = cellOutput(row[c], asText);
                if (output == CellOutput::None) {
                    continue;
                }
                // The row's tag waits for its first written cell; a row without one leaves nothing
                // behind, not even an empty element.
                if (!rowOpen) {
                    xml += "<row r=\"";
                    appendCount(xml, r + 1);
                    xml += "\">";
                    rowOpen = true;
                }
                xml += "<c r=\"";
                appendCellName(xml, r, c);
                xml += '"';
                // Either empty or an attribute with its own leading space, and the same for the
                // whole row.
                xml += style;
                switch (output) {
                    // Texts stand in the cell itself as inline strings, so the package needs no
                    // table of shared strings and the sheet can be written in one pass.
                    case CellOutput::Text: {
                        const std::string& text = row[c].text;
                        // Without xml:space="preserve" a reader may drop blanks at either end of
                        // the text. front() and back() need at least one character, so this relies
                        // on cellOutput not calling an empty text Text.
                        const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; };
                        xml += blank(text.front()) || blank(text.back())
                                   ? R"XML( t="inlineStr"><is><t xml:space="preserve">)XML"
                                   : R"XML( t="inlineStr"><is><t>)XML";
                        appendText(xml, text);
                        xml += "</t></is></c>";
                        break;
                    }
                    case CellOutput::Number:
                        xml += "><v>";
                        appendNumber(xml, row[c].number);
                        xml += "</v></c>";
                        break;
                    // A blank cell is written for its format alone. None was skipped above and is
                    // named here so that the switch covers it.
                    case CellOutput::Blank:
                    case CellOutput::None:
                        xml += "/>";
                        break;
                }
            }
            if (rowOpen) {
                xml += "</row>";
            }
            // Checked after whole rows, so a chunk can exceed the limit by up to a row. Clearing
            // the string starts the next chunk in the same buffer, and memory use stays far below
            // the size of a large sheet.
            if (xml.size() >= kSheetChunk) {
                if (!zip.add(xml)) {
                    return false;
                }
                xml.clear();
            }
        }
        xml += "</sheetData>";
    }
    xml += kPageMargins;
    if (drawing) {
        // Refers to rId1 of this sheet's relationships part, which writeRelationships writes later
        // for the same sheets that hasDrawing() reports.
        xml += XlsxChartParts::kDrawingElement;
    }
    xml += "</worksheet>";
    // Adds what has gathered since the last full chunk, together with the closing tags.
    return zip.add(xml);
}

// The parts in libxlsxwriter's order.
bool writeParts(ZipWriter& zip, const OutWorkbook& book, const std::vector<const OutSheet*>& sheets,
                const XlsxChartParts& charts, std::time_t created) {
    // Writes a part that is already complete in memory. The steps stop at the first failure,
    // leaving the reason in the ZIP writer's status.
    const PartWriter part = [&](std::string_view name, std::string_view content) {
        return zip.begin(name) && zip.add(content) && zip.end();
    };
    // Has to exist before the first sheet is written: the cells carry the format numbers, although
    // styles.xml itself follows later.
    const CellStyles styles(book, sheets);
    if (!part("[Content_Types].xml", contentTypes(sheets.size(), charts)) || !part("_rels/.rels", kRootRelationships) ||
        !part("xl/_rels/workbook.xml.rels", workbookRelationships(sheets.size()))) {
        return false;
    }
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // Begins and ends the entry around writeSheet, since a sheet may be added in several
        // chunks. The index i means the same sheet to its part name, the text setting and the
        // drawings; the first sheet is the tab selected.
        if (!zip.begin(sheetPartName(i)) ||
            !writeSheet(zip, *sheets[i], sheetCellsAsText(book, i), styles, i == 0, charts.hasDrawing(i)) ||
            !zip.end()) {
            return false;
        }
    }
    // The chain evaluates from left to right and stops at the first false, so the order of the
    // operands is the order in the package, and finish() runs only when each part has gone in.
    return part("xl/workbook.xml", workbookPart(sheets)) && charts.writeChartsAndDrawings(part) &&
           part("xl/theme/theme1.xml", themePart()) && part("xl/styles.xml", styles.part()) &&
           charts.writeRelationships(part) && part("docProps/core.xml", coreProperties(created)) &&
           part("docProps/app.xml", appProperties(sheets)) && zip.finish();
}

// The temporary file, opened again by its name, written unbuffered (ZipWriter hands over large
// chunks) so that each failure is seen where it happens.
class OutputFile {
public:
    // Does not throw when the file cannot be opened: the error is kept for openError(), which the
    // caller must look at before write() or close(), as both use m_file unchecked.
    explicit OutputFile(const std::filesystem::path& path) {
#ifdef _WIN32
        // A path holds wide characters on Windows, hence the wide function. Binary mode matters
        // there too, as text mode would change line ends inside the ZIP.
        m_file = _wfopen(path.c_str(), L"wb");
#else
        m_file = std::fopen(path.c_str(), "wb");
#endif
        if (m_file == nullptr) {
            m_error = lastError();
        } else {
            // Must come before the first write, as setvbuf is only allowed on a stream not used
            // yet.
            std::setvbuf(m_file, nullptr, _IONBF, 0);
        }
    }
    // Closes the file when close() was not reached; after close() the pointer is null, so the
    // stream is not closed twice.
    ~OutputFile() {
        if (m_file != nullptr) {
            std::fclose(m_file);
        }
    }
    // A copy would close the same stream a second time.
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::error_code& openError() const { return m_error; }

    std::error_code write(std::string_view bytes) {
        // A successful call need not reset errno, so it is cleared first; a value found afterwards
        // then comes from this write and not from something earlier.
        errno = 0;
        // A count short of the full size means failure, even if part of the bytes went out.
        if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) {
            return lastError();
        }
        return {};
    }

    std::error_code close() {
        errno = 0;
        const int closed = std::fclose(m_file);
        // The stream is gone after fclose even when it fails, so the pointer is dropped before the
        // result is looked at.
        m_file = nullptr;
        return closed == 0 ? std::error_code{} : lastError();
    }

private:
    static std::error_code lastError() {
        // A failure that left errno at 0 becomes a general I/O error; an error code of 0 would
        // read as success.
        return errno != 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(std::errc::io_error);
    }

    std::FILE* m_file = nullptr;
    std::error_code m_error;
};

// libxlsxwriter's reason for a chart it cannot draw: such a chart is refused as it refuses it.
constexpr const char* kInvalidChart = "Function parameter validation error.";

// The result for failures that come with a reason in words; the other errors speak through their
// code.
WriteResult cannotWrite(std::string reason) {
    WriteResult result;
    result.error = WriteError::CannotWrite;
    result.reason = std::move(reason);
    return result;
}

}  // namespace

WriteResult writeXlsxPackage(const OutWorkbook& book, const ZipWriter::Sink& sink, std::time_t created,
                             std::uint64_t maxSize) {
    // Must outlive charts, which keeps a reference to this vector and not a copy.
    const auto sheets = sheetsToWrite(book);
    for (const OutSheet* sheet : sheets) {
        // The cast matters where char is signed: bytes of a UTF-8 character would be negative
        // there and count as below 0x20. XML 1.0 cannot hold most of these control characters, and
        // tab and line breaks are refused with them.
        const bool control = std::any_of(sheet->name.begin(), sheet->name.end(),
                                         [](char c) { return static_cast<unsigned char>(c) < 0x20; });
        if (control) {
            WriteResult result;
            result.error = WriteError::BadSheetName;
            result.sheet = sheet->name;
            return result;
        }
    }
    // Checked before the ZIP writer exists, so a refused chart sends nothing to the sink.
    const XlsxChartParts charts(book, sheets);
    if (!charts.valid()) {
        return cannotWrite(kInvalidChart);
    }
    ZipWriter zip(sink, maxSize);
    if (writeParts(zip, book, sheets, charts, created)) {
        return {};
    }
    // writeParts says only that something failed; the cause, whether size limit, sink or memory,
    // is read from the ZIP writer.
    switch (zip.status()) {
        case ZipWriter::Status::TooLarge: {
            WriteResult result;
            result.error = WriteError::TooLarge;
            return result;
        }
        case ZipWriter::Status::WriteFailed:
            // The error is the one the sink returned, put into words by systemReason.
            return cannotWrite(systemReason(zip.error()));
        case ZipWriter::Status::NoMemory:
        // Listed with NoMemory so that a false from writeParts ends in an error here, even if the
        // status shows none.
        case ZipWriter::Status::Ok:
            break;
    }
    // The reason reads "out of memory".
    return cannotWrite("内存不足");
}

WriteResult writeXlsxPackage(const OutWorkbook& book, const std::filesystem::path& file) {
    WriteResult result;
    {
        // Lives in a block of its own, so the file is closed before the function returns, on each
        // path through it.
        OutputFile out(file);
        if (out.openError()) {
            result = cannotWrite(systemReason(out.openError()));
        } else {
            // The lambda refers to out, which stays alive until the call has returned. A failed
            // write passes its error code through the ZIP writer back into this result.
            result = writeXlsxPackage(
                book, [&](std::string_view bytes) { return out.write(bytes); }, std::time(nullptr));
            // A close can be the first call to report a full disk, so its error counts as well. It
            // is used only when the package went through, so that an earlier and more telling
            // error is not replaced.
            if (const std::error_code closed = out.close(); closed && result.ok()) {
                result = cannotWrite(systemReason(closed));
            }
        }
    }
    // Set last, because the assignments above replace the whole result; failures name the file
    // too.
    result.path = file;
    return result;
}

}  // namespace quorvel::workbook
