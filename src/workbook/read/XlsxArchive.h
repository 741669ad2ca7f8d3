#pragma once
// The ZIP archive of an .xlsx workbook: its parts found by name and streamed, part by part, through a
// handler. Unpacked bytes are counted as they come, so a ZIP bomb stops at the limit however its
// sizes are declared.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/libraries/Libzip.h"
#include "workbook/read/WorkbookReader.h"
#include "workbook/read/XmlHandler.h"

namespace quorvel::workbook::detail {

class XlsxArchive {
public:
    XlsxArchive(const libzip::Functions& z, std::size_t maxUnpacked) : m_z(z), m_maxUnpacked(maxUnpacked) {}
    XlsxArchive(const XlsxArchive&) = delete;
    XlsxArchive& operator=(const XlsxArchive&) = delete;
    ~XlsxArchive();

    // `bytes` must outlive the archive. False with `error` set to libzip's words when unreadable.
    bool open(std::string_view bytes, std::string& error);

    // Part names compare without regard to case; some writers store "xl\\workbook.xml" for "xl/workbook.xml".
    zip_int64_t locate(const std::string& part) const;
    bool has(const std::string& part) const { return locate(part) >= 0; }

    // The name of a part stored twice (two readers could each see another one), or empty.
    std::string duplicatePart() const;

    // Streams one part through `handler`. The caller's message prefix names the file.
    bool parse(const std::string& part, XmlHandler& handler, const std::string& file, ReadError& error,
               std::string& message);

private:
    zip_file_t* openPart(zip_int64_t index, const std::string& part, const std::string& file, ReadError& error,
                         std::string& message);
    bool readQuickly(zip_file_t* entry, const zip_stat_t& stat, XmlHandler& handler);
    bool readByExpat(zip_file_t* entry, const std::string& part, XmlHandler& handler, const std::string& file,
                     ReadError& error, std::string& message);

    const libzip::Functions& m_z;
    zip_t* m_zip = nullptr;
    std::size_t m_maxUnpacked;
    std::size_t m_unpacked = 0;
};

}  // namespace quorvel::workbook::detail
