#pragma once
// A workbook cell as the import run writes it into the roster table: text as it is, numbers by the
// number-to-text conversion (whole numbers exact), truth values as 真/假, date-times as
// "%d年%d月%d日" with the time as far as it is not zero, empty cells as the empty text. GBK.

#include <cstddef>
#include <string>

#include "tables/TableStore.h"
#include "workbook/read/WorkbookReader.h"

namespace quorvel::import {

std::string cellText(const workbook::Cell& cell);
std::string dateTimeText(const workbook::DateTime& dateTime);

// cellText(cell) as a text field `width` bytes wide keeps it (text::cutToWidth), converting only the
// part of a text that can reach the field: a roster may name one long shared text in every row.
std::string cellTextWithin(const workbook::Cell& cell, std::size_t width);

// The cell into field `fieldNumber` of the store's current record, as store.write(fieldNumber,
// cellText(cell)) writes it.
bool writeCellText(tables::TableStore& store, int fieldNumber, const workbook::Cell& cell);

}  // namespace quorvel::import
