#pragma once
// A ui::Desktop with scripted answers, for driving commands without a display.

#include <deque>
#include <tuple>
#include <utility>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/Desktop.h"

namespace quorvel::testing {

class ScriptedDesktop : public ui::Desktop {
public:
    struct Prompt {
        std::string prompt, title, initial;
        bool integerMode;
    };
    struct Message {
        std::string text, title;
        ui::MessageButtons buttons;
    };

    std::deque<std::optional<std::string>> inputAnswers;  // nullopt cancels; none left cancels
    // The answers to message boxes with 确定 and 取消 in turn (false: 取消); none left: 确定.
    std::deque<bool> messageAnswers;
    std::deque<std::optional<std::filesystem::path>> fileAnswers;
    // The filter entry chosen with each file answer, taken by chooseFile; none left: -1 (cannot tell).
    std::deque<int> filterAnswers;
    std::vector<Prompt> prompts;
    std::vector<Message> messages;
    std::vector<ui::FileDialogRequest> fileRequests;
    int pumps = 0;
    int sleptMs = 0;
    int waitCursors = 0;
    std::function<void()> onPump;  // runs inside the event pump, as another handler would
    // Answers the balanced division's dialog as a user would (edits, then model.accept or cancel);
    // unset, the dialog is answered as a desktop without it answers: the input box for the class count.
    std::function<std::optional<ui::BalancedChoice>(ui::BalancedDialogModel&)> onBalancedDialog;
    int balancedDialogs = 0;
    // The row chosen in each table shown (chooseRow), nullopt cancels; none left cancels. The tables
    // shown are kept.
    std::deque<std::optional<std::size_t>> rowChoices;
    std::vector<ui::ChoiceTable> tables;

    // The answers to the head-teacher draw's dialog in turn (the names, one a line, and the number),
    // nullopt cancels; none left cancels. The forms shown are kept.
    std::deque<std::optional<std::pair<std::string, std::string>>> teacherAnswers;
    std::vector<ui::TeacherDrawForm> teacherForms;

    std::optional<ui::TeacherDrawForm> teacherDrawDialog(const ui::TeacherDrawForm& form) override {
        teacherForms.push_back(form);
        if (teacherAnswers.empty() || !teacherAnswers.front()) {
            if (!teacherAnswers.empty()) {
                teacherAnswers.pop_front();
            }
            return std::nullopt;
        }
        ui::TeacherDrawForm answered = form;
        std::tie(answered.names, answered.drawNumber) = *teacherAnswers.front();
        teacherAnswers.pop_front();
        return answered;
    }

    std::optional<std::size_t> chooseRow(const ui::ChoiceTable& table) override {
        tables.push_back(table);
        if (rowChoices.empty()) {
            return std::nullopt;
        }
        auto choice = rowChoices.front();
        rowChoices.pop_front();
        return choice;
    }

    std::optional<std::string> inputBox(std::string_view prompt, std::string_view title, std::string_view initial,
                                        bool integerMode) override {
        prompts.push_back({std::string(prompt), std::string(title), std::string(initial), integerMode});
        if (inputAnswers.empty()) {
            return std::nullopt;
        }
        auto answer = inputAnswers.front();
        inputAnswers.pop_front();
        return answer;
    }
    bool messageBox(std::string_view text, std::string_view title, ui::MessageButtons buttons) override {
        messages.push_back({std::string(text), std::string(title), buttons});
        if (buttons != ui::MessageButtons::OkCancel || messageAnswers.empty()) {
            return true;
        }
        const bool answer = messageAnswers.front();
        messageAnswers.pop_front();
        return answer;
    }
    std::optional<ui::BalancedChoice> balancedDivisionDialog(ui::BalancedDialogModel& model) override {
        ++balancedDialogs;
        return onBalancedDialog ? onBalancedDialog(model) : ui::Desktop::balancedDivisionDialog(model);
    }
    // The requests as the dialog is shown them, their folder filled.
    std::optional<ui::FileChoice> showFileDialog(const ui::FileDialogRequest& request) override {
        fileRequests.push_back(request);
        std::optional<std::filesystem::path> path;
        if (!fileAnswers.empty()) {
            path = fileAnswers.front();
            fileAnswers.pop_front();
        }
        int filter = -1;
        if (!filterAnswers.empty()) {
            filter = filterAnswers.front();
            filterAnswers.pop_front();
        }
        if (!path) {
            return std::nullopt;
        }
        return ui::FileChoice{std::move(*path), filter};
    }
    void showWaitCursor() override { ++waitCursors; }
    void pumpEvents() override {
        ++pumps;
        if (onPump) {
            onPump();
        }
    }
    void sleepMs(int milliseconds) override { sleptMs += milliseconds; }
};

}  // namespace quorvel::testing
