#include "platform/qt/ChineseFileList.h"

#include <QDateTime>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QStyle>
#include <QTreeView>

namespace quorvel::qt {
namespace {

// QFileSystemModel's columns.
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
        const QModelIndex source = mapToSource(index);
        if (index.column() == kKindColumn && files->isDir(source)) {
            return QString::fromUtf8("文件夹");
        }
        if (index.column() == kDateColumn) {
            return files->lastModified(source).toString(kDateFormat);
        }
        return QIdentityProxyModel::data(index, role);
    }
};

}  // namespace

void showFileListInChinese(QFileDialog& dialog) {
    dialog.setProxyModel(new ChineseFileListModel(&dialog));
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        const QString widest = QDateTime(QDate(2026, 12, 28), QTime(23, 58)).toString(kDateFormat);
        const int margin = list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, list);
        list->header()->resizeSection(kDateColumn, list->fontMetrics().horizontalAdvance(widest) + 4 * margin);
    }
}

}  // namespace quorvel::qt
