#include "rules/LockSource.h"

#include <array>
#include <chrono>
#include <optional>

#include "platform/ini/Profile.h"
#include "rules/DivisionRules.h"

namespace quorvel::rules {
namespace {

class RulesFileLocks : public LockSource {
public:
    explicit RulesFileLocks(const std::filesystem::path& path) : m_file(path) {}
    // The file is checked at most once a millisecond, and its 44 keys are read then: a change made
    // during a division reaches the students that follow within a millisecond, as if read for each
    // student, while 100,000 students cost a hundred file-system calls instead of 100,000 and no
    // section search per key.
    void refresh() override {
        const auto now = std::chrono::steady_clock::now();
        if (m_checked && now - m_checkedAt < std::chrono::milliseconds(1)) {
            return;
        }
        m_checked = true;
        m_checkedAt = now;
        m_file.refresh();
        const LockSlots slots = lockSlotsAsParsed(m_file);
        for (std::size_t k = 0; k < kLockSlots; ++k) {
            m_values[k] = slots[k].number;
            m_values[kLockSlots + k] = slots[k].classText;
        }
    }
    const std::string* heldValues() const override { return m_checked ? m_values.data() : nullptr; }
    std::string read(std::string_view key) override {
        if (const auto index = keyIndex(key); m_checked && index) {
            return m_values[*index];
        }
        return m_file.readAsParsed(kLockSection, key);
    }

private:
    // a…v are 0…21, a1…v1 are 22…43.
    static std::optional<std::size_t> keyIndex(std::string_view key) {
        if (key.empty() || key[0] < 'a' || static_cast<std::size_t>(key[0] - 'a') >= kLockSlots || key.size() > 2 ||
            (key.size() == 2 && key[1] != '1')) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(key[0] - 'a') + (key.size() == 2 ? kLockSlots : 0);
    }

    ini::ProfileFile m_file;
    bool m_checked = false;
    std::chrono::steady_clock::time_point m_checkedAt;
    std::array<std::string, 2 * kLockSlots> m_values;
};

}  // namespace

std::unique_ptr<LockSource> rulesFileLocks(const std::filesystem::path& file) {
    return std::make_unique<RulesFileLocks>(file);
}

}  // namespace quorvel::rules
