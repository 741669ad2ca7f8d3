#include "layout/LayoutRegistry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>
#include <utility>

namespace quorvel::layout {

namespace {

// Truncation toward zero, as a conversion of the product to an integer does; never rounding. Values
// outside int (a window far outside its parent) are clamped instead of overflowing.
int truncateToInt(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (value <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

bool contains(const std::vector<WindowHandle>& list, WindowHandle window) {
    return std::find(list.begin(), list.end(), window) != list.end();
}

}  // namespace

LayoutRegistry::LayoutRegistry(WindowFunctions& windows) : m_windows(windows) {}

LayoutRegistry::~LayoutRegistry() { cleanUp(); }

void LayoutRegistry::registerWindow(WindowHandle window) {
    // A handle of no window would make the walk enumerate the desktop and mark records with owner 0,
    // which reads as "unfilled".
    if (window == kNoWindow || !m_windows.isWindow(window)) {
        return;
    }

    // Breadth-first over everything inside the window, topmost child first. Every child goes on the
    // queue, registered before or not, so that windows that appeared deeper down are still found.
    std::deque<WindowHandle> queue{window};
    while (!queue.empty()) {
        const WindowHandle parent = queue.front();
        for (WindowHandle child = m_windows.findChildWindow(parent, kNoWindow); child != kNoWindow;
             child = m_windows.findChildWindow(parent, child)) {
            if (!contains(m_registered, child)) {
                m_registered.push_back(child);
            }
            queue.push_back(child);
        }
        queue.pop_front();
    }

    m_records.resize(m_registered.size());

    for (const WindowHandle combo : m_windows.comboBoxesOf(window)) {
        for (std::size_t position = 0; position < m_registered.size(); ++position) {
            if (m_registered[position] == combo) {
                m_records[position].fixedHeight = 1;
            }
        }
    }

    for (std::size_t position = 0; position < m_records.size(); ++position) {
        if (m_records[position].owner == kNoWindow) {
            fillRecord(position, window);
        }
    }

    if (!contains(m_subclassed, window)) {
        WindowProcedure replaced = m_windows.replaceWindowProcedure(
            window, [this](WindowHandle target, MessageId message, WParam first, LParam second) {
                return layoutProcedure(target, message, first, second);
            });
        m_subclassed.push_back(window);
        m_savedProcedures.push_back(std::move(replaced));
    }
}

void LayoutRegistry::fillRecord(std::size_t position, WindowHandle owner) {
    const WindowHandle window = m_registered[position];
    const WindowHandle parent = m_windows.parentOf(window);
    const Rect client = m_windows.clientRect(parent);
    if (client.right <= 0 || client.bottom <= 0) {
        return;  // nothing to take a fraction of; measured again at the next registration
    }
    const double clientWidth = client.right;
    const double clientHeight = client.bottom;

    const Rect outer = m_windows.windowRect(window);
    const double width = static_cast<double>(outer.right) - outer.left;
    const double height = static_cast<double>(outer.bottom) - outer.top;
    const Point corner = m_windows.screenToClient(parent, Point{outer.left, outer.top});

    LayoutRecord& record = m_records[position];
    record.leftRatio = corner.x / clientWidth;
    record.topRatio = corner.y / clientHeight;
    record.widthRatio = width / clientWidth;
    record.heightRatio = record.fixedHeight != 0 ? height : height / clientHeight;
    record.owner = owner;
}

LResult LayoutRegistry::layoutProcedure(WindowHandle window, MessageId message, WParam first, LParam second) {
    if (message == kWmSize) {
        layOut(window);
    }
    const auto found = std::find(m_subclassed.begin(), m_subclassed.end(), window);
    if (found == m_subclassed.end()) {
        return 0;
    }
    // A copy: the replaced procedure may register again and grow the lists under us.
    const WindowProcedure replaced = m_savedProcedures[static_cast<std::size_t>(found - m_subclassed.begin())];
    return m_windows.callWindowProcedure(replaced, window, message, first, second);
}

void LayoutRegistry::layOut(WindowHandle owner) {
    // From the last record to the first: removals do not disturb the positions still to come, and
    // since each move also raises the window, the window registered first ends on top, which is the
    // stacking order the registration found.
    const std::size_t count = m_registered.size();
    for (std::size_t position = count; position-- > 0;) {
        if (position >= m_registered.size()) {
            continue;  // a nested call through setWindowPos shortened the lists
        }
        const WindowHandle window = m_registered[position];
        if (!m_windows.isWindow(window)) {
            m_registered.erase(m_registered.begin() + static_cast<std::ptrdiff_t>(position));
            m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(position));
            continue;
        }
        const LayoutRecord record = m_records[position];
        if (record.owner != owner) {
            continue;
        }
        const Rect client = m_windows.clientRect(m_windows.parentOf(window));
        const double clientWidth = client.right;
        const double clientHeight = client.bottom;
        const int x = truncateToInt(clientWidth * record.leftRatio);
        const int y = truncateToInt(clientHeight * record.topRatio);
        const int width = truncateToInt(clientWidth * record.widthRatio);
        const int height = record.fixedHeight != 0 ? truncateToInt(record.heightRatio)
                                                   : truncateToInt(clientHeight * record.heightRatio);
        m_windows.setWindowPos(window, x, y, width, height);
    }
}

void LayoutRegistry::cleanUp() {
    std::vector<WindowHandle> subclassed = std::exchange(m_subclassed, {});
    std::vector<WindowProcedure> saved = std::exchange(m_savedProcedures, {});
    m_registered = {};
    m_records = {};
    for (std::size_t position = 0; position < subclassed.size(); ++position) {
        if (m_windows.isWindow(subclassed[position])) {
            m_windows.replaceWindowProcedure(subclassed[position], std::move(saved[position]));
        }
    }
}

}  // namespace quorvel::layout
