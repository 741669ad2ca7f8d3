// The result types, the shared cell helpers (dates, number formats, error names, UTF-8) and the
// front door that tells the formats apart.

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "text/AsciiCase.h"
#include "text/Gb18030.h"
#include "workbook/read/ReaderInternal.h"

namespace quorvel::workbook {

namespace {

using text::equalsIgnoringAsciiCase;

bool endsWithCsv(std::string_view name) {
    // The length test comes first because size() - 4 would wrap around for a shorter name. A file
    // called just ".csv" counts.
    return name.size() >= 4 && equalsIgnoringAsciiCase(name.substr(name.size() - 4), ".csv");
}

// Days since 1970-01-01 → civil date (proleptic Gregorian), after H. Hinnant's public-domain algorithm.
void civilFromDays(long long z, int& year, int& month, int& day) {
    // Moves the origin to 0000-03-01, so that a year starts in March and the leap day falls at its
    // end. For z = 0 this gives era 4, day 135080 of the era, year 369 of the era and day 306 of
    // that year, which comes out as 1970-01-01.
    z += 719468;
    // Integer division truncates towards zero, so a negative z is first lowered by 146096 to make
    // the era round down. That keeps doe within 0 to 146096.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February are the last months of the March-based year, so they belong to the next
    // civil year.
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// Both bases feed civilFromDays. They lie 1462 days apart, the same difference that
// dateTimeFromSerial uses for its upper limit.
constexpr long long kDays1899_12_30 = -25569;  // days from 1970-01-01 back to 1899-12-30
constexpr long long kDays1904_01_01 = -24107;

}  // namespace

Cell Sheet::cellOf(const Slot& slot) const {
    Cell cell;
    cell.type = slot.type;
    switch (slot.type) {
        case Cell::Type::Text:
        case Cell::Type::Error:
            cell.text = std::string_view(m_texts.data() + slot.payload, slot.size);
            break;
        case Cell::Type::Number:
            cell.number = std::bit_cast<double>(slot.payload);
            break;
        case Cell::Type::Boolean:
            cell.boolean = slot.boolean;
            break;
        case Cell::Type::DateTime:
            cell.number = std::bit_cast<double>(slot.payload);
            cell.dateTime = m_dates[slot.size];
            break;
        case Cell::Type::Empty:
            break;
    }
    return cell;
}

std::ptrdiff_t Sheet::rowIndex(int row) const {
    // A blank sheet has first row 0 and last row -1, so any row is turned away here before the
    // tables are looked at.
    if (row < m_firstRow || row > m_lastRow) {
        return -1;
    }
    if (!m_rowLookup.empty()) {
        // A row inside the used range that holds no cell has -1 in the table, the same answer the
        // search below gives.
        return m_rowLookup[static_cast<std::size_t>(row - m_firstRow)];
    }
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), row);
    return it != m_rows.end() && *it == row ? it - m_rows.begin() : -1;
}

Cell Sheet::cell(int row, int column) const {
    const std::ptrdiff_t index = rowIndex(row);
    if (index < 0) {
        return {};
    }
    // The closing entry of m_rowStarts makes index + 1 valid for the last row too. A row is listed
    // only when it has a slot, so first can be dereferenced below.
    const auto first = m_slots.begin() + m_rowStarts[static_cast<std::size_t>(index)];
    const auto last = m_slots.begin() + m_rowStarts[static_cast<std::size_t>(index) + 1];
    // A roster row has no gaps, so the cell usually sits as far from the row's first as its column is.
    if (column >= first->column && column - first->column < last - first) {
        // With columns 2, 3 and 5 in the row, column 3 is found at first + 1 straight away. Column
        // 5 is three away from the first with only three slots in the row, so it goes to the
        // search.
        const auto guess = first + (column - first->column);
        if (guess->column == column) {
            return cellOf(*guess);
        }
    }
    const auto it =
        std::lower_bound(first, last, column, [](const Slot& slot, int value) { return slot.column < value; });
    return it != last && it->column == column ? cellOf(*it) : Cell{};
}

