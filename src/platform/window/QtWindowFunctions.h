#pragma once
// The layout's window functions over Qt widgets.
//
// Which widgets are windows. A window is a widget that is not a window of its own (QWidget::isWindow
// is false: dialogs and popups parented to the main window are not its children) and that
//   - has the dynamic property "quorvel_layout" set to true, or
//   - has no such property and a non-empty objectName that does not begin with "qt_".
// The controls of a window design carry their design names as objectNames, so they are windows; the
// helper widgets Qt creates inside its own widgets (scroll-area viewports named "qt_scrollarea_…",
// scroll bars, the headers and corner button of item views) have no name or a "qt_" name and are laid
// out by their owner, so they are not, and the layout never fights Qt over them. Set the property to
// false to keep a named widget out, or to true to take in an unnamed one. A window's children are its
// direct child widgets that are windows; named widgets inside an unnamed one are not reached.
//
// Handles are small integers given out on first sight and never reused; a handle whose widget has been
// destroyed names no window (isWindow is false), even when a new widget takes the same address.
//
// Replacing the window procedure of a widget installs an event filter on it. Every event the widget
// receives goes through the current procedure first: QEvent::Resize as kWmSize (first parameter
// kSizeMinimized / kSizeMaximized / kSizeRestored from the window state, second the new client size,
// see layout::sizeParam), any other event as kQtEventMessageBase + QEvent::type() with both parameters
// 0. The procedure the first replacement returns is the widget's own handling: when a procedure
// passes the event on to it, the event goes on to the widget after the filter; an event that is not
// passed on is swallowed.

#include <QPointer>
#include <QWidget>
#include <unordered_map>

#include "layout/WindowFunctions.h"

namespace quorvel::qtwindow {

inline constexpr char kLayoutProperty[] = "quorvel_layout";
inline constexpr layout::MessageId kQtEventMessageBase = 0x8000;  // WM_APP

bool isLayoutWindow(const QWidget* widget);

class ProcedureFilter;

class QtWindowFunctions : public layout::WindowFunctions {
public:
    QtWindowFunctions() = default;
    // Removes every event filter it installed; the widgets handle their events alone again.
    ~QtWindowFunctions() override;

    QtWindowFunctions(const QtWindowFunctions&) = delete;
    QtWindowFunctions& operator=(const QtWindowFunctions&) = delete;

    // The handle of a widget (kNoWindow for none), given out on first sight.
    layout::WindowHandle handleOf(QWidget* widget);
    // The widget of a handle; nullptr once it has been destroyed or for an unknown handle.
    QWidget* widgetOf(layout::WindowHandle window) const;

    layout::WindowHandle findChildWindow(layout::WindowHandle parent, layout::WindowHandle previousChild) override;
    layout::WindowHandle parentOf(layout::WindowHandle window) override;
    // The widget's own rectangle: child widgets are placed relative to its top-left corner.
    layout::Rect clientRect(layout::WindowHandle window) override;
    // A top-level widget's frame in screen coordinates; any other widget's rectangle mapped to the screen.
    layout::Rect windowRect(layout::WindowHandle window) override;
    layout::Point screenToClient(layout::WindowHandle window, layout::Point screenPoint) override;
    layout::WindowProcedure replaceWindowProcedure(layout::WindowHandle window,
                                                   layout::WindowProcedure procedure) override;
    bool isWindow(layout::WindowHandle window) override;
    // setGeometry, then raise() to the top of the siblings. Negative sizes become 0.
    bool setWindowPos(layout::WindowHandle window, int x, int y, int width, int height) override;
    layout::LResult callWindowProcedure(const layout::WindowProcedure& procedure, layout::WindowHandle window,
                                        layout::MessageId message, layout::WParam first,
                                        layout::LParam second) override;
    // Every QComboBox inside the widget, at any depth, that is a window by the rule above.
    std::vector<layout::WindowHandle> comboBoxesOf(layout::WindowHandle window) override;

private:
    void dropDestroyed();

    std::unordered_map<layout::WindowHandle, QPointer<QWidget>> m_widgets;
    // May hold addresses of destroyed widgets; an entry counts only while m_widgets agrees with it.
    std::unordered_map<const QWidget*, layout::WindowHandle> m_handles;
    std::unordered_map<layout::WindowHandle, QPointer<ProcedureFilter>> m_filters;
    layout::WindowHandle m_nextHandle = 1;
    std::size_t m_handedOutSinceSweep = 0;
};

}  // namespace quorvel::qtwindow
