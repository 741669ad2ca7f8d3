/*
 * Turns a table of proposals into a modal-style choice and hands back only an index. The
 * constructor copies the texts into widgets, with the current balance as table row 0 and the
 * proposals from row 1 on. Accepting or double-clicking closes the dialog, after which chosen()
 * translates the selected table row back into an index of the caller's rows. That offset of one
 * links filling, preselection, double click and result, so it has to change in all of them
 * together.
 */
#include "app/ChoiceDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/qt/QtText.h"

namespace quorvel::app {
namespace {

constexpr int kMostWidth = 1000;

// The row must already exist, since the table's size is set before filling. The table takes
// ownership of each item.
void fillRow(QTableWidget* table, int row, const std::vector<std::string>& cells, bool choosable) {
    for (std::size_t column = 0; column < cells.size(); ++column) {
        auto* item = new QTableWidgetItem(qt::fromGbk(cells[column]));
        // Without the selectable flag a row cannot become the selection, which keeps the balance
        // row out of chosen().
        item->setFlags(choosable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled);
        if (!choosable) {
            item->setBackground(table->palette().window());
        }
        table->setItem(row, static_cast<int>(column), item);
    }
}

}  // namespace

ChoiceDialog::ChoiceDialog(const ui::ChoiceTable& table, QWidget* parent) : QDialog(parent) {
    setWindowTitle(qt::fromGbk(table.title));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(qt::fromGbk(table.caption), this));
    // One row more than the proposals: 3 proposals give 4 table rows, with proposal 0 in row 1.
    m_table = new QTableWidget(static_cast<int>(table.rows.size()) + 1, static_cast<int>(table.headers.size()), this);
    m_table->setObjectName(QString::fromUtf8("调班建议"));
    QStringList headers;
    for (const std::string& header : table.headers) {
        headers << qt::fromGbk(header);
    }
    m_table->setHorizontalHeaderLabels(headers);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fillRow(m_table, 0, table.shownRow, false);
    for (std::size_t row = 0; row < table.rows.size(); ++row) {
        fillRow(m_table, static_cast<int>(row) + 1, table.rows[row], true);
    }
    m_table->resizeColumnsToContents();
    if (!table.rows.empty()) {
        // The first proposal is preselected, so accepting at once yields index 0. With no
        // proposals nothing is selected and chosen() gives nullopt.
        m_table->selectRow(1);
    }
    layout->addWidget(m_table);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QString::fromUtf8("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QString::fromUtf8("取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        if (row > 0) {
            accept();
        }
    });
    // Every row in sight: the table is only the balance now and a handful of proposals. The width is
    // capped, and the scroll bar it may then need is made room for.
    const int width = std::min(kMostWidth, m_table->horizontalHeader()->length() + 40);
    // A header length of 600 gives a width of 640 and no scroll bar; 1100 gives 1140, which is
    // capped at 1000 and adds the bar's height below.
    const bool scrolls = m_table->horizontalHeader()->length() + 40 > kMostWidth;
    m_table->setMinimumHeight(m_table->horizontalHeader()->sizeHint().height() + m_table->verticalHeader()->length() +
                              2 * m_table->frameWidth() +
                              (scrolls ? m_table->horizontalScrollBar()->sizeHint().height() : 0));
    resize(width, sizeHint().height());
}

// Reads the selection only, not whether the dialog was accepted, so the caller must check the
// dialog's result first. Table row 3 gives index 2.
std::optional<std::size_t> ChoiceDialog::chosen() const {
    const QList<QTableWidgetItem*> selected = m_table->selectedItems();
    if (selected.isEmpty() || selected.front()->row() < 1) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(selected.front()->row() - 1);
}

}  // namespace quorvel::app
