#pragma once
// The program's desktop: the Qt dialogs of platform/qt, and the balanced division's own dialog.

#include <QPointer>

#include "platform/qt/QtDesktop.h"

namespace quorvel::app {

class AppDesktop : public qt::QtDesktop {
public:
    void setParent(QWidget* parent) {
        QtDesktop::setParent(parent);
        m_parent = parent;
    }

    std::optional<ui::BalancedChoice> balancedDivisionDialog(ui::BalancedDialogModel& model) override;
    std::optional<std::size_t> chooseRow(const ui::ChoiceTable& table) override;
    std::optional<ui::TeacherDrawForm> teacherDrawDialog(const ui::TeacherDrawForm& form) override;

private:
    QPointer<QWidget> m_parent;
};

}  // namespace quorvel::app
