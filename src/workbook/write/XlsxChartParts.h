#pragma once
// The parts that carry an .xlsx workbook's charts: the same XML libxlsxwriter writes for the same
// charts (a clustered or stacked column chart, its title, the value axis's title, range and label
// format, a legend when there is more than one series, the anchor over the sheet's column widths) but
// for the faults listed in XlsxPackage.h, which also touch the copy of the values a chart keeps.
//
// A sheet with charts has one drawing, xl/drawings/drawingD.xml, that anchors each chart at its cell and
// links it to xl/charts/chartN.xml; the sheet links its drawing as rId1 of its own relationships part.
// Drawings are numbered over the sheets with charts in tab order, charts over the drawings in that
// order, a sheet's charts in the order of OutWorkbook::charts.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/write/WorkbookWriter.h"

namespace quorvel::workbook {

// Writes one part of the package, named as in the ZIP file; false when writing failed.
using PartWriter = std::function<bool(std::string_view name, std::string_view content)>;

class XlsxChartParts {
public:
    // The charts of `book`, on the sheets written (sheetsToWrite(book)), which must outlive this.
    XlsxChartParts(const OutWorkbook& book, const std::vector<const OutSheet*>& sheets);

    // False when a chart cannot be drawn: its sheet is not written, it has no series, its last row lies
    // above its first, its rows or columns go past an .xlsx sheet's, or its value axis's range is empty
    // or its step not above 0 (or either not a finite number).
    bool valid() const { return m_valid; }

    // The [Content_Types].xml overrides of the chart and drawing parts.
    void appendContentTypes(std::string& xml) const;

    // When sheet `sheet` has charts, its worksheet links the drawing with this element after the page
    // margins.
    bool hasDrawing(std::size_t sheet) const;
    static constexpr std::string_view kDrawingElement = R"XML(<drawing r:id="rId1"/>)XML";

    // The chart parts, then the drawings: in the package they follow the workbook part.
    bool writeChartsAndDrawings(const PartWriter& write) const;

    // The worksheets' relationships to their drawings, then the drawings' to their charts: in the
    // package they follow the styles.
    bool writeRelationships(const PartWriter& write) const;

private:
    struct Drawing {
        std::size_t sheet = 0;
        bool asText = false;  // whether the sheet's cells, which the charts read, get the text format
        std::vector<const OutChart*> charts;
    };

    const std::vector<const OutSheet*>& m_sheets;
    std::vector<Drawing> m_drawings;
    bool m_valid = true;
};

}  // namespace quorvel::workbook
