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

#include <cstring>
#include <optional>
#include <unordered_map>

#include "text/Gb18030.h"
#include "workbook/common/CellNames.h"
#include "workbook/common/LittleEndian.h"
#include "workbook/read/CompoundFile.h"
#include "workbook/read/ReaderInternal.h"

namespace quorvel::workbook::detail {

namespace {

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

double rkValue(std::uint32_t rk) {
    double value;
    if (rk & 2) {
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) ? value / 100 : value;
}

std::string hex(std::size_t value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), digits[value & 15]);
        value >>= 4;
    } while (value != 0);
    return "0x" + out;
}

// Windows-1252 for 80–9F; the rest of the upper half is Latin-1. 0 marks the five unassigned bytes.
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// One record body with its CONTINUE parts, read as one sequence of bytes that knows its seams.
class Body {
public:
    void reset(std::string_view first) {
        m_parts.clear();
        m_parts.push_back(first);
        m_part = 0;
        m_pos = 0;
    }
    void addPart(std::string_view part) { m_parts.push_back(part); }
    std::string_view first() const { return m_parts.front(); }

    bool atSeam() const { return m_pos == m_parts[m_part].size(); }
    bool nextPart() {
        while (m_part + 1 < m_parts.size()) {
            ++m_part;
            m_pos = 0;
            if (!m_parts[m_part].empty()) {
                return true;
            }
        }
        return false;
    }
    std::size_t leftInPart() const { return m_parts[m_part].size() - m_pos; }

    bool read(void* out, std::size_t n) {
        auto* dst = static_cast<char*>(out);
        while (n > 0) {
            if (atSeam() && !nextPart()) {
                return false;
            }
            const std::size_t take = std::min(n, leftInPart());
            if (dst) {
                std::memcpy(dst, m_parts[m_part].data() + m_pos, take);
                dst += take;
            }
            m_pos += take;
            n -= take;
        }
        return true;
    }
    bool skip(std::size_t n) { return read(nullptr, n); }
    bool u8(std::uint8_t& v) { return read(&v, 1); }
    bool u16(std::uint16_t& v) {
        char b[2];
        if (!read(b, 2)) {
            return false;
        }
        v = readU16(std::string_view(b, 2), 0);
        return true;
    }
    bool u32(std::uint32_t& v) {
        char b[4];
        if (!read(b, 4)) {
            return false;
        }
        v = readU32(std::string_view(b, 4), 0);
        return true;
    }

private:
    std::vector<std::string_view> m_parts;
    std::size_t m_part = 0;
    std::size_t m_pos = 0;
};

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

    bool readRecord(std::size_t offset, Record& record);
    bool readGlobals(std::vector<SheetInfo>& sheets);
    bool readSheet(const SheetInfo& info, std::size_t& cellBudget, Sheet& out);
    bool readSst();
    bool readString(bool shortLength, std::string& out);
    bool readUnicodeChars(std::size_t count, std::uint8_t flags, std::string& out);
    bool decodeBytes(std::string_view bytes, std::string& out);
    Cell numberCell(double value, std::uint16_t xf) const;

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
    Body m_body;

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

bool BiffReader::readRecord(std::size_t offset, Record& record) {
    if (offset + 4 > m_stream.size()) {
        return damaged("the " + std::string(m_streamName) + " stream ends inside a record header at offset " +
                       hex(offset));
    }
    record.id = readU16(m_stream, offset);
    record.offset = offset;
    const std::size_t length = readU16(m_stream, offset + 2);
    if (offset + 4 + length > m_stream.size()) {
        return damaged(at(record) + " (id " + hex(record.id) + ") claims " + std::to_string(length) +
                       " bytes, past the end of the stream");
    }
    m_body.reset(m_stream.substr(offset + 4, length));
    std::size_t next = offset + 4 + length;
    while (next + 4 <= m_stream.size() && readU16(m_stream, next) == kContinue && record.id != kContinue) {
        const std::size_t partLength = readU16(m_stream, next + 2);
        if (next + 4 + partLength > m_stream.size()) {
            return damaged("the CONTINUE record at offset " + hex(next) + " of the " + std::string(m_streamName) +
                           " stream runs past the end of the stream");
        }
        m_body.addPart(m_stream.substr(next + 4, partLength));
        next += 4 + partLength;
    }
    record.next = next;
    return true;
}

