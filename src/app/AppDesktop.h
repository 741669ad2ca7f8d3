#pragma once
// The program's desktop: the Qt dialogs of platform/qt, and the balanced division's own dialog.

#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <utility>

#include "platform/qt/QtDesktop.h"

namespace quorvel::app {

class AppDesktop : public qt::QtDesktop {
public:
    void setParent(QWidget* parent) {
        QtDesktop::setParent(parent);
        m_parent = parent;
    }

    // The roster check after an import is shown without blocking the window: a command clicked while
    // it is up is kept (offerAfterRosterCheck) and goes on once it is confirmed with 确定. Every other
    // message is modal.
    bool messageBox(std::string_view text, std::string_view title, ui::MessageButtons buttons) override;
    // A command asked for while the roster check is up: kept, the last one asked, for takeAfterRosterCheck
    // once 确定 is clicked (false: no roster check is up; nothing kept).
    bool offerAfterRosterCheck(std::function<void()> command);
    // The command kept for after the roster check, once it was confirmed; empty otherwise.
    std::function<void()> takeAfterRosterCheck() { return std::exchange(m_afterRosterCheck, nullptr); }

    std::optional<ui::BalancedChoice> balancedDivisionDialog(ui::BalancedDialogModel& model) override;
    std::optional<std::size_t> chooseRow(const ui::ChoiceTable& table) override;
    std::optional<ui::TeacherDrawForm> teacherDrawDialog(const ui::TeacherDrawForm& form) override;

private:
    QPointer<QWidget> m_parent;
    QPointer<QMessageBox> m_rosterCheck;
    std::function<void()> m_afterRosterCheck;
};

}  // namespace quorvel::app
