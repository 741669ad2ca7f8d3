#include "platform/qt/ReportListView.h"

#include <QHeaderView>
#include <QTimer>

#include "platform/qt/QtText.h"

namespace quorvel::qt {

ReportListModel::ReportListModel(ui::ReportList& list, QObject* parent)
    : QAbstractTableModel(parent), m_list(list), m_shownRows(list.rowCount()) {
    m_list.setObserver(this);
}

ReportListModel::~ReportListModel() { m_list.setObserver(nullptr); }

int ReportListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_shownRows; }

int ReportListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_list.columnCount();
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    // Reads past the list's end (rows deleted, view not yet told) give the empty text.
    return fromGbk(m_list.cellText(index.row(), index.column()));
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    return fromGbk(m_list.columnTitle(section));
}

void ReportListModel::synchronize() {
    if (!m_syncPending) {
        return;
    }
    m_syncPending = false;
    if (m_rowsChanged || m_shownRows != m_list.rowCount()) {
        beginResetModel();
        m_shownRows = m_list.rowCount();
        endResetModel();
    } else if (m_shownRows > 0) {
        emit dataChanged(index(0, 0), index(m_shownRows - 1, columnCount() - 1), {Qt::DisplayRole});
    }
    m_rowsChanged = false;
}

void ReportListModel::rowsReset() { scheduleSync(true); }
void ReportListModel::rowInserted(int) { scheduleSync(true); }
void ReportListModel::cellChanged(int, int) { scheduleSync(false); }

void ReportListModel::scheduleSync(bool rowsChanged) {
    m_rowsChanged = m_rowsChanged || rowsChanged;
    if (m_syncPending) {
        return;
    }
    m_syncPending = true;
    QTimer::singleShot(0, this, &ReportListModel::synchronize);
}

ReportListView::ReportListView(ui::ReportList& list, QWidget* parent)
    : QTreeView(parent), m_model(new ReportListModel(list, this)) {
    setModel(m_model);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    for (int column = 0; column < list.columnCount(); ++column) {
        header()->resizeSection(column, list.columnWidth(column));
    }
    connect(header(), &QHeaderView::sectionClicked, this, &ReportListView::columnTitleClicked);
}

}  // namespace quorvel::qt
