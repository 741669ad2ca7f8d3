#pragma once
// The proportional layout of the program's windows over Qt widgets. The program creates one after the
// QApplication and keeps it for its whole run, so that every window it registers is destroyed first;
// destroying it is the end-of-program clean-up.
//
// A window is registered once its controls stand at their designed places (the end of its
// constructor, the window already resized to its designed client size), and again on every size
// change (its resizeEvent), which takes in any window that has appeared since. From the first
// registration on, each resize of the window moves and sizes every registered window inside it to the
// fractions of its parent's size recorded at registration, before the window's own resizeEvent runs.

#include "layout/LayoutRegistry.h"
#include "platform/window/QtWindowFunctions.h"

class QWidget;

namespace quorvel::qtwindow {

class ProportionalLayout {
public:
    ProportionalLayout();
    ~ProportionalLayout();

    ProportionalLayout(const ProportionalLayout&) = delete;
    ProportionalLayout& operator=(const ProportionalLayout&) = delete;

    // The layout registration of a window whose direct children are its controls; nullptr is ignored.
    void registerWindow(QWidget* window);

    const layout::LayoutRegistry& registry() const { return m_registry; }
    QtWindowFunctions& windowFunctions() { return m_windows; }

private:
    QtWindowFunctions m_windows;
    layout::LayoutRegistry m_registry;  // declared last: cleaned up before the window functions go
};

}  // namespace quorvel::qtwindow