bool BiffReader::decodeBytes(std::string_view bytes, std::string& out) {
    out.clear();
    bool ascii = true;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        out.assign(bytes);
        return true;
    }
    auto cp1252 = [&] {
        for (char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            char16_t unit = b;
            if (b >= 0x80 && b < 0xA0) {
                unit = kCp1252High[b - 0x80] ? kCp1252High[b - 0x80] : char16_t{0xFFFD};
            }
            appendUtf8(out, unit);
        }
    };
    switch (m_codePage) {
        case 936:
            if (auto utf8 = text::gb18030ToUtf8(bytes)) {
                out = std::move(*utf8);
            } else {
                out = text::gb18030ToUtf8Lossy(bytes);  // a stray byte shows as U+FFFD, never as another character
            }
            return true;
        case 1252:
        case 32769:  // the application's own name for Windows Latin 1 in BIFF5
            cp1252();
            return true;
        case -1:
            // No CODEPAGE: the writer did not say. Chinese text is what this program meets, so GBK
            // first when the bytes are valid GBK, else Windows Latin 1 as the format prescribes.
            if (auto utf8 = text::gb18030ToUtf8(bytes)) {
                out = std::move(*utf8);
            } else {
                cp1252();
            }
            return true;
        default:
            m_error = ReadError::Unsupported;
            m_message = "\"" + std::string(m_fileName) + "\" holds texts in code page " + std::to_string(m_codePage) +
                        ", which cannot be read (only 936 and 1252 can)";
            return false;
    }
}

bool BiffReader::readUnicodeChars(std::size_t count, std::uint8_t flags, std::string& out) {
    std::u16string units;
    units.reserve(count);
    bool wide = flags & 1;
    while (units.size() < count) {
        if (m_body.atSeam()) {
            std::uint8_t restated;
            if (!m_body.nextPart() || !m_body.u8(restated)) {
                return false;
            }
            wide = restated & 1;
        }
        const std::size_t width = wide ? 2 : 1;
        std::size_t take = std::min(count - units.size(), m_body.leftInPart() / width);
        if (take == 0) {
            return false;  // half a character before a seam
        }
        for (; take > 0; --take) {
            if (wide) {
                std::uint16_t unit = 0;
                m_body.u16(unit);
                units.push_back(unit);
            } else {
                std::uint8_t byte = 0;
                m_body.u8(byte);
                units.push_back(byte);
            }
        }
    }
    out.clear();
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        appendUtf8(out, cp);
    }
    return true;
}

// A string at the body's read position. BIFF8: with flags, and rich-text runs and phonetic data
// skipped; BIFF5: bytes in the code page. Leaves the position after the whole string.
bool BiffReader::readString(bool shortLength, std::string& out) {
    std::size_t count = 0;
    if (shortLength) {
        std::uint8_t c8;
        if (!m_body.u8(c8)) {
            return false;
        }
        count = c8;
    } else {
        std::uint16_t c16;
        if (!m_body.u16(c16)) {
            return false;
        }
        count = c16;
    }
    if (!m_biff8) {
        std::string bytes(count, '\0');
        if (!m_body.read(bytes.data(), count)) {
            return false;
        }
        return decodeBytes(bytes, out);
    }
    std::uint8_t flags;
    if (!m_body.u8(flags)) {
        return false;
    }
    std::uint16_t runs = 0;
    std::uint32_t phonetic = 0;
    if ((flags & 8) && !m_body.u16(runs)) {
        return false;
    }
    if ((flags & 4) && !m_body.u32(phonetic)) {
        return false;
    }
    return readUnicodeChars(count, flags, out) && m_body.skip(4u * runs) && m_body.skip(phonetic);
}

