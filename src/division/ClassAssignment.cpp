#include "division/ClassAssignment.h"

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include "division/ClassSummary.h"
#include "division/DivisionSteps.h"
#include "platform/ini/Profile.h"
#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::division {
namespace {

// The 22 manual assignments: key a…v names a 学号, key a1…v1 its class.
constexpr std::array<const char*, 22> kOverrideKeys = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k",
                                                       "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v"};

class IniOverrides : public OverrideSource {
public:
    explicit IniOverrides(const std::filesystem::path& path) : m_file(path) {}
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
        for (std::size_t k = 0; k < kOverrideKeys.size(); ++k) {
            m_values[k] = m_file.readAsParsed("zd", kOverrideKeys[k]);
            m_values[kOverrideKeys.size() + k] = m_file.readAsParsed("zd", std::string(kOverrideKeys[k]) + "1");
        }
    }
    const std::string* heldValues() const override { return m_checked ? m_values.data() : nullptr; }
    std::string read(std::string_view key) override {
        if (const auto index = keyIndex(key); m_checked && index) {
            return m_values[*index];
        }
        return m_file.readAsParsed("zd", key);
    }

private:
    // a…v are 0…21, a1…v1 are 22…43.
    static std::optional<std::size_t> keyIndex(std::string_view key) {
        if (key.empty() || key[0] < 'a' || key[0] > 'v' || key.size() > 2 || (key.size() == 2 && key[1] != '1')) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(key[0] - 'a') + (key.size() == 2 ? kOverrideKeys.size() : 0);
    }

    ini::ProfileFile m_file;
    bool m_checked = false;
    std::chrono::steady_clock::time_point m_checkedAt;
    std::array<std::string, 2 * kOverrideKeys.size()> m_values;
};

}  // namespace

std::int32_t classCountFromBox(const std::string& boxText) {
    const std::int32_t count = text::truncateToInt32(text::toNumber(boxText));
    return count <= 1 ? 2 : count;
}

std::int32_t classForRow(std::string_view studentNumber, std::int64_t rowIndex, std::int32_t classCount,
                         OverrideSource& overrides) {
    // The value of a…v (k below 22) or a1…v1 (k from 22): held by the source, or read from it now.
    const std::string* held = overrides.heldValues();
    std::string read;
    const auto value = [&](std::size_t k) -> const std::string& {
        if (held != nullptr) {
            return held[k];
        }
        const std::size_t n = kOverrideKeys.size();
        read = overrides.read(k < n ? std::string(kOverrideKeys[k]) : std::string(kOverrideKeys[k - n]) + "1");
        return read;
    };
    for (std::size_t k = 0; k < kOverrideKeys.size(); ++k) {
        const std::string& named = value(k);
        // An absent or empty key names nobody: otherwise every student without a 学号 would match it
        // and get class 0, leaving every class and every summary line.
        if (!named.empty() && named == studentNumber) {
            return text::toInteger(value(kOverrideKeys.size() + k));
        }
    }
    return static_cast<std::int32_t>(rowIndex % classCount) + 1;
}

core::Outcome assignClasses(core::CommandContext& context, OverrideSource& overrides) {
    auto& window = context.window;
    const std::int32_t classCount = classCountFromBox(window.classCountBox.text());
    const ui::ReportList& staging = window.stagingList;
    core::Outcome written = writeDivisionTable(context, [&](int row) {
        overrides.refresh();
        return classForRow(staging.cellText(row, 0), row, classCount, overrides);
    });
    if (written.isDone()) {
        window.classCount = classCount;
    }
    return written;
}

core::Outcome reloadDivisionList(core::CommandContext& context) {
    auto& list = context.window.divisionList;
    if (list.isBusy()) {
        return core::Outcome::done();  // a sort of this list is under way (reached through the event pump)
    }
    return reloadListFromTable(context, list, context.paths.division(), true);
}

core::Outcome runDivisionCommand(core::CommandContext& context) { return divideInto(context, askClassCount(context)); }

core::Outcome divideInto(core::CommandContext& context, const std::optional<std::string>& typedClassCount) {
    if (auto taken = takeClassCount(context, typedClassCount); !taken.isDone()) {
        return taken;
    }
    const auto overrides = overrideFile(context.overrideFile);
    if (auto written = assignClasses(context, *overrides); !written.isDone()) {
        return written;
    }
    // The table holds a new division: the changes made to the last one are gone with it.
    context.window.adjustments.startAfresh(core::AdjustmentHistory::Division::Plain);
    return showDivision(context);
}

std::unique_ptr<OverrideSource> overrideFile(const std::filesystem::path& path) {
    return std::make_unique<IniOverrides>(path);
}

}  // namespace quorvel::division
