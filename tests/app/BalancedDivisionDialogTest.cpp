// The balanced division's dialog in the program: opened by a click on 均衡分班, filled from the
// keyboard, 确定 saving the rules and dividing with them, 取消 changing nothing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <fstream>
#include <functional>

#include "app/Application.h"
#include "app/BalancedDivisionDialog.h"
#include "app/MainWindow.h"
#include "platform/ini/Profile.h"
#include "rules/RulesEditor.h"
#include "support/TestSession.h"

namespace quorvel::app {
namespace {

using testing::TempDir;

QString u(const char* utf8Text) { return QString::fromUtf8(utf8Text); }

void press(QWidget* widget, Qt::Key key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &up);
    QApplication::processEvents();  // an item editor commits through a queued call
}

// Types into whatever has the keyboard focus, as a user would.
void type(const QString& text) {
    for (const QChar c : text) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        press(focus, static_cast<Qt::Key>(c.unicode()), QString(c));
    }
}

void clickWithMouse(QWidget* widget) {
    const QPointF centre = QRectF(widget->rect()).center();
    QMouseEvent down(QEvent::MouseButtonPress, centre, widget->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, centre, widget->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(widget, &up);
}

struct Program {
    TempDir dir;
    std::filesystem::path rules = dir.path() / "Quorvel" / "h.ini";
    Application application{dir.path(), rules};

    Program() {
        auto& staging = application.state().stagingList;
        const std::vector<std::vector<const char*>> rows = {{"001", "甲", "男", "90", "60", "150"},
                                                            {"002", "乙", "男", "80", "50", "130"},
                                                            {"003", "丙", "女", "70", "40", "110"},
                                                            {"004", "丁", "女", "60", "30", "90"}};
        for (const auto& cells : rows) {
            const int row = staging.insertRow(staging.rowCount());
            for (int c = 0; c < 6; ++c) {
                staging.setCellText(row, c, text::gbk(cells[static_cast<std::size_t>(c)]));
            }
        }
        application.window().show();
        QApplication::processEvents();
    }

    // Clicks 均衡分班 with the mouse and hands the dialog, once it is up, to `user`.
    void openDialog(const std::function<void(BalancedDivisionDialog&)>& user) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<BalancedDivisionDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = true;
            dialog->activateWindow();
            QApplication::processEvents();
            user(*dialog);
            if (dialog->isVisible()) {
                dialog->reject();  // a failed step must not leave the test waiting
            }
        });
        clickWithMouse(application.window().findChild<QWidget*>(u("图形按钮6")));
        EXPECT_TRUE(seen);
    }
};

template <typename Widget>
Widget* child(QWidget& parent, const char* name) {
    auto* widget = parent.findChild<Widget*>(u(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

TEST(BalancedDivisionDialog, aLockAndAGroupTypedInTheDialogAreSavedAndDividedBy) {
    Program program;
    program.openDialog([&](BalancedDivisionDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), u("均衡分班"));
        EXPECT_EQ(child<QLabel>(dialog, "规则文件")->text(),
                  u("规则文件：") + QString::fromStdString(program.rules.string()));
        // The roster's fingerprint, read-only beside the draw number: eight groups of eight hex digits.
        EXPECT_TRUE(QRegularExpression(u("^名册指纹：[0-9a-f]{8}( [0-9a-f]{8}){7}$"))
                        .match(child<QLabel>(dialog, "名册指纹")->text())
                        .hasMatch())
            << child<QLabel>(dialog, "名册指纹")->text().toStdString();
        // The class count has the focus, its "2" selected: typing replaces it.
        auto* classCount = child<QLineEdit>(dialog, "班级数量");
        ASSERT_EQ(QApplication::focusWidget(), classCount);
        type("x3");  // the letter cannot be typed
        EXPECT_EQ(classCount->text(), "3");

        // Tab reaches the draw number; Tab and space draw one.
        press(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), child<QLineEdit>(dialog, "摇号号码"));
        press(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), child<QPushButton>(dialog, "摇号"));
        press(QApplication::focusWidget(), Qt::Key_Space, " ");
        EXPECT_FALSE(child<QLineEdit>(dialog, "摇号号码")->text().isEmpty());

        // A lock: 添加 by keyboard, then type the 学号, move right, type the class.
        auto* add = child<QPushButton>(dialog, "添加指定班级");
        add->setFocus();
        press(add, Qt::Key_Space, " ");
        auto* locks = child<QTableWidget>(dialog, "指定班级表");
        ASSERT_EQ(locks->rowCount(), 1);
        ASSERT_EQ(QApplication::focusWidget(), locks);
        type("001");
        press(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(locks->item(0, 2)->text(), u("甲")) << "the roster's name beside the 学号";
        locks->setFocus();
        press(locks, Qt::Key_Right);
        type("3");
        press(QApplication::focusWidget(), Qt::Key_Return);

        // A together group with one 学号 that is not in the roster: it is marked.
        auto* tabs = child<QTabWidget>(dialog, "规则");
        tabs->setCurrentIndex(1);
        auto* addGroup = child<QPushButton>(dialog, "添加同班");
        clickWithMouse(addGroup);
        auto* together = child<QTableWidget>(dialog, "同班表");
        ASSERT_EQ(together->rowCount(), 1);
        type("002 009");
        press(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(together->item(0, 1)->text(), u("乙、009（不在名单中）"));
        // Only the unknown 学号 is painted red; the known name beside it keeps the usual colour.
        const QString painted = together->item(0, 1)->data(Qt::UserRole + 1).toString();
        EXPECT_TRUE(painted.startsWith(u("乙、<span style=\"color:#b00020\">009"))) << painted.toStdString();
        together->item(0, 0)->setText("002 004");
        EXPECT_EQ(together->item(0, 1)->text(), u("乙、丁"));
        EXPECT_TRUE(together->item(0, 1)->data(Qt::UserRole + 1).toString().isEmpty()) << "nothing to mark";

        // Enter is 确定.
        press(together, Qt::Key_Return);
        press(&dialog, Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible()) << child<QLabel>(dialog, "问题")->text().toStdString();
    });

    EXPECT_EQ(ini::readProfileString(program.rules, "zd", "a"), "001");
    EXPECT_EQ(ini::readProfileString(program.rules, "zd", "a1"), "3");
    EXPECT_EQ(ini::readProfileString(program.rules, "together", "g1"), "002,004");
    const auto& state = program.application.state();
    EXPECT_EQ(state.classCount, 3);
    const auto numbers = testing::column(state.divisionList, 0);
    const auto classes = testing::column(state.divisionList, 6);
    ASSERT_EQ(numbers.size(), 4u);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i] == "001") {
            EXPECT_EQ(classes[i], "3");
        }
    }
}