bool BiffReader::readSst() {
    std::uint32_t total, unique;
    if (!m_body.u32(total) || !m_body.u32(unique)) {
        return damaged("the shared string table (SST) is shorter than its header");
    }
    m_sst.clear();
    m_sst.reserve(std::min<std::size_t>(unique, m_stream.size() / 3));
    std::string text;
    while (m_sst.size() < unique) {
        if (m_body.atSeam() && !m_body.nextPart()) {
            // Fewer strings than announced: a LABELSST that names a missing one is reported there.
            break;
        }
        if (!readString(false, text)) {
            if (m_error != ReadError::None) {
                return false;
            }
            return damaged("string #" + std::to_string(m_sst.size()) + " of the shared string table (SST) runs " +
                           "past the end of the table");
        }
        m_sst.push_back(std::move(text));
    }
    return true;
}

bool BiffReader::readGlobals(std::vector<SheetInfo>& sheets) {
    Record record;
    std::size_t offset = 0;
    if (!readRecord(0, record)) {
        return false;
    }
    if (record.id != kBof) {
        return damaged("the " + std::string(m_streamName) + " stream does not start with a BOF record");
    }
    offset = record.next;
    bool ended = false;
    while (!ended) {
        if (offset >= m_stream.size()) {
            return damaged("the workbook globals end without their EOF record (the " + std::string(m_streamName) +
                           " stream is cut short)");
        }
        if (!readRecord(offset, record)) {
            return false;
        }
        offset = record.next;
        const std::string_view body = m_body.first();
        switch (record.id) {
            case kEof:
                ended = true;
                break;
            case kFilePass:
                m_error = ReadError::Encrypted;
                m_message = "\"" + std::string(m_fileName) + "\" is protected with a password to open";
                return false;
            case kCodePage:
                if (body.size() >= 2) {
                    m_codePage = readU16(body, 0);
                }
                break;
            case kDateMode:
                if (body.size() >= 2) {
                    m_1904 = readU16(body, 0) != 0;
                }
                break;
            case kFormat: {
                std::uint16_t id;
                std::string code;
                if (!m_body.u16(id)) {
                    return damaged(at(record) + " (FORMAT) is shorter than 2 bytes");
                }
                if (!readString(!m_biff8, code)) {
                    if (m_error != ReadError::None) {
                        return false;
                    }
                    // Some writers cut the code one character short. It only decides whether numbers
                    // are dates, so judge by the bytes present (single-byte or UTF-16, the letters
                    // looked for are ASCII either way).
                    code = std::string(body.substr(std::min<std::size_t>(body.size(), 2)));
                }
                m_formatIsDate[id] = isDateFormatCode(code);
                break;
            }
            case kXf:
                if (body.size() < 4) {
                    return damaged(at(record) + " (XF) is shorter than 4 bytes");
                }
                m_xfFormat.push_back(readU16(body, 2));
                break;
            case kSst:
                if (m_biff8 && !readSst()) {
                    return false;
                }
                break;
            case kBoundSheet: {
                std::uint32_t position;
                std::uint8_t visibility, type;
                if (!m_body.u32(position) || !m_body.u8(visibility) || !m_body.u8(type)) {
                    return damaged(at(record) + " (BOUNDSHEET) is shorter than 6 bytes");
                }
                SheetInfo info{position, {}, {}};
                if (m_biff8) {
                    if (!readString(true, info.name)) {
                        return damaged(at(record) + " (BOUNDSHEET) is shorter than its sheet name");
                    }
                } else {
                    std::uint8_t length;
                    if (!m_body.u8(length)) {
                        return damaged(at(record) + " (BOUNDSHEET) is shorter than its sheet name");
                    }
                    info.rawName.resize(length);
                    if (!m_body.read(info.rawName.data(), length)) {
                        return damaged(at(record) + " (BOUNDSHEET) is shorter than its sheet name");
                    }
                }
                if (type == 0) {  // worksheets only; chart, macro and module sheets are not data
                    sheets.push_back(std::move(info));
                }
                break;
            }
            default:
                break;
        }
    }
    if (!m_biff8) {
        for (SheetInfo& info : sheets) {
            if (!decodeBytes(info.rawName, info.name)) {
                return false;
            }
        }
    }
    m_xfIsDate.resize(m_xfFormat.size());
    for (std::size_t i = 0; i < m_xfFormat.size(); ++i) {
        const auto found = m_formatIsDate.find(m_xfFormat[i]);
        m_xfIsDate[i] = found != m_formatIsDate.end() ? found->second : isBuiltInDateFormat(m_xfFormat[i]);
    }
    return true;
}

