// The Qt adapters that the windows are built from: file-dialog filters, GBK at the Qt edge, and the
// report list model between a list change and the view's next update.

#include <gtest/gtest.h>

#include <QApplication>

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
    EXPECT_EQ(qtFileFilter(u("dangling")), QString());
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
