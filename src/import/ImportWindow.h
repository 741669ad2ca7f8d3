#pragma once
// The import window as its handlers see it: the controls' contents and state, and every handler
// of the window, including the import run of its start button. The Qt dialog shows this model and
// forwards clicks; the batch command line and the tests drive it directly.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/CommandContext.h"
#include "import/ColumnMapping.h"
#include "import/ExtraColumns.h"
#include "ui/TextControl.h"
#include "workbook/read/WorkbookReader.h"

namespace quorvel::import {

// A workbook as read from a file, with the file's size and modification time taken before the read,
// so that a later reader can tell whether the file has changed since.
struct StampedWorkbook {
    std::filesystem::path path;  // empty when the file had no stamp: then never taken as current
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    workbook::ReadResult result;

    // True when the file at `file` is this one, unchanged.
    bool isCurrentFor(const std::filesystem::path& file) const;
};
StampedWorkbook readStampedWorkbook(const std::filesystem::path& path);

// The titles the window lists for a workbook as read (GBK): row 1 of the first sheet from column A,
// as many cells as the used range is wide; one empty title for a blank sheet or a failed read.
std::vector<std::string> columnTitlesOf(const workbook::ReadResult& result);

// What the window asks when the first row names no column for some of the six fields.
struct ColumnQuestion {
    std::vector<std::string> titles;  // the column list's texts, GBK, by position
    std::vector<int> fields;          // the unmatched fields (RosterField), in field order
};

struct CheckItem {
    std::string text;  // GBK
    std::int32_t data = 0;
    bool checked = false;
    // What the column is kept as when it is an extra column (ImportWindow::isExtraColumn): found
    // from its cells when the titles are read, switched by the person.
    ExtraKind kind = ExtraKind::Category;
    // What its cells suggest, kept so that a switch can be told from the kind found.
    ExtraKind detectedKind = ExtraKind::Category;
};

class ImportWindow {
public:
    explicit ImportWindow(core::CommandContext& context);

    // Controls.
    ui::TextControl tablePathBox;        // 编辑框2, hidden: its text-changed event runs onTablePathChanged
    ui::TextControl workbookPathBox;     // 编辑框1
    ui::TextControl progressCaption;     // 分组框3
    std::vector<CheckItem> columnList;   // 选择列表框1
    std::vector<std::string> fieldList;  // 选择列表框2
    int selectedField = -1;
    bool startEnabled = true;
    bool progressVisible = true;
    int progressPosition = 0;  // range 0 to 100
    bool destroyed = false;

    // Where each field the titles do not name is read from; empty unless chosen. A new workbook
    // choice resets it.
    ColumnMapping columnMapping;

    // Called after a handler changed the lists or the state above, so a view can follow.
    std::function<void()> changed;
    // Asked after a workbook is chosen whose first row names no column for one or more of the six
    // fields (the dialog 选择对应列): the chosen mapping, or nullopt when the user cancels. Not set:
    // nothing is asked, and those fields stay empty.
    std::function<std::optional<ColumnMapping>(const ColumnQuestion&)> askForColumns;

    // Handlers.
    void created();
    void onTablePathChanged();
    void onFieldSelected(int index);
    void chooseWorkbook();
    void selectAll();
    void deselectAll();
    void invert();
    void exit();
    // The start button: copies the checked columns of the sheet Sheet1 into the roster table, and
    // hands its checked extra columns, with their kinds, to the staging (MainWindowState::importedExtras).
    void runImport();
    // Reads the column titles of the workbook in the workbook path box (row 1 of the first sheet,
    // from column A, as many as the used range is wide) into the column list, unchecked; the mapping
    // is reset.
    void readColumnTitles();
    // The column list's texts, by position.
    std::vector<std::string> columnTitles() const;
    // Whether the run keeps column `index` in the extra table when it is checked: it has a title, that
    // title names none of the six fields, and the mapping reads no field from it.
    bool isExtraColumn(int index) const;
    // Switches what column `index` is kept as; nothing for a position outside the list.
    void setColumnKind(int index, ExtraKind kind);
    // Whether the column list has something to say beyond the six fields: a column kept as an extra
    // column (its kind shown, switched by a double click), or a field the titles do not name (a column
    // choice). The window then shows the list; for the template's six titles it keeps its small size.
    bool needsColumnList() const;

    // RosterNotWritten: the rows were read but the roster table could not be written back; its changes
    // are dropped and the success message is not shown.
    enum class Outcome { NotRun, Imported, ConnectionFailed, NoSheet1, RosterTableUnavailable, RosterNotWritten };
    // How the last run ended, and the number of rows it imported (shown in its message).
    Outcome outcome() const { return m_outcome; }
    // The same as the import command hands it on: done when imported; refused (with the message the
    // window showed) when nothing was imported; failed, naming the roster table and its own reason,
    // when that table could not be opened or written. Failures are shown by the command, not here.
    core::Outcome commandOutcome() const;
    int importedRows() const { return m_importedRows; }
    // Why the workbook last read could not be read (the reader's message, UTF-8); empty when it was
    // read, or when none has been read yet.
    std::string workbookError() const;
    // Hands the window a workbook read before it opened (the batch command line reads the roster
    // before any table is touched); the window uses it as long as the file is unchanged.
    void adoptWorkbook(StampedWorkbook workbook);

private:
    // The workbook is read for its titles and again by the run. A workbook unchanged in between
    // (same path, size and modification time) is parsed once: a roster of 100,000 students takes
    // most of a second to parse. The run lets go of it, so the staging does not hold it too.
    const workbook::ReadResult& readWorkbook(const std::filesystem::path& path);

    void notify();
    void setProgress(int position);
    // After a workbook choice: asks for the columns of the fields the titles do not name.
    void askForUnmatchedColumns();
    // After an import: the column choices and the kinds switched that it was made with, for the
    // division's record.
    void rememberColumnChoices();
    void rememberKindSwitches();
    // The extra columns of the sheet, their cells a row per roster record, for the staging.
    tables::ExtraTable readExtraColumns(const workbook::Sheet& sheet) const;

    core::CommandContext& m_context;
    int m_importedRows = 0;
    Outcome m_outcome = Outcome::NotRun;
    std::unique_ptr<StampedWorkbook> m_read;
    std::string m_workbookError;
    std::string m_shownMessage;  // GBK: what the last run told the user when it imported nothing
    std::string m_rosterError;   // UTF-8: why the roster table would not open or be written
};

// The import's success message ("导入成功！共导入记录：N条。"): the import command shows it once the
// roster and the staged table are both written.
void showImportSuccess(ui::Desktop& desktop, int records);

}  // namespace quorvel::import
