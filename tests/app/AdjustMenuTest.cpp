// The division lists' right-click menu in the real window: opened with the mouse and with the
// keyboard, an entry chosen in it, the dialog it asks through answered, Ctrl+Z and Ctrl+Y; the
// summary box always what a fresh computation of the division table gives.
//
// With QUORVEL_SCREENSHOTS naming a folder (and a real display, e.g. under xvfb-run with
// QT_QPA_PLATFORM=xcb), the screen is saved there while each menu is open.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "division/ClassSummary.h"
#include "division/PlainDivision.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ReportListView.h"
#include "support/TestSession.h"

namespace quorvel::app {
namespace {

using testing::utf8;

QString u(const char* utf8Text) { return QString::fromUtf8(utf8Text); }

// A program in a fresh folder, divided into three classes through the window's own state and store
// (the division's prompt answered by a scripted user).
struct DividedProgram {
    testing::TempDir dir;
    Application application{dir.path(), dir.path() / "h.ini"};
    testing::ScriptedDesktop scripted;

    DividedProgram() {
        auto& state = application.state();
        const char* rows[][6] = {{"001", "甲", "男", "90", "80", "170"}, {"002", "乙", "女", "85", "88", "173"},
                                 {"003", "丙", "男", "70", "60", "130"}, {"004", "丁", "女", "95", "91", "186"},
                                 {"005", "戊", "男", "66", "77", "143"}, {"006", "己", "女", "50", "52", "102"}};
        for (const auto& row : rows) {
            const int at = state.stagingList.insertRow(state.stagingList.rowCount());
            for (int c = 0; c < 6; ++c) {
                state.stagingList.setCellText(at, c, text::gbk(row[c]));
            }
        }
        core::CommandContext context = application.context();
        core::CommandContext withScript{context.window,    scripted, context.store, context.paths,
                                        context.rulesFile, nullptr,  false};
        scripted.inputAnswers = {"3"};
        EXPECT_TRUE(division::runDivisionCommand(withScript).isDone());
        application.window().show();
        QApplication::processEvents();
    }

    qt::ReportListView* list(const char* name) { return application.window().findChild<qt::ReportListView*>(u(name)); }

    std::string freshSummary() {
        auto& store = application.context().store;
        EXPECT_TRUE(store.open(application.context().paths.division()));
        const auto figures = division::allClassFigures(store, application.state().classCount);
        store.close();
        std::string text;
        for (std::int32_t c = 1; c <= application.state().classCount; ++c) {
            text += division::summaryLine(c, figures[static_cast<std::size_t>(c) - 1]);
        }
        return text;
    }

    std::string classOf(const std::string& number) {
        const auto& list = application.state().divisionList;
        for (int row = 0; row < list.rowCount(); ++row) {
            if (utf8(list.cellText(row, 0)) == number) {
                return utf8(list.cellText(row, 6));
            }
        }
        return {};
    }
};

int rowOf(const ui::ReportList& list, const std::string& number) {
    for (int row = 0; row < list.rowCount(); ++row) {
        if (utf8(list.cellText(row, 0)) == number) {
            return row;
        }
    }
    return -1;
}

// Runs `step` once a widget that `find` finds is up (a popup menu or a modal dialog opened by what the
// caller does next), polling the event loop the caller's exec() runs.
void whenUp(std::function<QWidget*()> find, std::function<void(QWidget*)> step) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, find = std::move(find), step = std::move(step)] {
        if (QWidget* widget = find(); widget != nullptr && widget->isVisible()) {
            timer->stop();
            timer->deleteLater();
            step(widget);
        }
    });
    timer->start();
}

QWidget* popupMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
QWidget* inputDialog() { return qobject_cast<QInputDialog*>(QApplication::activeModalWidget()); }

void screenshot(const char* name) {
    const QByteArray folder = qgetenv("QUORVEL_SCREENSHOTS");
    if (!folder.isEmpty() && QGuiApplication::primaryScreen() != nullptr) {
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(folder) + "/" + u(name));
    }
}

// A key as a user presses it in the active window: the window's shortcuts see it first.
void windowKey(QWidget& window, Qt::Key code, Qt::KeyboardModifiers modifiers) {
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, code, modifiers);
    QApplication::processEvents();
}

void key(QWidget* target, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, code, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, modifiers);
    QApplication::sendEvent(target, &release);
}

void answerInput(const QString& answer) {
    whenUp(inputDialog, [answer](QWidget* widget) {
        auto* dialog = static_cast<QInputDialog*>(widget);
        dialog->setTextValue(answer);
        dialog->accept();
    });
}

