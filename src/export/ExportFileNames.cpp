/*
 * Composes the names proposed for an export as GBK bytes. The first two functions give a list
 * name, which exportFileNames joins with the date and an extension, next to names for the other
 * kinds of list.
 */
#include "export/ExportFileNames.h"

#include "text/Gb18030.h"

namespace quorvel::exporting {

std::string divisionListName() { return text::gbk("全部学生分班名单"); }

std::string classListName(std::string_view classNumberBoxText) {
    if (classNumberBoxText.empty()) {
        return text::gbk("班级学生名单");
    }
    // The box text goes in unconverted, so it must already be GBK.
    return std::string(classNumberBoxText) + text::gbk("班学生名单");
}

std::vector<std::string> exportFileNames(std::string_view listName, std::string_view date) {
    const std::string list(listName);
    const std::string classLists = text::gbk("各班名单");
    const std::string publicList = text::gbk("公示名单");
    const std::string record = text::gbk("分班记录");
    // The table refers to the strings above without copying them, so it must not outlive them.
    const struct {
        const std::string& name;
        const char* extension;
    } entries[] = {{list, ".xls"},       {list, ".xlsx"},       {classLists, ".xlsx"}, {classLists, ".pdf"},
                   {publicList, ".pdf"}, {publicList, ".xlsx"}, {record, ".txt"}};
    std::vector<std::string> names;
    for (const auto& [name, extension] : entries) {
        names.push_back(name + "_" + std::string(date) + extension);
    }
    return names;
}

}  // namespace quorvel::exporting