Sheet::Entry Sheet::Cells::Iterator::operator*() const {
    return Entry{m_sheet->m_rows[m_row], m_sheet->m_slots[m_slot].column, m_sheet->cellOf(m_sheet->m_slots[m_slot])};
}

Sheet::Entry Sheet::Cells::operator[](std::size_t index) const {
    const auto& starts = m_sheet->m_rowStarts;
    // Finds the first row that starts after index and steps back one. With starts 0, 3, 5 and
    // index 3, the search stops at the 5 in position 2, so the cell lies in row entry 1.
    const auto row = std::upper_bound(starts.begin(), starts.end(), index) - starts.begin() - 1;
    const Slot& slot = m_sheet->m_slots[index];
    return Entry{m_sheet->m_rows[static_cast<std::size_t>(row)], slot.column, m_sheet->cellOf(slot)};
}

Sheet::Cells::Iterator& Sheet::Cells::Iterator::operator++() {
    ++m_slot;
    // After the last slot m_row moves on to m_rows.size(), the same state as end(), and the bound
    // on m_row then stops the read of m_rowStarts.
    while (m_row < m_sheet->m_rows.size() && m_sheet->m_rowStarts[m_row + 1] <= m_slot) {
        ++m_row;
    }
    return *this;
}

const Sheet* Workbook::findSheet(std::string_view name) const {
    // The result points into the sheets vector, so it is good only until that vector is changed or
    // destroyed. If several names match, the earliest sheet wins.
    for (const Sheet& sheet : sheets) {
        if (equalsIgnoringAsciiCase(sheet.name(), name)) {
            return &sheet;
        }
    }
    return nullptr;
}

std::string_view describe(ReadError error) {
    switch (error) {
        case ReadError::None:
            return "no error";
        case ReadError::NotFound:
            return "the file does not exist";
        case ReadError::NotAFile:
            return "the path is not a regular file";
        case ReadError::Unreadable:
            return "the file cannot be read";
        case ReadError::NotAWorkbook:
            return "the file is not a workbook";
        case ReadError::Unsupported:
            return "the workbook is of a kind that cannot be read";
        case ReadError::Encrypted:
            return "the workbook is protected with a password";
        case ReadError::Damaged:
            return "the workbook is damaged";
        case ReadError::TooLarge:
            return "the workbook is too large";
    }
    // Reached only by a value outside the enumerators. The views returned here refer to string
    // literals and never expire.
    return "unknown error";
}

