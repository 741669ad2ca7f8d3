// .csv files: one sheet named "Sheet1" (the name the roster import asks for), one row per record.
//
// Encoding: UTF-8, with or without a byte order mark; otherwise GB18030, which is what the Chinese
// versions of the spreadsheet application save as "CSV". Anything else is refused, never guessed.
// Syntax: RFC 4180 — fields separated by commas, records by CRLF, LF or CR; a field in double quotes
// may hold commas, line breaks and doubled quotes. A quote inside an unquoted field is kept as it is.
//
// A field becomes a number only when it is a plain decimal number: an optional minus, an integer
// part with no leading zero (so "001", a student number that keeps its zeros, stays text), an
// optional fraction and an optional exponent, at most 15 significant digits (an 18-digit identity
// number would lose digits as a number, so it stays text), no blanks, no leading "+" (a telephone
// number like +8613912345678 would lose its sign). Everything else is text; an empty field is no cell.

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "text/Gb18030.h"
#include "workbook/read/ReaderInternal.h"

namespace quorvel::workbook::detail {

namespace {

std::optional<double> plainNumber(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') {
        ++i;
    }
    auto digits = [&] {
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
        }
        return i - start;
    };
    const std::size_t intStart = i;
    const std::size_t intDigits = digits();
    if (intDigits == 0 || (intDigits > 1 && s[intStart] == '0')) {
        return std::nullopt;
    }
    std::size_t significant = s[intStart] == '0' ? 0 : intDigits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        const std::size_t fracStart = i;
        const std::size_t fracDigits = digits();
        if (fracDigits == 0) {
            return std::nullopt;
        }
        if (significant == 0) {
            std::size_t k = fracStart;
            while (k < i && s[k] == '0') {
                ++k;
            }
            significant = i - k;
        } else {
            significant += fracDigits;
        }
    }
    const bool hasExponent = i < s.size() && (s[i] == 'e' || s[i] == 'E');
    if (hasExponent) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        if (digits() == 0) {
            return std::nullopt;
        }
    }
    if (i != s.size() || significant > 15) {
        return std::nullopt;
    }
    if (!hasExponent) {
        if (const auto value = exactDecimal(s)) {
            return value;
        }
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;  // out of the range of a double
    }
    return value;
}

// The commas, CRs and LFs in `text`, eight bytes at a time: a byte equal to c becomes 0 in x = word ^
// c×0101…, and ~(((x & 7F…) + 7F…) | x | 7F…) has the top bit set in exactly the zero bytes of x.
std::size_t fieldEnds(std::string_view text) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
    const auto zeroBytes = [](std::uint64_t x) { return ~(((x & kLow7) + kLow7) | x | kLow7); };
    std::size_t count = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        const std::uint64_t hits =
            zeroBytes(word ^ (kOnes * ',')) | zeroBytes(word ^ (kOnes * '\n')) | zeroBytes(word ^ (kOnes * '\r'));
        count += static_cast<std::size_t>(std::popcount(hits));
    }
    for (; i < text.size(); ++i) {
        count += text[i] == ',' || text[i] == '\n' || text[i] == '\r';
    }
    return count;
}

// How reading the records ended.
enum class CsvEnd { Done, TooLarge, Unclosed };

// The records of CSV text, field by field, into one sheet.
class CsvSheetReader {
public:
    CsvSheetReader(std::string_view text, std::size_t maxCells) : m_text(text), m_maxCells(maxCells) {
        // Every field ends at a comma, a line break or the end, so their count bounds the cells, without a
        // reserve to trim later; a field's text is never longer than its bytes.
        m_builder.reserve(std::min(maxCells + 1, fieldEnds(text) + 1), text.size());
    }

    CsvEnd read();
    int quoteLine() const { return m_quoteLine; }  // where the quoted field that Unclosed reports starts
    Sheet finish() { return m_builder.finish(); }

private:
    std::size_t readQuoted(std::size_t i);
    void append(std::size_t from, std::size_t to);
    bool endField();
    bool endRecord();

    std::string_view m_text;
    std::size_t m_maxCells;
    SheetBuilder m_builder{"Sheet1"};
    int m_row = 0;
    int m_column = 0;
    // The current field is a stretch of the text while it is one (the usual case, also for a quoted
    // field); a doubled quote or a quoted part followed by more characters makes it a copy in m_spliced.
    std::size_t m_fieldStart = 0;
    std::size_t m_fieldEnd = 0;
    bool m_isSpliced = false;
    std::string m_spliced;
    bool m_quoted = false;  // inside the quotes of a field that began with one
    bool m_fieldStarted = false;
    int m_quoteLine = 0;
    int m_line = 1;
};

