#pragma once
// The balanced division's dialog "均衡分班": the class count, the draw number, the rules in three
// pages and a fourth, 均衡项目, with the roster's extra columns to even and the classes' sizes, over a
// ui::BalancedDialogModel, which checks and saves them. The dialog only shows and collects
// texts; 确定 closes it only when the model has saved.

#include <QDialog>
#include <optional>

#include "ui/BalancedDialog.h"

class QLabel;
class QLineEdit;
class QTableWidget;

namespace quorvel::app {

class BalancedDivisionDialog : public QDialog {
    Q_OBJECT
public:
    explicit BalancedDivisionDialog(ui::BalancedDialogModel& model, QWidget* parent = nullptr);

    // Filled when the dialog was accepted.
    const std::optional<ui::BalancedChoice>& choice() const { return m_choice; }

    // The text the 姓名 column shows for a lock's 学号 or a group's 学号 list; unknown 学号 are marked.
    static QString marked(const std::vector<std::pair<std::string, std::optional<std::string>>>& members);
    static QString notInRoster();
    // The same as rich text, only the unknown 学号 in red, as the cell paints it.
    static QString markedHtml(const std::vector<std::pair<std::string, std::optional<std::string>>>& members);

public slots:
    void accept() override;

private:
    QWidget* lockPage(const ui::RulesPages& pages);
    QWidget* groupPage(const char* name, const std::vector<ui::GroupRow>& rows);
    QWidget* balancePage();
    void fitClassSizeRows();
    void refreshNames(QTableWidget* table, int row);
    ui::RulesPages collect() const;
    ui::BalancePage collectBalance() const;

    ui::BalancedDialogModel& m_model;
    QLineEdit* m_classCount = nullptr;
    QLineEdit* m_drawNumber = nullptr;
    QTableWidget* m_locks = nullptr;
    QTableWidget* m_together = nullptr;
    QTableWidget* m_apart = nullptr;
    QTableWidget* m_items = nullptr;       // 均衡项目: the extra columns, with their ticks
    QTableWidget* m_classSizes = nullptr;  // 班级人数: a row per class
    QLabel* m_problem = nullptr;
    std::optional<ui::BalancedChoice> m_choice;
};

}  // namespace quorvel::app