namespace detail {

ReadResult failure(ReadError error, std::string message) {
    // The workbook stays default-constructed, so a failed read carries no half-filled sheets.
    ReadResult result;
    result.error = error;
    result.message = std::move(message);
    return result;
}

void SheetBuilder::reserve(std::size_t cells, std::size_t textBytes) {
    // The figures may be estimates: too low only costs reallocations, and finish() trims a large
    // excess. m_slotRows grows in step with m_slots, so it gets the same room.
    m_sheet.m_slots.reserve(cells);
    m_slotRows.reserve(cells);
    m_sheet.m_texts.reserve(textBytes);
}

std::uint64_t SheetBuilder::storeText(std::string_view text) {
    // Hands back an offset rather than a pointer because a later append may move the whole block.
    const std::uint64_t offset = m_sheet.m_texts.size();
    m_sheet.m_texts.append(text);
    return offset;
}

// Both ways of adding a cell end here. m_slotRows[i] is the row of m_slots[i], since a slot itself
// records only its column, so the two vectors must always grow together.
void SheetBuilder::place(int row, int column, const Sheet::Slot& slot) {
    Sheet& sheet = m_sheet;
    if (sheet.m_lastRow < 0) {
        sheet.m_firstRow = sheet.m_lastRow = row;
        sheet.m_firstColumn = sheet.m_lastColumn = column;
    } else {
        const bool after =
            row > m_slotRows.back() || (row == m_slotRows.back() && column > sheet.m_slots.back().column);
        // The comparison is strict, so a repeated position also clears the flag and sends finish()
        // through the sort that drops duplicates. Once cleared, it stays so for the following
        // cells. It has to be worked out before the push, while back() is still the previous cell.
        m_ordered = m_ordered && after;
        sheet.m_firstRow = std::min(sheet.m_firstRow, row);
        sheet.m_lastRow = std::max(sheet.m_lastRow, row);
        sheet.m_firstColumn = std::min(sheet.m_firstColumn, column);
        sheet.m_lastColumn = std::max(sheet.m_lastColumn, column);
    }
    sheet.m_slots.push_back(slot);
    m_slotRows.push_back(row);
}

void SheetBuilder::add(int row, int column, const Cell& cell) {
    // A cell without a value, or with the empty text, is a writer's formatting (a whole column
    // formatted down to the last row) or a formula with nothing to show: it is not kept and does not
    // stretch the used range.
    if (cell.type == Cell::Type::Empty || (cell.type == Cell::Type::Text && cell.text.empty())) {
        return;
    }
    Sheet::Slot slot{column, cell.type, false, 0, 0};
    switch (cell.type) {
        case Cell::Type::Text:
        case Cell::Type::Error:
            slot.size = static_cast<std::uint32_t>(cell.text.size());
            slot.payload = storeText(cell.text);
            break;
        case Cell::Type::Number:
            slot.payload = std::bit_cast<std::uint64_t>(cell.number);
            break;
        case Cell::Type::Boolean:
            slot.boolean = cell.boolean;
            break;
        case Cell::Type::DateTime:
            slot.payload = std::bit_cast<std::uint64_t>(cell.number);
            // The index is taken before the push, so it names the entry about to be added.
            slot.size = static_cast<std::uint32_t>(m_sheet.m_dates.size());
            m_sheet.m_dates.push_back(cell.dateTime);
            break;
        case Cell::Type::Empty:
            break;
    }
    place(row, column, slot);
}

// Stores the text of a shared string once per index and lets later cells point at it. The length
// comes from the text passed each time, so one index must come with the same text on every call.
void SheetBuilder::addShared(int row, int column, std::size_t index, std::string_view text) {
    if (text.empty()) {
        return;  // as add(): the empty text is no value
    }
    if (index >= m_sharedAt.size()) {
        // Growing to at least double keeps rising indexes from resizing on every call: a table of
        // 4 asked for index 4 becomes 8, while index 20 would make it 21.
        m_sharedAt.resize(std::max(index + 1, m_sharedAt.size() * 2), 0);
    }
    if (m_sharedAt[index] == 0) {
        // The offset is kept plus one so that 0 can mean "not stored yet". The first text of a
        // sheet lies at offset 0 and is recorded as 1.
        m_sharedAt[index] = storeText(text) + 1;
    }
    place(row, column,
          Sheet::Slot{column, Cell::Type::Text, false, static_cast<std::uint32_t>(text.size()), m_sharedAt[index] - 1});
}

// Turns the appended cells into the searchable form that Sheet relies on: slots sorted with one
// per position, then the row list, then the optional row table. Each step builds on the one
// before. The used range needs no update, since every position keeps one record.
Sheet SheetBuilder::finish() {
    Sheet& sheet = m_sheet;
    if (!m_ordered) {
        // Order by position, stably, and keep the last record of each position: the survivor is the later one.
        const auto key = [&](std::uint32_t i) {
            // Row in the upper half and column in the lower, so comparing two keys compares rows
            // first. Row 1, column 2 gives 2^32 + 2, which is above every key of row 0.
            return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(m_slotRows[i])) << 32) |
                   static_cast<std::uint32_t>(sheet.m_slots[i].column);
        };
        // Sorts indexes instead of slots, because slots and m_slotRows must be rearranged alike.
        std::vector<std::uint32_t> order(sheet.m_slots.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = static_cast<std::uint32_t>(i);
        }
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
        std::vector<Sheet::Slot> slots;
        std::vector<std::int32_t> rows;
        slots.reserve(order.size());
        rows.reserve(order.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            // Skips a record when the next one has the same position. If records 0 and 2 both lie
            // at A1 and record 1 at B1, the order is 0, 2, 1: record 0 is dropped and 2 and 1
            // remain.
            if (k + 1 < order.size() && key(order[k + 1]) == key(order[k])) {
                continue;
            }
            // Slots are copied with their offsets and date indexes unchanged, which works because
            // m_texts and m_dates are not reordered. What a dropped slot pointed to stays behind
            // unreferenced.
            slots.push_back(sheet.m_slots[order[k]]);
            rows.push_back(m_slotRows[order[k]]);
        }
        sheet.m_slots = std::move(slots);
        m_slotRows = std::move(rows);
    }
    for (std::size_t i = 0; i < sheet.m_slots.size(); ++i) {
        // Equal rows must be adjacent here, or a row would be listed twice. Slots in rows 0, 0, 3
        // give rows 0, 3 and starts 0, 2, with 3 added below as the end.
        if (sheet.m_rows.empty() || sheet.m_rows.back() != m_slotRows[i]) {
            sheet.m_rows.push_back(m_slotRows[i]);
            sheet.m_rowStarts.push_back(static_cast<std::uint32_t>(i));
        }
    }
    // Added for a blank sheet too, so there is always one more start than there are rows.
    sheet.m_rowStarts.push_back(static_cast<std::uint32_t>(sheet.m_slots.size()));
    // A direct row table when it costs no more than a few entries per row that holds cells; a sheet
    // with a handful of cells a million rows apart is searched instead.
    if (!sheet.isBlank()) {
        const auto span = static_cast<std::size_t>(sheet.m_lastRow - sheet.m_firstRow) + 1;
        // Ten rows with cells get a table up to a span of 4 * 10 + 4096 = 4136 rows. From 4137 on
        // the table stays empty and rowIndex() searches m_rows.
        if (span <= 4 * sheet.m_rows.size() + 4096) {
            sheet.m_rowLookup.assign(span, -1);
            for (std::size_t k = 0; k < sheet.m_rows.size(); ++k) {
                sheet.m_rowLookup[static_cast<std::size_t>(sheet.m_rows[k] - sheet.m_firstRow)] =
                    static_cast<std::int32_t>(k);
            }
        }
    }
    // An estimate from the input's size may have reserved far more than the sheet holds.
    if (sheet.m_slots.capacity() - sheet.m_slots.size() > sheet.m_slots.size() / 4) {
        sheet.m_slots.shrink_to_fit();
    }
    if (sheet.m_texts.capacity() - sheet.m_texts.size() > sheet.m_texts.size() / 4) {
        sheet.m_texts.shrink_to_fit();
    }
    m_slotRows = {};
    m_sharedAt = {};
    m_ordered = true;
    // A member is not moved implicitly on return, so without std::move the whole sheet would be
    // copied.
    return std::move(m_sheet);
}