CsvEnd CsvSheetReader::read() {
    const std::size_t n = m_text.size();
    std::size_t i = 0;
    while (i < n) {
        if (m_quoted) {
            i = readQuoted(i);
            continue;
        }
        const char c = m_text[i];
        if (c == ',') {
            if (!endField()) {
                return CsvEnd::TooLarge;
            }
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (!endRecord()) {
                return CsvEnd::TooLarge;
            }
            i += (c == '\r' && i + 1 < n && m_text[i + 1] == '\n') ? 2 : 1;
            continue;
        }
        if (c == '"' && !m_fieldStarted) {
            m_quoted = true;
            m_fieldStarted = true;
            m_quoteLine = m_line;
            ++i;
            continue;
        }
        // Up to the separator every character is the field's own, a quote included.
        m_fieldStarted = true;
        std::size_t j = i + 1;
        while (j < n && m_text[j] != ',' && m_text[j] != '\n' && m_text[j] != '\r') {
            ++j;
        }
        append(i, j);
        i = j;
    }
    if (m_quoted) {
        return CsvEnd::Unclosed;
    }
    if ((m_fieldStarted || m_column > 0) && !endField()) {
        return CsvEnd::TooLarge;
    }
    return CsvEnd::Done;
}

// Inside the quotes of a field, from m_text[i]: up to the closing quote, or the end of the text when
// there is none. Returns where reading goes on.
std::size_t CsvSheetReader::readQuoted(std::size_t i) {
    const std::size_t n = m_text.size();
    std::size_t j = i;
    while (j < n && m_text[j] != '"') {
        m_line += m_text[j] == '\n' ? 1 : 0;
        ++j;
    }
    append(i, j);
    if (j == n) {
        return n;  // never closed
    }
    if (j + 1 < n && m_text[j + 1] == '"') {
        append(j, j + 1);  // a doubled quote stands for one
        return j + 2;
    }
    m_quoted = false;  // closing quote; any text up to the separator is appended as is
    return j + 1;
}

void CsvSheetReader::append(std::size_t from, std::size_t to) {
    if (from == to) {
        return;
    }
    if (m_isSpliced) {
        m_spliced.append(m_text.data() + from, to - from);
    } else if (m_fieldStart == m_fieldEnd) {
        m_fieldStart = from;
        m_fieldEnd = to;
    } else if (m_fieldEnd == from) {
        m_fieldEnd = to;
    } else {
        m_spliced.assign(m_text.data() + m_fieldStart, m_fieldEnd - m_fieldStart);
        m_spliced.append(m_text.data() + from, to - from);
        m_isSpliced = true;
    }
}

// False when the field's cell is one more than the sheet may hold.
bool CsvSheetReader::endField() {
    const std::string_view field =
        m_isSpliced ? std::string_view(m_spliced) : m_text.substr(m_fieldStart, m_fieldEnd - m_fieldStart);
    if (!field.empty()) {
        Cell cell;
        if (auto number = plainNumber(field)) {
            cell.type = Cell::Type::Number;
            cell.number = *number;
        } else {
            cell.type = Cell::Type::Text;
            cell.text = field;
        }
        m_builder.add(m_row, m_column, cell);
        if (m_builder.size() > m_maxCells) {
            return false;
        }
    }
    m_fieldStart = m_fieldEnd = 0;
    m_isSpliced = false;
    m_spliced.clear();
    m_quoted = false;
    m_fieldStarted = false;
    ++m_column;
    return true;
}

bool CsvSheetReader::endRecord() {
    if ((m_fieldStarted || m_column > 0) && !endField()) {
        return false;
    }
    ++m_row;
    m_column = 0;
    ++m_line;
    return true;
}

}  // namespace

ReadResult readCsv(std::string_view bytes, std::string_view fileName, const ReadLimits& limits) {
    const std::string file = "\"" + std::string(fileName) + "\"";
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
        return failure(ReadError::Unsupported, file + " is UTF-16 text; save it as UTF-8 or GB18030 CSV");
    }
    if (bytes.find('\0') != std::string_view::npos) {
        return failure(ReadError::NotAWorkbook, file + " holds binary data, not comma-separated text");
    }
    std::string converted;
    std::string_view text = bytes;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    if (!isValidUtf8(text)) {
        auto utf8 = text::gb18030ToUtf8(text);
        if (!utf8) {
            return failure(ReadError::NotAWorkbook, file + " is neither UTF-8 nor GB18030 text");
        }
        converted = std::move(*utf8);
        text = converted;
    }
    CsvSheetReader reader(text, limits.maxCells);
    switch (reader.read()) {
        case CsvEnd::TooLarge:
            return failure(ReadError::TooLarge, file + " has more than " + std::to_string(limits.maxCells) + " cells");
        case CsvEnd::Unclosed:
            return failure(ReadError::Damaged, file + " is damaged: the quoted field that starts on line " +
                                                   std::to_string(reader.quoteLine()) + " is never closed");
        case CsvEnd::Done:
            break;
    }
    ReadResult result;
    result.workbook.sheets.push_back(reader.finish());
    return result;
}

}  // namespace quorvel::workbook::detail
