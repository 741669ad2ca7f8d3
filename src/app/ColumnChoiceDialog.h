#pragma once
// The small dialog 选择对应列: for each roster field that the workbook's first row does not name, a
// drop-down of the sheet's columns to read it from (and, for 总分, the sum of the two scores while
// both have a column). What the choices mean lives in import/ColumnMapping; this only shows them.

#include <QDialog>
#include <vector>

#include "import/ColumnMapping.h"
#include "import/ImportWindow.h"

class QComboBox;

namespace quorvel::app {

class ColumnChoiceDialog : public QDialog {
    Q_OBJECT
public:
    explicit ColumnChoiceDialog(const import::ColumnQuestion& question, QWidget* parent = nullptr);

    // The choices as they stand.
    import::ColumnMapping mapping() const;

    // Shows the dialog modally: the mapping on 确定, nullopt on 取消 or when closed.
    static std::optional<import::ColumnMapping> ask(const import::ColumnQuestion& question, QWidget* parent);

private:
    struct Row {
        int field;
        QComboBox* box;
        std::vector<import::ColumnOption> options;
    };
    // Offers the sum for 总分 only while both scores have a column; a sum chosen before is undone.
    void followChoices();

    import::ColumnQuestion m_question;
    std::vector<Row> m_rows;
};

}  // namespace quorvel::app
