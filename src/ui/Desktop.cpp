/*
 * Holds the GBK prompts, the check of a typed class count, and fallbacks for a desktop without the
 * special dialogs. File dialogs take one path: chooseFile fills in a missing folder, and the
 * subclass's showFileDialog asks. A confirmed path then updates m_folders, which decides where the
 * next request without a folder starts.
 */
#include "ui/Desktop.h"

#include "text/Gb18030.h"

namespace quorvel::ui {

std::string defaultMessageTitle() { return text::gbk("信息："); }

std::string classCountPrompt() { return text::gbk("请输入要分的班级数量（整数）"); }

// Empty when the count can be used; otherwise the first failing check gives the reason. With 30
// students, 1 fails the first check, and 31, if within kMostClasses, the third.
std::string balancedClassCountProblem(std::int32_t count, std::int64_t students) {
    const std::string typed = std::to_string(count);
    if (count < 2) {
        return text::gbk("均衡分班至少要分2个班，您输入的班级数量是") + typed + text::gbk("。没有分班，列表保持不变。");
    }
    if (count > kMostClasses) {
        return text::gbk("班级数量不能超过") + std::to_string(kMostClasses) + text::gbk("个，您输入的是") + typed +
               text::gbk("。没有分班，列表保持不变。");
    }
    if (count > students) {
        return text::gbk("班级数量不能多于学生人数（") + std::to_string(students) + text::gbk("人），您输入的是") +
               typed + text::gbk("。没有分班，列表保持不变。");
    }
    return {};
}

std::optional<std::size_t> Desktop::chooseRow(const ChoiceTable&) { return std::nullopt; }

std::optional<TeacherDrawForm> Desktop::teacherDrawDialog(const TeacherDrawForm&) { return std::nullopt; }

std::optional<BalancedChoice> Desktop::balancedDivisionDialog(BalancedDialogModel&) {
    const std::string prompt = classCountPrompt();
    BalancedChoice choice;
    choice.classCount = inputBox(prompt, prompt, "2", true);
    return choice;
}

std::optional<FileChoice> Desktop::chooseFile(FileDialogRequest request) {
    if (request.folder.empty()) {
        request.folder = m_folders.folderToOpen();
    }
    auto choice = showFileDialog(request);
    // A cancelled dialog leaves the remembered folder as it was.
    if (choice) {
        m_folders.remember(choice->path);
    }
    return choice;
}

std::optional<std::filesystem::path> Desktop::fileDialog(const FileDialogRequest& request) {
    if (auto choice = chooseFile(request)) {
        return std::move(choice->path);
    }
    return std::nullopt;
}

}  // namespace quorvel::ui
