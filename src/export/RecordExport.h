#pragma once
// The window's side of a division others can check: the export dialog's entries 公示名单 (the list for
// posting, export/PublicList.h) and 分班记录 (the division's record, record/DivisionRecord.h), made from
// the division on show.

#include <filesystem>
#include <string>

#include "core/CommandContext.h"
#include "record/DivisionRecord.h"

namespace quorvel::exporting {

// The record of the division on show. Refused (nullopt with `refusal`, GBK) when there is no division or
// it was changed by hand since it was made: a change by hand cannot be made again from the record, so
// its record would never verify. `error` (GBK) when a fingerprint cannot be taken.
std::optional<record::DivisionRecord> windowRecord(core::CommandContext& context, std::string& refusal);

// Writes the record to `target`, sealed; empty on success, else the message for the user (GBK). On
// success `seal`, when given, is the record's seal (记录指纹), to be shown so that it can be announced.
std::string saveWindowRecord(core::CommandContext& context, const std::filesystem::path& target,
                             std::string* seal = nullptr);

// Writes the list for posting of the division on show to `target` (.pdf or .xlsx), names masked and
// 学号 shown whole (parents find their child by it), by 学号; empty on success, else the message (GBK).
std::string saveWindowPublicList(core::CommandContext& context, const std::filesystem::path& target);

}  // namespace quorvel::exporting
