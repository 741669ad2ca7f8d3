/*
 * Puts the program's own dialogs behind the desktop interface and gives one message box, the
 * roster check, a wait that leaves the main window usable. While messageBox waits in its local
 * loop, Application::runCommand can be refused by its guard and hand its command to
 * offerAfterRosterCheck; once the running command has ended, it collects that command with
 * takeAfterRosterCheck. The other dialogs run modally and answer nullopt when they are not
 * accepted.
 */
#include "app/AppDesktop.h"

#include <QEventLoop>

#include "import/RosterCheck.h"

#include "app/BalancedDivisionDialog.h"
#include "app/ChoiceDialog.h"
#include "app/TeacherDrawDialog.h"
#include "text/Gb18030.h"

namespace quorvel::app {

bool AppDesktop::messageBox(std::string_view text, std::string_view title, ui::MessageButtons buttons) {
    if (title != import::rosterCheckTitle() || buttons != ui::MessageButtons::Ok) {
        return QtDesktop::messageBox(text, title, buttons);
    }
    // Not modal: a click on a command of the window reaches offerAfterRosterCheck instead of being
    // dropped, and 确定 goes on to that command.
    QMessageBox box(m_parent);
    // The modality is set after the shared preparation and before show, since Qt applies a change
    // of modality only to a window that is not yet visible.
    prepareMessageBox(box, text, title, buttons);
    box.setWindowModality(Qt::NonModal);
    QEventLoop loop;
    QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    m_rosterCheck = &box;
    m_afterRosterCheck = nullptr;
    box.show();
    loop.exec();
    m_rosterCheck = nullptr;
    const bool confirmed = box.result() == QMessageBox::Ok;
    if (!confirmed) {
        m_afterRosterCheck = nullptr;  // closed otherwise: the command asked for meanwhile is dropped
    }
    return confirmed;
}

bool AppDesktop::offerAfterRosterCheck(std::function<void()> command) {
    if (!m_rosterCheck) {
        return false;
    }
    // A later click replaces an earlier one, so at most one command is waiting.
    m_afterRosterCheck = std::move(command);
    m_rosterCheck->raise();
    m_rosterCheck->activateWindow();
    return true;
}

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
    // The dialog asks for a file through this callback, which is called only while exec runs
    // below, so the captured desktop outlives it.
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
