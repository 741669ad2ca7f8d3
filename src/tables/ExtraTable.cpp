/*
 * Stores the roster's extra columns in a small binary file and turns cell text into numbers and
 * value lists. The file is a fixed header, then the columns, then the rows, with every text
 * preceded by its length. serializeExtraTable and parseExtraTable must agree on this layout field
 * by field, since nothing in the file marks where a field begins. Reading accepts a file
 * completely or not at all, and writing always replaces it as a whole.
 */
#include "tables/ExtraTable.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unordered_set>

#include "text/Gb18030.h"

namespace quorvel::tables {
namespace {

constexpr std::string_view kMagic = "WEXT";
constexpr std::uint32_t kVersion = 1;
// These codes are stored in the file, so changing one would alter the meaning of tables already
// saved.
constexpr std::uint32_t kSubjectCode = 1, kCategoryCode = 2;
// The magic takes 4 bytes, and version, column count and row count take 4 each.
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kNumberSize = 4;

// The low byte goes first on every machine: 258 is written as 02 01 00 00.
void putNumber(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

// The length counts bytes, not characters, and no terminator follows: "ab" takes 6 bytes. A text
// may therefore hold any byte.
void putText(std::string& out, std::string_view text) {
    putNumber(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// Reads the file front to back; every read checks what is left, so a damaged count or length stops
// at the end of the bytes with the place it was read from.
class Reader {
public:
    // Only a view is kept, so the bytes must outlive the reader; the texts it returns are copies.
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}

    // Cannot wrap below zero, because m_at moves only after a check against what is left.
    std::size_t left() const { return m_bytes.size() - m_at; }
    std::size_t offset() const { return m_at; }

    std::optional<std::uint32_t> number() {
        if (left() < kNumberSize) {
            return std::nullopt;
        }
        // Read as unsigned, so that a byte from 0x80 up does not spread its sign into the higher
        // bits.
        const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.data() + m_at);
        m_at += kNumberSize;
        return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
    }
    std::optional<std::string> text() {
        const auto length = number();
        // The length is compared with what is left instead of being added to the position, so a
        // huge length cannot overflow. On failure the position stands just after the length.
        if (!length || *length > left()) {
            return std::nullopt;
        }
        std::string out(m_bytes.substr(m_at, *length));
        m_at += *length;
        return out;
    }

private:
    std::string_view m_bytes;
    std::size_t m_at = 0;
};

std::string at(const Reader& reader, const std::string& what) {
    return what + " at offset " + std::to_string(reader.offset());
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference may be held.
const std::string& blankCategoryText() {
    static const std::string blank = text::gbk("（空）");
    return blank;
}

// The whole cell must be a number: "87.5" gives 8750, while "87.5 " and an empty cell are missing.
// from_chars also reads "inf" and "nan", which isfinite turns away.
std::int32_t subjectHundredths(std::string_view cell) {
    double value = 0;
    const auto [end, code] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
    if (cell.empty() || code != std::errc() || end != cell.data() + cell.size() || !std::isfinite(value)) {
        return kMissingHundredths;
    }
    // The lowest value stands for missing, so a number that low is held one above it.
    const double hundredths = std::round(value * 100);
    // The limits are tested while the value is still a double, because converting one out of range
    // is undefined. 30000000 would be 3000000000 hundredths and is held at 2147483647.
    if (hundredths >= static_cast<double>(INT32_MAX)) {
        return INT32_MAX;
    }
    if (hundredths <= static_cast<double>(kMissingHundredths + 1)) {
        return kMissingHundredths + 1;
    }
    return static_cast<std::int32_t>(hundredths);
}

// Values keep the order in which they first appear: B, A, B gives B, A. The set holds views into
// the table's cells, which spares copying repeated values.
std::vector<std::string> distinctValues(const ExtraTable& table, std::size_t column) {
    std::vector<std::string> values;
    std::unordered_set<std::string_view> seen;
    for (const auto& row : table.cells) {
        if (column < row.size() && seen.insert(row[column]).second) {
            values.push_back(row[column]);
        }
    }
    return values;
}

std::string serializeExtraTable(const ExtraTable& table) {
    std::string out(kMagic);
    putNumber(out, kVersion);
    putNumber(out, static_cast<std::uint32_t>(table.columns.size()));
    putNumber(out, static_cast<std::uint32_t>(table.cells.size()));
    for (const ExtraColumn& column : table.columns) {
        putNumber(out, column.kind == ExtraColumn::Kind::Subject ? kSubjectCode : kCategoryCode);
        putText(out, column.title);
    }
    // The cells decide how many rows there are, and a row without a number gets an empty one. No
    // cell count is stored per row, so each row must have exactly as many cells as there are
    // columns, or the file cannot be read back.
    for (std::size_t row = 0; row < table.cells.size(); ++row) {
        putText(out, row < table.numbers.size() ? std::string_view(table.numbers[row]) : std::string_view());
        for (const std::string& cell : table.cells[row]) {
            putText(out, cell);
        }
    }
    return out;
}

std::optional<ExtraTable> parseExtraTable(std::string_view bytes, std::string& error) {
    if (bytes.size() < kHeaderSize || bytes.substr(0, kMagic.size()) != kMagic) {
        error = bytes.size() < kHeaderSize ? "shorter than its 16-byte header" : "no extra table (bad magic)";
        return std::nullopt;
    }
    // The size test above guarantees the 12 bytes of these three numbers, so they are used below
    // without checking for nullopt.
    Reader reader(bytes.substr(kMagic.size()));
    const auto version = reader.number();
    const auto columnCount = reader.number();
    const auto rowCount = reader.number();
    if (*version != kVersion) {
        error = "version " + std::to_string(*version) + " is not " + std::to_string(kVersion);
        return std::nullopt;
    }
    // Every column takes 8 bytes at least and every row 4 per text: a count past that is damage, and
    // is refused before anything is reserved for it.
    const std::size_t width = std::size_t{*columnCount} + 1;
    if (*columnCount == 0 || *columnCount > reader.left() / (2 * kNumberSize) ||
        *rowCount > reader.left() / (width * kNumberSize)) {
        error = "column count " + std::to_string(*columnCount) + " or row count " + std::to_string(*rowCount) +
                " does not fit in the file";
        return std::nullopt;
    }
    ExtraTable table;
    table.columns.reserve(*columnCount);
    for (std::uint32_t column = 0; column < *columnCount; ++column) {
        const auto kind = reader.number();
        // An unknown code is refused rather than skipped, since the column could not be given a
        // kind.
        if (!kind || (*kind != kSubjectCode && *kind != kCategoryCode)) {
            error = at(reader, "unknown column kind");
            return std::nullopt;
        }
        auto title = reader.text();
        if (!title) {
            error = at(reader, "column title past the end");
            return std::nullopt;
        }
        table.columns.push_back(
            {std::move(*title), *kind == kSubjectCode ? ExtraColumn::Kind::Subject : ExtraColumn::Kind::Category});
    }
    table.numbers.reserve(*rowCount);
    table.cells.reserve(*rowCount);
    for (std::uint32_t row = 0; row < *rowCount; ++row) {
        auto number = reader.text();
        std::vector<std::string> cells;
        cells.reserve(*columnCount);
        // Stops at the first text that cannot be read; the short row is then caught by the test
        // after the loop, which also covers an unreadable number.
        while (number && cells.size() < *columnCount) {
            auto cell = reader.text();
            if (!cell) {
                break;
            }
            cells.push_back(std::move(*cell));
        }
        if (!number || cells.size() < *columnCount) {
            error = at(reader, "row " + std::to_string(row + 1) + " past the end");
            return std::nullopt;
        }
        table.numbers.push_back(std::move(*number));
        table.cells.push_back(std::move(cells));
    }
    // Counts and content must use up the bytes exactly, so a count that is too low is noticed as
    // well.
    if (reader.left() != 0) {
        error = at(reader, "bytes after the last row");
        return std::nullopt;
    }
    return table;
}

std::optional<ExtraTable> readExtraTable(const DataPaths& paths, std::string& error) {
    // Callers tell the two empty results apart by this text: nullopt with an empty error means
    // there is no table, and with a message that it could not be used.
    error.clear();
    const std::filesystem::path path = paths.extras();
    std::error_code code;
    // Links are not followed, so one with a missing target is not taken for an absent table but
    // fails below as unreadable.
    if (std::filesystem::symlink_status(path, code).type() == std::filesystem::file_type::not_found) {
        return std::nullopt;
    }
    // Asked separately because on some systems a folder can be opened as a stream and would then
    // look like an unreadable or damaged file.
    if (std::filesystem::is_directory(path, code)) {
        error = displayPath(path) + ": is a folder";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.is_open() || in.bad()) {
        error = displayPath(path) + ": cannot be read";
        return std::nullopt;
    }
    std::string why;
    auto table = parseExtraTable(bytes, why);
    if (!table) {
        error = displayPath(path) + ": damaged: " + why;
    }
    return table;
}

bool writeExtraTable(const DataPaths& paths, const ExtraTable& table, std::string& error, DiskSpace* space) {
    // The table is serialized completely before replaceFile is called.
    return replaceFile(paths.extras(), serializeExtraTable(table), error, space);
}

bool removeExtraTable(const DataPaths& paths, std::string& error) {
    std::error_code code;
    // A folder of that name is not ours to remove, even an empty one.
    if (std::filesystem::symlink_status(paths.extras(), code).type() == std::filesystem::file_type::directory) {
        error = displayPath(paths.extras()) + ": cannot remove the file: is a folder";
        return false;
    }
    // Removing a file that is not there is no error, so the call succeeds when there was no table.
    // A link is removed itself and its target stays.
    std::filesystem::remove(paths.extras(), code);
    if (code) {
        error = displayPath(paths.extras()) + ": cannot remove the file: " + code.message();
        return false;
    }
    return true;
}

}  // namespace quorvel::tables
