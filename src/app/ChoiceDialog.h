#pragma once
// A small dialog that shows a table and lets the person choose one of its rows (the placement
// helper's proposals): a caption, the table "调班建议" whose first row only shows the balance as it is,
// 确定 and 取消. A double click on a row chooses it.

#include <QDialog>
#include <optional>

#include "ui/Desktop.h"

class QTableWidget;

namespace quorvel::app {

class ChoiceDialog : public QDialog {
    Q_OBJECT
public:
    explicit ChoiceDialog(const ui::ChoiceTable& table, QWidget* parent = nullptr);

    // The chosen row's index in ChoiceTable::rows, once accepted.
    std::optional<std::size_t> chosen() const;

private:
    QTableWidget* m_table = nullptr;
};

}  // namespace quorvel::app
