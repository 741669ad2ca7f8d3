#pragma once
// Writing spreadsheet workbooks: the exported report lists and the roster template.
//
// Two formats, both written by our own code. A path whose extension is ".xlsx" (any letter case) gets an
// Office Open XML workbook, charts included (XlsxWriter.h); every other path gets a BIFF8 workbook (the
// ".xls" of Excel 97–2003), which no library on the target system writes. Texts are UTF-8 here; nothing in this module
// knows GBK.
//
// Saving never leaves a half-written file: the workbook goes to a temporary file in the target's folder,
// is flushed to disk, and only then takes the target's name. On any failure the temporary file is
// removed and a file that was already at the target is left exactly as it was.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::workbook {

struct OutCell {
    enum class Kind { Empty, Text, Number };
    Kind kind = Kind::Empty;
    std::string text;   // UTF-8, for Kind::Text
    double number = 0;  // for Kind::Number; must be finite

    static OutCell ofText(std::string utf8) { return OutCell{Kind::Text, std::move(utf8), 0}; }
    static OutCell ofNumber(double value) { return OutCell{Kind::Number, {}, value}; }
};

struct OutSheet {
    OutSheet() = default;
    // A sheet of cells alone, in the spreadsheet program's default layout.
    OutSheet(std::string sheetName, std::vector<std::vector<OutCell>> sheetRows)
        : name(std::move(sheetName)), rows(std::move(sheetRows)) {}

    // 1 to 31 characters, none of : \ / ? * [ ], not beginning or ending with an apostrophe, unique in
    // the workbook regardless of letter case.
    std::string name;
    // rows[r][c] is the cell in spreadsheet row r + 1, column c + 1. Rows may differ in length; Empty
    // cells are not written.
    std::vector<std::vector<OutCell>> rows;
    // The layout a reader of an .xlsx workbook sees (.xls files are written without it, as without
    // charts). columnWidths[c] is column c + 1's width in characters of the default font, 0 (or no
    // entry) leaving it at the default; at most kMaxColumnWidth.
    std::vector<double> columnWidths;
    // Row 1 holds the column titles: bold, and frozen so that the other rows scroll under it.
    bool titleRow = false;
};

// The width of a column nobody sized, and the widest a spreadsheet program shows.
constexpr double kDefaultColumnWidth = 8.43;
constexpr double kMaxColumnWidth = 255;

// A native chart of an .xlsx workbook (.xls files are written without charts): one series per listed
// column over the rows firstRow…lastRow of its sheet, the categories from categoryColumn of the same
// rows. Rows and columns count from 0, as OutSheet::rows does.
struct OutChart {
    enum class Kind { Column, StackedColumn };
    struct Series {
        std::string name;  // UTF-8
        std::size_t column = 0;
    };
    Kind kind = Kind::Column;
    std::size_t sheet = 0;  // index into OutWorkbook::sheets; the chart is placed there and reads its data there
    std::size_t anchorRow = 0;
    std::size_t anchorColumn = 0;
    std::size_t categoryColumn = 0;
    std::size_t firstRow = 0;
    std::size_t lastRow = 0;
    std::vector<Series> series;
    std::string title;       // UTF-8
    std::string valueTitle;  // the value axis, UTF-8
    // The value axis's range, grid step and label format; without it the spreadsheet program chooses
    // (from 0 up, labels as the cells show them).
    struct ValueAxis {
        double min = 0;
        double max = 0;            // above min
        double step = 0;           // above 0
        std::string numberFormat;  // e.g. "0.00"; ASCII
    };
    std::optional<ValueAxis> valueAxis;
};

struct OutWorkbook {
    // In tab order. A workbook without sheets is written with one empty sheet named "Sheet1".
    std::vector<OutSheet> sheets;
    // Every written cell gets the number format "@" (text), so a spreadsheet program keeps what the user
    // types there as text too. An empty text is then written as a blank cell that carries the format.
    bool cellsAsText = false;
    // Indices into sheets of those whose cells keep the general format although cellsAsText is set
    // (figures a chart reads).
    std::vector<std::size_t> generalSheets;
    std::vector<OutChart> charts;
};

// Format limits. A BIFF8 sheet cannot hold more rows or columns than this at all; Excel also refuses
// cell texts longer than kMaxTextLength UTF-16 units in either format.
constexpr std::size_t kXlsMaxRows = 65536;
constexpr std::size_t kXlsMaxColumns = 256;
constexpr std::size_t kXlsxMaxRows = 1048576;
constexpr std::size_t kXlsxMaxColumns = 16384;
constexpr std::size_t kMaxTextLength = 32767;

enum class WriteError {
    None,
    TooManyRows,        // sheet, count, limit (for .xls the message suggests .xlsx)
    TooManyColumns,     // sheet, row, count, limit
    TextTooLong,        // sheet, row, column, count (UTF-16 units), limit
    InvalidText,        // sheet, row, column: the text is not valid UTF-8
    InvalidNumber,      // sheet, row, column: NaN or infinite
    BadSheetName,       // sheet (empty, too long, forbidden character, apostrophe at an end, duplicate; in an
                        // .xlsx also a control character)
    TooLarge,           // the workbook does not fit the file format's size limits
    FolderMissing,      // the target's folder does not exist or is not a folder
    TargetIsDirectory,  // a folder already has the target's name
    CannotCreate,       // the temporary file could not be created in the folder (reason)
    CannotWrite,        // writing or flushing failed, e.g. the disk is full (reason)
    CannotReplace,      // the finished file could not take the target's name (reason)
};

// The outcome of a save, or of building a workbook in memory (then path is empty). Only the fields that
// the error's comment names are set; rows and columns are counted from 1.
struct WriteResult {
    WriteError error = WriteError::None;
    std::filesystem::path path;
    std::string sheet;       // UTF-8
    std::size_t row = 0;     // 1-based
    std::size_t column = 0;  // 1-based
    std::size_t count = 0;   // the offending number (rows, columns, characters)
    std::size_t limit = 0;   // what the format allows
    std::string reason;      // from the system, for file errors, in UTF-8

    bool ok() const { return error == WriteError::None; }
};

// A sentence in Chinese (UTF-8) that names the file (when there is one), the place in the workbook
// and the reason, e.g. "无法保存“D:/x.xls”：工作表“Sheet1”有 70000 行，超过 .xls 文件的上限 65536 行。
// 请改为保存成 .xlsx 文件。" Empty for success.
std::string describe(const WriteResult& result);

// The reason alone, without file or place.
std::string describe(WriteError error);

// The complete BIFF8 .xls file in memory. nullopt when the workbook cannot be written, with `result`
// saying why (its path stays empty).
std::optional<std::string> xlsBytes(const OutWorkbook& book, WriteResult& result);

// Writes the workbook to `target`, atomically (see the top of this file): .xlsx by extension, else .xls.
// A sheet that is too long for .xls is refused and no file is made or touched.
WriteResult saveWorkbook(const OutWorkbook& book, const std::filesystem::path& target);

// True when `target` would be saved as .xlsx.
bool isXlsxPath(const std::filesystem::path& target);

// The roster template: sheets Sheet1 (a title row 学号 姓名 性别 指标分数一 指标分数二 总分 and 200 made-up
// students), Sheet2 and Sheet3 (empty). The same content every time.
OutWorkbook rosterTemplateWorkbook();

// That workbook as a BIFF8 file of exactly kRosterTemplateSize bytes (a 512-byte header, one FAT sector,
// one directory sector and 92 sectors of workbook stream), identical on every call.
constexpr std::size_t kRosterTemplateSize = 48640;
std::string rosterTemplateImage();

}  // namespace quorvel::workbook
