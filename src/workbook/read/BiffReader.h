#pragma once
// .xls workbooks: the BIFF8 (Excel 97–2003) "Workbook" stream and the BIFF5 (Excel 5.0/95) "Book"
// stream of a compound file ([MS-XLS]; the OpenOffice.org "Microsoft Excel File Format" document for
// BIFF5). All integers are little-endian.
//
// A record is: id (2 bytes), length (2 bytes), body. A body longer than 8224 bytes goes on in
// CONTINUE records (id 003C) that directly follow it; this reader joins them and keeps the seams,
// because a string broken at a seam restates its flags byte at the start of the next part.
//
// The stream holds substreams, each from a BOF record to its EOF record: first the workbook globals,
// then one per sheet at the offset its BOUNDSHEET record gives. Records read (others are skipped):
//   id    name        body
//   0809  BOF         version (2: 0600 BIFF8, 0500 BIFF5), type (2: 0005 globals, 0010 worksheet,
//                     0020 chart, 0040 macro sheet), ...
//   000A  EOF         —
//   002F  FILEPASS    the workbook is encrypted
//   0042  CODEPAGE    code page of BIFF5 byte strings (1252 Windows Latin 1, 936 GBK, ...)
//   0022  DATEMODE    1 = dates count from 1904-01-01
//   041E  FORMAT      format id (2), format code (BIFF8: string with 2-byte length; BIFF5: 1-byte length)
//   00E0  XF          font (2), format id (2), ...; cells name their XF by index
//   00FC  SST         total count (4), unique count (4), strings with rich text and phonetic data
//   0085  BOUNDSHEET  substream offset (4), visibility (1), type (1: 0 worksheet, 1 macro, 2 chart,
//                     6 VB module), name (1-byte length)
//   cell records, all starting with row (2), column (2), XF index (2):
//   00FD  LABELSST    + SST index (4)
//   0204  LABEL       + string (2-byte length)
//   00D6  RSTRING     + string (2-byte length) + formatting runs
//   0203  NUMBER      + IEEE double (8)
//   027E  RK          + RK number (4)
//   00BD  MULRK       row, first column, n × (XF (2), RK (4)), last column (2)
//   0205  BOOLERR     + value (1), 1 = error code / 0 = boolean (1)
//   0201  BLANK       —
//   00BE  MULBLANK    row, first column, n × XF (2), last column (2)
//   0006  FORMULA     + cached result (8), flags (2), ... The result is a double unless its bytes 6–7
//                     are FFFF; then byte 0 says: 0 text (in the STRING record that follows, after
//                     any SHRFMLA/ARRAY/TABLE), 1 boolean (byte 2), 2 error (byte 2), 3 empty text.
//                     Some writers use the older ids 0206 and 0406, with the same layout.
//   0207  STRING      string (2-byte length): the text result of the FORMULA before it
//
// BIFF8 strings: character count (1 or 2 bytes), flags (1: bit 0 = two bytes per character, bit 2 =
// phonetic data follows, bit 3 = rich-text runs follow), [run count (2)], [phonetic size (4)],
// characters (UTF-16LE, or its low bytes only), [runs, 4 bytes each], [phonetic data]. Characters are
// never cut in half at a seam; the part after a seam starts with a new flags byte.
//
// The reader's work is divided: BiffReader.cpp frames the records and reads the cells of each sheet,
// BiffGlobals.cpp the workbook globals, BiffStrings.cpp the shared string table and every text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "workbook/read/BiffRecordBody.h"
#include "workbook/read/ReaderInternal.h"

namespace quorvel::workbook::detail {

enum RecordId : std::uint16_t {
    kFormula = 0x0006,
    kFormulaBiff3 = 0x0206,  // older ids of FORMULA, same layout; some writers still use them
    kFormulaBiff4 = 0x0406,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kMulBlank = 0x00BE,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kBlank = 0x0201,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kArray = 0x0221,
    kTable = 0x0236,
    kRk = 0x027E,
    kFormat = 0x041E,
    kShrFmla = 0x04BC,
    kBof = 0x0809,
};

// "0x1A2B": offsets and ids in messages.
std::string hex(std::size_t value);

// Reads the record stream of a .xls workbook into its worksheets.
class BiffReader {
public:
    BiffReader(std::string_view stream, std::string_view streamName, std::string_view fileName, bool biff8,
               std::size_t maxCells)
        : m_stream(stream), m_streamName(streamName), m_fileName(fileName), m_biff8(biff8), m_maxCells(maxCells) {}

