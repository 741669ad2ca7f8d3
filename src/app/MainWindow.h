#pragma once
// The main window: every control of the design at its designed place, named by its objectName, and
// each event bound to its command. The window holds no logic: it shows core::MainWindowState and
// hands clicks to the commands.

#include <QWidget>
#include <functional>
#include <vector>

#include "core/MainWindowState.h"
#include "ui/MenuEntry.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quorvel::qt {
class ReportListView;
class PictureButton;
}  // namespace quorvel::qt

namespace quorvel::app {

// The routines the window's events run. Each is a command of its own; none takes arguments.
struct CommandBindings {
    std::function<void()> importCommand;
    std::function<void()> divisionCommand;
    std::function<void()> balancedDivisionCommand;
    std::function<void()> classChoiceCommand;
    std::function<void()> viewCommand;
    std::function<void()> divisionExportCommand;
    std::function<void()> classExportCommand;
    std::function<void(int)> divisionListTitleClicked;
    std::function<void(int)> classListTitleClicked;
    std::function<void(QWidget*)> sizeChanged;  // the layout registration
    // The right-click menus of the division list and the class list, and the entry chosen in them.
    std::function<std::vector<ui::MenuEntry>()> divisionListMenu;
    std::function<std::vector<ui::MenuEntry>()> classListMenu;
    std::function<void(int)> divisionListMenuChosen;
    std::function<void(int)> classListMenuChosen;
    // Ctrl+Z and Ctrl+Y anywhere in the window: 撤销 and 重做 of the adjustments.
    std::function<void()> undoCommand;
    std::function<void()> redoCommand;
    std::function<void()> rebalanceCommand;  // Ctrl+R: 重新均衡
};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // The designed client size; the designed outer size, 1112 × 566, includes a Windows frame.
    static constexpr int kClientWidth = 1096;
    static constexpr int kClientHeight = 527;

    MainWindow(core::MainWindowState& state, CommandBindings bindings, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Wider than designed, the extra width goes to the lists and the summary box (a quarter to each
    // list, half to the box), whose lines are the longest; their heights stay as laid out.
    void widenListsAndSummary();
    void createVisibleControls();
    void createHiddenControls();
    void bindEvents();

    core::MainWindowState& m_state;
    CommandBindings m_bindings;
};

}  // namespace quorvel::app
