#pragma once
// ui::Desktop with real Qt dialogs, modal over the given parent window.

#include <QPointer>
#include <QWidget>

#include "ui/Desktop.h"

namespace quorvel::qt {

class QtDesktop : public ui::Desktop {
public:
    explicit QtDesktop(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    std::optional<std::string> inputBox(std::string_view prompt, std::string_view title, std::string_view initial,
                                        bool integerMode) override;
    bool messageBox(std::string_view text, std::string_view title, ui::MessageButtons buttons) override;
    std::optional<std::filesystem::path> fileDialog(const ui::FileDialogRequest& request) override;
    std::optional<ui::FileChoice> chooseFile(const ui::FileDialogRequest& request) override;
    void showWaitCursor() override;
    void pumpEvents() override;
    void sleepMs(int milliseconds) override;

    // The wait cursor stays until the command that showed it has finished.
    void restoreCursor();

private:
    QPointer<QWidget> m_parent;
    bool m_waitCursor = false;
};

// "desc|pattern|desc|pattern" → "desc (pattern);;desc (pattern)".
QString qtFileFilter(const QString& filter);

// The extension a save dialog appends for a Qt filter entry: the first pattern's, in lower case
// ("EXCEL文件 (*.XLS)" → "xls"); empty for a pattern without one ("*").
QString filterSuffix(const QString& qtFilterEntry);

}  // namespace quorvel::qt
