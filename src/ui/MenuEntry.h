#pragma once
// One entry of a list's right-click menu as the commands describe it; the Qt layer shows it and
// reports the chosen id back, so which entries exist and when they are on is plain C++.

#include <string>

namespace quorvel::ui {

struct MenuEntry {
    int id = 0;
    std::string text;  // GBK
    bool enabled = true;
    std::string shortcut;  // as the menu shows it beside the text ("Ctrl+Z"), or empty
    bool separatorBefore = false;
};

}  // namespace quorvel::ui
