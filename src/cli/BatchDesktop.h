#pragma once
// The user of the command line: it answers no prompt and picks no file, since every command it runs
// is given its answers as parameters (a prompt reached all the same is cancelled); message boxes are
// written to the error stream in their own words (UTF-8). Nothing sleeps, nothing pumps.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "ui/Desktop.h"

namespace quorvel::batch {

class BatchDesktop : public ui::Desktop {
public:
    explicit BatchDesktop(std::ostream* messages = nullptr) : m_messages(messages) {}

    std::optional<std::string> inputBox(std::string_view, std::string_view, std::string_view, bool) override {
        return std::nullopt;
    }
    bool messageBox(std::string_view text, std::string_view title, ui::MessageButtons buttons) override;
    void showWaitCursor() override {}
    void pumpEvents() override {}
    void sleepMs(int) override {}

protected:
    std::optional<ui::FileChoice> showFileDialog(const ui::FileDialogRequest&) override { return std::nullopt; }

private:
    std::ostream* m_messages;
};

}  // namespace quorvel::batch
