#include "division/ClassAssignment.h"

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

#include "division/ClassSummary.h"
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

std::int32_t truncateToInt32(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(std::trunc(value));
}

}  // namespace

std::int32_t classCountFromBox(const std::string& boxText) {
    const std::int32_t count = truncateToInt32(text::toNumber(boxText));
    return count <= 1 ? 2 : count;
}

std::int32_t classForRow(const std::string& studentNumber, std::int64_t rowIndex, std::int32_t classCount,
                         OverrideSource& overrides) {
    for (const char* key : kOverrideKeys) {
        const std::string named = overrides.read(key);
        // An absent or empty key names nobody: otherwise every student without a 学号 would match it
        // and get class 0, leaving every class and every summary line.
        if (!named.empty() && named == studentNumber) {
            return text::toInteger(overrides.read(std::string(key) + "1"));
        }
    }
    return static_cast<std::int32_t>(rowIndex % classCount) + 1;
}

void assignClasses(core::CommandContext& context, OverrideSource& overrides) {
    auto& window = context.window;
    auto& store = context.store;
    window.classCount = classCountFromBox(window.classCountBox.text());
    if (!store.open(context.paths.division())) {
        return;  // never empty or fill whatever other table happens to be current
    }
    if (store.empty()) {
        const ui::ReportList& staging = window.stagingList;
        const int rows = staging.rowCount();
        for (int i = 0; i < rows; ++i) {
            store.addBlank();
            store.write(1, staging.cellText(i, 0));
            store.write(2, staging.cellText(i, 1));
            store.write(3, staging.cellText(i, 2));
            store.write(4, text::toNumber(staging.cellText(i, 3)));
            store.write(5, text::toNumber(staging.cellText(i, 4)));
            store.write(6, text::toNumber(staging.cellText(i, 5)));
            overrides.refresh();
            store.write(7, static_cast<double>(classForRow(staging.cellText(i, 0), i, window.classCount, overrides)));
            store.skip();
        }
    }
    store.close();
}

void reloadDivisionList(core::CommandContext& context) {
    auto& store = context.store;
    auto& list = context.window.divisionList;
    if (list.isBusy()) {
        return;  // a sort of this list is under way (reached through the event pump)
    }
    const bool opened = store.open(context.paths.division());
    list.deleteAllRows();
    if (!opened) {
        return;
    }
    store.goToFirst();
    context.desktop.showWaitCursor();
    context.desktop.pumpEvents();
    for (int row = 0; !store.afterLast(); ++row) {
        list.insertRow(row, store.bookmark());
        for (int field = 1; field <= 7; ++field) {
            list.setCellText(row, field - 1, tables::fieldText(store.read(field)));
        }
        store.skip();
    }
    store.close();
}

void runDivisionCommand(core::CommandContext& context) {
    auto& window = context.window;
    const std::string prompt = text::gbk("请输入要分的班级数量（整数）");
    if (const auto typed = context.desktop.inputBox(prompt, prompt, "2", true)) {
        window.requestedClassCount = text::toInteger(*typed);
    }
    window.classCountBox.setText(text::fromInteger(window.requestedClassCount));
    window.statusLine.setText(text::gbk("正在分班，请稍后......"));
    window.summaryBox.setText({});
    const auto overrides = overrideFile(context.overrideFile);
    assignClasses(context, *overrides);
    reloadDivisionList(context);
    writeClassSummary(context);
    window.adjustments.startAfresh(core::AdjustmentHistory::Division::Plain);
    window.statusLine.setText(text::gbk("分班完毕！"));
}

std::unique_ptr<OverrideSource> overrideFile(const std::filesystem::path& path) {
    return std::make_unique<IniOverrides>(path);
}

}  // namespace quorvel::division
