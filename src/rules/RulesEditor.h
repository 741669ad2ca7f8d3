#pragma once
// The balanced division dialog's model: the division rules of a rules file as the dialog shows, checks
// and saves them. Plain C++: tests drive it without a display.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/BalancedDialog.h"
#include "ui/ReportList.h"

namespace quorvel::rules {

// The balanced division dialog's model over one rules file and the current roster.
class RulesEditor : public ui::BalancedDialogModel {
public:
    // lastClassCount: the class count of the division on screen, 0 when there is none; items: the
    // roster's extra columns.
    RulesEditor(std::filesystem::path file, const ui::ReportList& staging, std::int32_t lastClassCount = 0,
                std::vector<ui::BalanceItem> items = {});

    std::string filePath() const override;
    std::string classCount() const override;
    ui::RulesPages pages() const override;
    std::optional<std::string> nameOf(std::string_view number) const override;
    std::vector<std::pair<std::string, std::optional<std::string>>> groupMembers(
        std::string_view numbers) const override;
    std::string drawNumber() override;
    std::vector<ui::BalanceItem> balanceItems() const override;
    std::string rosterFingerprint() const override { return m_rosterFingerprint; }
    void setRosterFingerprint(std::string gbk) { m_rosterFingerprint = std::move(gbk); }
    // Checks, in this order: the class count (digits and "-", as the input box takes it), the draw
    // number (empty, or a whole number that fits 64 bits), the locks (at most kLockSlots, each with a
    // 学号 named once and a class from 1 to the class count), the groups (at least two 学号 each);
    // blank rows are passed over; the class sizes (blank, or a whole number from 1, for the first
    // class-count classes; together at most the students, and exactly them when every class has one).
    // Then rewrites the three sections of the file (saveRules) and nothing else of it.
    std::string accept(std::string_view classCount, std::string_view drawNumber, const ui::RulesPages& pages,
                       ui::BalancedChoice& choice, const ui::BalancePage& balance = {}) override;

private:
    std::filesystem::path m_file;
    std::int32_t m_lastClassCount;
    std::int64_t m_students;
    std::vector<ui::BalanceItem> m_items;
    std::unordered_map<std::string, std::string> m_names;  // 学号 → 姓名, the first row of each
    std::string m_rosterFingerprint;
};

}  // namespace quorvel::rules
