#pragma once
// The fields of the record's lines and of the fingerprints' canonical forms: UTF-8, one line each,
// fields separated by a tab. A field is escaped so that it holds no tab, CR, LF of its own (\t, \r,
// \n, backslash as \\); a GBK text that is not valid GB18030 is written byte for byte as \xHH. The
// escape is one-to-one, so two different lists of fields never give the same line.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::record {

// A UTF-8 text as one field.
std::string escapedField(std::string_view utf8);
// A GBK text as one field (invalid GB18030 as \xHH bytes).
std::string escapedGbkField(std::string_view gbk);
// The fields joined by tabs, each escaped.
std::string joinedFields(const std::vector<std::string>& utf8Fields);

// The line cut at its tabs, each field unescaped (UTF-8; a \xHH byte as that byte); nullopt when an
// escape is unknown or unfinished.
std::optional<std::vector<std::string>> splitFields(std::string_view line);

// The GBK text of a UTF-8 field as read back (a field that held \xHH bytes gives those bytes).
std::string gbkOf(std::string_view utf8OrBytes);

}  // namespace quorvel::record
