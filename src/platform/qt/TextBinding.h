#pragma once
// Shows a ui::TextControl in a widget and keeps it current: labels and line edits get the text,
// a plain-text edit gets it with the caret kept at the end (the summary box appends).

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "ui/TextControl.h"

namespace quorvel::qt {

void bindText(ui::TextControl& control, QLabel* label);
void bindText(ui::TextControl& control, QLineEdit* edit);
void bindText(ui::TextControl& control, QPlainTextEdit* edit);

}  // namespace quorvel::qt
