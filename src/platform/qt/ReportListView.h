#pragma once
// The Qt view of a ui::ReportList: a flat tree view in report style over a model that reads the list
// directly, so 100,000 rows need no widget item per cell. Changes to the list are gathered and shown
// at the next turn of the event loop (or event pump): one reset per burst of changes, not one per
// cell, and the view never sees a row count that the model has not announced.

#include <QAbstractTableModel>
#include <QTreeView>
#include <functional>
#include <vector>

#include "ui/MenuEntry.h"
#include "ui/ReportList.h"

namespace quorvel::qt {

class ReportListModel : public QAbstractTableModel, private ui::ReportListObserver {
    Q_OBJECT
public:
    explicit ReportListModel(ui::ReportList& list, QObject* parent = nullptr);
    ~ReportListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Brings the view up to date now (normally done at the next turn of the event loop).
    void synchronize();

private:
    void rowsReset() override;
    void rowInserted(int row) override;
    void cellChanged(int row, int column) override;
    void scheduleSync(bool rowsChanged);

    ui::ReportList& m_list;
    int m_shownRows = 0;
    bool m_syncPending = false;
    bool m_rowsChanged = false;
};

class ReportListView : public QTreeView {
    Q_OBJECT
public:
    using MenuEntries = std::function<std::vector<ui::MenuEntry>()>;

    ReportListView(ui::ReportList& list, QWidget* parent = nullptr);
    ReportListModel* reportModel() const { return m_model; }

    // The right-click menu (also the menu key and Shift+F10): its entries are asked for each time it
    // opens; without a source there is no menu.
    void setMenuEntries(MenuEntries entries) { m_menuEntries = std::move(entries); }
    // The menu as it would open now, for the same QActions a user sees (empty without a source).
    QList<QAction*> menuActions(QObject* parent) const;

signals:
    // The 0-based index of the clicked column title.
    void columnTitleClicked(int column);
    // The id of the menu entry the user chose.
    void menuEntryChosen(int id);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void selectionToList();
    // Widens a column whose title or texts its designed width would cut; never narrows below it.
    void widenColumnsToFit();

    ui::ReportList& m_list;
    ReportListModel* m_model;
    MenuEntries m_menuEntries;
};

}  // namespace quorvel::qt
