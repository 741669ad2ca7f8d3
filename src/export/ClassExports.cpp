/*
 * Leads an export from the save dialog to the writer for the chosen format. The filter string and
 * the switch in exportTargetFor are tied by position alone, so an entry added or moved in one must
 * move in the other. The resulting format and path are what exportClassLists works from: it
 * branches on the format and returns the message to show, empty when there is none.
 */
#include "export/ClassExports.h"

#include "export/ClassListPdf.h"
#include "export/ClassWorkbook.h"
#include "export/RecordExport.h"
#include "text/AsciiCase.h"
#include "text/Gb18030.h"

namespace quorvel::exporting {
namespace {

// `wanted` must be lower case and include the dot, since only the path's side is lowered: "A.PDF"
// matches ".pdf".
bool hasExtension(const std::filesystem::path& path, std::string_view wanted) {
    return text::asciiLowered(path.extension().string()) == wanted;
}

std::filesystem::path withExtension(std::filesystem::path path, std::string_view extension) {
    // Appends instead of replacing, so "list.v2" becomes "list.v2.xlsx" and keeps its ".v2".
    path += std::string(extension);
    return path;
}

}  // namespace

std::string exportDialogFilter() {
    return text::gbk(
        "EXCEL文件|*.XLS|EXCEL 2007文件|*.xlsx|每班一张工作表|*.xlsx|PDF文件|*.pdf|公示名单|*.pdf|公示名单|*.xlsx|"
        "分班记录|*.txt");
}

ExportTarget exportTargetFor(const ui::FileChoice& choice) {
    const std::filesystem::path& path = choice.path;
    switch (choice.filterIndex) {
        case 0:
        case 1:
            // Any extension already typed stands here, even one that differs from the entry's.
            if (!path.has_extension()) {
                return {ExportFormat::List, withExtension(path, choice.filterIndex == 0 ? ".xls" : ".xlsx")};
            }
            return {ExportFormat::List, path};
        case 2:
            return {ExportFormat::ClassWorkbook, hasExtension(path, ".xlsx") ? path : withExtension(path, ".xlsx")};
        case 3:
            return {ExportFormat::ClassListPdf, hasExtension(path, ".pdf") ? path : withExtension(path, ".pdf")};
        case 4:
            return {ExportFormat::PublicListPdf, hasExtension(path, ".pdf") ? path : withExtension(path, ".pdf")};
        case 5:
            return {ExportFormat::PublicListXlsx, hasExtension(path, ".xlsx") ? path : withExtension(path, ".xlsx")};
        case 6:
            return {ExportFormat::DivisionRecord, hasExtension(path, ".txt") ? path : withExtension(path, ".txt")};
        default:
            return {hasExtension(path, ".pdf") ? ExportFormat::ClassListPdf : ExportFormat::List, path};
    }
}

std::string exportClassLists(core::CommandContext& context, ExportFormat format, const std::filesystem::path& target,
                             std::string* seal) {
    // These formats return before collectClassLists runs, so its refusals don't apply to them;
    // `seal` is handed on for the record only.
    if (format == ExportFormat::PublicListPdf || format == ExportFormat::PublicListXlsx) {
        return saveWindowPublicList(context, target);
    }
    if (format == ExportFormat::DivisionRecord) {
        return saveWindowRecord(context, target, seal);
    }
    std::string refused;
    const std::optional<ClassLists> lists = collectClassLists(context, refused);
    if (!lists) {
        return refused;
    }
    const workbook::WriteResult result =
        format == ExportFormat::ClassListPdf ? saveClassListPdf(*lists, target) : saveClassWorkbook(*lists, target);
    return result.ok() ? std::string() : text::utf8ToGb18030(workbook::describe(result)).value_or(std::string());
}

}  // namespace quorvel::exporting
