#pragma once
// Builders for workbook fixtures made in code, field by field: compound files, BIFF record streams
// and .xlsx archives. Tests poke bytes into what these build to make one fault at a time. The
// benchmark uses them too, to make large workbooks without outside tools.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::workbook::fixtures {

std::string le16(unsigned value);
std::string le32(std::uint32_t value);
std::string f64(double value);

// ---- Compound file (version 3, 512-byte sectors) ------------------------------------------------
struct CfbStream {
    std::string name;
    std::string data;
};

// Where the builder put things, so a test can damage one of them.
struct CfbLayout {
    std::vector<std::uint32_t> fatSectors;    // sector numbers of the FAT sectors, in order
    std::vector<std::uint32_t> difatSectors;  // sector numbers of the DIFAT sectors (beyond the header's 109)
    std::uint32_t directoryStart = 0;
    std::uint32_t miniFatStart = 0;  // 0xFFFFFFFE when no stream is small
    std::uint32_t miniStreamStart = 0;
    std::vector<std::uint32_t> streamStart;  // per stream: first sector (or mini sector when small)
    std::vector<bool> streamInMini;
    std::size_t sectorOffset(std::uint32_t sector) const { return (std::size_t{sector} + 1) * 512; }
    // Byte offset of the FAT entry for `sector`.
    std::size_t fatEntryOffset(std::uint32_t sector) const;
    // Byte offset of directory entry `index` (0 is the root; stream i is entry i + 1).
    std::size_t directoryEntryOffset(std::uint32_t index) const { return sectorOffset(directoryStart) + 128 * index; }
};

// Streams shorter than 4096 bytes go into the mini stream, others into ordinary sectors.
std::string buildCompoundFile(const std::vector<CfbStream>& streams, CfbLayout* layout = nullptr);

void poke32(std::string& bytes, std::size_t offset, std::uint32_t value);

// ---- BIFF records --------------------------------------------------------------------------------
std::string record(std::uint16_t id, std::string_view body);

// BIFF8 string: character count (2 bytes, or 1 when shortLength), flags, characters. Compressed
// (one byte a character) when every character is below U+0100, else UTF-16LE.
std::string biff8String(std::u16string_view text, bool shortLength = false);
std::u16string utf16(std::string_view utf8);

// A BIFF8 or BIFF5 workbook stream: globals records, then the sheets; BOF, BOUNDSHEET offsets and
// EOF records are added here.
struct BiffSheet {
    std::string name;       // BIFF8: UTF-8; BIFF5: the raw bytes in the workbook's code page
    std::uint8_t type = 0;  // BOUNDSHEET type: 0 worksheet, 2 chart
    std::string records;    // the substream's records between its BOF and EOF
};
std::string buildBiffStream(bool biff8, const std::string& globalsRecords, const std::vector<BiffSheet>& sheets);

// A whole .xls file: the stream in a compound file as "Workbook" (BIFF8) or "Book" (BIFF5).
std::string buildXls(bool biff8, const std::string& globalsRecords, const std::vector<BiffSheet>& sheets);

// Cell records (BIFF8 and BIFF5 alike).
std::string numberRecord(int row, int column, double value, int xf = 0);
std::string labelRecord(int row, int column, std::string_view utf8, bool biff8 = true, int xf = 0);
std::string xfRecord(int formatId);
std::string formatRecord(int formatId, std::string_view code, bool biff8 = true);

// ---- .xlsx -----------------------------------------------------------------------------------------
// A ZIP archive of the given parts (name, content), deflated, or stored when `stored` (cheaper to make).
std::string buildZip(const std::vector<std::pair<std::string, std::string>>& parts, bool stored = false);

// A minimal .xlsx around worksheet XML bodies: sheets (name, <sheetData> inner XML), shared strings.
std::string buildXlsx(const std::vector<std::pair<std::string, std::string>>& sheets,
                      const std::vector<std::string>& sharedStrings = {}, const std::string& stylesXml = {},
                      bool date1904 = false);

}  // namespace quorvel::workbook::fixtures
