#pragma once
// The window functions the proportional layout is written against. They carry the meanings of the
// user32 functions named beside each one, narrowed to the calls the layout makes, so that user32
// itself can implement the interface on Windows; the program implements it over Qt widgets
// (platform/window) and the tests over an in-memory window tree.

#include <cstdint>
#include <functional>
#include <vector>

namespace quorvel::layout {

// An opaque window handle; kNoWindow (0) is "no window". Handles are compared, never dereferenced.
using WindowHandle = std::uintptr_t;
inline constexpr WindowHandle kNoWindow = 0;

using MessageId = std::uint32_t;  // UINT
using WParam = std::uintptr_t;    // WPARAM, the first parameter of a message
using LParam = std::intptr_t;     // LPARAM, the second parameter
using LResult = std::intptr_t;    // LRESULT

// The size of a window's client area has changed. The first parameter tells why (kSizeRestored,
// kSizeMinimized, kSizeMaximized); the second holds the new client width in its low 16 bits and the
// height in the next 16.
inline constexpr MessageId kWmSize = 0x0005;
inline constexpr WParam kSizeRestored = 0;
inline constexpr WParam kSizeMinimized = 1;
inline constexpr WParam kSizeMaximized = 2;

// The second parameter of kWmSize for a client area of width × height.
constexpr LParam sizeParam(int width, int height) {
    return static_cast<LParam>((static_cast<std::uint32_t>(height) & 0xFFFFu) << 16 |
                               (static_cast<std::uint32_t>(width) & 0xFFFFu));
}

// A window procedure. An empty one stands for "no procedure" (what SetWindowLongA returns when it
// fails).
using WindowProcedure = std::function<LResult(WindowHandle window, MessageId message, WParam first, LParam second)>;

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
    int x = 0;
    int y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

class WindowFunctions {
public:
    virtual ~WindowFunctions() = default;

    // FindWindowExA(parent, previousChild, no class, no title): the child window of parent that
    // follows previousChild, or the first one when previousChild is kNoWindow; kNoWindow after the
    // last. Children come topmost first; hidden ones are included.
    virtual WindowHandle findChildWindow(WindowHandle parent, WindowHandle previousChild) = 0;

    // GetParent: the parent window, kNoWindow for a top-level window or an unknown handle.
    virtual WindowHandle parentOf(WindowHandle window) = 0;

    // GetClientRect: left and top are 0, right and bottom are the client width and height. An
    // all-zero rectangle when the window does not exist.
    virtual Rect clientRect(WindowHandle window) = 0;

    // GetWindowRect: the window's outer rectangle in screen coordinates; all zero when the window
    // does not exist.
    virtual Rect windowRect(WindowHandle window) = 0;

    // ScreenToClient: a screen point in window's client coordinates (unchanged when the window does
    // not exist).
    virtual Point screenToClient(WindowHandle window, Point screenPoint) = 0;

    // SetWindowLongA(window, GWL_WNDPROC, procedure): from now on every message of window goes to
    // procedure. Returns the procedure it replaces, or an empty one when the window does not exist.
    virtual WindowProcedure replaceWindowProcedure(WindowHandle window, WindowProcedure procedure) = 0;

    // IsWindow: whether the handle still names an existing window.
    virtual bool isWindow(WindowHandle window) = 0;

    // SetWindowPos(window, HWND_TOP, x, y, width, height, 0): moves and sizes the window in its
    // parent's client coordinates and puts it at the top of its siblings. Returns false on failure.
    virtual bool setWindowPos(WindowHandle window, int x, int y, int width, int height) = 0;

    // CallWindowProcA(procedure, window, message, first, second): hands a message to a procedure
    // that an earlier replaceWindowProcedure returned. An empty procedure gives 0.
    virtual LResult callWindowProcedure(const WindowProcedure& procedure, WindowHandle window, MessageId message,
                                        WParam first, LParam second) = 0;

    // Of the toolkit rather than user32: the windows among window's components that are combo
    // boxes, in no particular order.
    virtual std::vector<WindowHandle> comboBoxesOf(WindowHandle window) = 0;
};

}  // namespace quorvel::layout
