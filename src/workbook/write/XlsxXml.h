#pragma once
// Text of the .xlsx parts, written as libxlsxwriter writes it but for the faults XlsxPackage.h lists:
// escaping, numbers and cell references, shared by the worksheets and the chart parts.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::workbook::xlsx {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// A cell text as element content: & < > as entities (quotes stay, as Excel writes them), characters XML
// cannot hold, and an "_" that starts _xHHHH_, as _xHHHH_.
void appendText(std::string& out, std::string_view text);

// A name in an attribute value (the workbook's sheet list): & < > " as entities. No control characters.
void appendAttribute(std::string& out, std::string_view text);

// A name as element content (the document properties' list of sheets, chart titles): & < > as
// entities. No control characters.
void appendData(std::string& out, std::string_view text);

// A number as libxlsxwriter prints it ("%.16G"), but with 17 significant digits where 16 do not give
// the same double back. Independent of the locale, unlike printf.
void appendNumber(std::string& out, double value);

void appendCount(std::string& out, std::size_t value);

}  // namespace quorvel::workbook::xlsx
