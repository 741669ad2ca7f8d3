#pragma once
// The program as a whole: the main window's state and its Qt window, the table store, the dialogs,
// and each command bound to its controls. Commands do not nest: one that pumps events lets clicks
// through, and a click on any command while another runs is refused with a beep.

#include <filesystem>
#include <memory>
#include <vector>

#include "app/AppDesktop.h"
#include "core/CommandContext.h"
#include "core/CommandGuard.h"
#include "core/MainWindowState.h"
#include "platform/window/ProportionalLayout.h"
#include "tables/TableStore.h"
#include "ui/MenuEntry.h"

namespace quorvel::app {

class MainWindow;

// The id of 班主任抽签… in the lists' menu, after the adjustments' entries.
inline constexpr int kTeacherDrawEntry = 100;

// A list's right-click menu: the adjustments (division/adjust/AdjustCommands.h), then 班主任抽签…,
// on once the lists show a division of the roster on show.
std::vector<ui::MenuEntry> listMenu(const core::MainWindowState& state, const ui::ReportList& list);

class Application {
public:
    // dataDirectory: where the tables and the template workbook live (core/DataFolder.h chooses it).
    Application(const std::filesystem::path& dataDirectory, const std::filesystem::path& rulesFile);
    ~Application();

    MainWindow& window() { return *m_window; }
    core::MainWindowState& state() { return m_state; }
    core::CommandContext& context() { return m_context; }
    // Runs a command unless another is running; false when refused.
    bool runCommand(core::Outcome (*command)(core::CommandContext&));
    // Runs an entry of a list's right-click menu (division/AdjustCommands.h) unless a command runs.
    bool runAdjustCommand(ui::ReportList& list, int id);
    // Runs an entry of a list's right-click menu: the adjustments, and 班主任抽签….
    void runListMenuEntry(ui::ReportList& list, int id);

private:
    core::MainWindowState m_state;
    tables::TableStore m_store;
    AppDesktop m_desktop;
    std::unique_ptr<core::ImportWindowHost> m_importHost;
    core::CommandContext m_context;
    core::CommandGuard m_guard;
    // The layout lists live as long as the program; the window goes first.
    qtwindow::ProportionalLayout m_layout;
    std::unique_ptr<MainWindow> m_window;
};

}  // namespace quorvel::app
