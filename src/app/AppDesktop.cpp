#include "app/AppDesktop.h"

#include "app/BalancedDivisionDialog.h"
#include "app/ChoiceDialog.h"
#include "app/TeacherDrawDialog.h"
#include "text/Gb18030.h"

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

std::optional<ui::TeacherDrawForm> AppDesktop::teacherDrawDialog(const ui::TeacherDrawForm& form) {
    TeacherDrawDialog dialog(form, [this] {
        ui::FileDialogRequest request;
        request.filter = text::gbk("文本文件|*.txt|工作簿|*.xlsx;*.xls;*.csv");
        return fileDialog(request);
    }, m_parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.form();
}

}  // namespace quorvel::app
