#include "ui/Desktop.h"

#include "text/Gb18030.h"

namespace quorvel::ui {

std::string defaultMessageTitle() { return text::gbk("信息："); }

}  // namespace quorvel::ui