TEST(AdjustMenuWindow, aRightClickMovesAStudentAndCtrlZRestoresTheSummaryByteForByte) {
    DividedProgram program;
    auto* view = program.list("超级列表框2");
    auto& state = program.application.state();
    const std::string divided = state.summaryBox.text();
    ASSERT_EQ(divided, program.freshSummary());
    ASSERT_EQ(program.classOf("002"), "2");

    // The right button selects the row under it, then the menu opens there.
    const QRect rowRect = view->visualRect(view->model()->index(rowOf(state.divisionList, "002"), 1));
    QMouseEvent press(QEvent::MouseButtonPress, rowRect.center(), view->viewport()->mapToGlobal(rowRect.center()),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, rowRect.center(), view->viewport()->mapToGlobal(rowRect.center()),
                        Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &release);
    ASSERT_EQ(state.divisionList.selectedRows(), (std::vector<int>{rowOf(state.divisionList, "002")}));

    QStringList shown;
    whenUp(popupMenu, [&](QWidget* widget) {
        auto* menu = static_cast<QMenu*>(widget);
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                shown << action->text() + (action->isEnabled() ? "" : "(off)");
            }
        }
        screenshot("adjust-menu-mouse.png");
        QAction* moveTo = menu->actions().front();
        const QPoint at = menu->actionGeometry(moveTo).center();
        QMouseEvent click(QEvent::MouseButtonRelease, at, menu->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
        answerInput("3");
        QMouseEvent down(QEvent::MouseButtonPress, at, menu->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(menu, &down);
        QApplication::sendEvent(menu, &click);
    });
    QContextMenuEvent open(QContextMenuEvent::Mouse, rowRect.center(), view->viewport()->mapToGlobal(rowRect.center()));
    QApplication::sendEvent(view->viewport(), &open);
    QApplication::processEvents();

    EXPECT_EQ(shown, QStringList(
                         {u("调到…班"), u("与…交换"), u("固定在本班"), u("取消固定"), u("撤销(off)"), u("重做(off)"),
                          u("调到…班（保持均衡）…(off)"), u("重新均衡(off)"), u("班主任抽签…")}));
    EXPECT_EQ(program.classOf("002"), "3");
    EXPECT_EQ(state.summaryBox.text(), program.freshSummary());
    EXPECT_NE(state.summaryBox.text(), divided);

    windowKey(program.application.window(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(state.summaryBox.text(), divided);
    EXPECT_EQ(program.classOf("002"), "2");
    windowKey(program.application.window(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(program.classOf("002"), "3");
    EXPECT_EQ(state.summaryBox.text(), program.freshSummary());
}

TEST(AdjustMenuWindow, theMenuKeyOpensTheMenuAtTheCurrentRowAndArrowKeysChooseAnEntry) {
    DividedProgram program;
    auto* view = program.list("超级列表框2");
    auto& state = program.application.state();
    view->setFocus();
    view->setCurrentIndex(view->model()->index(rowOf(state.divisionList, "001"), 0));
    ASSERT_EQ(state.divisionList.selectedRows(), (std::vector<int>{rowOf(state.divisionList, "001")}));

    bool opened = false;
    whenUp(popupMenu, [&](QWidget* menu) {
        opened = true;
        screenshot("adjust-menu-keyboard.png");
        answerInput("002");       // 与…交换 asks for the other student's 学号
        key(menu, Qt::Key_Down);  // 调到…班
        key(menu, Qt::Key_Down);  // 与…交换
        key(menu, Qt::Key_Return);
    });
    // The menu key (or Shift+F10) reaches the list as the window system's context-menu event from the
    // keyboard, without a mouse position.
    QContextMenuEvent fromKeyboard(QContextMenuEvent::Keyboard, QPoint(0, 0), view->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(view, &fromKeyboard);
    QApplication::processEvents();

    EXPECT_TRUE(opened);
    EXPECT_EQ(program.classOf("001"), "2");
    EXPECT_EQ(program.classOf("002"), "1");
    EXPECT_EQ(state.summaryBox.text(), program.freshSummary());
    EXPECT_NE(utf8(state.statusLine.text()).find("交换"), std::string::npos) << utf8(state.statusLine.text());
}

// 班主任抽签… chosen in the real menu: the dialog, a list of the wrong length refused in the dialog
// itself, then the draw at the end of the summary.
TEST(AdjustMenuWindow, theTeacherDrawEntryOpensItsDialogAndTheDrawEndsTheSummary) {
    DividedProgram program;
    auto* view = program.list("超级列表框2");
    auto& state = program.application.state();
    const std::string divided = state.summaryBox.text();
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, 0));

    QStringList messages;
    auto fill = [&messages](QWidget* widget, const QString& names, bool last) {
        auto* names_ = widget->findChild<QPlainTextEdit*>(u("班主任名单"));
        auto* number = widget->findChild<QLineEdit*>(u("抽签号码"));
        ASSERT_NE(names_, nullptr);
        ASSERT_NE(number, nullptr);
        messages << widget->findChild<QLabel*>(u("抽签提示"))->text();
        names_->setPlainText(names);
        number->setText(u("2026"));
        if (last && !qgetenv("QUORVEL_SCREENSHOTS").isEmpty()) {
            QTest::qWait(300);  // painted, with the message under the list
            screenshot("teacher-draw-dialog.png");
        }
        static_cast<QDialog*>(widget)->accept();
    };
    const auto teacherDialog = [] { return QApplication::activeModalWidget(); };
    whenUp(popupMenu, [&](QWidget* menu) {
        whenUp(teacherDialog, [&](QWidget* first) {
            fill(first, u("王老师\n李老师"), false);
            whenUp(teacherDialog, [&](QWidget* second) { fill(second, u("王老师\n李老师\n张老师"), true); });
        });
        for (QAction* action : static_cast<QMenu*>(menu)->actions()) {
            if (action->text() == u("班主任抽签…")) {
                static_cast<QMenu*>(menu)->setActiveAction(action);
            }
        }
        key(menu, Qt::Key_Return);
    });
    QContextMenuEvent fromKeyboard(QContextMenuEvent::Keyboard, QPoint(0, 0), view->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(view, &fromKeyboard);
    QApplication::processEvents();

    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].isEmpty());
    EXPECT_EQ(messages[1], u("班主任名单有2人，分了3个班：每班一名班主任，人数必须相同。"));
    const std::string summary = utf8(state.summaryBox.text());
    ASSERT_TRUE(summary.starts_with(utf8(divided)));
    EXPECT_TRUE(summary.substr(utf8(divided).size()).starts_with("班主任：1班 ")) << summary;
    EXPECT_EQ(summary.back(), '\n');
}

}  // namespace
}  // namespace quorvel::app
