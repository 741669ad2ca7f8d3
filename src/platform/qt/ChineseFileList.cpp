/*
 * Puts a proxy model between Qt's file dialog and its file system model to reword some of the
 * list's texts, then sizes columns and dialog to fit them. The proxy answers for folder kinds,
 * dates, file sizes and the size title itself and passes other requests on to the source model.
 * The date format serves both the proxy and the column measurement, so the two change together.
 */
#include "platform/qt/ChineseFileList.h"

#include <QDateTime>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QStyle>
#include <QTreeView>

namespace quorvel::qt {
namespace {

// QFileSystemModel's columns.
constexpr int kNameColumn = 0;
constexpr int kSizeColumn = 1;
constexpr int kKindColumn = 2;
constexpr int kDateColumn = 3;

const QString kDateFormat = QStringLiteral("yyyy-MM-dd HH:mm");

class ChineseFileListModel : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || files == nullptr) {
            return QIdentityProxyModel::data(index, role);
        }
        // isDir, lastModified and size belong to the file system model and need its own index, not
        // the proxy's.
        const QModelIndex source = mapToSource(index);
        if (index.column() == kKindColumn && files->isDir(source)) {
            return QString::fromUtf8("文件夹");
        }
        if (index.column() == kDateColumn) {
            return files->lastModified(source).toString(kDateFormat);
        }
        // One decimal in steps of 1024: 1536 bytes read 1.5 KB. A folder's size is left to the
        // source model.
        if (index.column() == kSizeColumn && !files->isDir(source)) {
            // Qt words sizes in the system's language ("0 bytes"); 字节, KB and MB whatever it is.
            return QLocale(QLocale::Chinese, QLocale::China)
                .formattedDataSize(files->size(source), 1, QLocale::DataSizeTraditionalFormat);
        }
        return QIdentityProxyModel::data(index, role);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == kSizeColumn) {
            return QString::fromUtf8("大小");  // Qt's translation says 体积, a body's volume
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

}  // namespace

void showFileListInChinese(QFileDialog& dialog) {
    dialog.setProxyModel(new ChineseFileListModel(&dialog));
    // This widget is found by its name inside Qt's own dialog. Without it the texts are still
    // reworded and only the sizing is skipped.
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        const int margin = 4 * list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, list);
        const auto fit = [&](int column, const QString& widest) {
            list->header()->resizeSection(column, list->fontMetrics().horizontalAdvance(widest) + margin);
        };
        fit(kNameColumn, QString::fromUtf8("全部学生分班名单_2026-09-01.xlsx"));  // a proposed name
        fit(kDateColumn, QDateTime(QDate(2026, 12, 28), QTime(23, 58)).toString(kDateFormat));
        fit(kKindColumn, QString::fromUtf8("Excel 2007 电子表格"));  // the longest kind the program writes
        // Room for every column beside the folders on the left, so that no date runs off the list.
        const int sidePanelAndMargins = 16 * list->fontMetrics().averageCharWidth() + 4 * margin;
        // expandedTo takes the larger value in each direction, so the dialog can grow here but not
        // shrink.
        dialog.resize(dialog.size().expandedTo(QSize(list->header()->length() + sidePanelAndMargins, 480)));
    }
}

}  // namespace quorvel::qt
