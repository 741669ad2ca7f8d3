#pragma once
// What the window and its dialogs share in building their controls: a control placed at its designed
// position under its designed name (tests find controls by that name), and UTF-8 literals as texts.

#include <QString>

namespace quorvel::app {

template <typename Widget>
Widget* place(Widget* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

inline QString u(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace quorvel::app
