#include "platform/qt/QtDesktop.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QStandardPaths>
#include <QThread>
#include <memory>

#include "platform/qt/ChineseFileList.h"
#include "platform/qt/QtText.h"

namespace quorvel::qt {

QtDesktop::QtDesktop(QWidget* parent) : m_parent(parent) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    setFirstFileFolder(std::filesystem::path(documents.toStdU16String()));
}

std::optional<std::string> QtDesktop::inputBox(std::string_view prompt, std::string_view title,
                                               std::string_view initial, bool integerMode) {
    QInputDialog dialog(m_parent);
    dialog.setWindowTitle(fromGbk(title));
    dialog.setLabelText(fromGbk(prompt));
    dialog.setTextValue(fromGbk(initial));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setOkButtonText(QString::fromUtf8("确定"));
    dialog.setCancelButtonText(QString::fromUtf8("取消"));
    if (integerMode) {
        // Only digits and "-" can be typed; the text is parsed when confirmed.
        if (auto* edit = dialog.findChild<QLineEdit*>()) {
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9-]*"), edit));
        }
    }
    // The window system cuts a title wider than the dialog ("请输入要… 整数）"): the dialog is made wide
    // enough for its title, with room for the title bar's icon and buttons. Title bars commonly use a
    // bold face larger than the dialog's own, so the title is measured in one.
    constexpr int kTitleBarExtras = 160;
    QFont titleFont = dialog.font();
    titleFont.setBold(true);
    if (titleFont.pointSizeF() > 0) {
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    } else {
        titleFont.setPixelSize(titleFont.pixelSize() * 5 / 4);
    }
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(dialog.windowTitle()) + kTitleBarExtras;
    // The dialog's layout sets its size from its contents: the text box is widened instead.
    constexpr int kDialogMargins = 40;
    if (auto* edit = dialog.findChild<QLineEdit*>()) {
        edit->setMinimumWidth(titleWidth - kDialogMargins);
    }
    dialog.setMinimumWidth(std::max(dialog.minimumSizeHint().width(), titleWidth));
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return toGbk(dialog.textValue());
}

void QtDesktop::prepareMessageBox(QMessageBox& box, std::string_view text, std::string_view title,
                                  ui::MessageButtons buttons) {
    box.setWindowTitle(fromGbk(title));
    box.setText(fromGbk(text));
    box.setIcon(QMessageBox::NoIcon);
    box.setStandardButtons(buttons == ui::MessageButtons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel
                                                                   : QMessageBox::Ok);
    box.button(QMessageBox::Ok)->setText(QString::fromUtf8("确定"));
    if (auto* cancel = box.button(QMessageBox::Cancel)) {
        cancel->setText(QString::fromUtf8("取消"));
    }
    // The text can be selected with the mouse or the keyboard and copied; Ctrl+C with nothing
    // selected copies all of it, as Windows' own message boxes do.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    auto* copy = new QShortcut(QKeySequence::Copy, &box);
    QObject::connect(copy, &QShortcut::activated, &box, [&box] {
        const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        const QString selected = label != nullptr ? label->selectedText() : QString();
        QGuiApplication::clipboard()->setText(selected.isEmpty() ? box.text() : selected);
    });
}

bool QtDesktop::messageBox(std::string_view text, std::string_view title, ui::MessageButtons buttons) {
    QMessageBox box(m_parent);
    prepareMessageBox(box, text, title, buttons);
    return box.exec() == QMessageBox::Ok;
}

QString qtFileFilter(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        pattern.replace(';', ' ');
        entries << QString("%1 (%2)").arg(parts[i], pattern);
    }
    return entries.join(";;");
}

QString filterSuffix(const QString& qtFilterEntry) {
    const qsizetype open = qtFilterEntry.lastIndexOf('(');
    const QString patterns = qtFilterEntry.mid(open + 1).chopped(qtFilterEntry.endsWith(')') ? 1 : 0);
    const QString first = patterns.section(' ', 0, 0, QString::SectionSkipEmpty);
    const qsizetype dot = first.lastIndexOf('.');
    if (dot < 0 || first.mid(dot + 1).contains('*')) {
        return {};
    }
    return first.mid(dot + 1).toLower();
}

std::optional<ui::FileChoice> QtDesktop::showFileDialog(const ui::FileDialogRequest& request) {
    QFileDialog dialog(m_parent);
#ifndef Q_OS_WIN
    // Qt's own dialog, which speaks the program's language through Qt's translations; a desktop's
    // native one would follow the system's language instead.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    showFileListInChinese(dialog);
#endif
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = qtFileFilter(fromGbk(request.filter)).split(";;", Qt::SkipEmptyParts);
    dialog.setNameFilters(filters);
    // The program's own dialogs never ask before replacing; the export replaces atomically.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!request.folder.empty()) {
        dialog.setDirectory(QString::fromStdU16String(request.folder.u16string()));
    }
    QString suffix = fromGbk(request.defaultExtension);
    if (suffix.startsWith('.')) {
        suffix.remove(0, 1);
    }
    if (!request.save) {
        dialog.setDefaultSuffix(suffix);
    }
    const std::string firstName = request.entryFileNames.empty() ? request.fileName : request.entryFileNames.front();
    if (!firstName.empty()) {
        dialog.selectFile(fromGbk(firstName));
    }
    proposeNamesByEntry(dialog, request, filters);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const int filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    QString chosen = dialog.selectedFiles().first();
    // Saving, a name typed without an extension takes the chosen entry's (the request's when the entry
    // has none): Qt's own default suffix would not follow the entry.
    if (request.save && QFileInfo(chosen).suffix().isEmpty()) {
        const QString entrySuffix = filterIndex >= 0 ? filterSuffix(filters[filterIndex]) : QString();
        const QString appended = entrySuffix.isEmpty() ? suffix : entrySuffix;
        if (!appended.isEmpty()) {
            chosen += '.' + appended;
        }
    }
    return ui::FileChoice{std::filesystem::path(chosen.toStdU16String()), filterIndex};
}

void proposeNamesByEntry(QFileDialog& dialog, const ui::FileDialogRequest& request, const QStringList& filters) {
    auto* nameEdit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!request.save || request.entryFileNames.empty() || nameEdit == nullptr) {
        return;
    }
    // Qt has already put the new entry's extension on the name shown when filterSelected arrives; the
    // proposal replaces that.
    auto shownEntry = std::make_shared<int>(static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
    QObject::connect(&dialog, &QFileDialog::filterSelected, nameEdit, [=](const QString& filter) {
        const int entry = static_cast<int>(filters.indexOf(filter));
        const std::string shown = toGbk(nameEdit->text());
        nameEdit->setText(fromGbk(ui::nameForEntryChange(request, shown, *shownEntry, entry)));
        *shownEntry = entry;
    });
}

void QtDesktop::showWaitCursor() {
    if (!m_waitCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_waitCursor = true;
    }
}

void QtDesktop::restoreCursor() {
    if (m_waitCursor) {
        QApplication::restoreOverrideCursor();
        m_waitCursor = false;
    }
}

void QtDesktop::pumpEvents() { QCoreApplication::processEvents(); }

void QtDesktop::sleepMs(int milliseconds) { QThread::msleep(static_cast<unsigned long>(milliseconds)); }

}  // namespace quorvel::qt
