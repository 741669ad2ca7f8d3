#include "app/Application.h"

#include <QApplication>

#include "app/ImportDialog.h"
#include "app/MainWindow.h"
#include "division/ColumnTitleClick.h"
#include "division/PlainDivision.h"
#include "division/adjust/AdjustCommands.h"
#include "division/balanced/Command.h"
#include "export/ClassView.h"
#include "export/TeacherDrawCommand.h"
#include "export/WorkbookExport.h"
#include "import/Staging.h"
#include "tables/DataFiles.h"
#include "text/Gb18030.h"
#include "workbook/write/WorkbookWriter.h"

namespace quorvel::app {

Application::Application(const std::filesystem::path& dataDirectory, const std::filesystem::path& rulesFile)
    : m_importHost(std::make_unique<ImportDialogHost>()), m_context{m_state,   m_desktop,
                                                                    m_store,   tables::DataPaths{dataDirectory},
                                                                    rulesFile, m_importHost.get()} {
    CommandBindings bindings;
    bindings.importCommand = [this] { runCommand(&import::runImportCommand); };
    bindings.divisionCommand = [this] { runCommand(&division::runDivisionCommand); };
    bindings.balancedDivisionCommand = [this] { runCommand(&division::runBalancedDivisionCommand); };
    bindings.classChoiceCommand = [this] { runCommand(&exporting::runClassChoiceCommand); };
    bindings.viewCommand = [this] { runCommand(&exporting::runViewCommand); };
    bindings.divisionExportCommand = [this] { runCommand(&exporting::runDivisionExportCommand); };
    bindings.classExportCommand = [this] { runCommand(&exporting::runClassExportCommand); };
    bindings.divisionListTitleClicked = [this](int column) {
        if (m_guard.tryStart()) {
            (void)division::onColumnTitleClicked(m_state.divisionList, column, m_desktop);
            m_guard.finish();
        } else {
            QApplication::beep();
        }
    };
    bindings.classListTitleClicked = [this](int column) {
        if (m_guard.tryStart()) {
            (void)division::onColumnTitleClicked(m_state.classList, column, m_desktop);
            m_guard.finish();
        } else {
            QApplication::beep();
        }
    };
    bindings.sizeChanged = [this](QWidget* window) { m_layout.registerWindow(window); };
    bindings.divisionListMenu = [this] { return listMenu(m_state, m_state.divisionList, m_context.rulesFile); };
    bindings.classListMenu = [this] { return listMenu(m_state, m_state.classList, m_context.rulesFile); };
    bindings.divisionListMenuChosen = [this](int id) { runListMenuEntry(m_state.divisionList, id); };
    bindings.classListMenuChosen = [this](int id) { runListMenuEntry(m_state.classList, id); };
    // The keys do what the menu entries do, but with nothing to take back they only beep.
    bindings.undoCommand = [this] {
        if (m_state.adjustments.canUndo()) {
            runAdjustCommand(m_state.divisionList, static_cast<int>(division::AdjustCommand::Undo));
        } else {
            QApplication::beep();
        }
    };
    bindings.redoCommand = [this] {
        if (m_state.adjustments.canRedo()) {
            runAdjustCommand(m_state.divisionList, static_cast<int>(division::AdjustCommand::Redo));
        } else {
            QApplication::beep();
        }
    };
    // 重新均衡 from the keyboard anywhere in the window, as the menu entry shows beside it.
    bindings.rebalanceCommand = [this] {
        if (m_state.adjustments.division() == core::AdjustmentHistory::Division::Balanced &&
            m_state.adjustments.canUndo()) {
            runAdjustCommand(m_state.divisionList, static_cast<int>(division::AdjustCommand::Rebalance));
        } else {
            QApplication::beep();
        }
    };
    m_window = std::make_unique<MainWindow>(m_state, std::move(bindings));
    m_desktop.setParent(m_window.get());

    // The window's created handler: every missing data file, in order; an existing one is never touched.
    tables::createMissingDataFiles(m_context.paths, [] { return workbook::rosterTemplateImage(); });
}

Application::~Application() {
    // Nothing is written at shut-down beyond what an open table still owes its file.
    m_window.reset();
}

std::vector<ui::MenuEntry> listMenu(const core::MainWindowState& state, const ui::ReportList& list,
                                    const std::filesystem::path& rulesFile) {
    std::vector<ui::MenuEntry> entries = division::adjustMenu(state, list, rulesFile);
    const bool divided = state.classCount > 0 && state.divisionList.rowCount() > 0 && !state.rosterImportedSinceDivision;
    entries.push_back({kTeacherDrawEntry, text::gbk("班主任抽签…"), divided, {}, true});
    return entries;
}

void Application::runListMenuEntry(ui::ReportList& list, int id) {
    if (id == kTeacherDrawEntry) {
        runCommand(&exporting::runTeacherDrawCommand);
    } else {
        runAdjustCommand(list, id);
    }
}

bool Application::runAdjustCommand(ui::ReportList& list, int id) {
    if (id < static_cast<int>(division::AdjustCommand::MoveTo) ||
        id > static_cast<int>(division::kLastAdjustCommand)) {
        return false;
    }
    if (!m_guard.tryStart()) {
        QApplication::beep();
        return false;
    }
    const auto command = static_cast<division::AdjustCommand>(id);
    // A failure is shown in its message box by the runner; a refusal showed its own.
    (void)core::runCommand(m_context, [&list, command](core::CommandContext& context) {
        return division::runAdjustCommand(context, list, command, &exporting::runViewCommand);
    });
    m_desktop.restoreCursor();
    m_guard.finish();
    return true;
}

bool Application::runCommand(core::Outcome (*command)(core::CommandContext&)) {
    if (!m_guard.tryStart()) {
        // Asked for while the roster check after an import is up: it goes on once that is confirmed.
        if (!m_desktop.offerAfterRosterCheck([this, command] { runCommand(command); })) {
            QApplication::beep();
        }
        return false;
    }
    // A failure is shown in its message box by the runner; done and refused need nothing more.
    (void)core::runCommand(m_context, command);
    m_desktop.restoreCursor();
    m_guard.finish();
    if (const std::function<void()> next = m_desktop.takeAfterRosterCheck()) {
        next();
    }
    return true;
}

}  // namespace quorvel::app
