// A roster with extra columns through the real window: imported with its subjects and categories,
// divided by the balanced division with every item, the summary box then holds today's lines, the
// balance line with each item's spread, and a line per class with the subject's average and the
// category's counts, recomputed here from the class list of every student.
//
// With QUORVEL_SCREENSHOTS naming a folder (and a real display, e.g. under xvfb-run with
// QT_QPA_PLATFORM=xcb), the window is saved there as balance-items.png.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QTableWidget>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <map>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "division/adjust/AdjustCommands.h"
#include "division/adjust/Adjustment.h"
#include "division/balanced/Command.h"
#include "import/Staging.h"
#include "support/RosterImport.h"
#include "support/TestSession.h"

namespace quorvel::app {
namespace {

using testing::utf8;

constexpr int kStudents = 24;

int chineseOf(int i) { return 60 + (i * 37) % 40; }
bool boards(int i) { return i % 4 == 0; }

std::filesystem::path writeRoster(const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary);
    out << "学号,姓名,性别,指标分数一,指标分数二,总分,语文,住校\r\n";
    for (int i = 0; i < kStudents; ++i) {
        out << "S" << 100 + i << ",学生" << i << ',' << (i % 2 ? "女" : "男") << ",80,70," << 150 + (i * 13) % 50 << ','
            << chineseOf(i) << ',' << (boards(i) ? "是" : "否") << "\r\n";
    }
    return path;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        out.push_back(text.substr(start, end - start));
    }
    out.push_back(text.substr(start));
    return out;
}

void screenshot(const char* name) {
    const QByteArray folder = qgetenv("QUORVEL_SCREENSHOTS");
    if (!folder.isEmpty() && QGuiApplication::primaryScreen() != nullptr) {
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(folder) + "/" + name);
    }
}

// Confirms every message box the commands open (导入成功 and the like), types `classAnswer` into an
// input box, and in the proposals' table takes the first proposal (photographed first).
class Confirming {
public:
    std::string classAnswer;
    QStringList proposalRows;
    QStringList messages;

    Confirming() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                messages << box->text();
                if (box->text().startsWith(QString::fromUtf8("重新均衡将调动")) && box->isVisible()) {
                    QApplication::processEvents();
                    screenshot("rebalance-question.png");
                }
                if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                    ok->click();  // 确定, as a user answers
                } else {
                    box->accept();
                }
            } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
                input->setTextValue(QString::fromStdString(classAnswer));
                input->accept();
            } else if (auto* table = modal ? modal->findChild<QTableWidget*>(QString::fromUtf8("调班建议")) : nullptr;
                       table != nullptr && modal->isVisible()) {
                for (int row = 0; row < table->rowCount(); ++row) {
                    proposalRows << table->item(row, 0)->text() + " " + table->item(row, 1)->text();
                }
                QApplication::processEvents();
                screenshot("proposals.png");
                table->selectRow(1);
                static_cast<QDialog*>(modal)->accept();
            }
        });
        m_timer.start(10);
    }

private:
    QTimer m_timer;
};

TEST(BalanceItemsWindow, theSummaryBoxShowsEachClassSubjectAverageAndCategoryCounts) {
    Confirming user;
    testing::TempDir dir;
    Application application{dir.path(), dir.path() / "h.ini"};
    application.window().show();
    core::CommandContext& context = application.context();
    testing::ChoosingWindow chooser(writeRoster(dir.path() / "roster.csv"));
    context.importWindow = &chooser;
    ASSERT_TRUE(core::runCommand(context, &import::runImportCommand).isDone());
    ASSERT_TRUE(division::divideBalancedInto(context, std::string("3"), {}).isDone());
    QApplication::processEvents();

    // Per class from the division list: 语文 average and 住校 count, from the roster's own cells.
    auto& list = application.state().divisionList;
    std::map<int, std::vector<int>> chinese;
    std::map<int, int> boarders;
    for (int row = 0; row < list.rowCount(); ++row) {
        const int student = std::stoi(utf8(list.cellText(row, 0)).substr(1)) - 100;
        const int cls = std::stoi(utf8(list.cellText(row, 6)));
        chinese[cls].push_back(chineseOf(student));
        boarders[cls] += boards(student) ? 1 : 0;
    }
    ASSERT_EQ(chinese.size(), 3u);

    const auto said = lines(utf8(application.state().summaryBox.text()));
    std::vector<std::string> itemLines;
    for (const std::string& line : said) {
        if (line.find("语文平均成绩为") != std::string::npos) {
            itemLines.push_back(line);
        }
    }
    ASSERT_EQ(itemLines.size(), 3u) << utf8(application.state().summaryBox.text());
    for (const auto& [cls, scores] : chinese) {
        int sum = 0;
        for (const int score : scores) {
            sum += score;
        }
        const int size = static_cast<int>(scores.size());
        // In hundredths rounded half up, written as the summary writes scores: 75.5, 75, 75.13.
        const int hundredths = (200 * sum + size) / (2 * size);
        std::string shown = std::to_string(hundredths / 100);
        if (hundredths % 100 != 0) {
            char decimals[8];
            std::snprintf(decimals, sizeof decimals, ".%02d", hundredths % 100);
            shown += decimals;
            if (shown.back() == '0') {
                shown.pop_back();
            }
        }
        const std::string& line = itemLines[static_cast<std::size_t>(cls - 1)];
        EXPECT_EQ(line.rfind(std::to_string(cls) + "班", 0), 0u) << line;
        EXPECT_NE(line.find("语文平均成绩为" + shown + "分"), std::string::npos) << line;
        EXPECT_NE(line.find("是" + std::to_string(boarders[cls]) + "人"), std::string::npos) << line;
        EXPECT_NE(line.find("否" + std::to_string(size - boarders[cls]) + "人"), std::string::npos) << line;
    }
    bool balanceLine = false;
    for (const std::string& line : said) {
        balanceLine = balanceLine || (line.rfind("均衡度：", 0) == 0 && line.find("语文极差") != std::string::npos &&
                                      line.find("住校人数差") != std::string::npos);
    }
    EXPECT_TRUE(balanceLine) << utf8(application.state().summaryBox.text());

    screenshot("balance-items.png");

    // 调到…班（保持均衡）… on the first student of the list: the proposals' dialog, the first taken.
    list.setSelectedRows({0});
    const std::string number = utf8(list.cellText(0, 0));
    const int from = std::stoi(utf8(list.cellText(0, 6)));
    const int to = from % 3 + 1;
    user.classAnswer = std::to_string(to);
    ASSERT_TRUE(division::runAdjustCommand(context, list, division::AdjustCommand::MoveKeepingBalance, {}).isDone());
    ASSERT_GE(user.proposalRows.size(), 2);
    EXPECT_EQ(user.proposalRows.front().toStdString(), "当前 ");
    const std::string partner = user.proposalRows[1].section(' ', 1).toStdString();
    for (int row = 0; row < list.rowCount(); ++row) {
        const std::string at = utf8(list.cellText(row, 0));
        if (at == number) {
            EXPECT_EQ(utf8(list.cellText(row, 6)), std::to_string(to));
        } else if (at == partner) {
            EXPECT_EQ(utf8(list.cellText(row, 6)), std::to_string(from));
        }
    }
}

