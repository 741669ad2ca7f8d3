#pragma once
// The names the export's save dialog proposes: each says what the file holds and when it was made,
// so a folder of exports reads like a list of them. Texts GBK.

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::exporting {

// The whole division's list: 全部学生分班名单.
std::string divisionListName();

// One class's list, the class on show: 3班学生名单; 班级学生名单 when no class is on show.
std::string classListName(std::string_view classNumberBoxText);

// A name for each entry of exportDialogFilter(), in its order, with the entry's extension: the list
// (listName) as .xls and as .xlsx, 各班名单 as .xlsx and as .pdf, 公示名单 as .pdf and as .xlsx, and
// 分班记录 as .txt, each followed by _ and the date (2026-09-01): 全部学生分班名单_2026-09-01.xls.
std::vector<std::string> exportFileNames(std::string_view listName, std::string_view date);

}  // namespace quorvel::exporting
