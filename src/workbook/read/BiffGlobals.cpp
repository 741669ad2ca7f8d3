// The workbook globals of a .xls record stream: code page, date system, number formats, cell styles,
// the shared string table and the list of sheets (record layouts in BiffReader.h).

#include <algorithm>

#include "workbook/common/LittleEndian.h"
#include "workbook/read/BiffReader.h"

namespace quorvel::workbook::detail {

bool BiffReader::readGlobals(std::vector<SheetInfo>& sheets) {
    Record record;
    if (!readRecord(0, record)) {
        return false;
    }
    if (record.id != kBof) {
        return damaged("the " + std::string(m_streamName) + " stream does not start with a BOF record");
    }
    std::size_t offset = record.next;
    for (;;) {
        if (offset >= m_stream.size()) {
            return damaged("the workbook globals end without their EOF record (the " + std::string(m_streamName) +
                           " stream is cut short)");
        }
        if (!readRecord(offset, record)) {
            return false;
        }
        offset = record.next;
        if (record.id == kEof) {
            return finishGlobals(sheets);
        }
        if (!readGlobalRecord(record, sheets)) {
            return false;
        }
    }
}

bool BiffReader::readGlobalRecord(const Record& record, std::vector<SheetInfo>& sheets) {
    const std::string_view body = m_body.first();
    switch (record.id) {
        case kFilePass:
            m_error = ReadError::Encrypted;
            m_message = "\"" + std::string(m_fileName) + "\" is protected with a password to open";
            return false;
        case kCodePage:
            if (body.size() >= 2) {
                m_codePage = readU16(body, 0);
            }
            return true;
        case kDateMode:
            if (body.size() >= 2) {
                m_1904 = readU16(body, 0) != 0;
            }
            return true;
        case kFormat:
            return readFormat(record);
        case kXf:
            if (body.size() < 4) {
                return damaged(at(record) + " (XF) is shorter than 4 bytes");
            }
            m_xfFormat.push_back(readU16(body, 2));
            return true;
        case kSst:
            return !m_biff8 || readSst();
        case kBoundSheet:
            return readBoundSheet(record, sheets);
        default:
            return true;
    }
}

bool BiffReader::readFormat(const Record& record) {
    const std::string_view body = m_body.first();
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
    return true;
}

bool BiffReader::readBoundSheet(const Record& record, std::vector<SheetInfo>& sheets) {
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
    return true;
}

// What needs the whole globals: BIFF5 sheet names wait for the code page, cell styles for the formats.
bool BiffReader::finishGlobals(std::vector<SheetInfo>& sheets) {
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

}  // namespace quorvel::workbook::detail
