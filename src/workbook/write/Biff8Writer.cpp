// BIFF8 workbook stream. Every record is: id (2 bytes), data length (2 bytes, at most 8224), data.
// Numbers are little-endian. The stream is the globals substream followed by one substream per sheet:
//
//   Globals                                   Each sheet
//   BOF            0x0809  dt 0x0005          BOF             0x0809  dt 0x0010
//   INTERFACEHDR   0x00E1  codepage 1200      INDEX           0x020B  rows, DBCELL positions
//   MMS            0x00C1                     CALCMODE … SETUP        calculation and page defaults
//   INTERFACEEND   0x00E2                     DEFCOLWIDTH     0x0055
//   WRITEACCESS    0x005C  user, 112 bytes    DIMENSIONS      0x0200  used range
//   CODEPAGE       0x0042  1200 (UTF-16)      per block of 32 rows:
//   DSF            0x0161                       ROW           0x0208  one per row that has cells
//   TABID          0x013D  sheet ids            cells         LABELSST 0x00FD, NUMBER 0x0203,
//   WINDOWPROTECT, PROTECT, PASSWORD,                         BLANK 0x0201
//   PROT4REV, PROT4REVPASS: all off             DBCELL        0x00D7  offsets of the rows' cells
//   WINDOW1        0x003D                     WINDOW2         0x023E
//   BACKUP, HIDEOBJ, DATEMODE (1900),         EOF             0x000A
//   PRECISION, REFRESHALL, BOOKBOOL
//   FONT ×5        0x0031
//   FORMAT         0x041E  currency formats and 49 "@"
//   XF ×17         0x00E0  15 style XFs, cell XF 15 (general), cell XF 16 (text "@")
//   STYLE          0x0293  Normal
//   USESELFS       0x0160
//   BOUNDSHEET     0x0085  per sheet, with the stream position of its BOF
//   COUNTRY        0x008C
//   SST            0x00FC  shared strings, continued in CONTINUE 0x003C records
//   EXTSST         0x00FF  where every dsst-th string starts
//   EOF            0x000A
//
// Shared strings (XLUnicodeRichExtendedString without runs): cch (2), flags (1: 0 = one byte per
// character, all below U+0100; 1 = UTF-16LE), characters. A string's cch and flags never straddle records;
// when its characters do, the CONTINUE record starts with the flags byte again. A surrogate pair is never
// split across records.
//
// Readers stop at the last sheet's EOF, so zero bytes after it are a safe way to pad the stream to a
// size (4096 bytes at least, so that the compound file needs no mini stream).

#include "workbook/write/Biff8Writer.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "workbook/common/LittleEndian.h"
#include "workbook/write/CompoundFile.h"
#include "workbook/write/Utf.h"
#include "workbook/write/Validate.h"

