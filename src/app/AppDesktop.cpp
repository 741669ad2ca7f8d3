#include "app/AppDesktop.h"

#include "app/BalancedDivisionDialog.h"
#include "app/ChoiceDialog.h"

namespace quorvel::app {

std::optional<ui::BalancedChoice> AppDesktop::balancedDivisionDialog(ui::BalancedDialogModel& model) {
    BalancedDivisionDialog dialog(model, m_parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.choice();
}

std::optional<std::size_t> AppDesktop::chooseRow(const ui::ChoiceTable& table) {
    ChoiceDialog dialog(table, m_parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.chosen();
}

}  // namespace quorvel::app
