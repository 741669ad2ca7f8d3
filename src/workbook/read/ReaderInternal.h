#pragma once
// Shared by the format readers of this folder; not part of the public interface.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/libraries/Libzip.h"
#include "text/Gb18030.h"
#include "workbook/read/WorkbookReader.h"

namespace quorvel::workbook::detail {

// Collects one sheet's cells as they come, in any order; finish() sorts them and drops all but the
// last of duplicate positions, so a later record for a cell wins as it does in the application.
// Texts are copied into the sheet's own block as they are added: a caller's buffer may be reused at once.
class SheetBuilder {
public:
    explicit SheetBuilder(std::string name) { m_sheet.m_name = std::move(name); }

    // Room for about `cells` cells and `textBytes` bytes of text, so that a large sheet is not copied
    // while it grows. An estimate from the input's size may be generous: pages never written cost no
    // memory.
    void reserve(std::size_t cells, std::size_t textBytes = 0);
    // Adds a cell; one without a value (Empty, or the empty text) is dropped and leaves the used
    // range as it is.
    void add(int row, int column, const Cell& cell);
    // Adds a text cell whose text is entry `index` of a shared string table: a string the sheet uses
    // again and again is stored once.
    void addShared(int row, int column, std::size_t index, std::string_view text);
    std::size_t size() const { return m_sheet.m_slots.size(); }
    Sheet finish();

private:
    void place(int row, int column, const Sheet::Slot& slot);
    std::uint64_t storeText(std::string_view text);

    Sheet m_sheet;
    std::vector<std::int32_t> m_slotRows;   // the row of each slot, until finish() indexes them
    std::vector<std::uint64_t> m_sharedAt;  // shared string index → its offset in the texts + 1, 0 when not yet stored
    bool m_ordered = true;                  // every cell so far came after the one before it
};

// Built-in number formats that show a date or a time: 14–22 and 45–47 everywhere, 27–36 and 50–58 in
// the Chinese, Japanese and Korean versions of the application (e.g. 31 is yyyy"年"m"月"d"日").
bool isBuiltInDateFormat(int formatId);

// True when a number format code shows a date or time: it has one of y m d h s outside quoted
// literals, escaped characters, fill and padding characters and [..] brackets, or an elapsed-time
// bracket such as [h] or [mm].
bool isDateFormatCode(std::string_view code);

// The date and time a serial number stands for, rounded to the nearest second; nullopt for values
// no date format can show (negative, not finite, past 9999-12-31).
// 1900 system: serial 1 is 1900-01-01; the application counts a 29 February 1900 that never was as
// serial 60, which comes back as 1900-02-28 so that no impossible date leaves this function; serials
// from 61 on are true days since 1899-12-30. Serial 0 (a time of day alone) is dated 1899-12-31.
// 1904 system: serial 0 is 1904-01-01.
std::optional<DateTime> dateTimeFromSerial(double serial, bool dateMode1904);

// An ISO 8601 date, date-time or time of day ("2024-09-01", "2024-09-01T08:30:15.5Z", "08:30"), as
// in the .xlsx cell type "d". A zone suffix is ignored. nullopt when malformed.
std::optional<DateTime> dateTimeFromIso(std::string_view text);

// The error name of a BIFF error code ("#DIV/0!"), or nullopt for a code the application never writes.
std::optional<std::string_view> errorName(std::uint8_t code);

// A plain decimal ("-12", "85.5", "0.25") of at most 15 digits and at most 22 after the point, as the
// nearest double: such a number and its power of ten are exact doubles, so one correctly rounded
// division gives what from_chars gives, at a fraction of the cost. nullopt for any other form (an
// exponent, a sign other than a leading minus, more digits), which the caller parses in full.
std::optional<double> exactDecimal(std::string_view text);

// UTF-8 helpers: encode one code point (an invalid one becomes U+FFFD); strict validation, which
// accepts exactly what text::decodeUtf8 decodes (no overlong form, no surrogate, nothing past U+10FFFF).
using text::appendUtf8;
bool isValidUtf8(std::string_view bytes);

ReadResult readXls(std::string_view bytes, std::string_view fileName, const ReadLimits& limits);
ReadResult readXlsx(std::string_view bytes, std::string_view fileName, const ReadLimits& limits);
// As readXlsx, unpacking through `library` (the test seam for libzip missing).
ReadResult readXlsxWith(const libzip::Library& library, std::string_view bytes, std::string_view fileName,
                        const ReadLimits& limits);
ReadResult readCsv(std::string_view bytes, std::string_view fileName, const ReadLimits& limits);

ReadResult failure(ReadError error, std::string message);

}  // namespace quorvel::workbook::detail