namespace quorvel::workbook {
namespace {

constexpr std::size_t kMaxRecordData = 8224;
constexpr std::size_t kRowsPerBlock = 32;
// Sheets beyond this would overflow the single TABID record.
constexpr std::size_t kMaxSheets = kMaxRecordData / 2;

enum Record : std::uint16_t {
    kBof = 0x0809,
    kEof = 0x000A,
    kInterfaceHdr = 0x00E1,
    kMms = 0x00C1,
    kInterfaceEnd = 0x00E2,
    kWriteAccess = 0x005C,
    kCodePage = 0x0042,
    kDsf = 0x0161,
    kTabId = 0x013D,
    kWindowProtect = 0x0019,
    kProtect = 0x0012,
    kPassword = 0x0013,
    kProt4Rev = 0x01AF,
    kProt4RevPass = 0x01BC,
    kWindow1 = 0x003D,
    kBackup = 0x0040,
    kHideObj = 0x008D,
    kDateMode = 0x0022,
    kPrecision = 0x000E,
    kRefreshAll = 0x01B7,
    kBookBool = 0x00DA,
    kFont = 0x0031,
    kFormat = 0x041E,
    kXf = 0x00E0,
    kStyle = 0x0293,
    kUsesElfs = 0x0160,
    kBoundSheet = 0x0085,
    kCountry = 0x008C,
    kSst = 0x00FC,
    kContinue = 0x003C,
    kExtSst = 0x00FF,
    kIndex = 0x020B,
    kCalcMode = 0x000D,
    kCalcCount = 0x000C,
    kRefMode = 0x000F,
    kIteration = 0x0011,
    kDelta = 0x0010,
    kSaveRecalc = 0x005F,
    kPrintHeaders = 0x002A,
    kPrintGridlines = 0x002B,
    kGridSet = 0x0082,
    kGuts = 0x0080,
    kDefaultRowHeight = 0x0225,
    kWsBool = 0x0081,
    kHeader = 0x0014,
    kFooter = 0x0015,
    kHCenter = 0x0083,
    kVCenter = 0x0084,
    kSetup = 0x00A1,
    kDefColWidth = 0x0055,
    kDimensions = 0x0200,
    kRow = 0x0208,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kBlank = 0x0201,
    kDbCell = 0x00D7,
    kWindow2 = 0x023E,
};

constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint16_t kUtf16CodePage = 1200;
constexpr std::uint16_t kChina = 86;
constexpr std::uint16_t kGeneralXf = 15;
constexpr std::uint16_t kTextXf = 16;
constexpr std::uint16_t kTextFormat = 49;  // built-in "@"
// 12.75 pt in twips: the standard row height for the 10-point font below.
constexpr std::uint16_t kRowHeight = 255;
constexpr std::size_t kRowRecordSize = 4 + 16;

std::size_t beginRecord(std::string& out, std::uint16_t id) {
    const std::size_t start = out.size();
    putU16(out, id);
    putU16(out, 0);
    return start;
}

void endRecord(std::string& out, std::size_t start) {
    patchU16(out, start + 2, static_cast<std::uint16_t>(out.size() - start - 4));
}

void record16(std::string& out, std::uint16_t id, std::uint16_t value) {
    putU16(out, id);
    putU16(out, 2);
    putU16(out, value);
}

void emptyRecord(std::string& out, std::uint16_t id) {
    putU16(out, id);
    putU16(out, 0);
}

bool needsWide(std::u16string_view s) {
    return std::any_of(s.begin(), s.end(), [](char16_t u) { return u >= 0x100; });
}

void putUnits(std::string& out, std::u16string_view s, bool wide) {
    for (char16_t u : s) {
        if (wide) {
            putU16(out, u);
        } else {
            out.push_back(static_cast<char>(u));
        }
    }
}

// XLUnicodeString (2-byte length) or ShortXLUnicodeString (1-byte length), flags, characters.
void putString(std::string& out, std::u16string_view s, bool shortLength) {
    const bool wide = needsWide(s);
    if (shortLength) {
        putU8(out, static_cast<std::uint8_t>(s.size()));
    } else {
        putU16(out, static_cast<std::uint16_t>(s.size()));
    }
    putU8(out, wide ? 1 : 0);
    putUnits(out, s, wide);
}

std::u16string utf16(std::string_view utf8) {
    std::u16string out;
    appendUtf16(utf8, out);  // validated before
    return out;
}

// BOF: BIFF version, substream type, build and year (16 bits each), then the file history flags and the
// lowest BIFF version that has saved the file (32 bits each).
void putBof(std::string& out, std::uint16_t type) {
    const std::size_t r = beginRecord(out, kBof);
    putU16(out, kBiff8);
    putU16(out, type);
    putU16(out, 0x0DBB);      // build
    putU16(out, 0x07CC);      // 1996
    putU32(out, 0x00000009);  // fWin | fWinAny
    putU32(out, 0x00000006);  // lowest BIFF version that has read the file
    endRecord(out, r);
}

// The shared string table: unique texts in order of first use, and the SST index of every text cell in
// the order the sheets are written.
struct SharedStrings {
    std::vector<std::string_view> unique;
    std::vector<std::uint32_t> refs;
};

SharedStrings collectStrings(const std::vector<const OutSheet*>& sheets, bool cellsAsText) {
    SharedStrings sst;
    std::unordered_map<std::string_view, std::uint32_t> index;
    for (const OutSheet* sheet : sheets) {
        for (const auto& row : sheet->rows) {
            for (const OutCell& cell : row) {
                if (cellOutput(cell, cellsAsText) != CellOutput::Text) {
                    continue;
                }
                const auto [it, added] = index.try_emplace(cell.text, static_cast<std::uint32_t>(sst.unique.size()));
                if (added) {
                    sst.unique.push_back(cell.text);
                }
                sst.refs.push_back(it->second);
            }
        }
    }
    return sst;
}

// A record whose data may run past 8224 bytes and goes on in CONTINUE records.
class ContinuedRecord {
public:
    ContinuedRecord(std::string& out, std::uint16_t id) : m_out(out), m_start(beginRecord(out, id)) {}
    ~ContinuedRecord() { endRecord(m_out, m_start); }
    ContinuedRecord(const ContinuedRecord&) = delete;
    ContinuedRecord& operator=(const ContinuedRecord&) = delete;

