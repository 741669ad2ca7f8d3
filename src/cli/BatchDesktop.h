#pragma once
// The user, scripted: answers to the prompts and the file dialogs come from a queue; message boxes
// are written to the error stream in their own words (UTF-8). Nothing sleeps, nothing pumps.

#include <deque>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ui/Desktop.h"

namespace quorvel::batch {

class BatchDesktop : public ui::Desktop {
public:
    explicit BatchDesktop(std::ostream* messages = nullptr) : m_messages(messages) {}

    // GBK answers, in the order the prompts come; nullopt answers cancel. An unscripted prompt cancels.
    std::deque<std::optional<std::string>> inputAnswers;
    std::deque<std::optional<std::filesystem::path>> fileAnswers;
    // Every message box shown, GBK, in order.
    std::vector<std::string> shownMessages;

    std::optional<std::string> inputBox(std::string_view prompt, std::string_view title, std::string_view initial,
                                        bool integerMode) override;
    bool messageBox(std::string_view text, std::string_view title, ui::MessageButtons buttons) override;
    std::optional<std::filesystem::path> fileDialog(const ui::FileDialogRequest& request) override;
    void showWaitCursor() override {}
    void pumpEvents() override {}
    void sleepMs(int) override {}

private:
    std::ostream* m_messages;
};

}  // namespace quorvel::batch
