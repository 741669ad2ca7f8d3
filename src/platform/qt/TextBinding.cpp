#include "platform/qt/TextBinding.h"

#include <QPointer>
#include <QScrollBar>

#include "platform/qt/QtText.h"

namespace quorvel::qt {

void bindText(ui::TextControl& control, QLabel* label) {
    label->setText(fromGbk(control.text()));
    QPointer<QLabel> target(label);
    control.addListener([target](const std::string& text) {
        if (target) {
            target->setText(fromGbk(text));
        }
    });
}

void bindText(ui::TextControl& control, QLineEdit* edit) {
    edit->setText(fromGbk(control.text()));
    QPointer<QLineEdit> target(edit);
    control.addListener([target](const std::string& text) {
        // A text the user typed comes back here through the control; setting it again would move the
        // caret to the end after every keystroke.
        const QString shown = fromGbk(text);
        if (target && target->text() != shown) {
            target->setText(shown);
        }
    });
}

void bindText(ui::TextControl& control, QPlainTextEdit* edit) {
    edit->setPlainText(fromGbk(control.text()));
    QPointer<QPlainTextEdit> target(edit);
    control.addListener([target](const std::string& text) {
        if (!target) {
            return;
        }
        target->setPlainText(fromGbk(text));
        // As an append does: caret at the end, scrolled into view.
        target->moveCursor(QTextCursor::End);
        target->ensureCursorVisible();
    });
}

}  // namespace quorvel::qt