TEST(BalancedDivisionDialog, aProblemKeepsTheDialogOpenAndCancelChangesNothing) {
    Program program;
    const std::string status = program.application.state().statusLine.text();
    program.openDialog([&](BalancedDivisionDialog& dialog) {
        auto* locks = child<QTableWidget>(dialog, "指定班级表");
        clickWithMouse(child<QPushButton>(dialog, "添加指定班级"));
        locks->setItem(0, 0, new QTableWidgetItem("001"));
        locks->setItem(0, 1, new QTableWidgetItem("7"));
        clickWithMouse(child<QPushButton>(dialog, "确定"));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(child<QLabel>(dialog, "问题")->text(), u("指定班级第1行：班级必须是1到2之间的整数"));
        // Adding stops at 22 locks.
        auto* add = child<QPushButton>(dialog, "添加指定班级");
        while (add->isEnabled()) {
            add->click();
        }
        EXPECT_EQ(locks->rowCount(), 22);
        clickWithMouse(child<QPushButton>(dialog, "取消"));
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_FALSE(std::filesystem::exists(program.rules));
    EXPECT_EQ(program.application.state().divisionList.rowCount(), 0);
    EXPECT_EQ(program.application.state().statusLine.text(), status);
}

// The class count is checked in the dialog, before the locks that name classes: each count out of
// 2…10,000 or beyond the roster's four students is refused with its own words, the dialog stays open.
TEST(BalancedDivisionDialog, theClassCountIsCheckedWhereItIsTyped) {
    Program program;
    program.openDialog([&](BalancedDivisionDialog& dialog) {
        auto* locks = child<QTableWidget>(dialog, "指定班级表");
        clickWithMouse(child<QPushButton>(dialog, "添加指定班级"));
        locks->setItem(0, 0, new QTableWidgetItem("001"));
        locks->setItem(0, 1, new QTableWidgetItem("3"));
        const std::vector<std::pair<const char*, const char*>> refused = {
            {"0", "均衡分班至少要分2个班，您输入的班级数量是0。没有分班，列表保持不变。"},
            {"1", "均衡分班至少要分2个班，您输入的班级数量是1。没有分班，列表保持不变。"},
            {"5", "班级数量不能多于学生人数（4人），您输入的是5。没有分班，列表保持不变。"},
            {"10001", "班级数量不能超过10000个，您输入的是10001。没有分班，列表保持不变。"}};
        for (const auto& [count, message] : refused) {
            child<QLineEdit>(dialog, "班级数量")->setText(u(count));
            clickWithMouse(child<QPushButton>(dialog, "确定"));
            ASSERT_TRUE(dialog.isVisible()) << count;
            EXPECT_EQ(child<QLabel>(dialog, "问题")->text(), u(message)) << count;
            if (const QString folder = qEnvironmentVariable("QUORVEL_SCREENSHOTS"); !folder.isEmpty()) {
                dialog.grab().save(folder + u("/balanced-class-count-") + u(count) + u(".png"));
            }
        }
        child<QLineEdit>(dialog, "班级数量")->setText(u("4"));
        clickWithMouse(child<QPushButton>(dialog, "确定"));
        EXPECT_FALSE(dialog.isVisible()) << child<QLabel>(dialog, "问题")->text().toStdString();
    });
    EXPECT_EQ(program.application.state().classCount, 4);
}

bool g_nestedCommandRan = false;
core::Outcome nestedCommand(core::CommandContext&) {
    g_nestedCommandRan = true;
    return core::Outcome::done();
}

TEST(BalancedDivisionDialog, commandsClickedWhileTheDivisionRunsAreRefused) {
    Program program;
    auto& state = program.application.state();
    const int classListRow = state.classList.insertRow(0);
    state.classList.setCellText(classListRow, 0, "B");
    auto* viewButton = program.application.window().findChild<QPushButton*>(u("查看"));
    ASSERT_NE(viewButton, nullptr);

    // Waits, through the division's own event pumps, for its status text, then clicks: the view
    // command (which would rebuild the class list) and a command run as any button runs one.
    int pumpsSeen = 0;
    bool refused = false;
    QTimer watcher;
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (state.statusLine.text() != text::gbk("正在均衡分班，请稍后......")) {
            return;
        }
        if (++pumpsSeen == 1) {
            viewButton->click();
            refused = !program.application.runCommand(&nestedCommand);
        }
    });
    watcher.start();
    program.openDialog([&](BalancedDivisionDialog& dialog) { clickWithMouse(child<QPushButton>(dialog, "确定")); });
    watcher.stop();

    EXPECT_GE(pumpsSeen, 1) << "the window's events ran while the division did";
    EXPECT_TRUE(refused);
    EXPECT_FALSE(g_nestedCommandRan);
    ASSERT_EQ(state.classList.rowCount(), 1);
    EXPECT_EQ(state.classList.cellText(0, 0), "B");
    EXPECT_EQ(state.divisionList.rowCount(), 4);
    EXPECT_EQ(testing::utf8(state.statusLine.text()), "分班完毕！");
}

