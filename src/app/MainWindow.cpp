/*
 * Builds the main window from controls at fixed coordinates and connects them to shared state and
 * to the command callbacks. Data flows from the state to the widgets through the text bindings and
 * list views, while clicks, menu choices and shortcuts flow out through the bindings. Controls are
 * found again by object name, both when events are bound and when the window is widened, so those
 * names are keys as well as labels. On each resize the layout callback runs first and the widening
 * step then corrects the horizontal geometry.
 */
#include "app/MainWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>

#include "app/Placement.h"
#include "platform/qt/PictureButton.h"
#include "platform/qt/ReportListView.h"
#include "platform/qt/TextBinding.h"

namespace quorvel::app {
namespace {

// The text is left empty; callers either set it once or bind it to a field of the state.
QLabel* transparentLabel(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* label = place(new QLabel(parent), name, left, top, width, height);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAutoFillBackground(false);
    return label;
}

// Calling an empty std::function throws, so a command that was not bound makes its control do
// nothing.
void run(const std::function<void()>& command) {
    if (command) {
        command();
    }
}

}  // namespace

// The state is held by reference and must outlive the window. The bindings are moved into the
// member, so the body has to use m_bindings; the parameter no longer holds the commands.
MainWindow::MainWindow(core::MainWindowState& state, CommandBindings bindings, QWidget* parent)
    : QWidget(parent), m_state(state), m_bindings(std::move(bindings)) {
    setObjectName("MainWindow");
    setWindowTitle(QString::fromUtf8("Quorvel学生分班系统V1.0"));
    move(50, 50);
    resize(kClientWidth, kClientHeight);
    createVisibleControls();
    createHiddenControls();
    // Must follow both create methods, because it looks the controls up by name.
    bindEvents();
    // The first registration sees the designed layout, before the user can resize anything.
    if (m_bindings.sizeChanged) {
        m_bindings.sizeChanged(this);
    }
}

void MainWindow::createVisibleControls() {
    using qt::ButtonIcon;
    using qt::PictureButton;
    place(new PictureButton(QString::fromUtf8("导入学生数据"), ButtonIcon::Import, this), "图形按钮1", 8, 8, 208, 75);
    place(new PictureButton(QString::fromUtf8("立即开始分班"), ButtonIcon::Divide, this), "图形按钮3", 213, 8, 208, 75);
    place(new PictureButton(QString::fromUtf8("查看分班"), ButtonIcon::View, this), "图形按钮4", 421, 8, 208, 75);
    place(new PictureButton(QString::fromUtf8("导出分班结果"), ButtonIcon::Export, this), "图形按钮5", 627, 8, 208, 75);
    place(new PictureButton(QString::fromUtf8("均衡分班"), ButtonIcon::Balance, this), "图形按钮6", 835, 8, 208, 75);

    transparentLabel(this, "透明标签3", 8, 91, 176, 24)->setText(QString::fromUtf8("总体分班详细信息表"));
    qt::bindText(m_state.classHeading, transparentLabel(this, "透明标签5", 414, 96, 80, 16));
    transparentLabel(this, "透明标签6", 834, 96, 105, 16)->setText(QString::fromUtf8("各班总信息"));

    place(new qt::ReportListView(m_state.divisionList, this), "超级列表框2", -2, 110, 416, 400);
    place(new qt::ReportListView(m_state.classList, this), "超级列表框3", 413, 110, 416, 400);

    // Narrowed from 272 so that the box and its scroll bar end inside the window's 1096 pixels.
    auto* summary = place(new QPlainTextEdit(this), "编辑框3", 831, 110, kClientWidth - 831, 400);
    summary->setReadOnly(true);
    // Without wrapping each summary line stays on one line, and long ones are reached with the
    // horizontal scroll bar. Both bars are always shown, so the text area keeps its size whatever
    // the text.
    summary->setLineWrapMode(QPlainTextEdit::NoWrap);
    summary->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    summary->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    qt::bindText(m_state.summaryBox, summary);

    // The status line fills the strip under the lists: they end at 110 + 400 = 510, and 511 + 16 =
    // 527 is the full client height.
    qt::bindText(m_state.statusLine, transparentLabel(this, "透明标签4", 8, 511, 1088, 16));
}

void MainWindow::createHiddenControls() {
    // Working storage of the commands: created with the window, never shown.
    auto* staging = place(new qt::ReportListView(m_state.stagingList, this), "超级列表框1", -1, 111, 368, 328);
    auto* classCount = place(new QLineEdit(this), "编辑框1", 590, 16, 32, 24);
    qt::bindText(m_state.classCountBox, classCount);
    auto* classCountLabel = transparentLabel(this, "透明标签1", 559, 16, 105, 24);
    classCountLabel->setText(QString::fromUtf8("分成      个班"));
    auto* classNumber = place(new QLineEdit(this), "编辑框2", 379, 50, 33, 24);
    qt::bindText(m_state.classNumberBox, classNumber);
    auto* classNumberLabel = transparentLabel(this, "透明标签2", 348, 51, 88, 24);
    classNumberLabel->setText(QString::fromUtf8("查看       班"));

    auto* importButton = place(new QPushButton(QString::fromUtf8("导入数据"), this), "导入", 910, 79, 72, 30);
    auto* divideButton = place(new QPushButton(QString::fromUtf8("分班"), this), "分班", 979, 79, 65, 30);
    auto* viewButton = place(new QPushButton(QString::fromUtf8("查看"), this), "查看", 1051, 77, 65, 30);
    auto* exportAll = place(new QPushButton(QString::fromUtf8("全部班级到EXCEL"), this), "按钮2", 504, 82, 122, 30);
    auto* exportClass = place(new QPushButton(QString::fromUtf8("查看班级到EXCEL"), this), "按钮1", 638, 82, 122, 30);

    // The element type is spelled out because the pointers have different types, from which a
    // braced list could not deduce a common one.
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{staging, classCount, classCountLabel, classNumber, classNumberLabel,
                                         importButton, divideButton, viewButton, exportAll, exportClass}) {
        hidden->hide();
    }
}

