#include "workbook/write/XlsxWriter.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/libraries/Libxlsxwriter.h"
#include "platform/libraries/Libzip.h"
#include "workbook/write/Validate.h"
#include "workbook/write/XlsxPackage.h"

namespace quorvel::workbook {
namespace {

// What a worksheet part must hold: a <row> element per row with cells and a <c> element per cell.
struct SheetCounts {
    std::size_t rows = 0;
    std::size_t cells = 0;
};

// Counts <row> and <c> start tags in one pass. Returns how much of `text` is done: a '<' too close to
// the end to tell is left for the caller to carry into the next chunk.
std::size_t countTags(std::string_view text, SheetCounts& counts) {
    constexpr std::string_view kRow = "<row r=\"";
    constexpr std::string_view kCell = "<c r=\"";
    std::size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = text.substr(at);
        if (rest.size() < kRow.size()) {
            return at;
        }
        counts.cells += rest.starts_with(kCell) ? 1 : 0;
        counts.rows += rest.starts_with(kRow) ? 1 : 0;
        ++at;
    }
    return text.size();
}

constexpr const char* kBroken = "生成的 .xlsx 文件不完整";

// libxlsxwriter and libzip take file names in UTF-8, and widen them themselves on Windows, where a
// path's own characters are wide.
std::string utf8Name(const std::filesystem::path& file) {
    const std::u8string name = file.u8string();
    return std::string(name.begin(), name.end());
}

// libxlsxwriter builds each part in a temporary file and does not notice when a write there fails (a
// full temporary folder): it zips what it has and reports success. So the finished file is read back.
// Every entry must inflate with a matching CRC; each worksheet must end with </worksheet> and hold
// exactly the rows and cells written (no text contains "<c r=" or "<row r=", '<' being escaped), which
// catches a part cut short or missing a block in the middle; the other, small parts must be well-formed
// XML. Empty when the file is sound, otherwise what is wrong.
std::string checkPackage(const libzip::Functions& z, const std::filesystem::path& file,
                         const std::vector<SheetCounts>& sheets) {
    int error = 0;
    std::unique_ptr<zip_t, decltype(z.zip_discard)> archive(
        z.zip_open(utf8Name(file).c_str(), ZIP_CHECKCONS | ZIP_RDONLY, &error), z.zip_discard);
    if (!archive) {
        return kBroken;
    }
    std::size_t sheetsSeen = 0;
    std::string buffer(1 << 16, '\0');
    const zip_int64_t entries = z.zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const std::string_view name = z.zip_get_name(archive.get(), index, 0);
        const bool worksheet = name.starts_with("xl/worksheets/sheet") && name.ends_with(".xml");
        const bool xml = !worksheet && (name.ends_with(".xml") || name.ends_with(".rels"));
        std::unique_ptr<zip_file_t, decltype(z.zip_fclose)> part(z.zip_fopen_index(archive.get(), index, 0),
                                                                 z.zip_fclose);
        std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr), &XML_ParserFree);
        if (!part || !parser) {
            return kBroken;
        }
        // A worksheet is read in after the few bytes carried over from the previous chunk.
        SheetCounts found;
        std::size_t carried = 0;
        std::string tail;
        for (;;) {
            const zip_int64_t n = z.zip_fread(part.get(), buffer.data() + carried, buffer.size() - carried);
            if (n < 0) {
                return kBroken;  // a CRC mismatch among others
            }
            const std::string_view chunk(buffer.data() + carried, static_cast<std::size_t>(n));
            if (xml && XML_Parse(parser.get(), chunk.data(), static_cast<int>(n), n == 0) != XML_STATUS_OK) {
                return kBroken;
            }
            if (n == 0) {
                break;
            }
            if (worksheet) {
                const std::string_view text(buffer.data(), carried + chunk.size());
                const std::size_t done = countTags(text, found);
                carried = text.size() - done;
                std::memmove(buffer.data(), text.data() + done, carried);
                tail.append(chunk.substr(chunk.size() > 64 ? chunk.size() - 64 : 0));
                tail.erase(0, tail.size() > 64 ? tail.size() - 64 : 0);
            }
        }
        if (worksheet) {
            // sheet1.xml … in the order the sheets were added.
            const std::string_view digits = name.substr(19);
            std::size_t number = 0;
            std::from_chars(digits.data(), digits.data() + digits.size(), number);
            const std::size_t end = tail.find_last_not_of(" \r\n\t");
            if (number == 0 || number > sheets.size() || end == std::string::npos ||
                !std::string_view(tail).substr(0, end + 1).ends_with("</worksheet>") ||
                found.rows != sheets[number - 1].rows || found.cells != sheets[number - 1].cells) {
                return kBroken;
            }
            ++sheetsSeen;
        }
    }
    return sheetsSeen == sheets.size() ? std::string() : std::string(kBroken);
}