    std::size_t room() const { return kMaxRecordData - (m_out.size() - m_start - 4); }
    std::size_t start() const { return m_start; }
    void next() {
        endRecord(m_out, m_start);
        m_start = beginRecord(m_out, kContinue);
    }

private:
    std::string& m_out;
    std::size_t m_start;
};

// SST and EXTSST. `out` holds the stream from its first byte, so its positions are stream positions.
void putSharedStrings(std::string& out, const SharedStrings& sst) {
    const auto unique = static_cast<std::uint32_t>(sst.unique.size());
    // Excel's bucket size: every dsst-th string is indexed, at least 8 strings a bucket.
    const std::uint32_t dsst = std::max<std::uint32_t>(unique / 128 + 1, 8);
    std::vector<std::pair<std::uint32_t, std::uint16_t>> buckets;  // stream position, offset in record
    {
        ContinuedRecord rec(out, kSst);
        putU32(out, static_cast<std::uint32_t>(sst.refs.size()));
        putU32(out, unique);
        std::u16string units;
        for (std::uint32_t k = 0; k < unique; ++k) {
            units.clear();
            appendUtf16(sst.unique[k], units);
            const bool wide = needsWide(units);
            const std::size_t unit = wide ? 2 : 1;
            const char flags = wide ? 1 : 0;
            // cch and flags, and at least one character, start in the same record.
            if (rec.room() < 3 + unit) {
                rec.next();
            }
            if (k % dsst == 0) {
                buckets.emplace_back(static_cast<std::uint32_t>(out.size()),
                                     static_cast<std::uint16_t>(out.size() - rec.start()));
            }
            putU16(out, static_cast<std::uint16_t>(units.size()));
            out.push_back(flags);
            std::size_t done = 0;
            while (done < units.size()) {
                std::size_t take = std::min(rec.room() / unit, units.size() - done);
                if (take < units.size() - done && take > 0 && units[done + take - 1] >= 0xD800 &&
                    units[done + take - 1] <= 0xDBFF) {
                    --take;  // keep the surrogate pair together
                }
                if (take == 0) {
                    rec.next();
                    out.push_back(flags);
                    continue;
                }
                putUnits(out, std::u16string_view(units).substr(done, take), wide);
                done += take;
            }
        }
    }
    const std::size_t r = beginRecord(out, kExtSst);
    putU16(out, static_cast<std::uint16_t>(dsst));
    for (const auto& [position, offset] : buckets) {
        putU32(out, position);
        putU16(out, offset);
        putU16(out, 0);
    }
    endRecord(out, r);
}

// Arial, the classic default: every reader knows its metrics (Gnumeric warns about fonts it does not
// know), and Excel shows Chinese characters through its font linking.
void putFont(std::string& out) {
    const std::size_t r = beginRecord(out, kFont);
    putU16(out, 200);     // 10 pt, in twentieths of a point
    putU16(out, 0);       // not italic, not struck out
    putU16(out, 0x7FFF);  // automatic colour
    putU16(out, 400);     // normal weight
    putU16(out, 0);       // no super- or subscript
    putU8(out, 0);        // no underline
    putU8(out, 0);        // family
    putU8(out, 0);        // character set
    putU8(out, 0);
    putString(out, u"Arial", true);
    endRecord(out, r);
}

void putFormat(std::string& out, std::uint16_t index, std::u16string_view code) {
    const std::size_t r = beginRecord(out, kFormat);
    putU16(out, index);
    putString(out, code, false);
    endRecord(out, r);
}

// XF, 20 bytes: ifnt, ifmt, protection and parent (fLocked 0x1, fStyle 0x4, parent in bits 4–15),
// alignment (bottom, 0x20), rotation, indent byte, used-attribute flags byte (for a cell XF a set bit
// means "mine, not the style's": 0x04 number format), borders (8 bytes, none), colours (automatic).
void putXf(std::string& out, std::uint16_t font, std::uint16_t format, bool style, std::uint8_t used) {
    const std::size_t r = beginRecord(out, kXf);
    putU16(out, font);
    putU16(out, format);
    putU16(out, style ? 0xFFF5 : 0x0001);
    putU8(out, 0x20);
    putU8(out, 0);
    putU8(out, 0);
    putU8(out, used);
    putU32(out, 0);
    putU32(out, 0);
    putU16(out, 0x20C0);  // pattern colours 64 and 65: system foreground and background
    endRecord(out, r);
}

void putGlobals(std::string& out, const std::vector<const OutSheet*>& sheets, const SharedStrings& sst,
                std::vector<std::size_t>& sheetPositionFields) {
    putBof(out, 0x0005);
    record16(out, kInterfaceHdr, kUtf16CodePage);
    record16(out, kMms, 0);
    emptyRecord(out, kInterfaceEnd);

    {
        const std::size_t r = beginRecord(out, kWriteAccess);
        putString(out, u"Quorvel", false);
        out.append(112 - (out.size() - r - 4), ' ');
        endRecord(out, r);
    }
    record16(out, kCodePage, kUtf16CodePage);
    record16(out, kDsf, 0);
    {
        const std::size_t r = beginRecord(out, kTabId);
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            putU16(out, static_cast<std::uint16_t>(i + 1));
        }
        endRecord(out, r);
    }
    record16(out, kWindowProtect, 0);
    record16(out, kProtect, 0);
    record16(out, kPassword, 0);
    record16(out, kProt4Rev, 0);
    record16(out, kProt4RevPass, 0);
    {
        const std::size_t r = beginRecord(out, kWindow1);
        putU16(out, 0x0168);  // position and size in twips
        putU16(out, 0x001E);
        putU16(out, 0x4000);
        putU16(out, 0x2580);
        putU16(out, 0x0038);  // scroll bars and sheet tabs shown
        putU16(out, 0);       // first sheet active
        putU16(out, 0);       // first sheet tab shown
        putU16(out, 1);       // one sheet selected
        putU16(out, 600);     // tab area width, per mille
        endRecord(out, r);
    }
    record16(out, kBackup, 0);
    record16(out, kHideObj, 0);
    record16(out, kDateMode, 0);
    record16(out, kPrecision, 1);
    record16(out, kRefreshAll, 0);
    record16(out, kBookBool, 0);

