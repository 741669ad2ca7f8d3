/*
 * Builds the chart, drawing and relationship parts of an .xlsx package as strings and hands each
 * to a callback that writes it. The constructor checks the charts against the sheets first, then
 * groups them into drawings, one for each sheet that has charts; if a chart fails the check, no
 * drawing is built. The methods that name or write parts walk m_drawings in the same order and
 * count as they go, so part names, content types and relationship ids agree without being stored.
 * The constants are the fixed XML between the variable pieces, several of them ending inside an
 * open element or attribute, so the order in which chartPart and appendAnchor join them matters.
 */
#include "workbook/write/XlsxChartParts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "workbook/common/CellNames.h"
#include "workbook/write/Validate.h"
#include "workbook/write/XlsxXml.h"

namespace quorvel::workbook {
namespace {

using xlsx::appendCount;

// Leaves c:chartSpace and c:chart open; kChartSpaceEnd closes both.
constexpr std::string_view kChartSpaceStart =
    R"XML(<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )XML"
    R"XML(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )XML"
    R"XML(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><c:lang val="en-US"/>)XML"
    R"XML(<c:chart>)XML";
// Stops inside a:t, so the title's text must follow directly and then kTitleEnd.
constexpr std::string_view kTitleStart =
    R"XML(<c:title><c:tx><c:rich><a:bodyPr/><a:lstStyle/><a:p><a:pPr><a:defRPr/></a:pPr><a:r>)XML"
    R"XML(<a:rPr lang="en-US"/><a:t>)XML";
constexpr std::string_view kTitleEnd = R"XML(</a:t></a:r></a:p></c:rich></c:tx><c:layout/></c:title>)XML";
// This and kStacked leave c:plotArea and c:barChart open for the series. kCategoryAxis closes the
// bar chart once it has named the two axes, and kAxesEnd closes the plot area.
constexpr std::string_view kClustered =
    R"XML(<c:plotArea><c:layout/><c:barChart><c:barDir val="col"/><c:grouping val="clustered"/>)XML";
constexpr std::string_view kStacked =
    R"XML(<c:plotArea><c:layout/><c:barChart><c:barDir val="col"/><c:grouping val="stacked"/>)XML";
// The stacked columns' series overlap entirely.
constexpr std::string_view kOverlap = R"XML(<c:overlap val="100"/>)XML";
// libxlsxwriter gives every chart the same two axis ids: they need only differ within a chart.
constexpr std::string_view kCategoryAxis =
    R"XML(<c:axId val="50010001"/><c:axId val="50010002"/></c:barChart><c:catAx><c:axId val="50010001"/>)XML"
    R"XML(<c:scaling><c:orientation val="minMax"/></c:scaling><c:axPos val="b"/>)XML";
// Numbers as categories are shown in their cells' format.
constexpr std::string_view kLinkedNumberFormat = R"XML(<c:numFmt formatCode="General" sourceLinked="1"/>)XML";
// The first half still belongs to the category axis and closes it, pointing at the value axis it
// crosses. The value axis then begins, and its c:scaling stays open so that appendValueRange can
// put the bounds after the orientation.
constexpr std::string_view kValueAxis =
    R"XML(<c:tickLblPos val="nextTo"/><c:crossAx val="50010002"/><c:crosses val="autoZero"/><c:auto val="1"/>)XML"
    R"XML(<c:lblAlgn val="ctr"/><c:lblOffset val="100"/></c:catAx><c:valAx><c:axId val="50010002"/><c:scaling>)XML"
    R"XML(<c:orientation val="minMax"/>)XML";
// Closes the scaling that kValueAxis left open; the axis title comes next, since the schema wants
// it after the gridlines.
constexpr std::string_view kValueAxisGrid = R"XML(</c:scaling><c:axPos val="l"/><c:majorGridlines/>)XML";
// Leaves c:valAx open, because a c:majorUnit, when the chart sets a step, has to come after
// c:crossBetween.
constexpr std::string_view kValueAxisEnd =
    R"XML(<c:tickLblPos val="nextTo"/><c:crossAx val="50010001"/><c:crosses val="autoZero"/>)XML"
    R"XML(<c:crossBetween val="between"/>)XML";
constexpr std::string_view kAxesEnd = R"XML(</c:valAx></c:plotArea>)XML";
constexpr std::string_view kLegend = R"XML(<c:legend><c:legendPos val="r"/><c:layout/></c:legend>)XML";
constexpr std::string_view kChartSpaceEnd =
    R"XML(<c:plotVisOnly val="1"/></c:chart><c:printSettings><c:headerFooter/>)XML"
    R"XML(<c:pageMargins b="0.75" l="0.7" r="0.7" t="0.75" header="0.3" footer="0.3"/><c:pageSetup/>)XML"
    R"XML(</c:printSettings></c:chartSpace>)XML";

constexpr std::string_view kDrawingStart =
    R"XML(<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" )XML"
    R"XML(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">)XML";