// 重新均衡 in the window after a student moved by hand: it asks first how many it moves, and then moves
// that many. The window maximised (here as wide as the screen) gives its summary box half the width
// gained, so the 均衡度 line shows more of itself.
TEST(BalanceItemsWindow, rebalanceAsksFirstAndTheSummaryBoxWidensWithTheWindow) {
    Confirming user;
    testing::TempDir dir;
    Application application{dir.path(), dir.path() / "h.ini"};
    application.window().show();
    core::CommandContext& context = application.context();
    testing::ChoosingWindow chooser(writeRoster(dir.path() / "roster.csv"));
    context.importWindow = &chooser;
    ASSERT_TRUE(core::runCommand(context, &import::runImportCommand).isDone());
    ASSERT_TRUE(division::divideBalancedInto(context, std::string("3"), {}).isDone());
    auto& list = application.state().divisionList;
    const int from = std::stoi(utf8(list.cellText(0, 6)));
    std::vector<division::StudentCells> records;
    ASSERT_TRUE(division::readDivisionRecords(context, records).isDone());
    const auto record = division::recordsWithNumber(records, std::string(list.cellText(0, 0)));
    ASSERT_EQ(record.size(), 1u);
    ASSERT_TRUE(division::moveStudents(context, record, from % 3 + 1).isDone());
    std::map<std::string, std::string> moved;
    for (int row = 0; row < list.rowCount(); ++row) {
        moved[utf8(list.cellText(row, 0))] = utf8(list.cellText(row, 6));
    }
    user.messages.clear();
    ASSERT_TRUE(application.runAdjustCommand(list, static_cast<int>(division::AdjustCommand::Rebalance)));
    ASSERT_GE(user.messages.size(), 2) << user.messages.join(" | ").toStdString();
    const std::string asked = user.messages.front().toStdString();
    ASSERT_EQ(asked.rfind("重新均衡将调动", 0), 0u) << asked;
    int changed = 0;
    for (int row = 0; row < list.rowCount(); ++row) {
        changed += moved.at(utf8(list.cellText(row, 0))) != utf8(list.cellText(row, 6)) ? 1 : 0;
    }
    EXPECT_EQ(asked, "重新均衡将调动" + std::to_string(changed) + "名学生，继续吗？");

    QWidget* summary = application.window().findChild<QWidget*>(QString::fromUtf8("编辑框3"));
    ASSERT_NE(summary, nullptr);
    const int designedWidth = summary->width();
    const QSize screen = QGuiApplication::primaryScreen() != nullptr ? QGuiApplication::primaryScreen()->size()
                                                                      : QSize(1280, 1024);
    application.window().move(0, 0);
    application.window().resize(std::max(screen.width(), MainWindow::kClientWidth + 200), screen.height() - 60);
    QApplication::processEvents();
    const int gained = application.window().width() - MainWindow::kClientWidth;
    EXPECT_EQ(summary->width(), designedWidth + gained - 2 * (gained / 4));
    screenshot("maximised-window.png");
}

}  // namespace
}  // namespace quorvel::app