// The page 均衡项目 over a model with two extra columns: both ticked at first; one unticked and a size
// typed for class 2 reach the choice; the size rows follow the class count typed above.
TEST(BalancedDivisionDialog, thePageOfBalanceItemsHandsOnTheTicksAndTheClassSizes) {
    TempDir dir;
    ui::ReportList staging(ui::stagingColumns());
    for (int i = 0; i < 6; ++i) {
        staging.insertRow(i);
        staging.setCellText(i, 0, std::to_string(i));
    }
    rules::RulesEditor model(dir.path() / "h.ini", staging, 3,
                             {{text::gbk("语文"), true, true}, {text::gbk("住校"), false, true}});
    BalancedDivisionDialog dialog(model);
    dialog.show();
    auto* items = child<QTableWidget>(dialog, "均衡项目");
    auto* sizes = child<QTableWidget>(dialog, "班级人数");
    ASSERT_EQ(items->rowCount(), 2);
    EXPECT_EQ(items->item(0, 0)->text(), u("语文"));
    EXPECT_EQ(items->item(0, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(items->item(1, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(sizes->rowCount(), 3) << "a row per class of the count the dialog opens with";
    child<QLineEdit>(dialog, "班级数量")->setText("4");
    EXPECT_EQ(sizes->rowCount(), 4);
    EXPECT_EQ(sizes->item(3, 0)->text(), u("4班"));

    items->item(1, 0)->setCheckState(Qt::Unchecked);
    sizes->item(1, 1)->setText("2");
    dialog.accept();
    ASSERT_TRUE(dialog.choice().has_value()) << child<QLabel>(dialog, "问题")->text().toStdString();
    const ui::BalancedChoice& choice = *dialog.choice();
    ASSERT_EQ(choice.items.size(), 2u);
    EXPECT_TRUE(choice.items[0].chosen);
    EXPECT_FALSE(choice.items[1].chosen);
    EXPECT_EQ(choice.classSizes, (std::vector<std::int32_t>{0, 2, 0, 0}));

    const QString target = qEnvironmentVariable("QUORVEL_SCREENSHOT");
    if (!target.isEmpty()) {
        child<QTabWidget>(dialog, "规则")->setCurrentIndex(3);
        dialog.show();
        QApplication::processEvents();
        EXPECT_TRUE(dialog.grab().save(QString(target).replace(".png", "-items.png")));
    }
}

// For a look at the dialog: QUORVEL_SCREENSHOT=file.png saves it as it opens, with a lock and a group.
TEST(BalancedDivisionDialog, screenshotWhenAsked) {
    const QString target = qEnvironmentVariable("QUORVEL_SCREENSHOT");
    if (target.isEmpty()) {
        GTEST_SKIP() << "QUORVEL_SCREENSHOT not set";
    }
    Program program;
    std::filesystem::create_directories(program.rules.parent_path());
    std::ofstream(program.rules) << "; office rules\n[zd]\na=001\na1=2\nb=777\nb1=1\n[together]\ng1=002 003\n";
    program.openDialog([&](BalancedDivisionDialog& dialog) {
        QApplication::processEvents();
        EXPECT_TRUE(dialog.grab().save(target));
        child<QTabWidget>(dialog, "规则")->setCurrentIndex(1);
        QApplication::processEvents();
        EXPECT_TRUE(dialog.grab().save(QString(target).replace(".png", "-together.png")));
    });
}

}  // namespace
}  // namespace quorvel::app