void MainWindow::bindEvents() {
    // Takes a pointer to a member of CommandBindings, so the command is looked up in m_bindings at
    // the time of the click. The name must match the one given to place().
    auto clickRuns = [this](const char* name, std::function<void()> CommandBindings::*command) {
        auto* button = findChild<QAbstractButton*>(QString::fromUtf8(name));
        connect(button, &QAbstractButton::clicked, this, [this, command] { run(m_bindings.*command); });
    };
    // Several commands have two triggers, a picture button and a hidden plain button, and both run
    // the same binding.
    clickRuns("图形按钮1", &CommandBindings::importCommand);
    clickRuns("导入", &CommandBindings::importCommand);
    clickRuns("图形按钮3", &CommandBindings::divisionCommand);
    clickRuns("分班", &CommandBindings::divisionCommand);
    // These two differ: the picture button runs the class choice, while the hidden button runs the
    // view command directly.
    clickRuns("图形按钮4", &CommandBindings::classChoiceCommand);
    clickRuns("查看", &CommandBindings::viewCommand);
    clickRuns("图形按钮5", &CommandBindings::divisionExportCommand);
    clickRuns("图形按钮6", &CommandBindings::balancedDivisionCommand);
    clickRuns("按钮2", &CommandBindings::divisionExportCommand);
    clickRuns("按钮1", &CommandBindings::classExportCommand);

    auto* divisionList = findChild<qt::ReportListView*>(QString::fromUtf8("超级列表框2"));
    connect(divisionList, &qt::ReportListView::columnTitleClicked, this, [this](int column) {
        if (m_bindings.divisionListTitleClicked) {
            m_bindings.divisionListTitleClicked(column);
        }
    });
    auto* classList = findChild<qt::ReportListView*>(QString::fromUtf8("超级列表框3"));
    connect(classList, &qt::ReportListView::columnTitleClicked, this, [this](int column) {
        if (m_bindings.classListTitleClicked) {
            m_bindings.classListTitleClicked(column);
        }
    });

    // Ties one list's context menu to a pair of bindings: one supplies the entries, the other
    // receives the id of the entry chosen.
    auto menuOf = [this](qt::ReportListView* list,
                         std::function<std::vector<ui::MenuEntry>()> CommandBindings::*entries,
                         std::function<void(int)> CommandBindings::*chosen) {
        // Checked once, while binding; the list is handed the function itself, not a finished set
        // of entries. The handler for a chosen entry is instead checked each time one is chosen.
        if (m_bindings.*entries) {
            list->setMenuEntries(m_bindings.*entries);
        }
        connect(list, &qt::ReportListView::menuEntryChosen, this, [this, chosen](int id) {
            if (m_bindings.*chosen) {
                (m_bindings.*chosen)(id);
            }
        });
    };
    menuOf(divisionList, &CommandBindings::divisionListMenu, &CommandBindings::divisionListMenuChosen);
    menuOf(classList, &CommandBindings::classListMenu, &CommandBindings::classListMenuChosen);
    // The shortcuts belong to the window with the default window-wide context, so no particular
    // control needs the focus.
    auto* undo = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Z")), this);
    connect(undo, &QShortcut::activated, this, [this] { run(m_bindings.undoCommand); });
    auto* redo = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Y")), this);
    connect(redo, &QShortcut::activated, this, [this] { run(m_bindings.redoCommand); });
    auto* rebalance = new QShortcut(QKeySequence(QStringLiteral("Ctrl+R")), this);
    connect(rebalance, &QShortcut::activated, this, [this] { run(m_bindings.rebalanceCommand); });
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_bindings.sizeChanged) {
        m_bindings.sizeChanged(this);
    }
    // Has to come after the layout callback, because it keeps the tops and heights it finds and
    // replaces only left edges and widths.
    widenListsAndSummary();
}

// Example: a width of 1296 gives extra 200, quarter 50 and half 100. The lists become 466 wide at
// -2 and 463, and the box starts at 931 with width 365, ending exactly at 1296.
void MainWindow::widenListsAndSummary() {
    const int extra = width() - kClientWidth;
    if (extra <= 0) {
        return;  // as laid out in proportion
    }
    const int quarter = extra / 4;
    // The box takes whatever the division by 4 leaves over: extra 203 gives quarters of 50 and a
    // half of 103, so the right edge still meets the window's.
    const int half = extra - 2 * quarter;
    // Left edge and width from the design; top and height as the proportional layout set them.
    const auto across = [this](const char* name, int left, int widthNow) {
        // A name that is not found is skipped silently, so renaming a control in
        // createVisibleControls() would end its widening without an error.
        if (auto* widget = findChild<QWidget*>(QString::fromUtf8(name))) {
            widget->setGeometry(left, widget->y(), widthNow, widget->height());
        }
    };
    across("超级列表框2", -2, 416 + quarter);
    across("超级列表框3", 413 + quarter, 416 + quarter);
    across("编辑框3", 831 + 2 * quarter, kClientWidth - 831 + half);
    // The headings move with the left edge of the list or box below them but keep their designed
    // widths.
    across("透明标签5", 414 + quarter, 80);
    across("透明标签6", 834 + 2 * quarter, 105);
}

}  // namespace quorvel::app
