#pragma once
// The division rules of a rules file: as the divisions use them (quorvel-cli rules lists them), and as
// the balanced division's dialog edits and saves them. Plain C++: tests drive the dialog's model
// without a display.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rules/GroupRules.h"
#include "ui/BalancedDialog.h"
#include "ui/ReportList.h"

namespace quorvel::division {

struct Lock {
    std::string key;               // "a"…"v"
    std::string number;            // 学号, GBK
    std::int32_t classNumber = 0;  // the paired key a1…v1 by the text-to-integer conversion
};

struct DivisionRules {
    // The slots with a 学号, in key order; a slot whose 学号 an earlier slot already names is left
    // out, as the class assignment never reaches it.
    std::vector<Lock> locks;
    GroupRules groups;
};

// The rules of `file` as the plain and the balanced division read them; none for an absent file.
DivisionRules readRules(const std::filesystem::path& file);

// The key of slot `index` (0 → "a", 21 → "v"); the class key is this followed by "1".
std::string lockKey(std::size_t index);

// The balanced division dialog's model over one rules file and the current roster.
class RulesEditor : public ui::BalancedDialogModel {
public:
    RulesEditor(std::filesystem::path file, const ui::ReportList& staging);

    std::string filePath() const override;
    ui::RulesPages pages() const override;
    std::optional<std::string> nameOf(std::string_view number) const override;
    std::vector<std::pair<std::string, std::optional<std::string>>> groupMembers(
        std::string_view numbers) const override;
    std::string drawNumber() override;
    // Checks, in this order: the class count (digits and "-", as the input box takes it), the draw
    // number (empty, or a whole number that fits 64 bits), the locks (at most kMaxLocks, each with a
    // 学号 named once and a class from 1 to the class count), the groups (at least two 学号 each);
    // blank rows are passed over. Then rewrites sections zd, together and apart of the file and
    // nothing else of it.
    std::string accept(std::string_view classCount, std::string_view drawNumber, const ui::RulesPages& pages,
                       ui::BalancedChoice& choice) override;

private:
    std::filesystem::path m_file;
    std::unordered_map<std::string, std::string> m_names;  // 学号 → 姓名, the first row of each
};

}  // namespace quorvel::division