// Ends in the middle of the r:id attribute: the chart's number is appended next, and
// kChartFrameEnd begins with the closing quote.
constexpr std::string_view kChartFrame =
    R"XML(<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/>)XML"
    R"XML(</xdr:xfrm><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">)XML"
    R"XML(<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" )XML"
    R"XML(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" r:id="rId)XML";
constexpr std::string_view kChartFrameEnd =
    R"XML("/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor>)XML";

constexpr std::string_view kRelationshipsStart =
    R"XML(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)XML";
// The common start of the relationship types; appendRelationship completes it with "drawing" or
// "chart".
constexpr std::string_view kRelationshipType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Numbers start at 1. The name has no leading slash, as in the ZIP file; appendContentTypes adds
// the slash that the overrides need.
std::string chartPartName(std::size_t number) { return "xl/charts/chart" + std::to_string(number) + ".xml"; }

std::string drawingPartName(std::size_t number) { return "xl/drawings/drawing" + std::to_string(number) + ".xml"; }

// Serves both the chart's title and the value axis's. An empty title still gives the whole
// element, with no text in its run.
void appendTitle(std::string& xml, std::string_view title) {
    xml += kTitleStart;
    xlsx::appendData(xml, title);
    xml += kTitleEnd;
}

// A sheet name in a reference is quoted (an apostrophe doubled) unless it is all ASCII letters, digits,
// "_" and ".", as libxlsxwriter decides it.
bool needsQuotes(std::string_view sheetName) {
    // Bytes of a non-ASCII character match none of the ranges, whether char is signed or not, so a
    // name with an umlaut is quoted, as is one with a space or hyphen.
    return std::any_of(sheetName.begin(), sheetName.end(), [](char c) {
        const bool plain =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '.';
        return !plain;
    });
}

// The rows first…last of one column, absolute: 'Sheet name'!$A$2:$A$9, or 'Sheet name'!$A$2 for one row.
void appendReference(std::string& xml, std::string_view sheetName, std::size_t column, std::size_t first,
                     std::size_t last) {
    // Put together apart from xml, so that the finished reference, sheet name included, goes
    // through appendData once.
    std::string reference;
    if (needsQuotes(sheetName)) {
        reference += '\'';
        for (const char c : sheetName) {
            reference += c;
            // Bob's becomes 'Bob''s'.
            reference += c == '\'' ? "'" : "";
        }
        reference += '\'';
    } else {
        reference += sheetName;
    }
    // Rows are counted from 0 here and from 1 in the reference: column 0 with rows 1 to 8 gives
    // !$A$2 and then :$A$9.
    for (const std::size_t row : {first, last}) {
        reference += row == first ? "!$" : ":$";
        appendColumnName(reference, column);
        reference += '$';
        appendCount(reference, row + 1);
        // With a single row the second pass would append "!$A$2" again, because the row equals
        // first both times.
        if (first == last) {
            break;
        }
    }
    xlsx::appendData(xml, reference);
}

