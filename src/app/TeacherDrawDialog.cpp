/*
 * Lets the person edit a list of names and a draw number, then returns them as a form; the draw
 * itself does not happen here. The constructor fills the widgets from the given form, and form()
 * reads them back into a copy of it. Names can also be loaded through two callbacks, one picking a
 * file and one reading it. Texts are GBK in the form and QString in the widgets, converted at each
 * crossing.
 */
#include "app/TeacherDrawDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/QtText.h"

namespace quorvel::app {
namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// The dialog keeps line ends as the person types them; the form holds them as the lists do.
std::string formLines(const QString& typed) {
    QString lines = typed;
    // Line ends are first reduced to one kind, since replacing directly would turn an existing
    // "\r\n" into "\r\r\n". So "a\r\nb\nc" becomes "a\r\nb\r\nc".
    lines.replace(u("\r\n"), u("\n")).replace(u("\n"), u("\r\n"));
    return qt::toGbk(lines);
}

}  // namespace

TeacherDrawDialog::TeacherDrawDialog(const ui::TeacherDrawForm& form, FilePicker pickFile, QWidget* parent)
    : QDialog(parent), m_form(form), m_pickFile(std::move(pickFile)) {
    setObjectName(u("班主任抽签"));
    setWindowTitle(u("班主任抽签"));
    auto* layout = new QVBoxLayout(this);
    // One arg() call replaces both occurrences of %1, so the class count appears twice.
    layout->addWidget(new QLabel(u("班主任名单，每行一名，共需%1名（分了%1个班）：").arg(form.classCount), this));

    m_names = new QPlainTextEdit(qt::fromGbk(form.names), this);
    m_names->setObjectName(u("班主任名单"));
    m_names->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(m_names);

    auto* fromFile = new QPushButton(u("从文件读取…"), this);
    fromFile->setObjectName(u("从文件读取"));
    fromFile->setToolTip(u("文本文件（每行一名）或工作簿（第一列）"));
    layout->addWidget(fromFile, 0, Qt::AlignLeft);
    connect(fromFile, &QPushButton::clicked, this, &TeacherDrawDialog::readNamesFromFile);

    auto* numberRow = new QFormLayout;
    m_drawNumber = new QLineEdit(qt::fromGbk(form.drawNumber), this);
    m_drawNumber->setObjectName(u("抽签号码"));
    numberRow->addRow(u("抽签号码"), m_drawNumber);
    layout->addLayout(numberRow);
    layout->addWidget(new QLabel(u("同一名单、同一号码在任何电脑上抽出的结果都相同。"), this));

    m_message = new QLabel(qt::fromGbk(form.message), this);
    m_message->setObjectName(u("抽签提示"));
    m_message->setWordWrap(true);
    m_message->setStyleSheet(u("color: #b00000;"));
    m_message->setVisible(!form.message.empty());
    layout->addWidget(m_message);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(u("抽签"), QDialogButtonBox::AcceptRole);
    buttons->addButton(u("取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(420, 420);
}

// Starts from the original form so that the parts not edited here, such as the class count, are
// carried over. The message is cleared so that an old one does not come back with new input.
ui::TeacherDrawForm TeacherDrawDialog::form() const {
    ui::TeacherDrawForm form = m_form;
    form.names = formLines(m_names->toPlainText());
    form.drawNumber = qt::toGbk(m_drawNumber->text().trimmed());
    form.message.clear();
    return form;
}

void TeacherDrawDialog::readNamesFromFile() {
    // Both callbacks are needed; if either is empty the button does nothing.
    if (!m_pickFile || !m_form.namesFromFile) {
        return;
    }
    const std::optional<std::filesystem::path> file = m_pickFile();
    if (!file) {
        return;
    }
    std::string error;
    if (const std::optional<std::string> names = m_form.namesFromFile(*file, error)) {
        // Replaces the whole list, including names typed before. On failure the list stays as it
        // was and only the message changes.
        m_names->setPlainText(qt::fromGbk(*names));
        m_message->hide();
    } else {
        m_message->setText(qt::fromGbk(error));
        m_message->show();
    }
}

}  // namespace quorvel::app
