#include "cli/BatchDesktop.h"

#include "text/Gb18030.h"

namespace quorvel::batch {

std::optional<std::string> BatchDesktop::inputBox(std::string_view, std::string_view, std::string_view, bool) {
    if (inputAnswers.empty()) {
        return std::nullopt;
    }
    auto answer = inputAnswers.front();
    inputAnswers.pop_front();
    return answer;
}

bool BatchDesktop::messageBox(std::string_view message, std::string_view, ui::MessageButtons) {
    shownMessages.emplace_back(message);
    if (m_messages) {
        *m_messages << text::gb18030ToUtf8Lossy(message) << '\n';
    }
    return true;
}

std::optional<std::filesystem::path> BatchDesktop::fileDialog(const ui::FileDialogRequest&) {
    if (fileAnswers.empty()) {
        return std::nullopt;
    }
    auto answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

}  // namespace quorvel::batch
