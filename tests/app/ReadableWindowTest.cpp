// The main window after a division of 2,000 students whose names run to four characters and compound
// surnames, and whose 学号 run to thirteen digits: every 学号 and name readable in both lists, at the
// designed size and enlarged.
//
// With QUORVEL_SCREENSHOTS naming a folder (and a real display, e.g. under xvfb-run with
// QT_QPA_PLATFORM=xcb), the window is saved there at both sizes.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScreen>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "division/PlainDivision.h"
#include "export/ClassView.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ReportListView.h"
#include "support/TestSession.h"

namespace quorvel::app {
namespace {

QString u(const char* utf8Text) { return QString::fromUtf8(utf8Text); }

void screenshot(QWidget& window, const char* name) {
    const QString folder = qEnvironmentVariable("QUORVEL_SCREENSHOTS");
    if (!folder.isEmpty()) {
        QApplication::processEvents();
        window.grab().save(folder + "/" + u(name));
    }
}

// The width a list's column must have to show every text of it whole.
int widestText(const qt::ReportListView& view, int column) {
    const QFontMetrics metrics(view.font());
    int widest = 0;
    for (int row = 0; row < view.model()->rowCount(); ++row) {
        widest = std::max(widest, metrics.horizontalAdvance(view.model()->index(row, column).data().toString()));
    }
    return widest;
}

TEST(ReadableWindow, longNumbersAndFourCharacterNamesAreShownWholeInBothLists) {
    testing::TempDir dir;
    Application application(dir.path(), dir.path() / "h.ini");
    auto& state = application.state();
    const char* surnames[] = {"欧阳", "司马", "诸葛", "上官", "皇甫", "张", "李", "王"};
    const char* given[] = {"娜娜", "明", "思远", "一", "晓峰", "子涵"};
    for (int i = 0; i < 2000; ++i) {
        const int row = state.stagingList.insertRow(state.stagingList.rowCount());
        const std::string name = std::string(surnames[i % 8]) + given[i % 6];
        const std::string total = std::to_string(300 + (i * 37) % 400) + ".5";
        const std::vector<std::string> cells = {std::to_string(2024010100000LL + i), name, i % 2 ? "女" : "男",
                                                "88.5", "92", total};
        for (int c = 0; c < 6; ++c) {
            state.stagingList.setCellText(row, c, text::gbk(cells[static_cast<std::size_t>(c)]));
        }
    }
    testing::ScriptedDesktop scripted;
    core::CommandContext context = application.context();
    core::CommandContext withScript{context.window, scripted, context.store, context.paths, context.rulesFile,
                                    nullptr,        false};
    scripted.inputAnswers = {"40", "3"};
    ASSERT_TRUE(division::runDivisionCommand(withScript).isDone());
    ASSERT_TRUE(exporting::runClassChoiceCommand(withScript).isDone());
    application.window().show();
    QApplication::processEvents();

    for (const char* name : {"超级列表框2", "超级列表框3"}) {
        auto* view = application.window().findChild<qt::ReportListView*>(u(name));
        ASSERT_NE(view, nullptr);
        ASSERT_GT(view->model()->rowCount(), 0) << name;
        for (int column : {0, 1}) {
            EXPECT_GE(view->header()->sectionSize(column), widestText(*view, column)) << name << " column " << column;
        }
    }
    screenshot(application.window(), "division-2000-designed.png");
    application.window().resize(MainWindow::kClientWidth * 3 / 2, MainWindow::kClientHeight * 3 / 2);
    QApplication::processEvents();
    screenshot(application.window(), "division-2000-enlarged.png");
}

}  // namespace
}  // namespace quorvel::app
