/*
 * Exports a report list to a workbook file, with or without asking for the path. listWorkbook
 * builds the sheets, listWorkbookFor picks the cell kinds from the target's extension, and
 * exportList saves the result. The division and class commands share runWorkbookExport, which
 * shows the dialog and then either writes the list or, for the other formats, hands over to
 * exportClassLists. Its progress and outcome go to the window's status line, and a static flag
 * keeps a second export from starting while one is being written.
 */
#include "export/WorkbookExport.h"

#include "export/CellValues.h"
#include "export/ClassExports.h"
#include "export/ExportFileNames.h"
#include "export/PublicList.h"
#include "export/SheetLayout.h"
#include "text/Gb18030.h"

namespace quorvel::exporting {
namespace {

workbook::OutCell textCell(std::string_view gbk) { return workbook::OutCell::ofText(text::gb18030ToUtf8Lossy(gbk)); }

}  // namespace

workbook::OutWorkbook listWorkbook(const ui::ReportList& list, ListCells cells) {
    workbook::OutWorkbook book;
    book.cellsAsText = true;
    // The workbook has its three sheets even when the list is empty; only the first is ever
    // filled.
    book.sheets = {{"Sheet1", {}}, {"Sheet2", {}}, {"Sheet3", {}}};
    auto& rows = book.sheets.front().rows;
    if (list.rowCount() == 0) {
        return book;  // not even the title row
    }
    rows.reserve(static_cast<std::size_t>(list.rowCount()) + 1);
    std::vector<workbook::OutCell> titles;
    for (int column = 0; column < list.columnCount(); ++column) {
        titles.push_back(textCell(list.columnTitle(column)));
    }
    rows.push_back(std::move(titles));
    for (int row = 0; row < list.rowCount(); ++row) {
        std::vector<workbook::OutCell>& out = rows.emplace_back();
        out.reserve(static_cast<std::size_t>(list.columnCount()));
        for (int column = 0; column < list.columnCount(); ++column) {
            // Columns before kFirstFigureColumn stay texts in both modes, so a 学号 of 001 does not
            // become 1.
            const bool figure = cells == ListCells::FiguresAsNumbers && column >= kFirstFigureColumn;
            out.push_back(figure ? numberOrText(text::gb18030ToUtf8Lossy(list.cellText(row, column)))
                                 : textCell(list.cellText(row, column)));
        }
    }
    // There are no notes below the table, so all rows count for the widths. A title of two CJK
    // characters is 4 wide plus 2 of padding, exactly the minimum of 6; a 学号 of eight digits asks
    // for 10.
    layOutTable(book.sheets.front(), rows.size());
    return book;
}

// The extension alone decides, so the batch export and the dialog write the same cells for the
// same path.
workbook::OutWorkbook listWorkbookFor(const ui::ReportList& list, const std::filesystem::path& target) {
    return listWorkbook(list, workbook::isXlsxPath(target) ? ListCells::FiguresAsNumbers : ListCells::Texts);
}

workbook::WriteResult exportList(const ui::ReportList& list, const std::filesystem::path& target) {
    return workbook::saveWorkbook(listWorkbookFor(list, target), target);
}

// `list` matters only when the user picks the list format; for the others the content comes from
// `context`, and `list` and `whenEmpty` go unused.
core::Outcome runWorkbookExport(core::CommandContext& context, const ui::ReportList& list, const std::string& listName,
                                const std::string& whenEmpty) {
    // Static, so the division export and the class export block each other as well as themselves.
    static bool exporting = false;
    if (exporting) {
        return core::Outcome::refused();  // an export reached through the event pump of another is refused, not
                                          // interleaved
    }
    // Nothing of a division the roster has left is exported.
    if (context.window.rosterImportedSinceDivision) {
        return core::refuse(context, core::reimportedRosterMessage());
    }
    ui::FileDialogRequest request;
    request.save = true;
    request.filter = exportDialogFilter();
    request.defaultExtension = ".xls";
    request.entryFileNames = exportFileNames(listName, todayText());
    // The dialog opens with the name proposed for its first entry, so exportFileNames must return
    // at least one.
    request.fileName = request.entryFileNames.front();
    const auto choice = context.desktop.chooseFile(request);
    if (!choice) {
        return core::Outcome::refused();
    }
    // The format is known only after the dialog, which is why the check for an empty list cannot
    // come earlier.
    const ExportTarget target = exportTargetFor(*choice);
    // An empty workbook would look like an export that worked. (The class lists refuse on their own.)
    if (target.format == ExportFormat::List && list.rowCount() == 0) {
        return core::refuse(context, whenEmpty);
    }
    // Set before pumpEvents, since the events handled there may start another export. Every return
    // below must clear it first, or all later exports would be refused.
    exporting = true;
    auto& status = context.window.statusLine;
    // Kept so that a failure can put back the line the user saw before the progress text.
    const std::string before = status.text();
    status.setText(text::gbk("正在导出，请稍后......."));
    // Lets the window show the progress text before the writing occupies this thread.
    context.desktop.pumpEvents();
    if (target.format != ExportFormat::List) {
        std::string seal;
        std::string failure = exportClassLists(context, target.format, target.path, &seal);  // GBK
        exporting = false;
        if (!failure.empty()) {
            status.setText(before);
            // Converted before `failure` is moved from in the next statement; the outcome carries
            // the message in UTF-8 and in GBK.
            const std::string reason = text::gb18030ToUtf8Lossy(failure);
            return core::Outcome::failed({target.path, text::gbk("保存"), {}, reason, std::move(failure), {}});
        }
        // The record's seal stays in sight to be read out and noted where the division is announced.
        status.setText(text::gbk("导出完毕！") + (seal.empty() ? std::string() : text::gbk("记录指纹：") + seal));
        return core::Outcome::done();
    }
    const workbook::WriteResult result = exportList(list, target.path);
    exporting = false;
    if (!result.ok()) {
        status.setText(before);
        const std::string described = workbook::describe(result);
        // Here the description starts as UTF-8 and the GBK form is derived from it, the reverse of
        // the class lists' branch.
        return core::Outcome::failed({target.path,
                                      text::gbk("保存"),
                                      {},
                                      described,
                                      text::utf8ToGb18030(described).value_or(std::string()),
                                      {}});
    }
    status.setText(text::gbk("导出完毕！"));
    return core::Outcome::done();
}

core::Outcome runDivisionExportCommand(core::CommandContext& context) {
    return runWorkbookExport(context, context.window.divisionList, divisionListName(),
                             text::gbk("列表中没有分班结果，没有导出。请先分班。"));
}

// The proposed file name is built from the text of classNumberBox at the moment the command runs.
core::Outcome runClassExportCommand(core::CommandContext& context) {
    return runWorkbookExport(context, context.window.classList, classListName(context.window.classNumberBox.text()),
                             text::gbk("班级列表中没有学生，没有导出。请先查看一个有学生的班级。"));
}

}  // namespace quorvel::exporting
