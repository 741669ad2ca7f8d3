#pragma once
// A read-only view of a compound file (the container of .xls workbooks): finds a stream of the root
// storage by name and returns its bytes. Layout notes are in CompoundFile.cpp.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::workbook::detail {

class CompoundFile {
public:
    // Reads the header, the sector allocation tables and the directory of `bytes`, which must outlive
    // this object. False with `error` set (a sentence naming the broken structure) when damaged.
    bool open(std::string_view bytes, std::string& error);

    // The direct child of the root storage that is a stream named `name` (compared without regard to
    // ASCII case, as the format does), or -1.
    int findRootStream(std::string_view name) const;
    bool hasRootEntry(std::string_view name) const;

    // The whole stream of a directory entry. False with `error` set when its sector chain is broken.
    bool readStream(int entry, std::string& out, std::string& error) const;

private:
    struct Entry {
        std::string name;       // UTF-8
        std::uint8_t type = 0;  // 0 unused, 1 storage, 2 stream, 5 root
        std::uint32_t left = 0;
        std::uint32_t right = 0;
        std::uint32_t child = 0;
        std::uint32_t start = 0;
        std::uint64_t size = 0;
    };

    // The steps of open(), in order.
    bool readHeader(std::string& error);
    bool readFat(std::string& error);
    bool fatSectorNumbers(std::vector<std::uint32_t>& fatSectors, std::string& error) const;
    bool readDirectory(std::string& error);
    Entry entryAt(std::string_view data) const;  // one 128-byte directory entry
    bool readMiniStream(std::string& error);

    bool chain(const std::vector<std::uint32_t>& table, std::uint32_t start, std::size_t limit, std::size_t needed,
               std::vector<std::uint32_t>& out, std::string_view what, std::string& error) const;
    std::string_view sector(std::uint32_t id) const;
    std::vector<int> rootChildren() const;

    std::string_view m_bytes;
    std::uint32_t m_sectorSize = 512;
    std::uint32_t m_sectorCount = 0;  // sectors present in the file after the header
    std::uint32_t m_miniCutoff = 4096;
    std::vector<std::uint32_t> m_fat;
    std::vector<std::uint32_t> m_miniFat;
    std::string m_miniStream;
    std::vector<Entry> m_entries;
};

}  // namespace quorvel::workbook::detail