    ReadResult run();

private:
    struct Record {
        std::uint16_t id = 0;
        std::size_t offset = 0;  // of the record header in the stream
        std::size_t next = 0;    // offset of the record after it and its CONTINUE parts
    };
    struct SheetInfo {
        std::uint32_t offset;
        std::string rawName;  // BIFF5: bytes in the code page, decoded once CODEPAGE is known
        std::string name;
    };

    // The sheet being read: its cells so far, its name for messages ("sheet \"Roster\""), and how
    // many cells it may hold before the workbook's limit is passed.
    struct SheetCells {
        SheetBuilder builder;
        std::string where;
        std::size_t budget;
    };

    bool readRecord(std::size_t offset, Record& record);

    // The workbook globals (BiffGlobals.cpp).
    bool readGlobals(std::vector<SheetInfo>& sheets);
    bool readGlobalRecord(const Record& record, std::vector<SheetInfo>& sheets);
    bool readFormat(const Record& record);
    bool readBoundSheet(const Record& record, std::vector<SheetInfo>& sheets);
    bool finishGlobals(std::vector<SheetInfo>& sheets);

    // Texts: the shared string table and the strings of records (BiffStrings.cpp).
    bool readSst();
    bool readString(bool shortLength, std::string& out);
    bool readUnicodeChars(std::size_t count, std::uint8_t flags, std::string& out);
    bool decodeBytes(std::string_view bytes, std::string& out);

    // The cells of a worksheet.
    bool readSheet(const SheetInfo& info, std::size_t& cellBudget, Sheet& out);
    bool readSheetRecords(SheetCells& sheet, std::size_t offset);
    bool readCellRecord(SheetCells& sheet, const Record& record, std::size_t& offset);
    bool readMulRk(SheetCells& sheet, const Record& record);
    bool readLabelSst(SheetCells& sheet, const Record& record);
    bool readLabel(SheetCells& sheet, const Record& record);
    bool readBoolErr(SheetCells& sheet, const Record& record);
    bool readFormula(SheetCells& sheet, const Record& record, std::size_t& offset);
    bool readFormulaResult(const SheetCells& sheet, int row, int column, std::size_t& offset, Cell& cell);
    bool readFormulaText(const SheetCells& sheet, int row, int column, std::size_t& offset, Cell& cell);
    Cell numberCell(double value, std::uint16_t xf) const;
    // Every cell passes these two: they are written here so that they cost no call.
    bool add(SheetCells& sheet, int row, int column, const Cell& cell) {
        sheet.builder.add(row, column, cell);
        return withinBudget(sheet);
    }
    bool withinBudget(const SheetCells& sheet) { return sheet.builder.size() <= sheet.budget || tooManyCells(); }
    bool tooManyCells();
    bool missingSharedString(const SheetCells& sheet, std::string_view b, std::uint32_t index);
    bool shortRecord(const SheetCells& sheet, const Record& record, const char* name, std::size_t size);

    bool damaged(std::string what) {
        m_error = ReadError::Damaged;
        m_message = "\"" + std::string(m_fileName) + "\" is damaged: " + what;
        return false;
    }
    std::string at(const Record& r) const {
        return "the record at offset " + hex(r.offset) + " of the " + std::string(m_streamName) + " stream";
    }

    std::string_view m_stream;
    std::string_view m_streamName;
    std::string_view m_fileName;
    bool m_biff8;
    std::size_t m_maxCells;
    BiffRecordBody m_body;

    int m_codePage = -1;  // -1: no CODEPAGE record
    bool m_1904 = false;
    std::unordered_map<std::uint16_t, bool> m_formatIsDate;  // from FORMAT records
    std::vector<std::uint16_t> m_xfFormat;
    std::vector<bool> m_xfIsDate;
    std::vector<std::string> m_sst;
    std::string m_cellText;  // the text of the cell being read, until the sheet copies it

    ReadError m_error = ReadError::None;
    std::string m_message;
};

}  // namespace quorvel::workbook::detail
