// .xls workbooks: the record stream framed into records, and the cells of each worksheet (record
// layouts in BiffReader.h).

#include "workbook/read/BiffReader.h"

#include <algorithm>
#include <cstring>

#include "workbook/common/CellNames.h"
#include "workbook/common/LittleEndian.h"
#include "workbook/read/CompoundFile.h"

namespace quorvel::workbook::detail {

namespace {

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

}  // namespace

std::string hex(std::size_t value) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), digits[value & 15]);
        value >>= 4;
    } while (value != 0);
    return "0x" + out;
}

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
    SheetCells sheet{SheetBuilder(info.name), {}, cellBudget};
    if (info.offset < m_stream.size()) {
        // 10 bytes: the shortest cell record.
        sheet.builder.reserve(std::min(cellBudget + 1, (m_stream.size() - info.offset) / 10));
    }
    sheet.where = "sheet \"" + info.name + "\"";
    Record record;
    if (info.offset >= m_stream.size() || !readRecord(info.offset, record) || record.id != kBof) {
        m_error = ReadError::None;
        return damaged(sheet.where + " should start at offset " + hex(info.offset) + " of the " +
                       std::string(m_streamName) + " stream, but no BOF record is there");
    }
    if (m_body.first().size() >= 4 && readU16(m_body.first(), 2) != 0x0010) {
        out = sheet.builder.finish();  // a chart or macro sheet listed as a worksheet: nothing to read
        return true;
    }
    if (!readSheetRecords(sheet, record.next)) {
        return false;
    }
    cellBudget -= sheet.builder.size();
    out = sheet.builder.finish();
    return true;
}

// The records from `offset` to the sheet's EOF. An embedded chart is a substream of its own (BOF …
// EOF) inside the sheet; its records are no cells of the sheet.
bool BiffReader::readSheetRecords(SheetCells& sheet, std::size_t offset) {
    Record record;
    int depth = 0;
    for (;;) {
        if (offset >= m_stream.size()) {
            return damaged(sheet.where + " ends without its EOF record (the " + std::string(m_streamName) +
                           " stream is cut short)");
        }
        if (!readRecord(offset, record)) {
            return false;
        }
        offset = record.next;
        if (record.id == kBof) {
            ++depth;
        } else if (record.id == kEof) {
            if (depth == 0) {
                return true;
            }
            --depth;
        } else if (depth == 0 && !readCellRecord(sheet, record, offset)) {
            return false;
        }
    }
}

// One record of the sheet; `offset` moves on past a STRING record that a formula's text result takes.
bool BiffReader::readCellRecord(SheetCells& sheet, const Record& record, std::size_t& offset) {
    const std::string_view b = m_body.first();
    switch (record.id) {
        case kNumber:
            if (b.size() < 14) {
                return shortRecord(sheet, record, "NUMBER", 14);
            }
            return add(sheet, readU16(b, 0), readU16(b, 2), numberCell(readF64(b, 6), readU16(b, 4)));
        case kRk:
            if (b.size() < 10) {
                return shortRecord(sheet, record, "RK", 10);
            }
            return add(sheet, readU16(b, 0), readU16(b, 2), numberCell(rkValue(readU32(b, 6)), readU16(b, 4)));
        case kMulRk:
            return readMulRk(sheet, record);
        case kLabelSst:
            return readLabelSst(sheet, record);
        case kLabel:
        case kRString:
            return readLabel(sheet, record);
        case kBoolErr:
            return readBoolErr(sheet, record);
        case kBlank:  // a format without a value: not part of the used range
            return b.size() >= 6 || shortRecord(sheet, record, "BLANK", 6);
        case kMulBlank:
            return b.size() >= 8 || shortRecord(sheet, record, "MULBLANK", 8);
        case kFormula:
        case kFormulaBiff3:
        case kFormulaBiff4:
            return readFormula(sheet, record, offset);
        default:
            return true;
    }
}

bool BiffReader::readMulRk(SheetCells& sheet, const Record& record) {
    const std::string_view b = m_body.first();
    if (b.size() < 6 || (b.size() - 6) % 6 != 0) {
        return damaged(sheet.where + ": " + at(record) + " (MULRK) has a length of " + std::to_string(b.size()) +
                       " bytes, which no list of numbers has");
    }
    const int row = readU16(b, 0);
    const int first = readU16(b, 2);
    const std::size_t count = (b.size() - 6) / 6;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t p = 4 + 6 * i;
        if (!add(sheet, row, first + static_cast<int>(i), numberCell(rkValue(readU32(b, p + 2)), readU16(b, p)))) {
            return false;
        }
    }
    return true;
}

bool BiffReader::readLabelSst(SheetCells& sheet, const Record& record) {
    const std::string_view b = m_body.first();
    if (b.size() < 10) {
        return shortRecord(sheet, record, "LABELSST", 10);
    }
    const std::uint32_t index = readU32(b, 6);
    if (index >= m_sst.size()) {
        return missingSharedString(sheet, b, index);
    }
    sheet.builder.addShared(readU16(b, 0), readU16(b, 2), index, m_sst[index]);
    return withinBudget(sheet);
}

