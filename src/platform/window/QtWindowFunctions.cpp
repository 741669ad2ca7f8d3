/*
 * Lets the layout work on Qt widgets through integer handles, message numbers and replaceable
 * procedures. handleOf gives a widget its handle and widgetOf resolves it again at each call, so a
 * destroyed widget yields a neutral result instead of a dangling pointer. replaceWindowProcedure
 * hangs a ProcedureFilter on the widget, which turns its events into messages; the procedure held
 * there decides whether an event reaches the widget by calling the one it replaced. The handle
 * maps are shared without locking, and widgets belong to the GUI thread, so calls must come from
 * there.
 */
#include "platform/window/QtWindowFunctions.h"

#include <QComboBox>
#include <QEvent>
#include <QResizeEvent>
#include <algorithm>
#include <utility>

namespace quorvel::qtwindow {

using layout::kNoWindow;
using layout::LParam;
using layout::LResult;
using layout::MessageId;
using layout::WindowHandle;
using layout::WindowProcedure;
using layout::WParam;

// Null and top-level widgets are turned away before the property is read, so setting it to true on
// a dialog does not take the dialog in.
bool isLayoutWindow(const QWidget* widget) {
    if (widget == nullptr || widget->isWindow()) {
        return false;
    }
    const QVariant marked = widget->property(kLayoutProperty);
    if (marked.isValid()) {
        return marked.toBool();
    }
    const QString name = widget->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

// Stands between a widget and its events while its window procedure is replaced.
class ProcedureFilter final : public QObject {
public:
    // The widget is the QObject parent and deletes the filter along with itself, which is why
    // QtWindowFunctions holds filters in QPointers.
    ProcedureFilter(QWidget* widget, WindowHandle handle) : QObject(widget), m_widget(widget), m_handle(handle) {
        // The widget's own handling: it only notes that the event may go on to the widget.
        m_procedure = [self = QPointer<ProcedureFilter>(this)](WindowHandle, MessageId, WParam, LParam) -> LResult {
            // A caller may keep this procedure longer than the filter lives, hence the QPointer;
            // outside eventFilter m_delivered is null and the call does nothing.
            if (self && self->m_delivered != nullptr) {
                *self->m_delivered = true;
            }
            return 0;
        };
        widget->installEventFilter(this);
    }

    WindowProcedure exchange(WindowProcedure procedure) { return std::exchange(m_procedure, std::move(procedure)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // With an empty procedure installed, returning false lets the event go to the widget
        // untouched.
        if (watched != m_widget || !m_procedure) {
            return false;
        }
        // A paint event, type 12, becomes 0x8000 + 12 = 0x800C; a resize replaces this number
        // below.
        MessageId message = kQtEventMessageBase + static_cast<MessageId>(event->type());
        WParam first = 0;
        LParam second = 0;
        if (event->type() == QEvent::Resize) {
            const QSize size = static_cast<QResizeEvent*>(event)->size();
            message = layout::kWmSize;
            first = m_widget->isMinimized()   ? layout::kSizeMinimized
                    : m_widget->isMaximized() ? layout::kSizeMaximized
                                              : layout::kSizeRestored;
            second = layout::sizeParam(size.width(), size.height());
        }

        // Nested events (a procedure may cause more) each get their own flag.
        bool delivered = false;
        bool* const outer = std::exchange(m_delivered, &delivered);
        const QPointer<ProcedureFilter> self(this);
        const WindowProcedure procedure = m_procedure;  // may be replaced while it runs
        procedure(m_handle, message, first, second);
        // The procedure may have deleted the widget and this filter with it; from here on only
        // locals can be used unless self still holds.
        if (self) {
            m_delivered = outer;
        }
        return !delivered;
    }

private:
    QWidget* m_widget;
    WindowHandle m_handle;
    WindowProcedure m_procedure;
    // Points at the flag on the stack of the innermost eventFilter call; null while no event is
    // being handled.
    bool* m_delivered = nullptr;
};

QtWindowFunctions::~QtWindowFunctions() {
    for (auto& [handle, filter] : m_filters) {
        // A filter that went with its widget reads as null here, and deleting null does nothing.
        delete filter.data();
    }
}

WindowHandle QtWindowFunctions::handleOf(QWidget* widget) {
    if (widget == nullptr) {
        return kNoWindow;
    }
    if (const auto known = m_handles.find(widget); known != m_handles.end()) {
        const auto entry = m_widgets.find(known->second);
        // Qt may create a new widget at a destroyed one's address. If the old one had handle 5,
        // m_handles still says 5 but its QPointer is null, so the new widget gets a fresh handle,
        // which overwrites the stale entry.
        if (entry != m_widgets.end() && entry->second.data() == widget) {
            return known->second;
        }
    }
    // Destroyed widgets' entries would pile up over a long run; clear them out now and then.
    if (++m_handedOutSinceSweep >= 256) {
        dropDestroyed();
    }
    const WindowHandle handle = m_nextHandle++;
    m_widgets.emplace(handle, QPointer<QWidget>(widget));
    m_handles[widget] = handle;
    return handle;
}

void QtWindowFunctions::dropDestroyed() {
    m_handedOutSinceSweep = 0;
    std::erase_if(m_widgets, [](const auto& entry) { return entry.second.isNull(); });
    // Must follow the sweep of m_widgets, since an address is dropped when its handle is gone from
    // there.
    std::erase_if(m_handles, [this](const auto& entry) { return !m_widgets.contains(entry.second); });
    std::erase_if(m_filters, [](const auto& entry) { return entry.second.isNull(); });
}

QWidget* QtWindowFunctions::widgetOf(WindowHandle window) const {
    const auto entry = m_widgets.find(window);
    return entry == m_widgets.end() ? nullptr : entry->second.data();
}

WindowHandle QtWindowFunctions::findChildWindow(WindowHandle parent, WindowHandle previousChild) {
    const QWidget* parentWidget = widgetOf(parent);
    if (parentWidget == nullptr) {
        return kNoWindow;
    }
    const QWidget* previous = nullptr;
    if (previousChild != kNoWindow) {
        previous = widgetOf(previousChild);
        if (previous == nullptr) {
            return kNoWindow;
        }
    }
    // Qt keeps siblings bottom to top; the windows come topmost first.
    const QObjectList& children = parentWidget->children();
    // With children A, B, C the list is walked from the back: no previous child gives C, then C
    // gives B, B gives A, and A gives kNoWindow.
    bool pastPrevious = previous == nullptr;
    for (auto child = children.crbegin(); child != children.crend(); ++child) {
        if (!(*child)->isWidgetType()) {
            continue;
        }
        auto* widget = static_cast<QWidget*>(*child);
        if (!isLayoutWindow(widget)) {
            continue;
        }
        if (pastPrevious) {
            return handleOf(widget);
        }
        pastPrevious = widget == previous;
    }
    return kNoWindow;
}

WindowHandle QtWindowFunctions::parentOf(WindowHandle window) {
    QWidget* widget = widgetOf(window);
    if (widget == nullptr || widget->isWindow()) {
        return kNoWindow;
    }
    // The parent gets a handle even if isLayoutWindow refuses it, as it does a top-level window.
    return handleOf(widget->parentWidget());
}

layout::Rect QtWindowFunctions::clientRect(WindowHandle window) {
    const QWidget* widget = widgetOf(window);
    if (widget == nullptr) {
        return {};
    }
    return layout::Rect{0, 0, widget->width(), widget->height()};
}

layout::Rect QtWindowFunctions::windowRect(WindowHandle window) {
    const QWidget* widget = widgetOf(window);
    if (widget == nullptr) {
        return {};
    }
    if (widget->isWindow()) {
        const QRect frame = widget->frameGeometry();
        // Right and bottom are exclusive: left 100 and width 300 give 400, where QRect::right()
        // would give 399.
        return layout::Rect{frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()};
    }
    const QPoint corner = widget->mapToGlobal(QPoint(0, 0));
    return layout::Rect{corner.x(), corner.y(), corner.x() + widget->width(), corner.y() + widget->height()};
}

layout::Point QtWindowFunctions::screenToClient(WindowHandle window, layout::Point screenPoint) {
    const QWidget* widget = widgetOf(window);
    if (widget == nullptr) {
        return screenPoint;
    }
    const QPoint local = widget->mapFromGlobal(QPoint(screenPoint.x, screenPoint.y));
    return layout::Point{local.x(), local.y()};
}

WindowProcedure QtWindowFunctions::replaceWindowProcedure(WindowHandle window, WindowProcedure procedure) {
    QWidget* widget = widgetOf(window);
    if (widget == nullptr) {
        return {};
    }
    // One filter serves a widget however often its procedure is replaced, so procedures chain
    // through the returned values rather than through several event filters.
    QPointer<ProcedureFilter>& filter = m_filters[window];
    if (filter.isNull()) {
        filter = new ProcedureFilter(widget, window);
    }
    return filter->exchange(std::move(procedure));
}

bool QtWindowFunctions::isWindow(WindowHandle window) { return widgetOf(window) != nullptr; }

bool QtWindowFunctions::setWindowPos(WindowHandle window, int x, int y, int width, int height) {
    QWidget* widget = widgetOf(window);
    if (widget == nullptr) {
        return false;
    }
    widget->setGeometry(x, y, std::max(0, width), std::max(0, height));
    // Raising moves the widget to the end of its parent's child list, which changes the order a
    // findChildWindow walk in progress sees.
    widget->raise();
    return true;
}

LResult QtWindowFunctions::callWindowProcedure(const WindowProcedure& procedure, WindowHandle window, MessageId message,
                                               WParam first, LParam second) {
    // Calling an empty std::function would throw; replaceWindowProcedure returns one for a
    // destroyed widget.
    return procedure ? procedure(window, message, first, second) : 0;
}

std::vector<WindowHandle> QtWindowFunctions::comboBoxesOf(WindowHandle window) {
    std::vector<WindowHandle> combos;
    const QWidget* widget = widgetOf(window);
    if (widget == nullptr) {
        return combos;
    }
    for (QComboBox* combo : widget->findChildren<QComboBox*>()) {
        if (isLayoutWindow(combo)) {
            combos.push_back(handleOf(combo));
        }
    }
    return combos;
}

}  // namespace quorvel::qtwindow
