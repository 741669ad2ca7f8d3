#include "ui/Desktop.h"

#include "text/Gb18030.h"

namespace quorvel::ui {

std::string defaultMessageTitle() { return text::gbk("信息："); }

std::string classCountPrompt() { return text::gbk("请输入要分的班级数量（整数）"); }

std::optional<std::size_t> Desktop::chooseRow(const ChoiceTable&) { return std::nullopt; }

std::optional<TeacherDrawForm> Desktop::teacherDrawDialog(const TeacherDrawForm&) { return std::nullopt; }

std::optional<BalancedChoice> Desktop::balancedDivisionDialog(BalancedDialogModel&) {
    const std::string prompt = classCountPrompt();
    BalancedChoice choice;
    choice.classCount = inputBox(prompt, prompt, "2", true);
    return choice;
}

std::optional<FileChoice> Desktop::chooseFile(const FileDialogRequest& request) {
    if (auto path = fileDialog(request)) {
        return FileChoice{std::move(*path), -1};
    }
    return std::nullopt;
}

}  // namespace quorvel::ui
