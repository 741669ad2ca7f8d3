#pragma once
// The text of a control that commands read and write: an edit box, a label, the status line, the
// summary box. The Qt layer follows it; hidden controls are only this.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::ui {

class TextControl {
public:
    using Listener = std::function<void(const std::string&)>;

    explicit TextControl(std::string initial = {}) : m_text(std::move(initial)) {}

    const std::string& text() const { return m_text; }
    // Fires the listener also when the text does not change: a text-changed event of the window
    // design fires whenever the program sets the text.
    void setText(std::string text) {
        m_text = std::move(text);
        notify();
    }
    // Appends at the end, as a multi-line edit box appends (no line break of its own).
    void append(std::string_view more) {
        m_text.append(more);
        notify();
    }
    // Listeners run in the order added: the window's text-changed handlers, then the widget showing it.
    void addListener(Listener listener) { m_listeners.push_back(std::move(listener)); }

private:
    void notify() {
        for (const auto& listener : m_listeners) {
            listener(m_text);
        }
    }
    std::string m_text;  // GBK
    std::vector<Listener> m_listeners;
};

}  // namespace quorvel::ui
