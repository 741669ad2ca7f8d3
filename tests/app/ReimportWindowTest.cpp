// The stale division in the real window, its dialogs answered as a user answers them: import a roster,
// divide it into 4, import another, then ask for class 2 and for the export (both refused, the lists
// empty), and divide on a full disk (the message speaks of empty lists, never of an earlier division).
//
// With QUORVEL_SCREENSHOTS naming a folder (and a real display, e.g. under xvfb-run with
// QT_QPA_PLATFORM=xcb), the screen is saved there while each message is up.

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <functional>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "division/PlainDivision.h"
#include "export/ClassView.h"
#include "export/WorkbookExport.h"
#include "import/Staging.h"
#include "support/RosterImport.h"
#include "support/TestSession.h"

namespace quorvel::app {
namespace {

using testing::utf8;

std::vector<testing::Student> roster(const std::string& prefix, int count) {
    std::vector<testing::Student> out;
    for (int i = 0; i < count; ++i) {
        out.push_back({prefix + std::to_string(100 + i), "学生", i % 2 ? "女" : "男", "80", "70",
                       std::to_string(150 + i)});
    }
    return out;
}

void screenshot(const std::string& name) {
    const QByteArray folder = qgetenv("QUORVEL_SCREENSHOTS");
    if (!folder.isEmpty() && QGuiApplication::primaryScreen() != nullptr) {
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(folder) + "/" +
                                                             QString::fromStdString(name));
    }
}

// Answers the modal dialogs the next command opens, in order: an input box gets `answer`, a message
// box is read (its text appended to `shown`), photographed as `<name>-<n>.png` and confirmed.
class User {
public:
    explicit User(std::string name) : m_name(std::move(name)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start(10);
    }
    std::string inputAnswer;
    std::vector<std::string> shown;

private:
    void answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) {
            return;
        }
        if (auto* input = qobject_cast<QInputDialog*>(modal)) {
            input->setTextValue(QString::fromStdString(inputAnswer));
            input->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            shown.push_back(box->text().toStdString());
            QApplication::processEvents();
            screenshot(m_name + "-" + std::to_string(shown.size()) + ".png");
            box->accept();
        }
    }
    std::string m_name;
    QTimer m_timer;
};

struct Program {
    testing::TempDir dir;
    Application application{dir.path(), dir.path() / "h.ini"};

    Program() {
        application.window().show();
        QApplication::processEvents();
    }

    // Runs a command as the window does; the User in scope answers its dialogs.
    core::Outcome run(core::Outcome (*command)(core::CommandContext&)) {
        return core::runCommand(application.context(), command);
    }

    void import(const std::vector<testing::Student>& students, const char* file) {
        const auto path = dir.path() / file;
        testing::writeCsv(path, students);
        testing::ChoosingWindow window(path);
        core::CommandContext& context = application.context();
        core::ImportWindowHost* dialog = context.importWindow;
        context.importWindow = &window;
        User user("import");
        EXPECT_TRUE(run(&import::runImportCommand).isDone());
        context.importWindow = dialog;
    }

    std::string status() { return utf8(application.state().statusLine.text()); }
};

TEST(ReimportWindow, theEarlierDivisionIsNeitherViewedNorExportedAndAFullDiskIsToldTruly) {
    Program program;
    auto& state = program.application.state();
    program.import(roster("A", 8), "a.csv");
    {
        User user("divide");
        user.inputAnswer = "4";
        ASSERT_TRUE(program.run(&division::runDivisionCommand).isDone());
    }
    program.import(roster("B", 60), "b.csv");
    EXPECT_EQ(program.status(), "名册已导入，请分班。");

    {
        User user("stale-class-view");  // refused before it asks for a class
        EXPECT_TRUE(program.run(&exporting::runClassChoiceCommand).isRefused());
        EXPECT_EQ(user.shown, std::vector<std::string>{"名册已重新导入，请先分班。"});
        EXPECT_EQ(state.classList.rowCount(), 0);
    }
    {
        User user("stale-export");
        EXPECT_TRUE(program.run(&exporting::runDivisionExportCommand).isRefused());
        EXPECT_EQ(user.shown, std::vector<std::string>{"名册已重新导入，请先分班。"});
    }
    {
        User user("full-disk-division");
        user.inputAnswer = "4";
        program.application.context().store.setDiskSpace(1000);
        EXPECT_TRUE(program.run(&division::runDivisionCommand).isFailed());
        program.application.context().store.setDiskSpace(std::nullopt);
        EXPECT_EQ(user.shown, std::vector<std::string>{
                                  "无法写入分班表“fenban.edb”，因为磁盘已满。\n没有分班，列表中没有分班结果。"});
        EXPECT_EQ(state.divisionList.rowCount(), 0);
        EXPECT_EQ(program.status(), "名册已导入，请分班。");
    }
    {
        User user("after-full-disk-class-view");
        EXPECT_TRUE(program.run(&exporting::runClassChoiceCommand).isRefused());
        EXPECT_EQ(user.shown, std::vector<std::string>{"名册已重新导入，请先分班。"});
    }
    {
        User user("divide-again");
        user.inputAnswer = "4";
        ASSERT_TRUE(program.run(&division::runDivisionCommand).isDone());
        EXPECT_EQ(state.divisionList.rowCount(), 60);
        EXPECT_EQ(program.status(), "分班完毕！");
    }
}

}  // namespace
}  // namespace quorvel::app