bool isBuiltInDateFormat(int formatId) {
    // Both ends of each range count. Ids 37 to 44 lie between two ranges and are treated as plain
    // numbers.
    return (formatId >= 14 && formatId <= 22) || (formatId >= 27 && formatId <= 36) ||
           (formatId >= 45 && formatId <= 47) || (formatId >= 50 && formatId <= 58);
}

bool isDateFormatCode(std::string_view code) {
    if (equalsIgnoringAsciiCase(code, "General")) {
        return false;
    }
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        switch (c) {
            case '"': {
                const std::size_t close = code.find('"', i + 1);
                if (close == std::string_view::npos) {
                    return false;
                }
                // Left on the closing quote, as the loop's own step then moves past it.
                i = close;
                break;
            }
            case '\\':
            case '_':
            case '*':
                ++i;  // the next character is a literal, a padding width or a fill character
                break;
            case '[': {
                const std::size_t close = code.find(']', i + 1);
                if (close == std::string_view::npos) {
                    return false;
                }
                const std::string_view inside = code.substr(i + 1, close - i - 1);
                // Brackets holding only h, m or s are elapsed time, as in [h]:mm. Others are
                // skipped whole, or the d in [Red] would make a coloured number look like a date.
                const bool elapsed = !inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos;
                if (elapsed) {
                    return true;
                }
                i = close;
                break;
            }
            case 'y':
            case 'Y':
            case 'm':
            case 'M':
            case 'd':
            case 'D':
            case 'h':
            case 'H':
            case 's':
            case 'S':
                return true;
            default:
                break;
        }
    }
    return false;
}