    // Font index 4 does not exist in BIFF; five records fill 0–3 and 5.
    for (int i = 0; i < 5; ++i) {
        putFont(out);
    }
    // The locale's currency formats Excel always stores, then "@" stated for its built-in index.
    putFormat(out, 5, u"\"¥\"#,##0;\"¥\"\\-#,##0");
    putFormat(out, 6, u"\"¥\"#,##0;[Red]\"¥\"\\-#,##0");
    putFormat(out, 7, u"\"¥\"#,##0.00;\"¥\"\\-#,##0.00");
    putFormat(out, 8, u"\"¥\"#,##0.00;[Red]\"¥\"\\-#,##0.00");
    putFormat(out, 42, u"_ \"¥\"* #,##0_ ;_ \"¥\"* \\-#,##0_ ;_ \"¥\"* \"-\"_ ;_ @_ ");
    putFormat(out, 41, u"_ * #,##0_ ;_ * \\-#,##0_ ;_ * \"-\"_ ;_ @_ ");
    putFormat(out, 44, u"_ \"¥\"* #,##0.00_ ;_ \"¥\"* \\-#,##0.00_ ;_ \"¥\"* \"-\"??_ ;_ @_ ");
    putFormat(out, 43, u"_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * \"-\"??_ ;_ @_ ");
    putFormat(out, kTextFormat, u"@");