// One column's rows first…last of a sheet, and whether its cells get the text format: what a series
// reads.
struct Range {
    // A reference, so a Range must not outlive its sheet. The ranges are built by position, so the
    // order of these fields matters to categoryRange and appendSeries.
    const OutSheet& sheet;
    bool asText;
    std::size_t column;
    std::size_t first;
    std::size_t last;

    // Rows may be shorter than the column asked for, and the range may run past the last row; both
    // count as a cell that is not written. The pointer leads into the sheet's own rows.
    const OutCell* cell(std::size_t row) const {
        if (row >= sheet.rows.size() || column >= sheet.rows[row].size() ||
            cellOutput(sheet.rows[row][column], asText) == CellOutput::None) {
            return nullptr;
        }
        return &sheet.rows[row][column];
    }

    // One text cell is enough to make the whole range text. The answer picks the kind of category
    // cache and decides whether the category axis gets a number format, so both must ask about the
    // same range.
    bool holdsText() const {
        for (std::size_t row = first; row <= last; ++row) {
            if (const OutCell* c = cell(row); c != nullptr && cellOutput(*c, asText) == CellOutput::Text) {
                return true;
            }
        }
        return false;
    }
};

// The reference and the copy of its values that a chart keeps, as libxlsxwriter takes them from the
// cells: texts (the categories, when any cell is one) or numbers. A cell not written is left out but
// counted; a blank cell is 0, and so is a text among numbers; a number among texts is itself.
void appendCache(std::string& xml, const Range& range, bool texts) {
    xml += texts ? "<c:strRef><c:f>" : "<c:numRef><c:f>";
    appendReference(xml, range.sheet.name, range.column, range.first, range.last);
    xml += texts ? "</c:f><c:strCache>" : "</c:f><c:numCache><c:formatCode>General</c:formatCode>";
    xml += "<c:ptCount val=\"";
    // Needs first <= last, or the subtraction wraps; drawable() has refused other charts. Rows 1
    // to 8 give 8, however many of them are written.
    appendCount(xml, range.last - range.first + 1);
    xml += "\"/>";
    for (std::size_t row = range.first; row <= range.last; ++row) {
        const OutCell* cell = range.cell(row);
        if (cell == nullptr) {
            // The index of the next point comes from its row and not from a counter, so a gap
            // stays visible: with first 1, skipping row 3 gives the points 0, 1, 3.
            continue;
        }
        xml += "<c:pt idx=\"";
        appendCount(xml, row - range.first);
        xml += "\"><c:v>";
        // cell() has already turned away cells with no output, using the same asText, so the last
        // branch below gets the blank cells and the texts of a numeric cache.
        const CellOutput output = cellOutput(*cell, range.asText);
        if (output == CellOutput::Text && texts) {
            xlsx::appendText(xml, cell->text);
        } else if (output == CellOutput::Number) {
            xlsx::appendNumber(xml, cell->number);
        } else {
            xml += '0';
        }
        xml += "</c:v></c:pt>";
    }
    xml += texts ? "</c:strCache></c:strRef>" : "</c:numCache></c:numRef>";
}

// The one place that says which cells are the categories, shared by the series and the category
// axis.
Range categoryRange(const OutSheet& sheet, bool asText, const OutChart& chart) {
    return Range{sheet, asText, chart.categoryColumn, chart.firstRow, chart.lastRow};
}

// Takes its place in chart.series as both index and order. Each series repeats the category
// reference and cache in full, since the format keeps them per series.
void appendSeries(std::string& xml, const OutSheet& sheet, bool asText, const OutChart& chart, std::size_t index) {
    const OutChart::Series& series = chart.series[index];
    xml += "<c:ser><c:idx val=\"";
    appendCount(xml, index);
    xml += "\"/><c:order val=\"";
    appendCount(xml, index);
    xml += "\"/><c:tx><c:v>";
    xlsx::appendData(xml, series.name);
    xml += "</c:v></c:tx><c:cat>";
    appendCache(xml, categoryRange(sheet, asText, chart), categoryRange(sheet, asText, chart).holdsText());
    xml += "</c:cat><c:val>";
    // Values are cached as numbers even when their cells hold text; such a cell counts as 0.
    appendCache(xml, Range{sheet, asText, series.column, chart.firstRow, chart.lastRow}, false);
    xml += "</c:val></c:ser>";
}