std::optional<DateTime> dateTimeFromSerial(double serial, bool dateMode1904) {
    // 2958466 is 10000-01-01 in the 1900 system; the 1904 system ends 1462 days earlier.
    if (!std::isfinite(serial) || serial < 0 || serial >= (dateMode1904 ? 2958466.0 - 1462 : 2958466.0)) {
        // NaN needs the isfinite test, because both range comparisons are false for it and it
        // would otherwise reach llround.
        return std::nullopt;
    }
    // Rounds to whole seconds before splitting off the day, so the carry reaches the date:
    // 1.9999999 becomes 172800 seconds, which is day 2 at 00:00:00 and not day 1 with 60 seconds.
    const long long totalSeconds = std::llround(serial * 86400.0);
    long long days = totalSeconds / 86400;
    const long long seconds = totalSeconds % 86400;
    long long civilDays = 0;
    if (dateMode1904) {
        civilDays = kDays1904_01_01 + days;
    } else if (days >= 61) {
        // The 1900 system counts a 29 February 1900 that never was, so serials after it sit one
        // day closer to the base. Serial 61 gives 1900-03-01.
        civilDays = kDays1899_12_30 + days;
    } else {
        if (days == 60) {
            // Serial 60 therefore reads as 1900-02-28, the same date as serial 59.
            days = 59;  // the phantom 1900-02-29
        }
        civilDays = kDays1899_12_30 + 1 + days;  // serial 1 = 1900-01-01, serial 0 = 1899-12-31
    }
    DateTime result;
    civilFromDays(civilDays, result.year, result.month, result.day);
    // A serial just below the limit, such as 2958465.9999999, passes the range test and is then
    // rounded up into year 10000.
    if (result.year > 9999) {
        return std::nullopt;
    }
    result.hour = static_cast<int>(seconds / 3600);
    result.minute = static_cast<int>(seconds / 60 % 60);
    result.second = static_cast<int>(seconds % 60);
    return result;
}

std::optional<DateTime> dateTimeFromIso(std::string_view text) {
    std::size_t pos = 0;
    // Reads exactly the given count of digits. pos moves only on success, but out may already be
    // overwritten on failure, so callers give up at once.
    auto number = [&](std::size_t digits, int& out) {
        if (pos + digits > text.size()) {
            return false;
        }
        out = 0;
        for (std::size_t k = 0; k < digits; ++k) {
            const char c = text[pos + k];
            if (c < '0' || c > '9') {
                return false;
            }
            out = out * 10 + (c - '0');
        }
        pos += digits;
        return true;
    };
    // Consumes the character only when it matches, which lets the same helper test for optional
    // parts.
    auto expect = [&](char c) {
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    };
    DateTime result;
    bool hasDate = false;
    // A dash in the fifth place marks a leading date; anything else is read as a time alone.
    if (text.size() >= 10 && text[4] == '-') {
        if (!number(4, result.year) || !expect('-') || !number(2, result.month) || !expect('-') ||
            !number(2, result.day)) {
            return std::nullopt;
        }
        hasDate = true;
        if (!expect('T') && !expect(' ')) {
            if (pos != text.size()) {
                return std::nullopt;
            }
        }
    }
    if (pos < text.size()) {
        if (!number(2, result.hour) || !expect(':') || !number(2, result.minute)) {
            return std::nullopt;
        }
        double fraction = 0;
        if (expect(':')) {
            if (!number(2, result.second)) {
                return std::nullopt;
            }
            if (pos < text.size() && text[pos] == '.') {
                const std::size_t start = pos;
                ++pos;
                while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                    ++pos;
                }
                // The range starts at the point itself, so ".75" parses as 0.75. A point without
                // digits leaves fraction at 0.
                std::from_chars(text.data() + start, text.data() + pos, fraction);
            }
        }
        // A zone designator (Z, +08:00) is ignored: the application stores wall-clock times.
        if (pos < text.size() && text[pos] != 'Z' && text[pos] != '+' && text[pos] != '-') {
            return std::nullopt;
        }
        if (fraction >= 0.5) {
            // Round to the nearest second through the serial arithmetic so the carry is right.
            ++result.second;
        }
    }
    if (!hasDate) {
        // A time alone gets the date that serial 0 has in the 1900 system.
        result.year = 1899;
        result.month = 12;
        result.day = 31;
    }
    // Hour 24 and second 60 are let through on purpose, as the block below carries them over.
    if (result.month < 1 || result.month > 12 || result.day < 1 || result.day > 31 || result.hour > 24 ||
        result.minute > 59 || result.second > 60) {
        return std::nullopt;
    }
    // For 2024-12-31T23:59:59.7 the second has become 60, the total is 86400, and the carry of one
    // day gives 2025-01-01 00:00:00.
    if (result.second == 60 || result.hour == 24) {
        // Carry a rounded-up second or "24:00" into the next minute/day through the calendar.
        long long totalSeconds = result.hour * 3600LL + result.minute * 60LL + result.second;
        long long carryDays = totalSeconds / 86400;
        totalSeconds %= 86400;
        // days_from_civil, the inverse of civilFromDays.
        const int y = result.year - (result.month <= 2 ? 1 : 0);
        const long long era = (y >= 0 ? y : y - 399) / 400;
        const long long yoe = y - era * 400;
        // Counts days from 1 March, matching the March-based year above. 31 December gives (153 *
        // 9 + 2) / 5 + 30 = 305.
        const long long doy = (153 * (result.month + (result.month > 2 ? -3 : 9)) + 2) / 5 + result.day - 1;
        const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        civilFromDays(era * 146097 + doe - 719468 + carryDays, result.year, result.month, result.day);
        result.hour = static_cast<int>(totalSeconds / 3600);
        result.minute = static_cast<int>(totalSeconds / 60 % 60);
        result.second = static_cast<int>(totalSeconds % 60);
    }
    return result;
}