Cell BiffReader::numberCell(double value, std::uint16_t xf) const {
    Cell cell;
    cell.number = value;
    if (xf < m_xfIsDate.size() && m_xfIsDate[xf]) {
        if (auto dateTime = dateTimeFromSerial(value, m_1904)) {
            cell.type = Cell::Type::DateTime;
            cell.dateTime = *dateTime;
            return cell;
        }
    }
    cell.type = Cell::Type::Number;
    return cell;
}

bool BiffReader::readSheet(const SheetInfo& info, std::size_t& cellBudget, Sheet& out) {
    SheetBuilder builder(info.name);
    if (info.offset < m_stream.size()) {
        // 10 bytes: the shortest cell record.
        builder.reserve(std::min(cellBudget + 1, (m_stream.size() - info.offset) / 10));
    }
    const std::string where = "sheet \"" + info.name + "\"";
    Record record;
    if (info.offset >= m_stream.size() || !readRecord(info.offset, record) || record.id != kBof) {
        m_error = ReadError::None;
        return damaged(where + " should start at offset " + hex(info.offset) + " of the " + std::string(m_streamName) +
                       " stream, but no BOF record is there");
    }
    if (m_body.first().size() >= 4 && readU16(m_body.first(), 2) != 0x0010) {
        out = builder.finish();  // a chart or macro sheet listed as a worksheet: nothing to read
        return true;
    }
    std::size_t offset = record.next;
    int depth = 0;  // embedded chart substreams (BOF … EOF) inside the sheet
    bool ended = false;
    while (!ended) {
        if (offset >= m_stream.size()) {
            return damaged(where + " ends without its EOF record (the " + std::string(m_streamName) +
                           " stream is cut short)");
        }
        if (!readRecord(offset, record)) {
            return false;
        }
        offset = record.next;
        const std::string_view b = m_body.first();
        if (record.id == kBof) {
            ++depth;
            continue;
        }
        if (record.id == kEof) {
            ended = depth == 0;
            --depth;
            continue;
        }
        if (depth > 0) {
            continue;
        }
        auto shortRecord = [&](const char* name, std::size_t size) {
            return damaged(where + ": " + at(record) + " (" + name + ") is shorter than " + std::to_string(size) +
                           " bytes");
        };
        auto withinBudget = [&] {
            if (builder.size() > cellBudget) {
                m_error = ReadError::TooLarge;
                m_message =
                    "\"" + std::string(m_fileName) + "\" has more than " + std::to_string(m_maxCells) + " cells";
                return false;
            }
            return true;
        };
        auto add = [&](int row, int column, const Cell& cell) {
            builder.add(row, column, cell);
            return withinBudget();
        };
        switch (record.id) {
            case kNumber:
                if (b.size() < 14) {
                    return shortRecord("NUMBER", 14);
                }
                if (!add(readU16(b, 0), readU16(b, 2), numberCell(readF64(b, 6), readU16(b, 4)))) {
                    return false;
                }
                break;
            case kRk:
                if (b.size() < 10) {
                    return shortRecord("RK", 10);
                }
                if (!add(readU16(b, 0), readU16(b, 2), numberCell(rkValue(readU32(b, 6)), readU16(b, 4)))) {
                    return false;
                }
                break;
            case kMulRk: {
                if (b.size() < 6 || (b.size() - 6) % 6 != 0) {
                    return damaged(where + ": " + at(record) + " (MULRK) has a length of " + std::to_string(b.size()) +
                                   " bytes, which no list of numbers has");
                }
                const int row = readU16(b, 0);
                const int first = readU16(b, 2);
                const std::size_t count = (b.size() - 6) / 6;
                for (std::size_t i = 0; i < count; ++i) {
                    const std::size_t p = 4 + 6 * i;
                    if (!add(row, first + static_cast<int>(i), numberCell(rkValue(readU32(b, p + 2)), readU16(b, p)))) {
                        return false;
                    }
                }
                break;
            }
            case kLabelSst: {
                if (b.size() < 10) {
                    return shortRecord("LABELSST", 10);
                }
                const std::uint32_t index = readU32(b, 6);
                if (index >= m_sst.size()) {
                    return damaged(where + ", cell " + cellName(readU16(b, 0), readU16(b, 2)) + ": shared string #" +
                                   std::to_string(index) + " does not exist (the table has " +
                                   std::to_string(m_sst.size()) + ")");
                }
                builder.addShared(readU16(b, 0), readU16(b, 2), index, m_sst[index]);
                if (!withinBudget()) {
                    return false;
                }
                break;
            }
            case kLabel:
            case kRString: {
                std::uint16_t row, column, xf;
                Cell cell;
                cell.type = Cell::Type::Text;
                if (!m_body.u16(row) || !m_body.u16(column) || !m_body.u16(xf) || !readString(false, m_cellText)) {
                    if (m_error != ReadError::None) {
                        return false;
                    }
                    return damaged(where + ": " + at(record) + " (LABEL) is shorter than its text");
                }
                cell.text = m_cellText;
                if (!add(row, column, cell)) {
                    return false;
                }
                break;
            }
            case kBoolErr: {
                if (b.size() < 8) {
                    return shortRecord("BOOLERR", 8);
                }
                Cell cell;
                const auto value = static_cast<std::uint8_t>(b[6]);
                if (b[7] != 0) {
                    const auto name = errorName(value);
                    if (!name) {
                        return damaged(where + ", cell " + cellName(readU16(b, 0), readU16(b, 2)) +
                                       ": unknown error code " + hex(value));
                    }
                    cell.type = Cell::Type::Error;
                    cell.text = *name;
                } else {
                    cell.type = Cell::Type::Boolean;
                    cell.boolean = value != 0;
                }
                if (!add(readU16(b, 0), readU16(b, 2), cell)) {
                    return false;
                }
                break;
            }
            case kBlank:
                if (b.size() < 6) {
                    return shortRecord("BLANK", 6);
                }
                break;  // a format without a value: not part of the used range
            case kMulBlank:
                if (b.size() < 8) {
                    return shortRecord("MULBLANK", 8);
                }
                break;
            case kFormula:
            case kFormulaBiff3:
            case kFormulaBiff4: {
                if (b.size() < 14) {
                    return shortRecord("FORMULA", 14);
                }
                const int row = readU16(b, 0);
                const int column = readU16(b, 2);
                Cell cell;
                if (readU16(b, 12) != 0xFFFF) {
                    cell = numberCell(readF64(b, 6), readU16(b, 4));
                } else {
                    switch (static_cast<std::uint8_t>(b[6])) {
                        case 0: {  // text, in the STRING record after any shared-formula/array/table record
                            std::size_t look = offset;
                            Record following;
                            do {
                                if (look >= m_stream.size() || !readRecord(look, following)) {
                                    m_error = ReadError::None;
                                    following.id = 0;
                                    break;
                                }
                                look = following.next;
                            } while (following.id == kShrFmla || following.id == kArray || following.id == kTable);
                            if (following.id != kString) {
                                return damaged(where + ", cell " + cellName(row, column) +
                                               ": the formula's text result (a STRING record) is missing");
                            }
                            cell.type = Cell::Type::Text;
                            if (!readString(false, m_cellText)) {
                                if (m_error != ReadError::None) {
                                    return false;
                                }
                                return damaged(where + ", cell " + cellName(row, column) + ": " + at(following) +
                                               " (STRING) is shorter than its text");
                            }
                            cell.text = m_cellText;
                            offset = following.next;
                            break;
                        }
                        case 1:
                            cell.type = Cell::Type::Boolean;
                            cell.boolean = b[8] != 0;
                            break;
                        case 2: {
                            const auto name = errorName(static_cast<std::uint8_t>(b[8]));
                            if (!name) {
                                return damaged(where + ", cell " + cellName(row, column) +
                                               ": unknown formula error code " + hex(static_cast<std::uint8_t>(b[8])));
                            }
                            cell.type = Cell::Type::Error;
                            cell.text = *name;
                            break;
                        }
                        case 3:
                            cell.type = Cell::Type::Text;  // the empty text: a value, unlike a blank cell's missing one
                            break;
                        default:
                            return damaged(where + ", cell " + cellName(row, column) +
                                           ": unknown formula result type " + std::to_string(b[6]));
                    }
                }
                if (!add(row, column, cell)) {
                    return false;
                }
                break;
            }
            default:
                break;
        }
    }
    cellBudget -= builder.size();
    out = builder.finish();
    return true;
}

