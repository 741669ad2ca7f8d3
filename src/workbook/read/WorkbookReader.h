#pragma once
// Reads a roster workbook into typed cells: Excel 97–2003 (.xls, BIFF8) and Excel 5.0/95 (BIFF5) in a
// compound file, Office Open XML (.xlsx) and comma-separated text (.csv).
//
// Every text that comes out is UTF-8. Nothing here throws: a file that cannot be read gives an error
// value with a message that names the file and, for a damaged file, the place of the damage. A value
// is never guessed: a cell that cannot be decoded fails the whole read instead of coming back wrong.
//
// Limits (ReadLimits), each an error (TooLarge) rather than a slow death: by default a file of more
// than 512 MiB, an .xlsx whose parts unpack to more than 512 MiB, more than 4 million cells.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::workbook {

struct DateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

struct Cell {
    enum class Type : std::uint8_t { Empty, Text, Number, Boolean, DateTime, Error };

    Type type = Type::Empty;
    bool boolean = false;
    // Text: the UTF-8 text. Error: the error's name as the application shows it, e.g. "#DIV/0!".
    // A cell handed out by a Sheet views that sheet's own storage: it stays valid as long as the sheet
    // does, so copy the text into a std::string to keep it longer.
    std::string_view text;
    double number = 0;  // Number; for DateTime also the serial number it came from.
    DateTime dateTime{};
};

namespace detail {
class SheetBuilder;
}

// One worksheet. Rows and columns count from 0 (row 0 is the application's row 1, column 0 is A).
//
// The used range runs from the first to the last row and column that hold a value. A cell that only
// carries a format (BLANK and MULBLANK records, an .xlsx <c> without a value), holds the empty text
// (an empty inline string added for formatting, a formula whose result is "") or is a formula
// without a stored result does not count: writers format whole columns down to the sheet's last row,
// and a used range taken from those would be a million rows of nothing. The range comes from the
// cells actually present; a stored size (the .xls DIMENSIONS record, the .xlsx <dimension>) is not
// trusted, since writers get it wrong.
//
// Storage is compact, since a roster of 100,000 students is 600,000 cells: the texts of a sheet lie
// in one block, each cell is a small fixed record that points into it, and a row index finds a row's
// cells at once, so cell() costs the same on the last row as on the first.
class Sheet {
public:
    struct Entry {
        int row;
        int column;
        Cell cell;
    };

    // The cells that hold a value, ordered by row, then column; each Entry is made as it is reached.
    class Cells {
    public:
        class Iterator {
        public:
            Entry operator*() const;
            Iterator& operator++();
            bool operator==(const Iterator& other) const { return m_slot == other.m_slot; }

        private:
            friend class Cells;
            Iterator(const Sheet* sheet, std::size_t slot, std::size_t row)
                : m_sheet(sheet), m_slot(slot), m_row(row) {}
            const Sheet* m_sheet;
            std::size_t m_slot;
            std::size_t m_row;  // index into the sheet's rows of the row m_slot lies in
        };

        Iterator begin() const { return Iterator(m_sheet, 0, 0); }
        Iterator end() const { return Iterator(m_sheet, m_sheet->m_slots.size(), m_sheet->m_rows.size()); }
        std::size_t size() const { return m_sheet->m_slots.size(); }
        bool empty() const { return size() == 0; }
        // The index-th cell (from 0, below size()), found through the row index.
        Entry operator[](std::size_t index) const;

    private:
        friend class Sheet;
        explicit Cells(const Sheet* sheet) : m_sheet(sheet) {}
        const Sheet* m_sheet;
    };

    Sheet() = default;

    const std::string& name() const { return m_name; }

    bool isBlank() const { return m_lastRow < 0; }  // no cell record at all
    int firstUsedRow() const { return isBlank() ? 0 : m_firstRow; }
    int lastUsedRow() const { return m_lastRow; }   // -1 when blank
    int rowCount() const { return m_lastRow + 1; }  // last used row + 1; 0 when blank
    int firstUsedColumn() const { return isBlank() ? 0 : m_firstColumn; }
    int lastUsedColumn() const { return m_lastColumn; }   // -1 when blank
    int columnCount() const { return m_lastColumn + 1; }  // last used column + 1; 0 when blank
    // Columns of the used range, from the first to the last that holds a value: 0 when blank.
    int usedColumnCount() const { return isBlank() ? 0 : m_lastColumn - m_firstColumn + 1; }

