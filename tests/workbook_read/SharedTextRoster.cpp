/*
 * Writes the rows of a roster as worksheet XML and passes them with a string table to buildXlsx,
 * so a long name is stored once and the rows refer to it by index. A second helper makes such long
 * text by repeating a pattern and cutting it at a character count.
 */
#include "workbook_read/SharedTextRoster.h"

#include <vector>

#include "text/Gb18030.h"
#include "workbook_read/WorkbookFixtures.h"

namespace quorvel::workbook::fixtures {
namespace {

// An empty type leaves out the t attribute, which makes the value a number; with "s" the value is
// an index into the shared strings.
std::string cell(const std::string& ref, const char* type, const std::string& value) {
    return "<c r=\"" + ref + "\"" + (*type ? std::string(" t=\"") + type + "\"" : "") + "><v>" + value + "</v></c>";
}

}  // namespace

std::string sharedNameRoster(int rows, const std::string& name) {
    // Shared strings 0–5 the titles, 6 the name, 7 男, 8 女.
    const std::vector<std::string> strings = {"学号", "姓名", "性别", "指标分数一", "指标分数二",
                                              "总分", name,   "男",   "女"};
    std::string data = "<row r=\"1\">";
    for (int column = 0; column < 6; ++column) {
        data += cell(std::string(1, static_cast<char>('A' + column)) + "1", "s", std::to_string(column));
    }
    data += "</row>";
    for (int row = 2; row <= rows + 1; ++row) {
        const std::string r = std::to_string(row);
        // Row 2 gets 60 + 2 = 62 and 55 + 2 = 57, total 119.
        const int first = 60 + row % 41;
        const int second = 55 + row % 37;
        data += "<row r=\"" + r + "\">" + cell("A" + r, "", std::to_string(20260000 + row)) + cell("B" + r, "s", "6") +
                cell("C" + r, "s", row % 2 ? "7" : "8") + cell("D" + r, "", std::to_string(first)) +
                cell("E" + r, "", std::to_string(second)) + cell("F" + r, "", std::to_string(first + second)) +
                "</row>";
    }
    return buildXlsx({{"Sheet1", data}}, strings);
}

std::string repeatedText(const std::string& pattern, std::size_t characters) {
    // The pattern must hold at least one character, as its length is both divisor and step. For 10
    // characters of a 3-character pattern the loop appends 4 copies, and the 12 characters are cut
    // to 10.
    const std::size_t length = text::utf8Length(pattern);
    std::string text;
    text.reserve(characters / length * pattern.size() + pattern.size());
    for (std::size_t made = 0; made < characters; made += length) {
        text += pattern;
    }
    return std::string(text::utf8Prefix(text, characters));
}

}  // namespace quorvel::workbook::fixtures
