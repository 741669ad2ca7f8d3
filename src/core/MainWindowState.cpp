/*
 * Sets up the window's start texts and moves the state on after an import. Both forget functions
 * empty the lists and the summary, clear the adjustments and mark the division as outdated. They
 * differ in importUnfinished, which the failed import sets and the finished one takes back. The
 * remaining functions only build texts from the state.
 */
#include "core/MainWindowState.h"

#include "text/Gb18030.h"

namespace quorvel::core {

MainWindowState::MainWindowState()
    : stagingList(ui::stagingColumns()),
      divisionList(ui::studentColumns()),
      classList(ui::studentColumns()),
      classCountBox("2"),
      classHeading(text::gbk("查看( )班信息")),
      statusLine(text::gbk("欢迎使用自动分班程序！")) {
    // The listener holds this object's address, which the deleted copy operations keep from going
    // stale. A box text of 3 gives 查看(3)班信息.
    classNumberBox.addListener([this](const std::string& number) { classHeading.setText(classHeadingFor(number)); });
}

std::string reimportedRosterMessage() { return text::gbk("名册已重新导入，请先分班。"); }

void forgetDivisionAfterImport(MainWindowState& window) {
    window.divisionList.deleteAllRows();
    window.classList.deleteAllRows();
    window.summaryBox.setText({});
    window.adjustments.clear();
    window.rosterImportedSinceDivision = true;
    window.importUnfinished = false;
    window.statusLine.setText(text::gbk("名册已导入，请分班。"));
}

void forgetDivisionAfterFailedImport(MainWindowState& window) {
    window.stagingList.deleteAllRows();
    window.divisionList.deleteAllRows();
    window.classList.deleteAllRows();
    window.summaryBox.setText({});
    window.adjustments.clear();
    window.rosterImportedSinceDivision = true;
    window.importUnfinished = true;
}

std::string unfinishedImportMessage() { return text::gbk("上一次导入没有完成，请重新导入学生数据，再分班。"); }

std::string unfinishedImportStatus() { return text::gbk("导入没有完成，请重新导入学生数据。"); }

std::string listsLeftWithoutDivision(const MainWindowState& window) {
    return window.divisionList.rowCount() == 0 ? text::gbk("没有分班，列表中没有分班结果。")
                                               : text::gbk("没有分班，列表中仍是上一次的分班结果。");
}

std::string headTeacherSummaryLine(const MainWindowState& window) {
    const std::optional<HeadTeacherDraw>& draw = window.divisionSettings.headTeachers;
    // A summary line that cannot be converted to GB18030 leaves just the line end.
    return draw ? text::utf8ToGb18030(draw->summaryLine).value_or(std::string()) + "\r\n" : std::string();
}

std::string classHeadingFor(const std::string& classNumberBoxText) {
    return text::gbk("查看(") + classNumberBoxText + text::gbk(")班信息");
}

}  // namespace quorvel::core