void appendValue(std::string& xml, std::string_view element, double value) {
    xml.append("<c:").append(element).append(" val=\"");
    xlsx::appendNumber(xml, value);
    xml += "\"/>";
}

// The value axis's bounds, when the chart sets them, inside its scaling.
void appendValueRange(std::string& xml, const std::optional<OutChart::ValueAxis>& axis) {
    if (axis) {
        // The schema has max before min, and both after the orientation that kValueAxis wrote.
        appendValue(xml, "max", axis->max);
        appendValue(xml, "min", axis->min);
    }
}

// The value axis's labels: in the chart's own format, else as the cells show the values.
void appendValueLabels(std::string& xml, const std::optional<OutChart::ValueAxis>& axis) {
    if (!axis) {
        xml += kLinkedNumberFormat;
        return;
    }
    xml += "<c:numFmt formatCode=\"";
    xlsx::appendAttribute(xml, axis->numberFormat);
    xml += "\" sourceLinked=\"0\"/>";
}

// Joins the fixed pieces and the variable ones in the order the schema demands. The chart must
// have passed drawable(), because the caches rely on its row order.
std::string chartPart(const OutSheet& sheet, bool asText, const OutChart& chart) {
    const bool stacked = chart.kind == OutChart::Kind::StackedColumn;
    std::string xml(xlsx::kDeclaration);
    xml += kChartSpaceStart;
    appendTitle(xml, chart.title);
    xml += stacked ? kStacked : kClustered;
    for (std::size_t i = 0; i < chart.series.size(); ++i) {
        appendSeries(xml, sheet, asText, chart, i);
    }
    // The overlap belongs after the last series and before the axis ids, which kCategoryAxis
    // begins with.
    if (stacked) {
        xml += kOverlap;
    }
    xml += kCategoryAxis;
    // Asks the same question that chose between a text and a numeric category cache, so the axis
    // gets a number format exactly when the categories are numbers.
    if (!categoryRange(sheet, asText, chart).holdsText()) {
        xml += kLinkedNumberFormat;
    }
    xml += kValueAxis;
    appendValueRange(xml, chart.valueAxis);
    xml += kValueAxisGrid;
    appendTitle(xml, chart.valueTitle);
    appendValueLabels(xml, chart.valueAxis);
    xml += kValueAxisEnd;
    if (chart.valueAxis) {
        appendValue(xml, "majorUnit", chart.valueAxis->step);
    }
    xml += kAxesEnd;
    if (chart.series.size() > 1) {
        xml += kLegend;
    }
    return xml += kChartSpaceEnd;
}

// A column's width in pixels as libxlsxwriter counts it to place a chart: 64 at the default width, else
// the width in digits of 7 pixels and the cell's padding of 5 (a width under one digit scaled whole).
std::uint32_t columnPixels(const OutSheet& sheet, std::size_t column) {
    // The negated comparison also catches NaN, along with zero and negative widths; infinity is
    // left for isfinite.
    if (column >= sheet.columnWidths.size() || !(sheet.columnWidths[column] > 0) ||
        !std::isfinite(sheet.columnWidths[column])) {
        return 64;
    }
    const double width = std::min(sheet.columnWidths[column], kMaxColumnWidth);
    // A width of 10 gives 70 + 5 = 75 pixels, and 0.5 gives 6. The added 0.5 makes the cast round
    // to the nearest pixel.
    return width < 1 ? static_cast<std::uint32_t>(width * 12 + 0.5) : static_cast<std::uint32_t>(width * 7 + 0.5) + 5;
}

