#pragma once
// The division command and what it runs: the class assignment that deals the staging list out to
// the classes (manual assignments from the override file first), the reload of the division list
// from the division table.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/CommandContext.h"

namespace quorvel::division {

// Reads one key of section zd of the override file ("" when absent). Called once per key and row,
// as the file may change while a division runs; refresh() is called once before each row.
class OverrideSource {
public:
    virtual ~OverrideSource() = default;
    virtual void refresh() {}
    virtual std::string read(std::string_view key) = 0;
};

// The class count from the class-count box: its number truncated toward zero; 1 or less gives 2.
std::int32_t classCountFromBox(const std::string& boxText);

// The class of one staged student: the first override key a…v whose non-empty value equals the
// 学号 exactly gives the class of its key a1…v1 (text-to-integer, unchecked against the class count);
// otherwise (rowIndex mod classCount) + 1.
std::int32_t classForRow(const std::string& studentNumber, std::int64_t rowIndex, std::int32_t classCount,
                         OverrideSource& overrides);

// Sets the class count and rewrites the division table from the staging list. A division table that
// cannot be opened or emptied is left alone, and no other table is touched.
void assignClasses(core::CommandContext& context, OverrideSource& overrides);

// Rewrites the division list from the division table (empty when the table cannot be opened).
void reloadDivisionList(core::CommandContext& context);

// The whole division command: prompt, class-count box, status texts, assignment, reload, summary.
void runDivisionCommand(core::CommandContext& context);

// The override source over the INI file, refreshed when the file changes.
std::unique_ptr<OverrideSource> overrideFile(const std::filesystem::path& path);

}  // namespace quorvel::division
