// Texts of a .xls record stream: BIFF8 strings (UTF-16 or its low bytes, split at CONTINUE seams),
// BIFF5 byte strings in the workbook's code page, and the shared string table (SST).

#include <algorithm>

#include "text/Gb18030.h"
#include "workbook/read/BiffReader.h"

namespace quorvel::workbook::detail {

namespace {

// Windows-1252 for 80–9F; the rest of the upper half is Latin-1. 0 marks the five unassigned bytes.
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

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

}  // namespace quorvel::workbook::detail