// A chart of libxlsxwriter's default size, 480 by 288 pixels, over rows of the default height (20
// pixels) and the sheet's columns: from the top left corner of its cell to where its width and height
// run out, the remainders in EMU (9525 to the pixel).
void appendAnchor(std::string& xml, const OutSheet& sheet, const OutChart& chart, std::size_t number) {
    std::size_t endColumn = chart.anchorColumn;
    std::uint32_t width = 480;
    // With default columns, 480 takes off seven times 64 and leaves 32 pixels in the eighth
    // column. Because of >=, a chart that ends exactly on a column's edge ends at offset 0 of the
    // next. A very narrow column can count 0 pixels, yet the loop still ends: columns beyond the
    // given widths count 64.
    while (width >= columnPixels(sheet, endColumn)) {
        width -= columnPixels(sheet, endColumn++);
    }
    xml += "<xdr:twoCellAnchor><xdr:from><xdr:col>";
    appendCount(xml, chart.anchorColumn);
    xml += "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>";
    appendCount(xml, chart.anchorRow);
    xml += "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>";
    appendCount(xml, endColumn);
    xml += "</xdr:col><xdr:colOff>";
    // The 32 pixels left over with default columns become 304800 EMU.
    appendCount(xml, std::size_t{width} * 9525);
    xml += "</xdr:colOff><xdr:row>";
    // 288 pixels are 14 rows of 20 and 8 more, and 8 times 9525 is the fixed row offset of 76200.
    appendCount(xml, chart.anchorRow + 14);
    xml +=
        "</xdr:row><xdr:rowOff>76200</xdr:rowOff></xdr:to><xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr>"
        "<xdr:cNvPr id=\"";
    // Object ids start at 2 for the first chart and stay distinct within the drawing, as number
    // counts that drawing's charts from 1.
    appendCount(xml, number + 1);
    xml += "\" name=\"Chart ";
    appendCount(xml, number);
    xml += "\"/>";
    xml += kChartFrame;
    // Must be the id that writeRelationships gives this chart in the drawing's relationships part.
    appendCount(xml, number);
    xml += kChartFrameEnd;
}

// The type and target go in unescaped; the callers pass fixed words and paths they build from
// numbers.
void appendRelationship(std::string& xml, std::size_t id, std::string_view type, const std::string& target) {
    xml += "<Relationship Id=\"rId" + std::to_string(id) + "\" Type=\"" + std::string(kRelationshipType) +
           std::string(type) + "\" Target=\"" + target + "\"/>";
}

// Whether libxlsxwriter would draw the chart, and its rows and columns lie within an .xlsx sheet.
bool drawable(const OutChart& chart, std::size_t sheets) {
    // Checks columns here and rows below; with firstRow <= lastRow, the limit on lastRow covers
    // both rows.
    const bool columnsFit = chart.categoryColumn < kXlsxMaxColumns &&
                            std::all_of(chart.series.begin(), chart.series.end(),
                                        [](const OutChart::Series& series) { return series.column < kXlsxMaxColumns; });
    const auto& axis = chart.valueAxis;
    // A chart without its own axis settings passes. The finite checks keep NaN and infinity out of
    // the XML, and min < max refuses equal bounds too.
    const bool axisDrawable = !axis || (std::isfinite(axis->min) && std::isfinite(axis->max) && axis->min < axis->max &&
                                        std::isfinite(axis->step) && axis->step > 0);
    return chart.sheet < sheets && !chart.series.empty() && chart.firstRow <= chart.lastRow &&
           chart.lastRow < kXlsxMaxRows && columnsFit && axisDrawable;
}

}  // namespace

// Checks the charts before it groups them, so when valid() is false there are no drawings at all,
// not a part of them.
XlsxChartParts::XlsxChartParts(const OutWorkbook& book, const std::vector<const OutSheet*>& sheets) : m_sheets(sheets) {
    for (const OutChart& chart : book.charts) {
        if (!drawable(chart, sheets.size())) {
            m_valid = false;
            return;
        }
    }
    for (std::size_t sheet = 0; sheet < sheets.size(); ++sheet) {
        // The sheet is an index into the sheets written, not a number of the drawing: charts on
        // the first and third sheets give two drawings, with sheet 0 and sheet 2.
        Drawing drawing{sheet, sheetCellsAsText(book, sheet), {}};
        for (const OutChart& chart : book.charts) {
            if (chart.sheet == sheet) {
                // Points into book.charts, so that vector must stay unchanged while this object is
                // in use.
                drawing.charts.push_back(&chart);
            }
        }
        if (!drawing.charts.empty()) {
            m_drawings.push_back(std::move(drawing));
        }
    }
}