    // The cell at (row, column); an Empty cell for a position without a value, also outside the sheet.
    // Its text views this sheet (see Cell).
    Cell cell(int row, int column) const;

    // The cells that hold a value (see above), ordered by row, then column.
    Cells cells() const { return Cells(this); }

private:
    friend class detail::SheetBuilder;

    // One cell with a value. Text and Error: `size` bytes at `payload` in m_texts. Number: the bits of
    // the double in `payload`. DateTime: the serial's bits in `payload`, the date at m_dates[size].
    struct Slot {
        std::int32_t column;
        Cell::Type type;
        bool boolean;
        std::uint32_t size;
        std::uint64_t payload;
    };

    Cell cellOf(const Slot& slot) const;
    std::ptrdiff_t rowIndex(int row) const;  // into m_rows, or -1

    std::string m_name;
    std::string m_texts;
    std::vector<Slot> m_slots;  // by row, then column
    std::vector<DateTime> m_dates;
    std::vector<std::int32_t> m_rows;        // the rows that hold a cell, ascending
    std::vector<std::uint32_t> m_rowStarts;  // m_rows.size() + 1 entries: where each row's slots begin
    std::vector<std::int32_t> m_rowLookup;   // row − first row → index into m_rows or −1; empty when sparse
    int m_firstRow = 0;
    int m_lastRow = -1;
    int m_firstColumn = 0;
    int m_lastColumn = -1;
};

struct Workbook {
    std::vector<Sheet> sheets;  // worksheets in the workbook's order; chart sheets and macro sheets are left out

    // The first sheet whose name equals `name` without regard to ASCII case, or nullptr.
    const Sheet* findSheet(std::string_view name) const;
};

enum class ReadError {
    None,
    NotFound,      // no file at the path
    NotAFile,      // the path names a directory or another non-regular file
    Unreadable,    // the file exists but could not be read (permissions, I/O error)
    NotAWorkbook,  // the bytes are none of the formats read here
    Unsupported,   // a kind not read here: Excel 2.x–4.x files, BIFF5 texts in code pages other than 936/1252
    Encrypted,     // protected with a password to open
    Damaged,       // a known format whose structure is broken; the message says where
    TooLarge,      // over one of the limits above
};

// A short English description of the error kind, e.g. "the workbook is damaged".
std::string_view describe(ReadError error);

enum class Format { Auto, Xls, Xlsx, Csv };

struct ReadResult {
    Workbook workbook;  // empty unless error is None
    ReadError error = ReadError::None;
    std::string message;  // empty on success; else names the file and what is wrong, and where

    bool ok() const { return error == ReadError::None; }
};

inline constexpr std::size_t kMaxFileBytes = std::size_t{512} << 20;
inline constexpr std::size_t kMaxUnpackedBytes = std::size_t{512} << 20;
inline constexpr std::size_t kMaxCells = 4'000'000;

// The limits a read enforces; the defaults suit every roster. Smaller ones are for tests and fuzzing.
struct ReadLimits {
    std::size_t maxFileBytes = kMaxFileBytes;
    std::size_t maxUnpackedBytes = kMaxUnpackedBytes;  // .xlsx: all parts read, unpacked
    std::size_t maxCells = kMaxCells;                  // cells with a value, all sheets together
};

// Reads the file at `path`. The format is found from the content: a compound file is read as .xls,
// a ZIP archive as .xlsx; other content is read as .csv only when the file name ends in ".csv"
// (any case), and is otherwise not a workbook.
ReadResult readWorkbook(const std::filesystem::path& path, const ReadLimits& limits = {});

// As readWorkbook, on bytes already in memory. `fileNameForMessages` appears in messages and, with
// Format::Auto, decides whether unrecognised content is tried as .csv. A hint of Xls or Xlsx never
// overrides what the content is; a hint of Csv reads any content that is not a compound file or a ZIP
// archive as .csv.
ReadResult readWorkbookBytes(std::string_view bytes, std::string_view fileNameForMessages, Format hint = Format::Auto,
                             const ReadLimits& limits = {});

}  // namespace quorvel::workbook
