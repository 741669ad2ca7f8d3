/*
 * Builds whole workbooks in memory for the tests, without any file on disk. For .xls, small
 * helpers return BIFF records as byte strings, buildBiffStream joins them into a globals part and
 * sheet parts, and buildCompoundFile spreads the stream over sectors and can report where
 * everything went, so that a test can damage a chosen place. For .xlsx, buildXlsx writes the XML
 * parts and their relationships, and buildZip packs them with libzip.
 */
#include "workbook_read/WorkbookFixtures.h"

#include <zip.h>

#include <cstring>
#include <stdexcept>

namespace quorvel::workbook::fixtures {

namespace {

// These top values mark special FAT entries and are never sector numbers. kFree also stands for
// "no sibling" and "no child" in the directory, and kEndOfChain for the start of an empty stream.
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
constexpr std::size_t kSector = 512;

// Rounds up: 513 bytes need two 512-byte sectors, and 0 bytes need none.
std::size_t sectorsFor(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit; }

// Works on one input character at a time, so the "&" of an inserted entity is not escaped again.
// Bytes of multi-byte UTF-8 characters pass through unchanged. The quote is included because sheet
// names go into an attribute.
std::string xmlEscape(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

}  // namespace

// Keeps the low 16 bits and drops the rest, so lengths and row numbers passed in must be below
// 65536.
std::string le16(unsigned value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

std::string le32(std::uint32_t value) { return le16(value & 0xFFFF) + le16(value >> 16); }

// The bits of the double are copied and written low half first, which gives the eight
// little-endian bytes whatever the byte order of the host.
std::string f64(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return le32(static_cast<std::uint32_t>(bits)) + le32(static_cast<std::uint32_t>(bits >> 32));
}

// Four bytes must exist at the offset: past the end replace throws, and with fewer than four bytes
// left the string would grow and the file size change.
void poke32(std::string& bytes, std::size_t offset, std::uint32_t value) { bytes.replace(offset, 4, le32(value)); }

// A 512-byte FAT sector holds 128 entries of 4 bytes. The entry of sector 300 is in the third FAT
// sector (300 / 128 = 2) at entry 44, 176 bytes in. A sector beyond the FAT makes at() throw.
std::size_t CfbLayout::fatEntryOffset(std::uint32_t sector) const {
    return sectorOffset(fatSectors.at(sector / 128)) + 4 * (sector % 128);
}

// Counts the sectors first, then numbers them in the order FAT, DIFAT, directory, mini FAT, mini
// stream, large streams, and at last writes the bytes. The count must come first because the FAT
// also has to describe its own sectors.
std::string buildCompoundFile(const std::vector<CfbStream>& streams, CfbLayout* layoutOut) {
    CfbLayout layout;
    // Mini stream: the small streams one after another, each padded to 64-byte mini sectors.
    std::string miniStream;
    std::vector<std::uint32_t> miniFat;
    for (const CfbStream& s : streams) {
        // The limit must agree with the cutoff written at offset 56 of the header, since a reader
        // uses that value to decide where to look for a stream.
        const bool mini = s.data.size() < 4096;
        layout.streamInMini.push_back(mini);
        if (!mini) {
            layout.streamStart.push_back(0);  // filled in below
            continue;
        }
        const std::size_t count = sectorsFor(s.data.size(), 64);
        const auto first = static_cast<std::uint32_t>(miniFat.size());
        // An empty stream takes no mini sector, so it has no first one to point to.
        layout.streamStart.push_back(count ? first : kEndOfChain);
        for (std::size_t k = 0; k < count; ++k) {
            // A stream of 130 bytes takes 3 mini sectors; if the first is 5, the entries 5, 6 and
            // 7 hold 6, 7 and end of chain.
            miniFat.push_back(k + 1 < count ? first + static_cast<std::uint32_t>(k) + 1 : kEndOfChain);
        }
        miniStream += s.data;
        // The padding keeps the mini stream in step with the mini FAT: entry n describes the 64
        // bytes at n * 64.
        miniStream.resize(miniStream.size() + (count * 64 - s.data.size()), '\0');
    }
    // Four 128-byte directory entries fit in a sector, and the root needs one besides the streams.
    const std::size_t directorySectors = sectorsFor(streams.size() + 1, 4);
    const std::size_t miniFatSectors = sectorsFor(miniFat.size() * 4, kSector);
    const std::size_t miniStreamSectors = sectorsFor(miniStream.size(), kSector);
    std::size_t dataSectors = directorySectors + miniFatSectors + miniStreamSectors;
    for (const CfbStream& s : streams) {
        if (s.data.size() >= 4096) {
            dataSectors += sectorsFor(s.data.size(), kSector);
        }
    }
    // FAT sectors F and DIFAT sectors X must map themselves as well as the data.
    std::size_t fatCount = 1, difatCount = 0;
    // Each further FAT sector maps 128 sectors and costs at most two, itself and perhaps a DIFAT
    // sector, so the loop ends. The header lists 109 FAT sectors and a DIFAT sector 127 more. One
    // stream of 7,500,000 bytes gives 14649 sectors plus 1 for the directory: 115 FAT sectors map
    // 14720, fewer than the 14766 needed, while 116 map 14848, enough for 14767, with one DIFAT
    // sector.
    for (;;) {
        difatCount = fatCount > 109 ? sectorsFor(fatCount - 109, 127) : 0;
        if (fatCount * 128 >= dataSectors + fatCount + difatCount) {
            break;
        }
        ++fatCount;
    }
    std::uint32_t next = 0;
    // Entries behind the last allocated sector keep this value and tell a reader that they are
    // unused.
    std::vector<std::uint32_t> fat(fatCount * 128, kFree);
    auto allocate = [&](std::size_t count, std::uint32_t mark) {
        // A nonzero mark is written to every sector of the run, while 0 links the run into a
        // chain. A count of 0 uses up no sector and returns end of chain, which can go straight
        // into a start field.
        const std::uint32_t first = next;
        for (std::size_t k = 0; k < count; ++k) {
            fat[next] = mark != 0 ? mark : (k + 1 < count ? next + 1 : kEndOfChain);
            ++next;
        }
        return count ? first : kEndOfChain;
    };
    // The FAT sectors come first and so get the numbers from 0 up. They are taken one by one
    // because each number is needed for the header or the DIFAT.
    for (std::size_t k = 0; k < fatCount; ++k) {
        layout.fatSectors.push_back(next);
        allocate(1, kFatSect);
    }
    for (std::size_t k = 0; k < difatCount; ++k) {
        layout.difatSectors.push_back(next);
        allocate(1, kDifSect);
    }
    layout.directoryStart = allocate(directorySectors, 0);
    layout.miniFatStart = allocate(miniFatSectors, 0);
    layout.miniStreamStart = allocate(miniStreamSectors, 0);
    for (std::size_t i = 0; i < streams.size(); ++i) {
        if (!layout.streamInMini[i]) {
            // The rounding must be the same as in the count above, or the FAT would be too small
            // for the sectors handed out here.
            layout.streamStart[i] = allocate(sectorsFor(streams[i].data.size(), kSector), 0);
        }
    }

    // The header takes the first 512 bytes and sector 0 follows it. The zero fill also serves as
    // padding after the last byte of each stream.
    std::string file(kSector + std::size_t{next} * kSector, '\0');
    // Header, offsets as in the reader's table.
    file.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
    file.replace(24, 2, le16(0x003E));  // minor version
    file.replace(26, 2, le16(3));       // major version 3
    file.replace(28, 2, le16(0xFFFE));  // byte order
    // Both sizes are stored as powers of two: 2^9 = 512 and 2^6 = 64.
    file.replace(30, 2, le16(9));       // 512-byte sectors
    file.replace(32, 2, le16(6));       // 64-byte mini sectors
    poke32(file, 44, static_cast<std::uint32_t>(fatCount));
    poke32(file, 48, layout.directoryStart);
    poke32(file, 56, 4096);
    poke32(file, 60, layout.miniFatStart);
    poke32(file, 64, static_cast<std::uint32_t>(miniFatSectors));
    poke32(file, 68, difatCount ? layout.difatSectors[0] : kEndOfChain);
    poke32(file, 72, static_cast<std::uint32_t>(difatCount));
    // The 109 slots end exactly at the end of the header: 76 + 4 * 109 = 512.
    for (std::size_t k = 0; k < 109; ++k) {
        poke32(file, 76 + 4 * k, k < fatCount ? layout.fatSectors[k] : kFree);
    }
    for (std::size_t d = 0; d < difatCount; ++d) {
        const std::size_t at = layout.sectorOffset(layout.difatSectors[d]);
        for (std::size_t k = 0; k < 127; ++k) {
            // The DIFAT goes on where the header stops: its first slot holds FAT sector 109, and
            // the second DIFAT sector starts with 236. The last four bytes, at 508, link to the
            // next DIFAT sector.
            const std::size_t index = 109 + d * 127 + k;
            poke32(file, at + 4 * k, index < fatCount ? layout.fatSectors[index] : kFree);
        }
        poke32(file, at + 508, d + 1 < difatCount ? layout.difatSectors[d + 1] : kEndOfChain);
    }
    for (std::size_t k = 0; k < fat.size(); ++k) {
        poke32(file, layout.sectorOffset(layout.fatSectors[k / 128]) + 4 * (k % 128), fat[k]);
    }
    // Directory: the root, then the streams as a chain of right siblings.
    auto entry = [&](std::size_t index, std::string_view name, std::uint8_t type, std::uint32_t right,
                     std::uint32_t child, std::uint32_t start, std::uint32_t size) {
        const std::size_t at = layout.directoryEntryOffset(static_cast<std::uint32_t>(index));
        // Each byte of the name becomes one UTF-16 unit, so names must be ASCII. They can have at
        // most 31 characters, as the field is 64 bytes with the terminator.
        for (std::size_t k = 0; k < name.size(); ++k) {
            file.replace(at + 2 * k, 2, le16(static_cast<unsigned char>(name[k])));
        }
        // The length is in bytes and counts the terminating zero: "Workbook" gives 2 * 9 = 18.
        file.replace(at + 64, 2, le16(static_cast<unsigned>(2 * (name.size() + 1))));
        file[at + 66] = static_cast<char>(type);
        file[at + 67] = 1;  // black
        poke32(file, at + 68, kFree);
        poke32(file, at + 72, right);
        poke32(file, at + 76, child);
        poke32(file, at + 116, start);
        poke32(file, at + 120, size);
    };
    // The rest of the last directory sector needs explicit empty entries, because a link left at
    // zero would name entry 0, the root.
    for (std::size_t index = streams.size() + 1; index < directorySectors * 4; ++index) {
        entry(index, "", 0, kFree, kFree, 0, 0);
    }
    // The root's start and size describe the mini stream, and its child link leads to the first
    // stream's entry.
    entry(0, "Root Entry", 5, kFree, streams.empty() ? kFree : 1,
          miniStream.empty() ? kEndOfChain : layout.miniStreamStart, static_cast<std::uint32_t>(miniStream.size()));
    for (std::size_t i = 0; i < streams.size(); ++i) {
        // Entry 0 is the root, so stream i has entry i + 1 and its right sibling is i + 2. Three
        // streams form the chain 1, 2, 3.
        entry(i + 1, streams[i].name, 2, i + 1 < streams.size() ? static_cast<std::uint32_t>(i + 2) : kFree, kFree,
              layout.streamStart[i], static_cast<std::uint32_t>(streams[i].data.size()));
    }
    for (std::size_t k = 0; k < miniFat.size(); ++k) {
        poke32(file, layout.sectorOffset(layout.miniFatStart + static_cast<std::uint32_t>(k / 128)) + 4 * (k % 128),
               miniFat[k]);
    }
    // Unused slots in the last mini FAT sector must say free, since the zero already there would
    // read as a link to mini sector 0.
    for (std::size_t k = miniFat.size(); k < miniFatSectors * 128; ++k) {
        poke32(file, layout.sectorOffset(layout.miniFatStart + static_cast<std::uint32_t>(k / 128)) + 4 * (k % 128),
               kFree);
    }
    // With no small streams the start is the end-of-chain mark, which has no offset in the file.
    if (!miniStream.empty()) {
        file.replace(layout.sectorOffset(layout.miniStreamStart), miniStream.size(), miniStream);
    }
    for (std::size_t i = 0; i < streams.size(); ++i) {
        if (!layout.streamInMini[i]) {
            // The sectors of a stream were allocated in one run, so its bytes can be written in
            // one piece; the lengths are equal and the file keeps its size.
            file.replace(layout.sectorOffset(layout.streamStart[i]), streams[i].data.size(), streams[i].data);
        }
    }
    if (layoutOut) {
        *layoutOut = layout;
    }
    return file;
}

// The body's length is stored in 16 bits and excludes the 4-byte record header.
std::string record(std::uint16_t id, std::string_view body) { return le16(id) + le16(body.size()) + std::string(body); }

// The first byte of a character gives its length, and each following byte adds six bits: E5 AD A6
// becomes U+5B66. Nothing is checked, so the input must be well-formed UTF-8.
std::u16string utf16(std::string_view utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        std::size_t length;
        if (c < 0x80) {
            cp = c, length = 1;
        } else if (c < 0xE0) {
            cp = c & 0x1F, length = 2;
        } else if (c < 0xF0) {
            cp = c & 0x0F, length = 3;
        } else {
            cp = c & 0x07, length = 4;
        }
        for (std::size_t k = 1; k < length; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += length;
        // Characters beyond U+FFFF need a surrogate pair: U+1F600 leaves 0xF600 after the
        // subtraction and becomes D83D DE00.
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// Writes the length, a flag byte and the text. One unit of 0x100 or more makes the whole string
// two bytes wide. The length counts UTF-16 units and not bytes, and in the short form it must not
// exceed 255.
std::string biff8String(std::u16string_view text, bool shortLength) {
    bool compressed = true;
    for (char16_t c : text) {
        compressed = compressed && c < 0x100;
    }
    std::string out = shortLength ? std::string(1, static_cast<char>(text.size())) : le16(text.size());
    out.push_back(compressed ? 0 : 1);
    for (char16_t c : text) {
        out += compressed ? std::string(1, static_cast<char>(c)) : le16(c);
    }
    return out;
}

// The globals list the position of every sheet, yet the positions depend on the size of the
// globals, so these are measured first and written afterwards.
std::string buildBiffStream(bool biff8, const std::string& globalsRecords, const std::vector<BiffSheet>& sheets) {
    // BOF: version, substream type, build, year [, file history, lowest version].
    auto bof = [&](unsigned type) {
        std::string body = le16(biff8 ? 0x0600 : 0x0500) + le16(type) + le16(0x0DBB) + le16(0x07CC);
        if (biff8) {
            body += le32(0) + le32(0x0006);
        }
        return record(0x0809, body);
    };
    const std::string eof = record(0x000A, "");
    auto boundSheet = [&](std::uint32_t offset, const BiffSheet& sheet) {
        std::string body = le32(offset) + std::string(1, '\0') + std::string(1, static_cast<char>(sheet.type));
        body += biff8 ? biff8String(utf16(sheet.name), true)
                      : std::string(1, static_cast<char>(sheet.name.size())) + sheet.name;
        return record(0x0085, body);
    };
    std::size_t globalsSize = bof(0x0005).size() + globalsRecords.size() + eof.size();
    for (const BiffSheet& sheet : sheets) {
        // The offset always takes four bytes, so a record made with 0 has its final size. In BIFF8
        // with no other globals and one "Sheet1", this gives 20 + 4 + 18 = 42, where the sheet's
        // BOF starts.
        globalsSize += boundSheet(0, sheet).size();
    }
    std::string globals = bof(0x0005) + globalsRecords;
    std::string rest;
    std::size_t offset = globalsSize;
    for (const BiffSheet& sheet : sheets) {
        globals += boundSheet(static_cast<std::uint32_t>(offset), sheet);
        const std::string substream = bof(sheet.type == 2 ? 0x0020 : 0x0010) + sheet.records + eof;
        rest += substream;
        // The next sheet begins right behind this one's EOF record.
        offset += substream.size();
    }
    return globals + eof + rest;
}

std::string buildXls(bool biff8, const std::string& globalsRecords, const std::vector<BiffSheet>& sheets) {
    // The name of the stream follows the version, as Excel stores BIFF8 under "Workbook" and BIFF5
    // under "Book".
    return buildCompoundFile({{biff8 ? "Workbook" : "Book", buildBiffStream(biff8, globalsRecords, sheets)}});
}

std::string numberRecord(int row, int column, double value, int xf) {
    return record(0x0203, le16(row) + le16(column) + le16(xf) + f64(value));
}

std::string labelRecord(int row, int column, std::string_view text, bool biff8, int xf) {
    const std::string head = le16(row) + le16(column) + le16(xf);
    if (biff8) {
        return record(0x0204, head + biff8String(utf16(text)));
    }
    // The older form has no flag byte, and its length counts the bytes of the text as passed in.
    return record(0x0204, head + le16(text.size()) + std::string(text));
}

// A cell's xf number counts these records from 0 in stream order, so the order in the globals
// decides which format a cell gets.
std::string xfRecord(int formatId) { return record(0x00E0, le16(0) + le16(formatId) + std::string(16, '\0')); }

std::string formatRecord(int formatId, std::string_view code, bool biff8) {
    if (biff8) {
        return record(0x041E, le16(formatId) + biff8String(utf16(code)));
    }
    return record(0x041E, le16(formatId) + std::string(1, static_cast<char>(code.size())) + std::string(code));
}

std::string buildZip(const std::vector<std::pair<std::string, std::string>>& parts, bool stored) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Opening the archive hands over one reference to the buffer, and zip_close releases it. This
    // second reference keeps the buffer alive so the result can be read back.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        throw std::runtime_error("cannot create a ZIP archive in memory");
    }
    for (const auto& [name, content] : parts) {
        // libzip does not copy the content here and reads it at zip_close, so the parts must stay
        // unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive takes over the source when the add succeeds; after a failure it still
            // belongs to the caller.
            zip_source_free(source);
            throw std::runtime_error("cannot add " + name);
        }
        if (stored) {
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
    }
    // The ZIP data is written to the buffer at this point, so the reading below has to come after
    // it.
    if (zip_close(archive) < 0) {
        throw std::runtime_error("cannot write the ZIP archive");
    }
    std::string out;
    zip_source_open(buffer);
    // Seeking to the end gives the length for the string, and the second seek goes back for the
    // read.
    zip_source_seek(buffer, 0, SEEK_END);
    out.resize(static_cast<std::size_t>(zip_source_tell(buffer)));
    zip_source_seek(buffer, 0, SEEK_SET);
    zip_source_read(buffer, out.data(), out.size());
    zip_source_close(buffer);
    zip_source_free(buffer);
    return out;
}

// Sheet names and shared strings are escaped, but the rows and the styles are inserted as they are
// and must already be valid XML.
std::string buildXlsx(const std::vector<std::pair<std::string, std::string>>& sheets,
                      const std::vector<std::string>& sharedStrings, const std::string& stylesXml, bool date1904) {
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::vector<std::pair<std::string, std::string>> parts;
    parts.emplace_back("[Content_Types].xml",
                       "<?xml version=\"1.0\"?><Types "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    parts.emplace_back("_rels/.rels",
                       "<?xml version=\"1.0\"?><Relationships "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
                       "Id=\"rId1\" Type=\"" +
                           relNs + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    std::string workbook = "<?xml version=\"1.0\"?><workbook xmlns=\"" + main + "\" xmlns:r=\"" + relNs + "\">" +
                           (date1904 ? "<workbookPr date1904=\"1\"/>" : "") + "<sheets>";
    std::string rels =
        "<?xml version=\"1.0\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // The id ties the sheet element in the workbook to its relationship. Sheet 0 gets rId1,
        // sheetId 1 and worksheets/sheet1.xml, a target relative to xl/.
        const std::string id = "rId" + std::to_string(i + 1);
        workbook += "<sheet name=\"" + xmlEscape(sheets[i].first) + "\" sheetId=\"" + std::to_string(i + 1) +
                    "\" r:id=\"" + id + "\"/>";
        rels += "<Relationship Id=\"" + id + "\" Type=\"" + relNs + "/worksheet\" Target=\"worksheets/sheet" +
                std::to_string(i + 1) + ".xml\"/>";
        parts.emplace_back("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml",
                           "<?xml version=\"1.0\"?><worksheet xmlns=\"" + main + "\"><sheetData>" + sheets[i].second +
                               "</sheetData></worksheet>");
    }
    workbook += "</sheets></workbook>";
    if (!sharedStrings.empty()) {
        // The target is absolute here, while sheets and styles use relative ones, so a reader has
        // to resolve both forms. The id cannot collide with the numbered ids of the sheets.
        rels += "<Relationship Id=\"rIdS\" Type=\"" + relNs + "/sharedStrings\" Target=\"/xl/sharedStrings.xml\"/>";
        std::string sst = "<?xml version=\"1.0\"?><sst xmlns=\"" + main + "\">";
        for (const std::string& s : sharedStrings) {
            sst += "<si><t xml:space=\"preserve\">" + xmlEscape(s) + "</t></si>";
        }
        parts.emplace_back("xl/sharedStrings.xml", sst + "</sst>");
    }
    // Without styles there is neither a part nor a relationship, as with an empty string table.
    if (!stylesXml.empty()) {
        rels += "<Relationship Id=\"rIdT\" Type=\"" + relNs + "/styles\" Target=\"styles.xml\"/>";
        parts.emplace_back("xl/styles.xml",
                           "<?xml version=\"1.0\"?><styleSheet xmlns=\"" + main + "\">" + stylesXml + "</styleSheet>");
    }
    // These two parts come last because their text grows with every sheet and optional part added
    // above.
    parts.emplace_back("xl/workbook.xml", workbook);
    parts.emplace_back("xl/_rels/workbook.xml.rels", rels + "</Relationships>");
    return buildZip(parts);
}

}  // namespace quorvel::workbook::fixtures
