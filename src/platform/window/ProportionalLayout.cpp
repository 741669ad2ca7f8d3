/*
 * Hands each registered widget to the layout registry as an integer handle, which the shared Qt
 * window functions give out.
 */
#include "platform/window/ProportionalLayout.h"

#include <QWidget>

namespace quorvel::qtwindow {

ProportionalLayout::ProportionalLayout() : m_registry(m_windows) {}

ProportionalLayout::~ProportionalLayout() = default;

void ProportionalLayout::registerWindow(QWidget* window) {
    if (window != nullptr) {
        m_registry.registerWindow(m_windows.handleOf(window));
    }
}

}  // namespace quorvel::qtwindow
