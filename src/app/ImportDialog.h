#pragma once
// The import window on screen: a dialog of fixed size (the designed one, or grown to show the column
// list when the workbook's columns need it) showing an import::ImportWindow and forwarding its
// clicks. Modal over the main window; runModal returns when the run, the exit button or the window's
// close has destroyed it.

#include <QDialog>
#include <memory>

#include "core/CommandContext.h"
#include "import/ImportWindow.h"

class QListWidget;
class QProgressBar;
class QGroupBox;
class QPushButton;
class QLineEdit;

namespace quorvel::app {

class ImportDialog : public QDialog {
    Q_OBJECT
public:
    ImportDialog(import::ImportWindow& model, QWidget* parent = nullptr);
    ~ImportDialog() override;

    // Brings the widgets in line with the model.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build();

    import::ImportWindow& m_model;
    QLineEdit* m_workbookPath = nullptr;
    QLineEdit* m_tablePath = nullptr;
    QGroupBox* m_progressGroup = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_start = nullptr;
    QListWidget* m_columns = nullptr;
    QListWidget* m_fields = nullptr;
    bool m_refreshing = false;
};

class ImportDialogHost : public core::ImportWindowHost {
public:
    core::Outcome runModal(core::CommandContext& context) override;
};

// The background picture: 1250 × 780, 24 bits per pixel, drawn by the program.
QImage importBackground();

}  // namespace quorvel::app