    // Style XF 0 is Normal; 1–14 are the outline styles Excel expects to find, using fonts 1 and 2.
    putXf(out, 0, 0, true, 0x00);
    for (std::uint16_t i = 1; i < 15; ++i) {
        putXf(out, i <= 2 ? 1 : (i <= 4 ? 2 : 0), 0, true, 0xF4);
    }
    putXf(out, 0, 0, false, 0x00);            // 15: general cells
    putXf(out, 0, kTextFormat, false, 0x04);  // 16: text cells
    {
        const std::size_t r = beginRecord(out, kStyle);
        putU16(out, 0x8000);  // built-in, XF 0
        putU8(out, 0);        // Normal
        putU8(out, 0xFF);
        endRecord(out, r);
    }
    record16(out, kUsesElfs, 1);

    for (const OutSheet* sheet : sheets) {
        const std::size_t r = beginRecord(out, kBoundSheet);
        sheetPositionFields.push_back(out.size());
        putU32(out, 0);  // patched with the sheet's BOF position
        putU8(out, 0);   // visible
        putU8(out, 0);   // worksheet
        putString(out, utf16(sheet->name), true);
        endRecord(out, r);
    }
    {
        const std::size_t r = beginRecord(out, kCountry);
        putU16(out, kChina);
        putU16(out, kChina);
        endRecord(out, r);
    }
    putSharedStrings(out, sst);
    emptyRecord(out, kEof);
}

void putSheetDefaults(std::string& out) {
    record16(out, kCalcMode, 1);  // automatic
    record16(out, kCalcCount, 100);
    record16(out, kRefMode, 1);  // A1
    record16(out, kIteration, 0);
    {
        const std::size_t r = beginRecord(out, kDelta);
        putF64(out, 0.001);
        endRecord(out, r);
    }
    record16(out, kSaveRecalc, 1);
    record16(out, kPrintHeaders, 0);
    record16(out, kPrintGridlines, 0);
    record16(out, kGridSet, 1);
    {
        const std::size_t r = beginRecord(out, kGuts);
        out.append(8, '\0');
        endRecord(out, r);
    }
    {
        const std::size_t r = beginRecord(out, kDefaultRowHeight);
        putU16(out, 0);
        putU16(out, kRowHeight);
        endRecord(out, r);
    }
    record16(out, kWsBool, 0x04C1);
    emptyRecord(out, kHeader);
    emptyRecord(out, kFooter);
    record16(out, kHCenter, 0);
    record16(out, kVCenter, 0);
    {
        const std::size_t r = beginRecord(out, kSetup);
        putU16(out, 9);       // A4
        putU16(out, 100);     // scale
        putU16(out, 1);       // first page number
        putU16(out, 1);       // fit to width
        putU16(out, 1);       // fit to height
        putU16(out, 0x0002);  // portrait
        putU16(out, 600);     // dpi
        putU16(out, 600);
        putF64(out, 0.5);  // header margin, inches
        putF64(out, 0.5);  // footer margin
        putU16(out, 1);    // copies
        endRecord(out, r);
    }
}

struct RowSpan {
    std::uint16_t first = 0;
    std::uint16_t end = 0;  // one past the last written column; 0 when the row writes nothing
};

void putSheet(std::string& out, const OutSheet& sheet, bool firstSheet, bool cellsAsText,
              const std::uint32_t*& sstRef) {
    const std::uint16_t xf = cellsAsText ? kTextXf : kGeneralXf;
    std::vector<RowSpan> spans(sheet.rows.size());
    std::size_t firstRow = 0;
    std::size_t endRow = 0;
    std::uint16_t firstCol = 0xFFFF;
    std::uint16_t endCol = 0;
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        const auto& row = sheet.rows[r];
        RowSpan& span = spans[r];
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (cellOutput(row[c], cellsAsText) == CellOutput::None) {
                continue;
            }
            if (span.end == 0) {
                span.first = static_cast<std::uint16_t>(c);
            }
            span.end = static_cast<std::uint16_t>(c + 1);
        }
        if (span.end != 0) {
            if (endRow == 0) {
                firstRow = r;
            }
            endRow = r + 1;
            firstCol = std::min(firstCol, span.first);
            endCol = std::max(endCol, span.end);
        }
    }
    if (endRow == 0) {
        firstCol = 0;
    }

    putBof(out, 0x0010);

    const std::size_t firstBlock = firstRow / kRowsPerBlock;
    const std::size_t blocks = endRow == 0 ? 0 : (endRow - 1) / kRowsPerBlock - firstBlock + 1;
    const std::size_t index = beginRecord(out, kIndex);
    putU32(out, 0);
    putU32(out, static_cast<std::uint32_t>(firstRow));
    putU32(out, static_cast<std::uint32_t>(endRow));
    const std::size_t defColWidthField = out.size();
    putU32(out, 0);
    const std::size_t dbCellFields = out.size();
    out.append(4 * blocks, '\0');
    endRecord(out, index);

    putSheetDefaults(out);
    patchU32(out, defColWidthField, static_cast<std::uint32_t>(out.size()));
    record16(out, kDefColWidth, 8);
    {
        const std::size_t r = beginRecord(out, kDimensions);
        putU32(out, static_cast<std::uint32_t>(firstRow));
        putU32(out, static_cast<std::uint32_t>(endRow));
        putU16(out, firstCol);
        putU16(out, endCol);
        putU16(out, 0);
        endRecord(out, r);
    }

    std::vector<std::size_t> firstCellOfRow;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t blockStart = (firstBlock + b) * kRowsPerBlock;
        const std::size_t blockEnd = std::min(blockStart + kRowsPerBlock, endRow);
        const std::size_t firstRowRecord = out.size();
        for (std::size_t r = blockStart; r < blockEnd; ++r) {
            if (spans[r].end == 0) {
                continue;
            }
            const std::size_t rec = beginRecord(out, kRow);
            putU16(out, static_cast<std::uint16_t>(r));
            putU16(out, spans[r].first);
            putU16(out, spans[r].end);
            putU16(out, kRowHeight);
            putU16(out, 0);
            putU16(out, 0);
            putU32(out, 0x000F0100);  // default height and XF 15
            endRecord(out, rec);
        }
        const bool anyRow = out.size() != firstRowRecord;
        firstCellOfRow.clear();
        for (std::size_t r = blockStart; r < blockEnd; ++r) {
            if (spans[r].end == 0) {
                continue;
            }
            firstCellOfRow.push_back(out.size());
            const auto& row = sheet.rows[r];
            for (std::size_t c = spans[r].first; c < spans[r].end; ++c) {
                const OutCell& cell = row[c];
                switch (cellOutput(cell, cellsAsText)) {
                    case CellOutput::Text:
                        putU16(out, kLabelSst);
                        putU16(out, 10);
                        putU16(out, static_cast<std::uint16_t>(r));
                        putU16(out, static_cast<std::uint16_t>(c));
                        putU16(out, xf);
                        putU32(out, *sstRef++);
                        break;
                    case CellOutput::Number:
                        putU16(out, kNumber);
                        putU16(out, 14);
                        putU16(out, static_cast<std::uint16_t>(r));
                        putU16(out, static_cast<std::uint16_t>(c));
                        putU16(out, xf);
                        putF64(out, cell.number);
                        break;
                    case CellOutput::Blank:
                        putU16(out, kBlank);
                        putU16(out, 6);
                        putU16(out, static_cast<std::uint16_t>(r));
                        putU16(out, static_cast<std::uint16_t>(c));
                        putU16(out, xf);
                        break;
                    case CellOutput::None:
                        break;
                }
            }
        }
        // DBCELL: back to the first ROW record, then each row's first cell relative to the previous one,
        // the first relative to the end of the first ROW record.
        const std::size_t dbCell = out.size();
        patchU32(out, dbCellFields + 4 * b, static_cast<std::uint32_t>(dbCell));
        const std::size_t rec = beginRecord(out, kDbCell);
        putU32(out, anyRow ? static_cast<std::uint32_t>(dbCell - firstRowRecord) : 0);
        std::size_t previous = firstRowRecord + kRowRecordSize;
        for (std::size_t position : firstCellOfRow) {
            putU16(out, static_cast<std::uint16_t>(position - previous));
            previous = position;
        }
        endRecord(out, rec);
    }

    {
        const std::size_t r = beginRecord(out, kWindow2);
        // Gridlines, headers, zeros, automatic grid colour, outline symbols; the first sheet is also
        // selected and shown.
        putU16(out, firstSheet ? 0x06B6 : 0x00B6);
        putU16(out, 0);
        putU16(out, 0);
        putU16(out, 0x0040);
        putU16(out, 0);
        putU16(out, 0);
        putU16(out, 0);
        putU16(out, 0);
        putU16(out, 0);
        endRecord(out, r);
    }
    emptyRecord(out, kEof);
}

}  // namespace

