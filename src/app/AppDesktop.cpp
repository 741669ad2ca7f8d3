#include "app/AppDesktop.h"

#include "app/BalancedDivisionDialog.h"

namespace quorvel::app {

std::optional<ui::BalancedChoice> AppDesktop::balancedDivisionDialog(ui::BalancedDialogModel& model) {
    BalancedDivisionDialog dialog(model, m_parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.choice();
}

}  // namespace quorvel::app
