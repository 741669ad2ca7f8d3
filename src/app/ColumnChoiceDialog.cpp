/*
 * Asks which sheet column feeds each roster field in question and returns the answers as a column
 * mapping. The constructor builds one drop-down per field and keeps its options beside it, so a
 * drop-down index is also an index into those options. Each change of a drop-down runs
 * followChoices(), which reads the current state through mapping() and adjusts the entry for the
 * sum. ask() wraps the whole exchange in one modal call.
 */
#include "app/ColumnChoiceDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "app/Placement.h"
#include "platform/qt/QtText.h"

namespace quorvel::app {
ColumnChoiceDialog::ColumnChoiceDialog(const import::ColumnQuestion& question, QWidget* parent)
    : QDialog(parent), m_question(question) {
    setObjectName(u("选择对应列"));
    setWindowTitle(u("选择对应列"));
    setModal(true);
    setMinimumWidth(320);

    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(u("工作表第一行中没有以下字段的列，请选择从哪一列导入："), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* form = new QFormLayout();
    layout->addLayout(form);
    for (const int field : m_question.fields) {
        // The field number serves directly as an index into the names, so it must lie within that
        // list.
        const std::string& name = import::rosterFieldNames()[static_cast<std::size_t>(field)];
        Row row{field, new QComboBox(this), import::columnOptions(m_question.titles, field)};
        row.box->setObjectName(qt::fromGbk(name));
        for (const auto& option : row.options) {
            row.box->addItem(qt::fromGbk(option.text));
        }
        form->addRow(qt::fromGbk(name) + u("："), row.box);
        // Connected after the entries are added: the first addItem moves the index from -1 to 0
        // and would otherwise signal before this row is in m_rows.
        connect(row.box, &QComboBox::currentIndexChanged, this, [this] { followChoices(); });
        m_rows.push_back(std::move(row));
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(u("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(u("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // No signal reached followChoices() while the rows were built, so the sum's initial state is
    // set here.
    followChoices();
}

import::ColumnMapping ColumnChoiceDialog::mapping() const {import::ColumnMapping chosen;
// Fields that were not asked about keep their default source, as does a row whose box has no
// current entry (index -1).
for (const Row& row : m_rows) {
    const int index = row.box->currentIndex();
    if (index >= 0 && index < static_cast<int>(row.options.size())) {
        chosen.sources[static_cast<std::size_t>(row.field)] = row.options[static_cast<std::size_t>(index)].source;
    }
}
return chosen;
}  // namespace quorvel::app

void ColumnChoiceDialog::followChoices() {
    for (const Row& row : m_rows) {
        if (row.field != import::kTotalField) {
            continue;
        }
        // The sum is the last entry. Judge it by the scores' choices alone, whatever 总分 shows now.
        import::ColumnMapping scores = mapping();
        scores.sources[import::kTotalField] = {};
        const bool offered = import::canSumScores(m_question.titles, scores);
        // Relies on columnOptions() putting the sum last for this field: with 5 options it is
        // entry 4.
        const int sum = static_cast<int>(row.options.size()) - 1;
        // A combo box uses a QStandardItemModel by default; disabling the item there leaves it
        // visible but not selectable.
        if (auto* model = qobject_cast<QStandardItemModel*>(row.box->model())) {
            model->item(sum)->setEnabled(offered);
        }
        if (!offered && row.box->currentIndex() == sum) {
            // This signals a change and enters followChoices() again. The nested call finds the
            // box no longer on the sum and changes nothing more, so the recursion ends.
            row.box->setCurrentIndex(0);
        }
    }
}

std::optional<import::ColumnMapping> ColumnChoiceDialog::ask(const import::ColumnQuestion& question, QWidget* parent) {
    ColumnChoiceDialog dialog(question, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.mapping();
}

}  // namespace quorvel::app