lxw_error addChart(const libxlsxwriter::Functions& x, lxw_workbook* workbook,
                   const std::vector<lxw_worksheet*>& worksheets, const std::vector<const OutSheet*>& sheets,
                   const OutChart& chart) {
    if (chart.sheet >= worksheets.size() || chart.series.empty() || chart.lastRow < chart.firstRow) {
        return LXW_ERROR_PARAMETER_VALIDATION;
    }
    lxw_chart* made = x.workbook_add_chart(
        workbook, chart.kind == OutChart::Kind::StackedColumn ? LXW_CHART_COLUMN_STACKED : LXW_CHART_COLUMN);
    if (made == nullptr) {
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    }
    const char* sheetName = sheets[chart.sheet]->name.c_str();
    const auto first = static_cast<lxw_row_t>(chart.firstRow);
    const auto last = static_cast<lxw_row_t>(chart.lastRow);
    for (const OutChart::Series& series : chart.series) {
        lxw_chart_series* added = x.chart_add_series(made, nullptr, nullptr);
        if (added == nullptr) {
            return LXW_ERROR_MEMORY_MALLOC_FAILED;
        }
        const auto categories = static_cast<lxw_col_t>(chart.categoryColumn);
        const auto values = static_cast<lxw_col_t>(series.column);
        x.chart_series_set_categories(added, sheetName, first, categories, last, categories);
        x.chart_series_set_values(added, sheetName, first, values, last, values);
        x.chart_series_set_name(added, series.name.c_str());
    }
    x.chart_title_set_name(made, chart.title.c_str());
    x.chart_axis_set_name(made->y_axis, chart.valueTitle.c_str());
    if (chart.series.size() == 1) {
        x.chart_legend_set_position(made, LXW_CHART_LEGEND_NONE);
    }
    return x.worksheet_insert_chart(worksheets[chart.sheet], static_cast<lxw_row_t>(chart.anchorRow),
                                    static_cast<lxw_col_t>(chart.anchorColumn), made);
}

}  // namespace

WriteResult writeXlsxThroughLibrary(const OutWorkbook& book, const std::filesystem::path& file) {
    return writeXlsxThroughLibrary(book, file, libxlsxwriter::systemLibrary(), libzip::systemLibrary());
}