std::optional<std::string_view> errorName(std::uint8_t code) {
    switch (code) {
        case 0x00:
            return "#NULL!";
        case 0x07:
            return "#DIV/0!";
        case 0x0F:
            return "#VALUE!";
        case 0x17:
            return "#REF!";
        case 0x1D:
            return "#NAME?";
        case 0x24:
            return "#NUM!";
        case 0x2A:
            return "#N/A";
        case 0x2B:
            return "#GETTING_DATA";
        default:
            // An unknown code gives no name, which leaves the decision to the caller.
            return std::nullopt;
    }
}

// Converts short plain decimals with one division. Up to 15 digits and powers up to 1e22 are exact
// as doubles, so the quotient is correctly rounded. No result means only that this route does not
// apply, as for "1e5" or "+5".
std::optional<double> exactDecimal(std::string_view text) {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool negative = !text.empty() && text[0] == '-';
    std::int64_t mantissa = 0;
    int digits = 0;  // counted from the first that is not a leading zero
    std::size_t places = 0;
    bool point = false;
    bool any = false;
    for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i) {
        const char c = text[i];
        // A point needs a digit before it, so ".5" is refused. A second point falls through to the
        // digit test and is refused there.
        if (c == '.' && !point && any) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        any = true;
        mantissa = mantissa * 10 + (c - '0');
        // Leading zeros do not count but later ones do: "007" has one digit, "100" has three.
        digits += (mantissa != 0) ? 1 : 0;
        places += point ? 1 : 0;
        // Tested after every digit, so the mantissa stops at 16 digits, far from overflow, and
        // places stays a valid index into kPowers.
        if (digits > 15 || places >= std::size(kPowers)) {
            return std::nullopt;
        }
    }
    if (!any || (point && text.back() == '.')) {
        return std::nullopt;
    }
    // For "-12.50" this is 1250 / 100 = 12.5, negated afterwards. Applying the sign last also
    // keeps "-0" as negative zero.
    const double value = static_cast<double>(mantissa) / kPowers[places];
    return negative ? -value : value;
}

bool isValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        // Eight ASCII bytes at a time: most of a roster is digits, commas and markup.
        std::uint64_t eight = 0;
        // The mask tests the top bit of all eight bytes at once, whatever the byte order. memcpy
        // is used because the position need not be aligned for a 64-bit read.
        if (n - i >= 8 && (std::memcpy(&eight, bytes.data() + i, 8), (eight & 0x8080808080808080u) == 0)) {
            i += 8;
            continue;
        }
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = text::decodeUtf8(bytes, i).length;
        // Length 0 is taken as an invalid sequence. Leaving here is also what ends the loop, since
        // i would no longer advance.
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace detail

