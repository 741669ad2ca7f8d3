#include "ui/Desktop.h"

#include "text/Gb18030.h"

namespace quorvel::ui {

std::string defaultMessageTitle() { return text::gbk("信息："); }

std::optional<FileChoice> Desktop::chooseFile(const FileDialogRequest& request) {
    if (auto path = fileDialog(request)) {
        return FileChoice{std::move(*path), -1};
    }
    return std::nullopt;
}

}  // namespace quorvel::ui