// Charts are numbered without a break over the drawings, so their total is enough to name the same
// parts that writeChartsAndDrawings writes.
void XlsxChartParts::appendContentTypes(std::string& xml) const {
    std::size_t charts = 0;
    for (const Drawing& drawing : m_drawings) {
        charts += drawing.charts.size();
    }
    for (std::size_t number = 1; number <= charts; ++number) {
        xml += "<Override PartName=\"/" + chartPartName(number) +
               "\" ContentType=\"application/vnd.openxmlformats-officedocument.drawingml.chart+xml\"/>";
    }
    for (std::size_t number = 1; number <= m_drawings.size(); ++number) {
        xml += "<Override PartName=\"/" + drawingPartName(number) +
               "\" ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>";
    }
}

bool XlsxChartParts::hasDrawing(std::size_t sheet) const {
    return std::any_of(m_drawings.begin(), m_drawings.end(), [&](const Drawing& d) { return d.sheet == sheet; });
}

bool XlsxChartParts::writeChartsAndDrawings(const PartWriter& write) const {
    // Runs on from one drawing to the next: two charts on the first sheet and one on the second
    // become chart1, chart2 and chart3.
    std::size_t number = 0;
    for (const Drawing& drawing : m_drawings) {
        for (const OutChart* chart : drawing.charts) {
            if (!write(chartPartName(++number), chartPart(*m_sheets[drawing.sheet], drawing.asText, *chart))) {
                return false;
            }
        }
    }
    for (std::size_t d = 0; d < m_drawings.size(); ++d) {
        std::string xml(xlsx::kDeclaration);
        xml += kDrawingStart;
        for (std::size_t i = 0; i < m_drawings[d].charts.size(); ++i) {
            // The number here restarts at 1 in each drawing, unlike the chart's part number,
            // because it becomes an rId that counts within that drawing's relationships.
            appendAnchor(xml, *m_sheets[m_drawings[d].sheet], *m_drawings[d].charts[i], i + 1);
        }
        if (!write(drawingPartName(d + 1), xml += "</xdr:wsDr>")) {
            return false;
        }
    }
    return true;
}

bool XlsxChartParts::writeRelationships(const PartWriter& write) const {
    for (std::size_t d = 0; d < m_drawings.size(); ++d) {
        std::string xml(xlsx::kDeclaration);
        xml += kRelationshipsStart;
        // The id 1 is what kDrawingElement refers to in the worksheet.
        appendRelationship(xml, 1, "drawing", "../drawings/drawing" + std::to_string(d + 1) + ".xml");
        // Named after the sheet, while the target is named after the drawing: if only the third
        // sheet has charts, sheet3.xml.rels leads to drawing1.xml.
        const std::string name = "xl/worksheets/_rels/sheet" + std::to_string(m_drawings[d].sheet + 1) + ".xml.rels";
        if (!write(name, xml += "</Relationships>")) {
            return false;
        }
    }
    // Counts again from 0 over the same order as writeChartsAndDrawings, so both arrive at the
    // same part numbers.
    std::size_t number = 0;
    for (std::size_t d = 0; d < m_drawings.size(); ++d) {
        std::string xml(xlsx::kDeclaration);
        xml += kRelationshipsStart;
        for (std::size_t i = 0; i < m_drawings[d].charts.size(); ++i) {
            // The id is local to the drawing and the file number is not: after a drawing with two
            // charts, the next one's rId1 leads to chart3.xml.
            appendRelationship(xml, i + 1, "chart", "../charts/chart" + std::to_string(++number) + ".xml");
        }
        if (!write("xl/drawings/_rels/drawing" + std::to_string(d + 1) + ".xml.rels", xml += "</Relationships>")) {
            return false;
        }
    }
    return true;
}

}  // namespace quorvel::workbook
