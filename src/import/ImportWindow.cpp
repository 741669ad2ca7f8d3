#include "import/ImportWindow.h"

#include <algorithm>
#include <optional>

#include "core/Paths.h"
#include "import/CellText.h"
#include "import/SheetConnection.h"
#include "text/Convert.h"
#include "text/Gb18030.h"
#include "workbook/read/WorkbookReader.h"

namespace quorvel::import {

ImportWindow::ImportWindow(core::CommandContext& context) : m_context(context) {
    tablePathBox.addListener([this](const std::string&) { onTablePathChanged(); });
}

namespace {

struct FileStamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
};

std::optional<FileStamp> stampOf(const std::filesystem::path& path) {
    std::error_code error;
    FileStamp stamp;
    stamp.size = std::filesystem::file_size(path, error);
    if (!error) {
        stamp.modified = std::filesystem::last_write_time(path, error);
    }
    return error ? std::nullopt : std::optional(stamp);
}

}  // namespace

bool StampedWorkbook::isCurrentFor(const std::filesystem::path& file) const {
    const auto stamp = stampOf(file);
    return !path.empty() && path == file && stamp && stamp->size == size && stamp->modified == modified;
}

StampedWorkbook readStampedWorkbook(const std::filesystem::path& path) {
    StampedWorkbook read;
    if (const auto stamp = stampOf(path)) {  // before the read: a change during the read makes it stale
        read.path = path;
        read.size = stamp->size;
        read.modified = stamp->modified;
    }
    read.result = workbook::readWorkbook(path);
    return read;
}

const workbook::ReadResult& ImportWindow::readWorkbook(const std::filesystem::path& path) {
    if (!m_read || !m_read->isCurrentFor(path)) {
        m_read.reset();  // one workbook in memory at a time
        m_read = std::make_unique<StampedWorkbook>(readStampedWorkbook(path));
    }
    m_workbookError = m_read->result.message;
    return m_read->result;
}

std::string ImportWindow::workbookError() const { return m_workbookError; }

void showImportSuccess(ui::Desktop& desktop, int records) {
    desktop.messageBox(text::gbk("导入成功！共导入记录：") + text::fromInteger(records) + text::gbk("条。"),
                       text::gbk("导入成功"), ui::MessageButtons::OkCancel);
}

core::Outcome ImportWindow::commandOutcome() const {
    const auto rosterFailed = [&](const char* doing) {
        return core::Outcome::failed({m_context.paths.roster(),
                                      text::gbk(doing),
                                      text::gbk("没有导入任何记录，各列表保持不变。"),
                                      m_rosterError,
                                      {}, {}});
    };
    switch (m_outcome) {
        case Outcome::Imported:
            return core::Outcome::done();
        case Outcome::NotRun:
        case Outcome::ConnectionFailed:
        case Outcome::NoSheet1:
            return core::Outcome::refused(m_shownMessage);
        case Outcome::RosterTableUnavailable:
            return rosterFailed("打开学生名册表");
        case Outcome::RosterNotWritten:
            return rosterFailed("写入学生名册表");
    }
    return core::Outcome::refused();
}

void ImportWindow::adoptWorkbook(StampedWorkbook workbook) {
    m_read = std::make_unique<StampedWorkbook>(std::move(workbook));
}

void ImportWindow::notify() {
    if (changed) {
        changed();
    }
}

void ImportWindow::created() {
    m_context.window.missingRosterColumns.clear();
    progressVisible = false;
    tablePathBox.setText(core::gbkFromPath(m_context.paths.roster()));
    notify();
}

void ImportWindow::onTablePathChanged() {
    auto& store = m_context.store;
    // A path that is no table (or a table already open) leaves the current table as it was, and the
    // field list shows the fields of whatever table is current. Why the roster table would not open
    // is kept for the run: a later open of a field name (a click in the field list) has its own error.
    const std::filesystem::path path = core::pathFromGbk(tablePathBox.text());
    const bool opened = store.open(path);
    if (path == m_context.paths.roster()) {
        m_rosterError = opened ? std::string() : store.lastError();
    }
    fieldList.clear();
    selectedField = -1;
    for (int field = 1; field <= store.fieldCount(); ++field) {
        fieldList.push_back(store.fieldName(field));
    }
    notify();
}