std::string biff8Stream(const OutWorkbook& book) {
    const std::vector<const OutSheet*> sheets = sheetsToWrite(book);
    const SharedStrings sst = collectStrings(sheets, book.cellsAsText);

    std::string out;
    std::vector<std::size_t> sheetPositionFields;
    putGlobals(out, sheets, sst, sheetPositionFields);

    const std::uint32_t* sstRef = sst.refs.data();
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        patchU32(out, sheetPositionFields[i], static_cast<std::uint32_t>(out.size()));
        putSheet(out, *sheets[i], i == 0, sheetCellsAsText(book, i), sstRef);
    }
    return out;
}

std::optional<std::string> xlsImage(const OutWorkbook& book, std::size_t minStreamSize, WriteResult& result) {
    result = checkWorkbook(book, kXlsMaxRows, kXlsMaxColumns);
    if (!result.ok()) {
        return std::nullopt;
    }
    if (book.sheets.size() > kMaxSheets) {
        result.error = WriteError::TooLarge;
        return std::nullopt;
    }
    std::string stream = biff8Stream(book);
    if (stream.size() > kMaxStreamSize) {
        result.error = WriteError::TooLarge;
        return std::nullopt;
    }
    stream.resize(std::max({stream.size(), minStreamSize, kMiniStreamCutoff}), '\0');
    auto image = compoundFileImage(stream);
    if (!image) {
        result.error = WriteError::TooLarge;
    }
    return image;
}

}  // namespace quorvel::workbook
