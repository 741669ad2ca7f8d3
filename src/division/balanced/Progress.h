#pragma once
// Calls the division's progress function now and then while it works (for a window to keep answering).
// The clock only says when to call it; no choice of the division depends on it.

#include <chrono>
#include <functional>

namespace quorvel::division::balanced {

class ProgressTicker {
public:
    explicit ProgressTicker(const std::function<void()>& progress)
        : m_progress(progress), m_last(std::chrono::steady_clock::now()) {}

    // Calls the function if some 40 ms have passed since it was last called.
    void tick() {
        if (!m_progress) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - m_last >= std::chrono::milliseconds(40)) {
            m_progress();
            m_last = now;
        }
    }

private:
    const std::function<void()>& m_progress;
    std::chrono::steady_clock::time_point m_last;
};

}  // namespace quorvel::division::balanced
