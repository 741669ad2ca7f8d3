#pragma once
// An in-memory window tree with the window functions of the layout, behaving as user32 does for the
// calls the layout makes: children in stacking order (topmost first), client areas inset by a
// non-client border, screen coordinates, replaceable window procedures, destruction.

#include <functional>
#include <map>
#include <vector>

#include "layout/WindowFunctions.h"

namespace quorvel::layout::testing {

// Non-client border widths; the client area is the outer rectangle minus these.
struct Borders {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A message as a window's own (first) procedure received it.
struct Received {
    WindowHandle window = kNoWindow;
    MessageId message = 0;
    WParam first = 0;
    LParam second = 0;
};

class WindowTree : public WindowFunctions {
public:
    // A top-level window whose outer rectangle is at x, y on the screen.
    WindowHandle createTopLevel(int x, int y, int width, int height, Borders borders = {});
    // A child placed at x, y in the parent's client area, on top of its siblings.
    WindowHandle createChild(WindowHandle parent, int x, int y, int width, int height, Borders borders = {},
                             bool comboBox = false);
    // Destroys the window and everything inside it.
    void destroy(WindowHandle window);
    void setVisible(WindowHandle window, bool visible);
    bool isVisible(WindowHandle window) const;
    // Puts the window at the bottom of its siblings.
    void sendToBottom(WindowHandle window);

    // Resizes a top-level window to the given client size and sends it kWmSize, as the system does.
    LResult resizeClient(WindowHandle window, int clientWidth, int clientHeight, WParam reason = kSizeRestored);
    // Dispatches a message to the window's current procedure.
    LResult sendMessage(WindowHandle window, MessageId message, WParam first, LParam second);

    // Position and size in the parent's client coordinates (screen coordinates for a top-level one).
    Rect placement(WindowHandle window) const;
    std::vector<WindowHandle> childrenTopFirst(WindowHandle window) const;

    // Every message that reached a window's own procedure, in order.
    const std::vector<Received>& received() const { return m_received; }
    void clearReceived() { m_received.clear(); }
    // Runs inside a window's own procedure, after the message has been logged; its result is the
    // procedure's result.
    void setOwnProcedureHook(std::function<LResult(const Received&)> hook) { m_hook = std::move(hook); }

    // Messages a window's own procedure got for another window.
    int misdelivered() const { return m_misdelivered; }
    int replaceCount() const { return m_replaceCount; }
    int setWindowPosCount() const { return m_setWindowPosCount; }

    WindowHandle findChildWindow(WindowHandle parent, WindowHandle previousChild) override;
    WindowHandle parentOf(WindowHandle window) override;
    Rect clientRect(WindowHandle window) override;
    Rect windowRect(WindowHandle window) override;
    Point screenToClient(WindowHandle window, Point screenPoint) override;
    WindowProcedure replaceWindowProcedure(WindowHandle window, WindowProcedure procedure) override;
    bool isWindow(WindowHandle window) override;
    bool setWindowPos(WindowHandle window, int x, int y, int width, int height) override;
    LResult callWindowProcedure(const WindowProcedure& procedure, WindowHandle window, MessageId message, WParam first,
                                LParam second) override;
    std::vector<WindowHandle> comboBoxesOf(WindowHandle window) override;

private:
    struct Window {
        WindowHandle parent = kNoWindow;
        std::vector<WindowHandle> children;  // topmost first
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        Borders borders;
        bool comboBox = false;
        bool visible = true;
        WindowProcedure procedure;
    };

    WindowHandle add(Window window);
    const Window* find(WindowHandle window) const;
    Window* find(WindowHandle window);
    Point clientOriginOnScreen(WindowHandle window) const;
    void collectComboBoxes(WindowHandle window, std::vector<WindowHandle>& out) const;

    std::map<WindowHandle, Window> m_windows;
    // Handles are never reused, so a destroyed window's handle stays invalid.
    WindowHandle m_nextHandle = 0x1000;
    std::vector<Received> m_received;
    std::function<LResult(const Received&)> m_hook;
    int m_misdelivered = 0;
    int m_replaceCount = 0;
    int m_setWindowPosCount = 0;
};

}  // namespace quorvel::layout::testing
