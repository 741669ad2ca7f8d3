/*
 * Keeps windows as entries in a map from handle to place, size, borders, children and procedure,
 * so that layout code can run without a real desktop. Places are relative to the parent's client
 * area, and screen coordinates are added up through the parents on demand. Children are listed
 * topmost first, and creating or placing a child puts it at the front. resizeClient sends a size
 * message, while setWindowPos changes a window silently, so a layout doesn't set off another one.
 * A window's first procedure logs messages and runs the shared hook, and counters let tests see
 * replacements, moves and misdeliveries.
 */
#include "layout/WindowTree.h"

#include <algorithm>
#include <utility>

namespace quorvel::layout::testing {

// The handle is fixed before the window is stored because the procedure captures it. Handles only
// go up, so a destroyed window's handle is not given out again.
WindowHandle WindowTree::add(Window window) {
    const WindowHandle handle = m_nextHandle;
    m_nextHandle += 4;
    window.procedure = [this, handle](WindowHandle target, MessageId message, WParam first, LParam second) -> LResult {
        const Received got{target, message, first, second};
        // Logged before the hook runs, so messages sent from inside the hook come after the one
        // that caused them.
        m_received.push_back(got);
        const LResult result = m_hook ? m_hook(got) : 0;
        // Read after the hook on purpose: a caller that let this procedure be freed meanwhile shows up
        // under the address sanitizer.
        if (target != handle) {
            ++m_misdelivered;
        }
        return result;
    };
    m_windows.emplace(handle, std::move(window));
    return handle;
}

WindowHandle WindowTree::createTopLevel(int x, int y, int width, int height, Borders borders) {
    return add(Window{kNoWindow, {}, x, y, width, height, borders, false, true, {}});
}

WindowHandle WindowTree::createChild(WindowHandle parent, int x, int y, int width, int height, Borders borders,
                                     bool comboBox) {
    // The parent must already be in the tree.
    const WindowHandle handle = add(Window{parent, {}, x, y, width, height, borders, comboBox, true, {}});
    auto& siblings = find(parent)->children;
    siblings.insert(siblings.begin(), handle);
    return handle;
}

void WindowTree::destroy(WindowHandle window) {
    Window* found = find(window);
    if (found == nullptr) {
        return;
    }
    // Walks a copy, because each nested call erases its window from this very list of children.
    for (const WindowHandle child : std::vector<WindowHandle>(found->children)) {
        destroy(child);
    }
    if (Window* parent = find(found->parent)) {
        std::erase(parent->children, window);
    }
    // Comes last, since found points into this entry. No message announces the destruction; others
    // learn of it through isWindow.
    m_windows.erase(window);
}

void WindowTree::setVisible(WindowHandle window, bool visible) { find(window)->visible = visible; }

bool WindowTree::isVisible(WindowHandle window) const { return find(window)->visible; }

// Needs a child window, as the order is kept in the parent's list.
void WindowTree::sendToBottom(WindowHandle window) {
    auto& siblings = find(find(window)->parent)->children;
    std::erase(siblings, window);
    siblings.push_back(window);
}

LResult WindowTree::resizeClient(WindowHandle window, int clientWidth, int clientHeight, WParam reason) {
    Window* found = find(window);
    // Stored before the message goes out, so the receiver already reads the new client area. With
    // a frame of 8 on both sides, a client width of 1096 gives an outer width of 1112.
    found->width = clientWidth + found->borders.left + found->borders.right;
    found->height = clientHeight + found->borders.top + found->borders.bottom;
    return sendMessage(window, kWmSize, reason, sizeParam(clientWidth, clientHeight));
}

LResult WindowTree::sendMessage(WindowHandle window, MessageId message, WParam first, LParam second) {
    Window* found = find(window);
    if (found == nullptr) {
        return 0;
    }
    // Calls a copy, because the handler may replace the window's procedure or destroy the window
    // while it runs.
    const WindowProcedure procedure = found->procedure;
    return procedure ? procedure(window, message, first, second) : 0;
}

// Relative to the parent's client area, unlike windowRect, which gives screen coordinates.
Rect WindowTree::placement(WindowHandle window) const {
    const Window* found = find(window);
    return Rect{found->x, found->y, found->x + found->width, found->y + found->height};
}

std::vector<WindowHandle> WindowTree::childrenTopFirst(WindowHandle window) const { return find(window)->children; }

const WindowTree::Window* WindowTree::find(WindowHandle window) const {
    const auto found = m_windows.find(window);
    return found == m_windows.end() ? nullptr : &found->second;
}

WindowTree::Window* WindowTree::find(WindowHandle window) {
    const auto found = m_windows.find(window);
    return found == m_windows.end() ? nullptr : &found->second;
}

// Adds up places and top-left borders through all parents. A window at 50, 50 with borders 8 and
// 31 has its origin at 58, 81; a list at 413, 110 inside it with a border of 2 has 473, 193.
Point WindowTree::clientOriginOnScreen(WindowHandle window) const {
    const Window* found = find(window);
    Point origin{found->x + found->borders.left, found->y + found->borders.top};
    if (found->parent != kNoWindow) {
        const Point parentOrigin = clientOriginOnScreen(found->parent);
        origin.x += parentOrigin.x;
        origin.y += parentOrigin.y;
    }
    return origin;
}

// Steps through the children from the top down: kNoWindow as the previous child asks for the
// topmost, and kNoWindow as the result ends the walk. A previous child that has left this parent
// ends it too.
WindowHandle WindowTree::findChildWindow(WindowHandle parent, WindowHandle previousChild) {
    const Window* found = find(parent);
    if (found == nullptr) {
        return kNoWindow;
    }
    const auto& children = found->children;
    if (previousChild == kNoWindow) {
        return children.empty() ? kNoWindow : children.front();
    }
    const auto previous = std::find(children.begin(), children.end(), previousChild);
    if (previous == children.end() || previous + 1 == children.end()) {
        return kNoWindow;
    }
    return *(previous + 1);
}

WindowHandle WindowTree::parentOf(WindowHandle window) {
    const Window* found = find(window);
    return found == nullptr ? kNoWindow : found->parent;
}

Rect WindowTree::clientRect(WindowHandle window) {
    const Window* found = find(window);
    if (found == nullptr) {
        return {};
    }
    // Held at 0, so a window smaller than its borders has an empty client area instead of a
    // negative one.
    return Rect{0, 0, std::max(0, found->width - found->borders.left - found->borders.right),
                std::max(0, found->height - found->borders.top - found->borders.bottom)};
}

Rect WindowTree::windowRect(WindowHandle window) {
    const Window* found = find(window);
    if (found == nullptr) {
        return {};
    }
    Point corner{found->x, found->y};
    // The window's own borders are left out here, because its outer corner is wanted and not its
    // client origin.
    if (found->parent != kNoWindow) {
        const Point parentOrigin = clientOriginOnScreen(found->parent);
        corner.x += parentOrigin.x;
        corner.y += parentOrigin.y;
    }
    return Rect{corner.x, corner.y, corner.x + found->width, corner.y + found->height};
}

Point WindowTree::screenToClient(WindowHandle window, Point screenPoint) {
    if (find(window) == nullptr) {
        return screenPoint;
    }
    const Point origin = clientOriginOnScreen(window);
    return Point{screenPoint.x - origin.x, screenPoint.y - origin.y};
}

// Hands back the old procedure so the caller can forward messages to it and restore it later.
// Restoring counts as a replacement too.
WindowProcedure WindowTree::replaceWindowProcedure(WindowHandle window, WindowProcedure procedure) {
    Window* found = find(window);
    if (found == nullptr) {
        return {};
    }
    ++m_replaceCount;
    return std::exchange(found->procedure, std::move(procedure));
}

bool WindowTree::isWindow(WindowHandle window) { return find(window) != nullptr; }

bool WindowTree::setWindowPos(WindowHandle window, int x, int y, int width, int height) {
    // Counts attempts, including those on a window that no longer exists.
    ++m_setWindowPosCount;
    Window* found = find(window);
    if (found == nullptr) {
        return false;
    }
    found->x = x;
    found->y = y;
    found->width = width;
    found->height = height;
    // Lifts the window above its siblings, so the order of calls decides the stacking. A top-level
    // window has no siblings to reorder.
    if (Window* parent = find(found->parent)) {
        std::erase(parent->children, window);
        parent->children.insert(parent->children.begin(), window);
    }
    return true;
}

LResult WindowTree::callWindowProcedure(const WindowProcedure& procedure, WindowHandle window, MessageId message,
                                        WParam first, LParam second) {
    return procedure ? procedure(window, message, first, second) : 0;
}

// Goes through all levels, listing a child before anything inside it.
void WindowTree::collectComboBoxes(WindowHandle window, std::vector<WindowHandle>& out) const {
    for (const WindowHandle child : find(window)->children) {
        if (find(child)->comboBox) {
            out.push_back(child);
        }
        collectComboBoxes(child, out);
    }
}

std::vector<WindowHandle> WindowTree::comboBoxesOf(WindowHandle window) {
    std::vector<WindowHandle> out;
    // An unknown window yields an empty list; the recursive search itself needs an existing one.
    // The window passed in is not listed, even if it is a combo box.
    if (find(window) != nullptr) {
        collectComboBoxes(window, out);
    }
    return out;
}

}  // namespace quorvel::layout::testing
