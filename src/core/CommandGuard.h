#pragma once
// Commands do not nest. A command that pumps events lets clicks on other commands through; those are
// refused while one runs, so no list is ever filled by two commands at once.

namespace quorvel::core {

class CommandGuard {
public:
    // True when no command was running; the caller then runs its command and calls finish().
    bool tryStart() {
        if (m_running) {
            return false;
        }
        m_running = true;
        return true;
    }
    void finish() { m_running = false; }
    bool isRunning() const { return m_running; }

private:
    bool m_running = false;
};

}  // namespace quorvel::core
