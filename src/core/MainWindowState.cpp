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
    classNumberBox.addListener([this](const std::string& number) { classHeading.setText(classHeadingFor(number)); });
}

std::string classHeadingFor(const std::string& classNumberBoxText) {
    return text::gbk("查看(") + classNumberBoxText + text::gbk(")班信息");
}

}  // namespace quorvel::core
