// The roster check in the real window: it does not block the window, a command clicked while it is up
// is kept, and its 确定 goes on to that command (here 立即开始分班, which then asks for the class
// count); closed without 确定, the command is dropped. Without a roster check a click during a command
// is still refused.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <fstream>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "import/Staging.h"
#include "support/RosterImport.h"
#include "support/TestSession.h"

namespace quorvel::app {
namespace {

using testing::utf8;

// Twelve students, and no column 指标分数一: the roster check says 缺少列.
std::filesystem::path writeRosterWithoutFirstScore(const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary);
    out << "学号,姓名,性别,指标分数二,总分\r\n";
    for (int i = 0; i < 12; ++i) {
        out << "R" << 100 + i << ",学生," << (i % 2 ? "女" : "男") << ",70," << 150 + i << "\r\n";
    }
    return path;
}

QMessageBox* shownRosterCheck() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible() && box->windowTitle() == QString::fromUtf8("提示")) {
            return box;
        }
    }
    return nullptr;
}

struct CheckRun {
    bool checkSeen = false;
    std::string checkText;
    int classCountsAsked = 0;
};

// Imports the roster through the window's command runner; while the roster check is up, clicks
// 立即开始分班 and then closes the check with 确定 (or its close button when `confirm` is false).
CheckRun importAndClickDivisionDuringTheCheck(Application& application, const std::filesystem::path& roster, bool confirm) {
    testing::ChoosingWindow chooser(roster);
    core::CommandContext& context = application.context();
    core::ImportWindowHost* dialog = context.importWindow;
    context.importWindow = &chooser;
    CheckRun run;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal->isVisible()) {
            if (auto* input = qobject_cast<QInputDialog*>(modal)) {
                ++run.classCountsAsked;
                input->setTextValue("3");
                input->accept();
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                box->accept();  // 导入成功
            }
            return;
        }
        if (QMessageBox* check = shownRosterCheck(); check != nullptr && !run.checkSeen) {
            run.checkSeen = true;
            run.checkText = check->text().toStdString();
            EXPECT_EQ(check->windowModality(), Qt::NonModal);
            if (const QByteArray folder = qgetenv("QUORVEL_SCREENSHOTS");
                !folder.isEmpty() && QGuiApplication::primaryScreen() != nullptr && confirm) {
                QApplication::processEvents();
                QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(folder) +
                                                                     "/roster-check.png");
            }
            application.window().findChild<QAbstractButton*>(QString::fromUtf8("图形按钮3"))->click();
            if (confirm) {
                check->button(QMessageBox::Ok)->click();
            } else {
                check->reject();
            }
        }
    });
    timer.start(10);
    EXPECT_TRUE(application.runCommand(&import::runImportCommand));
    timer.stop();
    context.importWindow = dialog;
    return run;
}

TEST(RosterCheckWindow, itsConfirmationGoesOnToTheCommandClickedMeanwhile) {
    testing::TempDir dir;
    Application application(dir.path(), dir.path() / "h.ini");
    application.window().show();
    QApplication::processEvents();

    const CheckRun run = importAndClickDivisionDuringTheCheck(application, writeRosterWithoutFirstScore(dir.path() / "r.csv"),
                                                         true);
    EXPECT_TRUE(run.checkSeen);
    EXPECT_NE(run.checkText.find("缺少列：指标分数一"), std::string::npos) << run.checkText;
    EXPECT_EQ(run.classCountsAsked, 1) << "立即开始分班 went on after 确定 and asked for the class count";
    EXPECT_EQ(application.state().classCount, 3);
    EXPECT_EQ(application.state().divisionList.rowCount(), 12);
    EXPECT_EQ(utf8(application.state().statusLine.text()), "分班完毕！");
}

TEST(RosterCheckWindow, closedWithoutConfirmingItDropsTheCommand) {
    testing::TempDir dir;
    Application application(dir.path(), dir.path() / "h.ini");
    application.window().show();
    QApplication::processEvents();

    const CheckRun run = importAndClickDivisionDuringTheCheck(application, writeRosterWithoutFirstScore(dir.path() / "r.csv"),
                                                         false);
    EXPECT_TRUE(run.checkSeen);
    EXPECT_EQ(run.classCountsAsked, 0);
    EXPECT_EQ(application.state().divisionList.rowCount(), 0);
    EXPECT_EQ(utf8(application.state().statusLine.text()), "名册已导入，请分班。");
}

}  // namespace
}  // namespace quorvel::app