bool BiffReader::readLabel(SheetCells& sheet, const Record& record) {
    std::uint16_t row, column, xf;
    Cell cell;
    cell.type = Cell::Type::Text;
    if (!m_body.u16(row) || !m_body.u16(column) || !m_body.u16(xf) || !readString(false, m_cellText)) {
        if (m_error != ReadError::None) {
            return false;
        }
        return damaged(sheet.where + ": " + at(record) + " (LABEL) is shorter than its text");
    }
    cell.text = m_cellText;
    return add(sheet, row, column, cell);
}

bool BiffReader::readBoolErr(SheetCells& sheet, const Record& record) {
    const std::string_view b = m_body.first();
    if (b.size() < 8) {
        return shortRecord(sheet, record, "BOOLERR", 8);
    }
    Cell cell;
    const auto value = static_cast<std::uint8_t>(b[6]);
    if (b[7] != 0) {
        const auto name = errorName(value);
        if (!name) {
            return damaged(sheet.where + ", cell " + cellName(readU16(b, 0), readU16(b, 2)) + ": unknown error code " +
                           hex(value));
        }
        cell.type = Cell::Type::Error;
        cell.text = *name;
    } else {
        cell.type = Cell::Type::Boolean;
        cell.boolean = value != 0;
    }
    return add(sheet, readU16(b, 0), readU16(b, 2), cell);
}

bool BiffReader::readFormula(SheetCells& sheet, const Record& record, std::size_t& offset) {
    const std::string_view b = m_body.first();
    if (b.size() < 14) {
        return shortRecord(sheet, record, "FORMULA", 14);
    }
    const int row = readU16(b, 0);
    const int column = readU16(b, 2);
    Cell cell;
    if (readU16(b, 12) != 0xFFFF) {
        cell = numberCell(readF64(b, 6), readU16(b, 4));
    } else if (!readFormulaResult(sheet, row, column, offset, cell)) {
        return false;
    }
    return add(sheet, row, column, cell);
}

// A cached result that is no number (bytes 6–7 of the result FFFF): byte 0 says which kind it is.
bool BiffReader::readFormulaResult(const SheetCells& sheet, int row, int column, std::size_t& offset, Cell& cell) {
    const std::string_view b = m_body.first();
    switch (static_cast<std::uint8_t>(b[6])) {
        case 0:
            return readFormulaText(sheet, row, column, offset, cell);
        case 1:
            cell.type = Cell::Type::Boolean;
            cell.boolean = b[8] != 0;
            return true;
        case 2: {
            const auto name = errorName(static_cast<std::uint8_t>(b[8]));
            if (!name) {
                return damaged(sheet.where + ", cell " + cellName(row, column) + ": unknown formula error code " +
                               hex(static_cast<std::uint8_t>(b[8])));
            }
            cell.type = Cell::Type::Error;
            cell.text = *name;
            return true;
        }
        case 3:
            cell.type = Cell::Type::Text;  // the empty text: a value, unlike a blank cell's missing one
            return true;
        default:
            return damaged(sheet.where + ", cell " + cellName(row, column) + ": unknown formula result type " +
                           std::to_string(b[6]));
    }
}

// A text result, in the STRING record after any shared-formula/array/table record; `offset` moves on
// past it.
bool BiffReader::readFormulaText(const SheetCells& sheet, int row, int column, std::size_t& offset, Cell& cell) {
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
        return damaged(sheet.where + ", cell " + cellName(row, column) +
                       ": the formula's text result (a STRING record) is missing");
    }
    cell.type = Cell::Type::Text;
    if (!readString(false, m_cellText)) {
        if (m_error != ReadError::None) {
            return false;
        }
        return damaged(sheet.where + ", cell " + cellName(row, column) + ": " + at(following) +
                       " (STRING) is shorter than its text");
    }
    cell.text = m_cellText;
    offset = following.next;
    return true;
}

bool BiffReader::tooManyCells() {
    m_error = ReadError::TooLarge;
    m_message = "\"" + std::string(m_fileName) + "\" has more than " + std::to_string(m_maxCells) + " cells";
    return false;
}

bool BiffReader::missingSharedString(const SheetCells& sheet, std::string_view b, std::uint32_t index) {
    return damaged(sheet.where + ", cell " + cellName(readU16(b, 0), readU16(b, 2)) + ": shared string #" +
                   std::to_string(index) + " does not exist (the table has " + std::to_string(m_sst.size()) + ")");
}

bool BiffReader::shortRecord(const SheetCells& sheet, const Record& record, const char* name, std::size_t size) {
    return damaged(sheet.where + ": " + at(record) + " (" + name + ") is shorter than " + std::to_string(size) +
                   " bytes");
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
