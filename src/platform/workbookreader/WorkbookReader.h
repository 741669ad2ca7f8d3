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
    enum class Type { Empty, Text, Number, Boolean, DateTime, Error };

    Type type = Type::Empty;
    std::string text;   // Text: the UTF-8 text. Error: the error's name as the application shows it, e.g. "#DIV/0!".
    double number = 0;  // Number; for DateTime also the serial number it came from.
    bool boolean = false;
    DateTime dateTime{};
};

// One worksheet. Rows and columns count from 0 (row 0 is the application's row 1, column 0 is A).
//
// The used range runs from the first to the last row and column that hold a value. A cell that only
// carries a format (BLANK and MULBLANK records, an .xlsx <c> without a value), holds the empty text
// (an empty inline string added for formatting, a formula whose result is "") or is a formula
// without a stored result does not count: writers format whole columns down to the sheet's last row,
// and a used range taken from those would be a million rows of nothing. The range comes from the
// cells actually present; a stored size (the .xls DIMENSIONS record, the .xlsx <dimension>) is not
// trusted, since writers get it wrong.
class Sheet {
public:
    struct Entry {
        int row;
        int column;
        Cell cell;
    };

    Sheet() = default;
    Sheet(std::string name, std::vector<Entry> cells, int firstRow, int lastRow, int firstColumn, int lastColumn);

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
    const Cell& cell(int row, int column) const;

    // The cells that hold a value (see above), ordered by row, then column.
    const std::vector<Entry>& cells() const { return m_cells; }

private:
    std::string m_name;
    std::vector<Entry> m_cells;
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
