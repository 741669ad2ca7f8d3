/*
 * Shows a ui::ReportList in a Qt tree view and passes selection and menu choices back. The list
 * reports changes to the model as its observer; the model gathers them and, once control returns
 * to the event loop, sends the view one reset or one dataChanged, after which the view fits its
 * columns again. Until then the model goes on reporting the row count the view last heard of. The
 * list is held by reference and must outlive both model and view.
 */
#include "platform/qt/ReportListView.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTimer>

#include "platform/qt/QtText.h"

namespace quorvel::qt {

ReportListModel::ReportListModel(ui::ReportList& list, QObject* parent)
    : QAbstractTableModel(parent), m_list(list), m_shownRows(list.rowCount()) {
    m_list.setObserver(this);
}

ReportListModel::~ReportListModel() { m_list.setObserver(nullptr); }

// Qt allows the row count to change only between the begin and end calls of a reset or similar. If
// the list drops from 10 rows to 3, this stays 10 until synchronize runs. Cells have no children,
// hence 0 under a valid parent.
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

// Runs from the timer scheduleSync starts. Called earlier, it does the work at once, and the
// timer's call then finds nothing pending.
void ReportListModel::synchronize() {
    if (!m_syncPending) {
        return;
    }
    m_syncPending = false;
    // Comparing the counts also catches a change of length that was reported only as changed
    // cells.
    if (m_rowsChanged || m_shownRows != m_list.rowCount()) {
        beginResetModel();
        m_shownRows = m_list.rowCount();
        endResetModel();
    } else if (m_shownRows > 0) {
        // One signal covers the whole grid, however many cells changed, and keeps the selection,
        // which a reset clears. An empty list has no last row to name, hence the test above.
        emit dataChanged(index(0, 0), index(m_shownRows - 1, columnCount() - 1), {Qt::DisplayRole});
    }
    m_rowsChanged = false;
}

void ReportListModel::rowsReset() { scheduleSync(true); }
void ReportListModel::rowInserted(int) { scheduleSync(true); }
void ReportListModel::cellChanged(int, int) { scheduleSync(false); }

void ReportListModel::scheduleSync(bool rowsChanged) {
    // Once set, this holds until the next synchronization: an inserted row followed by changed
    // cells still ends in a reset.
    m_rowsChanged = m_rowsChanged || rowsChanged;
    if (m_syncPending) {
        return;
    }
    m_syncPending = true;
    // A thousand changes in one go start a single timer. With this as its context, the call is
    // dropped if the model is destroyed first.
    QTimer::singleShot(0, this, &ReportListModel::synchronize);
}

ReportListView::ReportListView(ui::ReportList& list, QWidget* parent)
    : QTreeView(parent), m_list(list), m_model(new ReportListModel(list, this)) {
    // Must come before the column widths and the selection connection below: the header has no
    // sections without a model, and setModel installs a new selection model.
    setModel(m_model);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A stretched last column would give up its own width to fill the view.
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    for (int column = 0; column < list.columnCount(); ++column) {
        header()->resizeSection(column, list.columnWidth(column));
    }
    connect(header(), &QHeaderView::sectionClicked, this, &ReportListView::columnTitleClicked);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ReportListView::widenColumnsToFit);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &ReportListView::widenColumnsToFit);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &ReportListView::selectionToList);
}

void ReportListView::widenColumnsToFit() {
    // A column keeps its designed width unless its title or its widest text needs more: then it widens
    // to fit, and the list scrolls sideways. The widest text is looked for by its length first (a
    // Chinese character is two bytes and about twice as wide), so a long list costs one pass.
    constexpr int kMeasured = 4;   // the longest texts of a column that are measured
    constexpr int kPadding = 12;   // the cell's margins on both sides
    const QFontMetrics metrics(font());
    const QFontMetrics titleMetrics(header()->font());
    for (int column = 0; column < m_list.columnCount(); ++column) {
        std::vector<std::string_view> longest;
        for (int row = 0; row < m_list.rowCount(); ++row) {
            const std::string_view text = m_list.cellText(row, column);
            // longest is ordered by falling byte length, so back() is the shortest kept. Lengths
            // 4, 9, 2, 7 give 9, 7, 4, 2; a 5 then pushes out the 2. Several are kept because the
            // longest text in bytes need not be the widest in pixels. They are views, so the
            // list's texts must stay unchanged until they are measured.
            if (longest.size() < kMeasured || text.size() > longest.back().size()) {
                if (longest.size() == kMeasured) {
                    longest.pop_back();
                }
                longest.insert(std::upper_bound(longest.begin(), longest.end(), text,
                                                [](std::string_view a, std::string_view b) { return a.size() > b.size(); }),
                               text);
            }
        }
        int needed = titleMetrics.horizontalAdvance(fromGbk(m_list.columnTitle(column))) + kPadding;
        for (const std::string_view text : longest) {
            needed = std::max(needed, metrics.horizontalAdvance(fromGbk(text)) + kPadding);
        }
        // Worked out afresh from the designed width: with 80 designed, a text of 120 needs 132,
        // and once that text is gone the column returns to 80. A width dragged by hand is replaced
        // too.
        header()->resizeSection(column, std::max(m_list.columnWidth(column), needed));
    }
}

// Sends the full set of selected rows, not the signal's difference; an empty selection clears the
// list's. The rows come in the selection model's order, not sorted.
void ReportListView::selectionToList() {
    std::vector<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    m_list.setSelectedRows(std::move(rows));
}

QList<QAction*> ReportListView::menuActions(QObject* parent) const {
    QList<QAction*> actions;
    if (!m_menuEntries) {
        return actions;
    }
    // The entries are asked for at each call, so texts and enabled states are those of the moment.
    // The given parent owns the actions made from them.
    for (const ui::MenuEntry& entry : m_menuEntries()) {
        // A separator is left out before the first action, where it would divide nothing.
        if (entry.separatorBefore && !actions.isEmpty()) {
            auto* separator = new QAction(parent);
            separator->setSeparator(true);
            actions.append(separator);
        }
        auto* action = new QAction(fromGbk(entry.text), parent);
        action->setEnabled(entry.enabled);
        // contextMenuEvent reads this id back to report which entry was chosen.
        action->setData(entry.id);
        if (!entry.shortcut.empty()) {
            // Shown beside the text only: the window owns the keys themselves.
            action->setShortcut(QKeySequence(QString::fromStdString(entry.shortcut)));
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        actions.append(action);
    }
    return actions;
}

void ReportListView::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_menuEntries) {
        QTreeView::contextMenuEvent(event);
        return;
    }
    // From the keyboard the menu opens at the current row, or at the list's top left without one.
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const QRect current = visualRect(currentIndex());
        // visualRect answers in the viewport's coordinates, which start below the header, so the
        // viewport does the mapping.
        at = viewport()->mapToGlobal(current.isValid() ? current.bottomLeft() : QPoint(0, 0));
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("adjustMenu"));
    menu.addActions(menuActions(&menu));
    // exec returns null when the menu is dismissed. The menu owns its actions and lives to the end
    // of this function, so the chosen one is still valid here.
    if (QAction* chosen = menu.exec(at); chosen != nullptr && chosen->isEnabled()) {
        emit menuEntryChosen(chosen->data().toInt());
    }
    event->accept();
}

}  // namespace quorvel::qt
