#pragma once
// A workbook cell as the import run writes it into the roster table: text as it is, numbers by the
// number-to-text conversion (whole numbers exact), truth values as 真/假, date-times as
// "%d年%d月%d日" with the time as far as it is not zero, empty cells as the empty text. GBK.

#include <string>

#include "workbook/read/WorkbookReader.h"

namespace quorvel::import {

std::string cellText(const workbook::Cell& cell);
std::string dateTimeText(const workbook::DateTime& dateTime);

}  // namespace quorvel::import