ReadResult BiffReader::run() {
    std::vector<SheetInfo> infos;
    if (!readGlobals(infos)) {
        return failure(m_error, m_message);
    }
    ReadResult result;
    std::size_t budget = m_maxCells;
    for (const SheetInfo& info : infos) {
        Sheet sheet;
        if (!readSheet(info, budget, sheet)) {
            return failure(m_error, m_message);
        }
        result.workbook.sheets.push_back(std::move(sheet));
    }
    return result;
}

}  // namespace

ReadResult readXls(std::string_view bytes, std::string_view fileName, const ReadLimits& limits) {
    const std::string quoted = "\"" + std::string(fileName) + "\"";
    CompoundFile file;
    std::string error;
    if (!file.open(bytes, error)) {
        return failure(ReadError::Damaged, quoted + " is damaged: " + error);
    }
    if (file.hasRootEntry("EncryptedPackage") || file.hasRootEntry("EncryptionInfo")) {
        return failure(ReadError::Encrypted, quoted + " is protected with a password to open");
    }
    std::string_view streamName = "Workbook";
    int entry = file.findRootStream(streamName);
    if (entry < 0) {
        streamName = "Book";
        entry = file.findRootStream(streamName);
    }
    if (entry < 0) {
        return failure(ReadError::NotAWorkbook,
                       quoted + " is a compound file without a workbook in it (perhaps another Office document)");
    }
    std::string stream;
    if (!file.readStream(entry, stream, error)) {
        return failure(ReadError::Damaged, quoted + " is damaged: " + error);
    }
    if (stream.size() >= 6 && readU16(stream, 0) != kBof && (readU16(stream, 0) & 0xFF) == 0x09) {
        return failure(ReadError::Unsupported,
                       quoted + " is an Excel 2.x–4.x workbook; only Excel 5.0 and later files are read");
    }
    bool biff8 = streamName == "Workbook";
    if (stream.size() >= 6 && readU16(stream, 0) == kBof) {
        const std::uint16_t version = readU16(stream, 4);
        if (version == 0x0600) {
            biff8 = true;
        } else if (version == 0x0500) {
            biff8 = false;
        }
    }
    BiffReader reader(stream, streamName, fileName, biff8, limits.maxCells);
    return reader.run();
}

}  // namespace quorvel::workbook::detail