ReadResult readWorkbookBytes(std::string_view bytes, std::string_view fileName, Format hint, const ReadLimits& limits) {
    static constexpr char kCompoundSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (bytes.size() > limits.maxFileBytes) {
        return detail::failure(ReadError::TooLarge, "\"" + std::string(fileName) + "\" is larger than " +
                                                        std::to_string(limits.maxFileBytes) + " bytes");
    }
    // substr from 0 simply returns fewer bytes for short input, so no length test is needed.
    if (bytes.substr(0, 8) == std::string_view(kCompoundSignature, 8)) {
        return detail::readXls(bytes, fileName, limits);
    }
    if (bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4) ||
        bytes.substr(0, 4) == std::string_view("PK\x05\x06", 4)) {
        return detail::readXlsx(bytes, fileName, limits);
    }
    // Comes before the test for empty input, so an empty .csv goes to readCsv and is not reported
    // here as empty.
    if (hint == Format::Csv || (hint == Format::Auto && endsWithCsv(fileName))) {
        return detail::readCsv(bytes, fileName, limits);
    }
    const std::string name = "\"" + std::string(fileName) + "\"";
    if (bytes.empty()) {
        return detail::failure(ReadError::NotAWorkbook, name + " is empty");
    }
    // Excel 2.x–4.x wrote the record stream as the whole file, without a compound file around it.
    if (bytes.size() >= 4 && bytes[0] == '\x09' && (bytes[1] == '\x00' || bytes[1] == '\x02' || bytes[1] == '\x04')) {
        return detail::failure(ReadError::Unsupported,
                               name + " is an Excel 2.x–4.x workbook; only Excel 5.0 and later files are read");
    }
    // Only the first 512 bytes are searched, in lower case so that tags match in any case. A tag
    // further on gets the general message below.
    const std::string head = text::asciiLowered(bytes.substr(0, 512));
    if (head.find("<html") != std::string::npos || head.find("<table") != std::string::npos ||
        head.find("<!doctype html") != std::string::npos) {
        return detail::failure(ReadError::NotAWorkbook,
                               name + " is a web page (HTML) saved under a workbook name, not a workbook");
    }
    return detail::failure(ReadError::NotAWorkbook,
                           name + " is not a workbook (neither an .xls compound file nor an .xlsx ZIP archive)");
}

ReadResult readWorkbook(const std::filesystem::path& path, const ReadLimits& limits) {
    const std::string name = path.string();
    const std::string quoted = "\"" + name + "\"";
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // A missing file may also set ec, so that one code is let past and reported as NotFound below.
    if (ec && ec != std::errc::no_such_file_or_directory) {
        return detail::failure(ReadError::Unreadable, quoted + " cannot be read: " + ec.message());
    }
    if (!std::filesystem::exists(status)) {
        return detail::failure(ReadError::NotFound, quoted + " does not exist");
    }
    // status() follows symbolic links, so a link to a regular file is accepted.
    if (!std::filesystem::is_regular_file(status)) {
        return detail::failure(ReadError::NotAFile, quoted + " is not a file");
    }
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        return detail::failure(ReadError::Unreadable, quoted + " cannot be read: " + ec.message());
    }
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    // readWorkbookBytes tests again for callers that bring their own bytes.
    if (size > limits.maxFileBytes) {
        return detail::failure(ReadError::TooLarge,
                               quoted + " is larger than " + std::to_string(limits.maxFileBytes) + " bytes");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return detail::failure(ReadError::Unreadable, quoted + " cannot be opened: " + std::strerror(errno));
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The file may shrink after its size was taken. A short read is reported, since the rest of
    // the buffer would still be zero bytes.
    if (static_cast<std::uintmax_t>(in.gcount()) != size) {
        return detail::failure(ReadError::Unreadable, quoted + " could not be read to its end");
    }
    return readWorkbookBytes(bytes, name, Format::Auto, limits);
}

}  // namespace quorvel::workbook
