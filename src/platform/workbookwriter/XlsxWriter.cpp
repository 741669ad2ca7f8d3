#include "platform/workbookwriter/XlsxWriter.h"

#include <expat.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/workbookwriter/Validate.h"

namespace quorvel::workbook {
namespace {

// libxlsxwriter writes each part to a temporary file first and does not notice when a write there fails
// (a full temporary folder): it then zips the truncated part and reports success. So the finished file
// is read back: every entry must inflate with a matching CRC, and every XML part must be well-formed,
// which a part cut short never is. Empty when the file is sound, otherwise what is wrong.
std::string checkPackage(const std::filesystem::path& file) {
    int error = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(zip_open(file.c_str(), ZIP_CHECKCONS | ZIP_RDONLY, &error),
                                                           &zip_discard);
    if (!archive) {
        return "生成的 .xlsx 文件不完整";
    }
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    std::string buffer(1 << 16, '\0');
    for (zip_int64_t i = 0; i < entries; ++i) {
        const std::string_view name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
        const bool xml = name.ends_with(".xml") || name.ends_with(".rels");
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> part(
            zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0), &zip_fclose);
        std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr), &XML_ParserFree);
        if (!part || !parser) {
            return "生成的 .xlsx 文件不完整";
        }
        for (;;) {
            const zip_int64_t n = zip_fread(part.get(), buffer.data(), buffer.size());
            if (n < 0) {
                return "生成的 .xlsx 文件已损坏";  // includes a CRC mismatch
            }
            if (xml && XML_Parse(parser.get(), buffer.data(), static_cast<int>(n), n == 0) != XML_STATUS_OK) {
                return "生成的 .xlsx 文件内容不完整";
            }
            if (n == 0) {
                break;
            }
        }
    }
    return {};
}

}  // namespace

WriteResult writeXlsx(const OutWorkbook& book, const std::filesystem::path& file) {
    WriteResult result;
    result.path = file;
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(file.c_str(), &options);
    if (workbook == nullptr) {
        result.error = WriteError::CannotWrite;
        result.reason = "无法创建工作簿";
        return result;
    }
    lxw_format* format = nullptr;
    if (book.cellsAsText) {
        format = workbook_add_format(workbook);
        format_set_num_format(format, "@");
    }
    // libxlsxwriter has no way to abandon a workbook: after a failure it is still closed (which frees
    // it and writes the file the caller then removes).
    lxw_error failed = LXW_NO_ERROR;
    for (const OutSheet* sheet : sheetsToWrite(book)) {
        lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet->name.c_str());
        if (worksheet == nullptr) {
            failed = LXW_ERROR_PARAMETER_VALIDATION;
            break;
        }
        for (std::size_t r = 0; r < sheet->rows.size() && failed == LXW_NO_ERROR; ++r) {
            const auto& row = sheet->rows[r];
            for (std::size_t c = 0; c < row.size() && failed == LXW_NO_ERROR; ++c) {
                const auto rr = static_cast<lxw_row_t>(r);
                const auto cc = static_cast<lxw_col_t>(c);
                switch (cellOutput(row[c], book.cellsAsText)) {
                    case CellOutput::Text:
                        failed = worksheet_write_string(worksheet, rr, cc, row[c].text.c_str(), format);
                        break;
                    case CellOutput::Number:
                        failed = worksheet_write_number(worksheet, rr, cc, row[c].number, format);
                        break;
                    case CellOutput::Blank:
                        failed = worksheet_write_blank(worksheet, rr, cc, format);
                        break;
                    case CellOutput::None:
                        break;
                }
            }
        }
        if (failed != LXW_NO_ERROR) {
            break;
        }
    }
    const lxw_error closed = workbook_close(workbook);
    if (failed == LXW_NO_ERROR) {
        failed = closed;
    }
    if (failed != LXW_NO_ERROR) {
        result.error = WriteError::CannotWrite;
        result.reason = lxw_strerror(failed);
        return result;
    }
    if (std::string problem = checkPackage(file); !problem.empty()) {
        result.error = WriteError::CannotWrite;
        result.reason = std::move(problem);
    }
    return result;
}

}  // namespace quorvel::workbook