void ImportWindow::onFieldSelected(int index) {
    if (index < 0 || index >= static_cast<int>(fieldList.size())) {
        return;
    }
    selectedField = index;
    // A field name is no table path: the open fails and the same names come back, unselected.
    tablePathBox.setText(fieldList[static_cast<std::size_t>(index)]);
}

void ImportWindow::chooseWorkbook() {
    ui::FileDialogRequest request;
    // Every kind the import reads is shown at first; the single kinds follow for a folder full of files.
    request.filter = text::gbk("所有支持的名册|*.xls;*.xlsx;*.csv|*.xls|*.xls|*.xlsx|*.xlsx|*.csv|*.csv");
    if (const auto chosen = m_context.desktop.fileDialog(request)) {
        workbookPathBox.setText(core::gbkFromPath(*chosen));
    }
    // A cancelled dialog reads the titles of the path in the box once more.
    readColumnTitles();
    selectAll();
    askForUnmatchedColumns();
}

void ImportWindow::askForUnmatchedColumns() {
    ColumnQuestion question{columnTitles(), {}};
    question.fields = unmatchedFields(question.titles);
    // A workbook that could not be read, or a sheet without a single title, has no columns to choose
    // from: the run or the roster check will say so.
    const bool untitled = std::all_of(question.titles.begin(), question.titles.end(),
                                      [](const std::string& title) { return title.empty(); });
    if (!askForColumns || question.fields.empty() || !m_workbookError.empty() || untitled) {
        return;
    }
    if (auto chosen = askForColumns(question); chosen && mappingError(question.titles, *chosen).empty()) {
        columnMapping = *chosen;
    }
    notify();
}

void ImportWindow::rememberColumnChoices() {
    auto& window = m_context.window;
    window.importedColumnChoices.clear();
    window.importedTotalFromScores = false;
    const std::vector<std::string> titles = columnTitles();
    for (int field = 0; field < kRosterFieldCount; ++field) {
        const FieldSource& source = columnMapping.sources[static_cast<std::size_t>(field)];
        if (source.kind == FieldSource::Kind::SumOfScores) {
            window.importedTotalFromScores = true;
        } else if (source.kind == FieldSource::Kind::Column && source.column >= 0 &&
                   static_cast<std::size_t>(source.column) < titles.size()) {
            window.importedColumnChoices.emplace_back(rosterFieldNames()[static_cast<std::size_t>(field)],
                                                      titles[static_cast<std::size_t>(source.column)]);
        }
    }
}

void ImportWindow::rememberKindSwitches() {
    auto& switches = m_context.window.importedKindSwitches;
    switches.clear();
    for (int k = 0; k < static_cast<int>(columnList.size()); ++k) {
        const CheckItem& item = columnList[static_cast<std::size_t>(k)];
        if (item.checked && isExtraColumn(k) && item.kind != item.detectedKind) {
            switches.emplace_back(item.text, item.kind);
        }
    }
}

std::vector<std::string> ImportWindow::columnTitles() const {
    std::vector<std::string> titles;
    titles.reserve(columnList.size());
    for (const CheckItem& item : columnList) {
        titles.push_back(item.text);
    }
    return titles;
}

std::vector<std::string> columnTitlesOf(const workbook::ReadResult& result) {
    const workbook::Sheet* first =
        result.ok() && !result.workbook.sheets.empty() ? &result.workbook.sheets.front() : nullptr;
    // A workbook that cannot be read, or a blank first sheet, gives one item with the empty text:
    // the used range of a blank sheet is the single cell A1.
    const int columns = first && !first->isBlank() ? first->usedColumnCount() : 1;
    std::vector<std::string> titles;
    for (int column = 0; column < columns; ++column) {
        // Titles are read from row 1 counting from column A, whichever column the data start in.
        titles.push_back(first ? cellText(first->cell(0, column)) : std::string());
    }
    return titles;
}

