// The Qt adapters that the windows are built from: file-dialog filters, GBK at the Qt edge, and the
// report list model between a list change and the view's next update.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "platform/qt/QtDesktop.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ReportListView.h"
#include "text/Gb18030.h"

namespace quorvel::qt {
namespace {

QString u(const char* utf8Text) { return QString::fromUtf8(utf8Text); }

TEST(QtFileFilter, turnsDescriptionPatternPairsIntoQtFilters) {
    EXPECT_EQ(qtFileFilter(u("*.xls|*.xls")), u("*.xls (*.xls)"));
    EXPECT_EQ(qtFileFilter(u("EXCEL文件|*.XLS")), u("EXCEL文件 (*.XLS)"));
    EXPECT_EQ(qtFileFilter(u("EXCEL文件|*.XLS|EXCEL 2007文件|*.xlsx")),
              u("EXCEL文件 (*.XLS);;EXCEL 2007文件 (*.xlsx)"));
    EXPECT_EQ(qtFileFilter(u("表格|*.xls;*.xlsx")), u("表格 (*.xls *.xlsx)"));
    EXPECT_EQ(qtFileFilter(u("所有支持的名册|*.xls;*.xlsx;*.csv|*.xls|*.xls")),
              u("所有支持的名册 (*.xls *.xlsx *.csv);;*.xls (*.xls)"));
    EXPECT_EQ(qtFileFilter(u("dangling")), QString());
}

// A message's text can be selected and copied: Ctrl+C with nothing selected copies all of it.
TEST(QtMessageBox, itsTextIsSelectableAndCtrlCCopiesIt) {
    QtDesktop desktop;
    const std::string text = text::gbk("无法写入分班表“fenban.edb”，因为磁盘已满。\n没有分班。");
    QGuiApplication::clipboard()->clear();
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = true;
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByKeyboard);
        box->activateWindow();
        (void)QTest::qWaitForWindowActive(box, 1000);
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        box->accept();
    });
    desktop.messageBox(text, text::gbk("提示"), ui::MessageButtons::Ok);
    EXPECT_TRUE(seen);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), fromGbk(text));
}

// The input box is wide enough for its title in a title bar's larger bold face.
TEST(QtInputBox, isWideEnoughForItsTitle) {
    QtDesktop desktop;
    const std::string prompt = text::gbk("请输入要把学号20260001（欧阳娜娜）调到的班级（整数）");
    int width = 0;
    QFont shown;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        width = dialog->width();
        shown = dialog->font();
        dialog->reject();
    });
    (void)desktop.inputBox(prompt, prompt, "2", true);
    shown.setBold(true);
    EXPECT_GT(width, QFontMetrics(shown).horizontalAdvance(fromGbk(prompt)) + 100);
}

TEST(QtText, gbkTextsRoundTripThroughQString) {
    const std::string gbk = text::gbk("查看(3)班信息 ～！");
    EXPECT_EQ(fromGbk(gbk), u("查看(3)班信息 ～！"));
    EXPECT_EQ(toGbk(fromGbk(gbk)), gbk);
    EXPECT_EQ(toGbk(u("𠀀")), text::utf8ToGb18030("𠀀").value());  // outside GBK, four bytes in GB18030
    EXPECT_EQ(fromGbk("\x81"), QString(QChar(0xFFFD)));            // a cut-off character
}

TEST(ReportListModel, theViewSeesRowsOnlyOnceAnnouncedAndReadsPastTheEndAsEmpty) {
    ui::ReportList list(ui::studentColumns());
    ReportListView view(list);
    for (int i = 0; i < 3; ++i) {
        list.setCellText(list.insertRow(i), 0, std::to_string(i));
    }
    EXPECT_EQ(view.model()->rowCount(), 0) << "not before the next turn of the event loop";
    QApplication::processEvents();
    EXPECT_EQ(view.model()->rowCount(), 3);
    EXPECT_EQ(view.model()->index(2, 0).data().toString(), u("2"));

    list.deleteAllRows();
    EXPECT_EQ(view.model()->rowCount(), 3);
    EXPECT_EQ(view.model()->index(2, 0).data().toString(), QString()) << "a row the list no longer has";
    QApplication::processEvents();
    EXPECT_EQ(view.model()->rowCount(), 0);

    // A cell change alone keeps the row count and shows the new text.
    list.setCellText(list.insertRow(0), 1, text::gbk("甲"));
    QApplication::processEvents();
    list.setCellText(0, 1, text::gbk("乙"));
    QApplication::processEvents();
    EXPECT_EQ(view.model()->index(0, 1).data().toString(), u("乙"));
}

TEST(ReportListModel, aViewThatGoesFirstLeavesTheListUsable) {
    ui::ReportList list(ui::studentColumns());
    {
        ReportListView view(list);
        list.insertRow(0);
    }
    list.insertRow(0);  // no view to tell any more
    QApplication::processEvents();
    EXPECT_EQ(list.rowCount(), 2);
}

}  // namespace
}  // namespace quorvel::qt