WriteResult writeXlsxThroughLibrary(const OutWorkbook& book, const std::filesystem::path& file,
                                    const libxlsxwriter::Library& writer, const libzip::Library& zip) {
    WriteResult result;
    result.path = file;
    // Nothing is written without both: a workbook that cannot be checked is not handed out.
    if (!writer.ok() || !zip.ok()) {
        const libraries::Missing& missing = writer.ok() ? static_cast<const libraries::Missing&>(zip) : writer;
        result.error = WriteError::CannotWrite;
        result.reason = "缺少写入带图表的工作簿所需的程序库：" + libraries::describe(missing);
        return result;
    }
    const libxlsxwriter::Functions& x = *writer.functions;
    // Constant-memory mode streams rows out as they are written and stores texts inline: half the time
    // of the shared-string mode for an export-sized list, and far less memory.
    // A chart keeps a copy of the values it shows, which libxlsxwriter takes from the cells at the end;
    // in constant-memory mode those are gone by then, so a workbook with charts is built in memory.
    lxw_workbook_options options{};
    options.constant_memory = book.charts.empty() ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* workbook = x.workbook_new_opt(utf8Name(file).c_str(), &options);
    if (workbook == nullptr) {
        result.error = WriteError::CannotWrite;
        result.reason = "无法创建工作簿";
        return result;
    }
    lxw_format* textFormat = nullptr;
    const auto sheetsWritten = sheetsToWrite(book);
    if (book.cellsAsText) {
        textFormat = x.workbook_add_format(workbook);
        x.format_set_num_format(textFormat, "@");
    }
    // libxlsxwriter has no way to abandon a workbook: after a failure it is still closed (which frees
    // it and writes the file the caller then removes).
    lxw_error failed = LXW_NO_ERROR;
    std::vector<SheetCounts> counts;
    std::vector<lxw_worksheet*> worksheets;
    for (std::size_t index = 0; index < sheetsWritten.size(); ++index) {
        const OutSheet* sheet = sheetsWritten[index];
        lxw_worksheet* worksheet = x.workbook_add_worksheet(workbook, sheet->name.c_str());
        if (worksheet == nullptr) {
            failed = LXW_ERROR_PARAMETER_VALIDATION;
            break;
        }
        worksheets.push_back(worksheet);
        const bool asText = sheetCellsAsText(book, index);
        lxw_format* format = asText ? textFormat : nullptr;
        SheetCounts& count = counts.emplace_back();
        for (std::size_t r = 0; r < sheet->rows.size() && failed == LXW_NO_ERROR; ++r) {
            const auto& row = sheet->rows[r];
            const std::size_t cellsBefore = count.cells;
            for (std::size_t c = 0; c < row.size() && failed == LXW_NO_ERROR; ++c) {
                const auto rr = static_cast<lxw_row_t>(r);
                const auto cc = static_cast<lxw_col_t>(c);
                switch (cellOutput(row[c], asText)) {
                    case CellOutput::Text:
                        failed = x.worksheet_write_string(worksheet, rr, cc, row[c].text.c_str(), format);
                        ++count.cells;
                        break;
                    case CellOutput::Number:
                        failed = x.worksheet_write_number(worksheet, rr, cc, row[c].number, format);
                        ++count.cells;
                        break;
                    case CellOutput::Blank:
                        failed = x.worksheet_write_blank(worksheet, rr, cc, format);
                        ++count.cells;
                        break;
                    case CellOutput::None:
                        break;
                }
            }
            count.rows += count.cells != cellsBefore ? 1 : 0;
        }
        if (failed != LXW_NO_ERROR) {
            break;
        }
    }
    for (std::size_t i = 0; i < book.charts.size() && failed == LXW_NO_ERROR; ++i) {
        failed = addChart(x, workbook, worksheets, sheetsWritten, book.charts[i]);
    }
    const lxw_error closed = x.workbook_close(workbook);
    if (failed == LXW_NO_ERROR) {
        failed = closed;
    }
    if (failed != LXW_NO_ERROR) {
        result.error = WriteError::CannotWrite;
        result.reason = x.lxw_strerror(failed);
        return result;
    }
    if (std::string problem = checkPackage(*zip.functions, file, counts); !problem.empty()) {
        result.error = WriteError::CannotWrite;
        result.reason = std::move(problem);
    }
    return result;
}

WriteResult writeXlsx(const OutWorkbook& book, const std::filesystem::path& file) {
    return writeXlsxPackage(book, file);
}

}  // namespace quorvel::workbook