void ImportWindow::readColumnTitles() {
    columnList.clear();
    columnMapping = {};
    const workbook::ReadResult& result = readWorkbook(core::pathFromGbk(workbookPathBox.text()));
    const std::vector<std::string> titles = columnTitlesOf(result);
    const workbook::Sheet* first =
        result.ok() && !result.workbook.sheets.empty() ? &result.workbook.sheets.front() : nullptr;
    for (std::size_t column = 0; column < titles.size(); ++column) {
        CheckItem item{titles[column], static_cast<std::int32_t>(column + 1), false};
        // Kinds come from the sheet the titles come from; a field's column has none to find.
        if (first != nullptr && !titles[column].empty() && !rosterFieldIndex(titles[column])) {
            item.kind = item.detectedKind = detectKind(*first, static_cast<int>(column));
        }
        columnList.push_back(std::move(item));
    }
    notify();
}

bool ImportWindow::isExtraColumn(int index) const {
    if (index < 0 || index >= static_cast<int>(columnList.size())) {
        return false;
    }
    const CheckItem& item = columnList[static_cast<std::size_t>(index)];
    return !item.text.empty() && !rosterFieldIndex(item.text) && !columnMapping.fieldReadFrom(index);
}

bool ImportWindow::needsColumnList() const {
    const std::vector<std::string> titles = columnTitles();
    const bool titled = std::any_of(titles.begin(), titles.end(), [](const std::string& title) { return !title.empty(); });
    if (!titled || !m_workbookError.empty()) {
        return false;  // nothing read, or a blank sheet: the run or the roster check says so
    }
    for (int k = 0; k < static_cast<int>(columnList.size()); ++k) {
        if (isExtraColumn(k)) {
            return true;
        }
    }
    return !columnMapping.empty() || !unmatchedFields(titles).empty();
}

void ImportWindow::setColumnKind(int index, ExtraKind kind) {
    if (index < 0 || index >= static_cast<int>(columnList.size())) {
        return;
    }
    columnList[static_cast<std::size_t>(index)].kind = kind;
    notify();
}

tables::ExtraTable ImportWindow::readExtraColumns(const workbook::Sheet& sheet) const {
    tables::ExtraTable extras;
    std::vector<int> kept;
    for (int k = 0; k < static_cast<int>(columnList.size()); ++k) {
        if (columnList[static_cast<std::size_t>(k)].checked && isExtraColumn(k)) {
            kept.push_back(k);
            extras.columns.push_back(
                {columnList[static_cast<std::size_t>(k)].text, columnList[static_cast<std::size_t>(k)].kind});
        }
    }
    if (kept.empty()) {
        return extras;
    }
    extras.cells.reserve(static_cast<std::size_t>(std::max(sheet.rowCount() - 1, 0)));
    for (int row = 1; row < sheet.rowCount(); ++row) {
        std::vector<std::string>& cells = extras.cells.emplace_back();
        cells.reserve(kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i) {
            cells.push_back(extraCellText(sheet.cell(row, kept[i]), extras.columns[i].kind));
        }
    }
    return extras;
}

void ImportWindow::selectAll() {
    for (auto& item : columnList) {
        item.checked = true;
    }
    notify();
}

void ImportWindow::deselectAll() {
    for (auto& item : columnList) {
        item.checked = false;
    }
    notify();
}

void ImportWindow::invert() {
    for (auto& item : columnList) {
        item.checked = !item.checked;
    }
    notify();
}

void ImportWindow::exit() {
    destroyed = true;
    notify();
}

void ImportWindow::setProgress(int position) {
    progressPosition = std::clamp(position, 0, 100);  // a bar ignores positions past its range
    notify();
}

