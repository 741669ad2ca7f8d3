#pragma once
// The connection text of the import run and the layer that stands in for the spreadsheet driver.
//
// The workbook path goes into the connection text as an ODBC attribute value in braces, with each
// "}" doubled, so a path holding ";", "=", "}" or blanks cannot smuggle in other attributes; the
// text is parsed back by the same rules to find the workbook.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::import {

// "ODBC;DBQ={path};Driver={Microsoft Excel Driver (*.xls)}; " (GBK).
std::string connectionText(std::string_view workbookPath);

// The value of attribute `name` (ASCII case ignored) in an ODBC connection text, braces undone;
// nullopt when absent or malformed.
std::optional<std::string> connectionAttribute(std::string_view connection, std::string_view name);

// "select * from [sheet1$]".
std::string_view sheetQuery();

}  // namespace quorvel::import
