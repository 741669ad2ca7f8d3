#pragma once
// ui::Desktop with real Qt dialogs, modal over the given parent window.

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "ui/Desktop.h"

namespace quorvel::qt {

class QtDesktop : public ui::Desktop {
public:
    // The first file dialog opens in the user's documents folder.
    explicit QtDesktop(QWidget* parent = nullptr);
    void setParent(QWidget* parent) { m_parent = parent; }

    std::optional<std::string> inputBox(std::string_view prompt, std::string_view title, std::string_view initial,
                                        bool integerMode) override;
    bool messageBox(std::string_view text, std::string_view title, ui::MessageButtons buttons) override;
    void showWaitCursor() override;
    void pumpEvents() override;
    void sleepMs(int milliseconds) override;

    // The wait cursor stays until the command that showed it has finished.
    void restoreCursor();

protected:
    std::optional<ui::FileChoice> showFileDialog(const ui::FileDialogRequest& request) override;
    // A message box as messageBox shows it, not yet shown: its texts, buttons, and the text selectable
    // and copied with Ctrl+C.
    static void prepareMessageBox(QMessageBox& box, std::string_view text, std::string_view title,
                                  ui::MessageButtons buttons);

private:
    QPointer<QWidget> m_parent;
    bool m_waitCursor = false;
};

// While `dialog` is open, choosing another entry of its filter shows that entry's proposed name in place
// of the one shown (ui::nameForEntryChange). `filters` are the dialog's entries, in the request's order.
void proposeNamesByEntry(QFileDialog& dialog, const ui::FileDialogRequest& request, const QStringList& filters);

// "desc|pattern|desc|pattern" → "desc (pattern);;desc (pattern)".
QString qtFileFilter(const QString& filter);

// The extension a save dialog appends for a Qt filter entry: the first pattern's, in lower case
// ("EXCEL文件 (*.XLS)" → "xls"); empty for a pattern without one ("*").
QString filterSuffix(const QString& qtFilterEntry);

}  // namespace quorvel::qt