void ImportWindow::runImport() {
    auto& desktop = m_context.desktop;
    auto& store = m_context.store;
    startEnabled = false;
    progressVisible = true;
    notify();

    m_importedRows = 0;
    m_context.window.importedExtras = {};
    bool imported = false;
    m_shownMessage.clear();
    const std::string connection = connectionText(workbookPathBox.text());
    const auto workbookPath = connectionAttribute(connection, "DBQ");
    const workbook::ReadResult& result = readWorkbook(core::pathFromGbk(workbookPath.value_or(std::string())));
    if (!workbookPath || workbookPath->empty() || !result.ok()) {
        m_outcome = Outcome::ConnectionFailed;
        m_shownMessage = text::gbk("连接失败");
        desktop.messageBox(m_shownMessage, ui::defaultMessageTitle(), ui::MessageButtons::Ok);
    } else if (const workbook::Sheet* sheet = result.workbook.findSheet("Sheet1"); sheet == nullptr) {
        // Importing nothing is no success: say why, and leave the roster table as it is.
        m_outcome = Outcome::NoSheet1;
        m_shownMessage = text::gbk("工作簿中没有名为Sheet1的工作表，未导入任何记录。");
        desktop.messageBox(m_shownMessage, ui::defaultMessageTitle(), ui::MessageButtons::Ok);
    } else if (!store.isCurrent(m_context.paths.roster())) {
        // Shown by the import command once the window is gone, with the roster table's own reason.
        m_outcome = Outcome::RosterTableUnavailable;
        if (m_rosterError.empty()) {
            m_rosterError = core::utf8FromPath(m_context.paths.roster()) + ": not open";
        }
    } else {
        imported = true;
        m_outcome = Outcome::Imported;
        // The first row holds the column names; every later row up to the last used one is a record,
        // empty rows in between included. Column k of the result is the sheet's k-th column. A column
        // whose title names no field writes nothing, so it is not read at all: a sheet thousands of
        // columns wide costs no more per row than its columns that reach the table.
        std::vector<std::string> fields;
        for (int field = 1; field <= store.fieldCount(); ++field) {
            fields.push_back(store.fieldName(field));
        }
        // Each written column with its field's number, found once rather than by name in every row.
        std::vector<std::pair<int, int>> written;  // column k, field number
        for (std::size_t k = 0; k < columnList.size(); ++k) {
            const auto field = std::find(fields.begin(), fields.end(), columnList[k].text);
            if (columnList[k].checked && field != fields.end()) {
                written.emplace_back(static_cast<int>(k), static_cast<int>(field - fields.begin()) + 1);
            }
        }
        const bool mapped = !columnMapping.empty();
        store.reserveRecords(sheet->rowCount() - 1);
        for (int row = 1; row < sheet->rowCount(); ++row) {
            store.addBlank();
            for (const auto& [k, field] : written) {
                writeCellText(store, field, sheet->cell(row, k));
            }
            if (mapped) {
                writeMappedFields(store, *sheet, row, columnMapping);
            }
            ++m_importedRows;
        }
        m_context.window.missingRosterColumns = missingFields(columnTitles(), columnMapping);
        m_context.window.importedExtras = readExtraColumns(*sheet);
        // The roster must be on the disk before its success is told.
        if (!store.flush()) {
            imported = false;
            m_outcome = Outcome::RosterNotWritten;
            m_rosterError = store.lastError();
            store.close();  // its changes cannot be kept; the staging must not see half of them
            m_context.window.importedExtras = {};
            if (!store.lastError().empty()) {
                m_rosterError = store.lastError();  // the same reason, saying the changes are lost
            }
        }
    }
    m_read.reset();

    startEnabled = true;
    progressCaption.setText(text::gbk("正在导入数据，请稍等……"));
    if (m_context.animate) {
        setProgress(10);
        for (int step = 0; step < 10; ++step) {
            setProgress(progressPosition + 10);
            desktop.sleepMs(100);
        }
    }
    if (imported) {
        // Told by the import command, and only once the staged table is written as well.
        m_context.window.importedRecords = m_importedRows;
        rememberColumnChoices();
        rememberKindSwitches();
    }
    exit();
}

}  // namespace quorvel::import
