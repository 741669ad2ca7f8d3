#pragma once
// The head-teacher draw's dialog (班主任抽签): the teachers one a line (typed, pasted, or read from a
// file), the draw's number, and why the last answer was not taken. The command checks and draws
// (export/TeacherDrawCommand.h); the dialog only edits the form.

#include <QDialog>
#include <filesystem>
#include <functional>
#include <optional>

#include "ui/Desktop.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace quorvel::app {

class TeacherDrawDialog : public QDialog {
    Q_OBJECT
public:
    using FilePicker = std::function<std::optional<std::filesystem::path>()>;
    TeacherDrawDialog(const ui::TeacherDrawForm& form, FilePicker pickFile, QWidget* parent = nullptr);

    // The form with the names and the number as they stand.
    ui::TeacherDrawForm form() const;

private:
    void readNamesFromFile();

    ui::TeacherDrawForm m_form;
    FilePicker m_pickFile;
    QPlainTextEdit* m_names = nullptr;
    QLineEdit* m_drawNumber = nullptr;
    QLabel* m_message = nullptr;
};

}  // namespace quorvel::app
