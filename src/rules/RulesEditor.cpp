/*
 * Turns the rules file into the rows of the division dialog and the dialog's input back into the
 * file. The constructor copies what it needs from the roster: the row count, and a name for each
 * number. pages() reads the file afresh on each call, and accept() builds every section in memory
 * and saves only once all checks have passed. The caller's choice is filled after the save, so a
 * refused input leaves both the choice and the rules as they were. Problems come back as GBK text,
 * and an empty string means success.
 */
#include "rules/RulesEditor.h"

#include <charconv>
#include <random>
#include <unordered_set>

#include "core/Paths.h"
#include "rules/DivisionRules.h"
#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::rules {
namespace {

using text::gbk;

// Only spaces and tabs count as blank; an empty text is blank too, since the search then finds
// nothing.
bool isBlankText(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

// For " 12\t" the first kept character is at 1 and the last at 2, so two characters are copied.
std::string trimmed(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(s.substr(first, s.find_last_not_of(" \t") - first + 1));
}

// Used for saving and for showing, so a group looks the same in the dialog and in the file: {"7",
// "12"} gives "7,12".
std::string joined(const std::vector<std::string>& numbers) {
    std::string out;
    for (const std::string& number : numbers) {
        out += (out.empty() ? "" : ",") + number;
    }
    return out;
}

// Rows are counted from 0 in the code and from 1 in messages, so row 0 reads 第1; the caller adds
// the noun that follows.
std::string rowText(std::size_t row) { return gbk("第") + text::fromInteger(static_cast<std::int64_t>(row + 1)); }

// The groups of one page as the file will hold them; `page` names the page in messages.
std::string groupSection(const std::vector<ui::GroupRow>& rows, std::string_view page, Entries& entries) {
    // The keys of all rows that will be kept are gathered first, so that a new key cannot collide
    // with one further down the page. With the keys "", "g1", "" the first row finds g1 taken and
    // gets g2, and the third gets g3. The key of a blank row is not reserved.
    std::unordered_set<std::string> keys;
    for (const ui::GroupRow& row : rows) {
        if (!isBlankText(row.numbers) && !row.key.empty()) {
            keys.insert(row.key);
        }
    }
    int next = 1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (isBlankText(rows[i].numbers)) {
            continue;
        }
        const std::vector<std::string> numbers = splitGroupNumbers(rows[i].numbers);
        // The message uses i, which counts blank rows as well, so it names the row as it stands on
        // the page. Entries added before this point stay in `entries`; the caller gives up the
        // whole save.
        if (numbers.size() < 2) {
            return std::string(page) + rowText(i) + gbk("组：至少要有两个学号");
        }
        std::string key = rows[i].key;
        while (key.empty()) {
            const std::string candidate = "g" + std::to_string(next++);
            if (keys.insert(candidate).second) {
                key = candidate;
            }
        }
        entries.emplace_back(key, joined(numbers));
    }
    return {};
}

}  // namespace

namespace {

// The sizes typed for classes 1…classCount: blank for a class that shares the rest (0), else a whole
// number from 1. Empty `sizes` when none is set; otherwise the problem, naming the row.
std::string classSizesOf(const std::vector<std::string>& typed, std::int32_t classCount, std::int64_t students,
                         std::vector<std::int32_t>& sizes) {
    // One slot per class, whatever was typed: a missing text leaves its class at 0, and texts
    // beyond classCount are not looked at.
    sizes.assign(static_cast<std::size_t>(classCount), 0);
    std::int64_t set = 0, free = classCount;
    for (std::size_t i = 0; i < typed.size() && i < sizes.size(); ++i) {
        const std::string size = trimmed(typed[i]);
        if (size.empty()) {
            continue;
        }
        // The length is tested before the conversion: nine digits reach 999999999 at most, which
        // fits 32 bits.
        if (size.size() > 9 || size.find_first_not_of("0123456789") != std::string::npos || text::toInteger(size) < 1) {
            return gbk("班级人数") + rowText(i) + gbk("行：人数必须是正整数，或者留空");
        }
        sizes[i] = text::toInteger(size);
        set += sizes[i];
        --free;
    }
    if (free == classCount) {
        sizes.clear();
        return {};
    }
    // With 100 students and 3 classes, "40" and two blanks pass (set 40, free 2), while 40, 40, 40
    // fail because 120 exceeds 100. 30, 30, 30 fail too: no class is left to take the other 10
    // students.
    if (set > students || (free == 0 && set != students)) {
        return gbk("班级人数：各班人数之和为") + text::fromInteger(set) + gbk("，学生共") + text::fromInteger(students) +
               gbk("名，") + gbk(free == 0 ? "两者必须相等" : "不能超过学生人数");
    }
    return {};
}

}  // namespace

RulesEditor::RulesEditor(std::filesystem::path file, const ui::ReportList& staging, std::int32_t lastClassCount,
                         std::vector<ui::BalanceItem> items)
    : m_file(std::move(file)),
      m_lastClassCount(lastClassCount),
      m_students(staging.rowCount()),
      m_items(std::move(items)) {
    // The roster is read here once and not kept, so later changes to it do not reach this object.
    // try_emplace leaves an existing name alone when a number comes up again, though m_students
    // still counts that row.
    for (int row = 0; row < staging.rowCount(); ++row) {
        m_names.try_emplace(std::string(staging.cellText(row, 0)), staging.cellText(row, 1));
    }
}

std::vector<ui::BalanceItem> RulesEditor::balanceItems() const { return m_items; }

std::string RulesEditor::filePath() const { return core::gbkFromPath(m_file); }

// Without an earlier division the input box starts at 2.
std::string RulesEditor::classCount() const {
    return m_lastClassCount > 0 ? text::fromInteger(m_lastClassCount) : std::string("2");
}

ui::RulesPages RulesEditor::pages() const {
    const DivisionRules rules = readRules(m_file);
    ui::RulesPages pages;
    for (const Lock& lock : rules.locks) {
        pages.locks.push_back({lock.number, text::fromInteger(lock.classNumber)});
    }
    // The key travels with the row, so that groupSection can save an edited group under the key it
    // already had.
    for (const StudentGroup& group : rules.groups.together) {
        pages.together.push_back({group.key, joined(group.numbers)});
    }
    for (const StudentGroup& group : rules.groups.apart) {
        pages.apart.push_back({group.key, joined(group.numbers)});
    }
    return pages;
}

// nullopt means that the roster lacks the number, which differs from a student whose name is
// empty.
std::optional<std::string> RulesEditor::nameOf(std::string_view number) const {
    const auto found = m_names.find(std::string(number));
    if (found == m_names.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<std::pair<std::string, std::optional<std::string>>> RulesEditor::groupMembers(
    std::string_view numbers) const {
    std::vector<std::pair<std::string, std::optional<std::string>>> members;
    for (std::string& number : splitGroupNumbers(numbers)) {
        // The name must be looked up before the number is moved into the result.
        auto name = nameOf(number);
        members.emplace_back(std::move(number), std::move(name));
    }
    return members;
}

std::string RulesEditor::drawNumber() {
    // Short enough to be read out at a public draw, from the system's random source.
    std::random_device source;
    // The draw starts at 1 and has at most eight digits; accept() takes a wider range when the
    // number is typed by hand.
    std::uniform_int_distribution<std::uint64_t> draw(1, 99'999'999);
    return std::to_string(draw(source));
}

std::string RulesEditor::accept(std::string_view classCountText, std::string_view drawText, const ui::RulesPages& pages,
                                ui::BalancedChoice& choice, const ui::BalancePage& balance) {
    // Only the characters are checked here. A text such as "-3" passes and is judged as a number
    // by balancedClassCountProblem below.
    if (classCountText.find_first_not_of("0123456789-") != std::string_view::npos) {
        return gbk("班级数量只能是整数");
    }
    const std::int32_t classCount = text::toInteger(classCountText);
    if (std::string problem = ui::balancedClassCountProblem(classCount, m_students); !problem.empty()) {
        return problem;
    }

    // Stays nullopt for a blank field, so that no number given can be told from the number 0.
    std::optional<std::uint64_t> draw;
    if (const std::string digits = trimmed(drawText); !digits.empty()) {
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // from_chars stops at the first character that is no digit, so `end` exposes "12a", and a
        // value past 64 bits comes back as an error.
        if (error != std::errc() || end != digits.data() + digits.size() || digits.front() == '-' ||
            digits.front() == '+') {
            return gbk("摇号号码必须是0到18446744073709551615之间的整数，或者留空");
        }
        draw = value;
    }

    const std::string lockPage = gbk("指定班级");
    Entries locks;
    std::unordered_map<std::string, std::size_t> lockedAt;  // 学号 → row
    // Counts the locks kept, while i counts the rows on screen. If rows 0 and 2 are filled and row
    // 1 is blank, the locks take slots 0 and 1 without a gap, yet a message about the second one
    // says 第3.
    std::size_t slot = 0;
    for (std::size_t i = 0; i < pages.locks.size(); ++i) {
        const ui::LockRow& row = pages.locks[i];
        const std::string number = trimmed(row.number);
        const std::string classText = trimmed(row.classText);
        if (number.empty() && classText.empty()) {
            continue;
        }
        const std::string where = lockPage + rowText(i) + gbk("行：");
        // Tested after blank rows are passed over, so only a filled row beyond the limit is
        // refused.
        if (slot == kLockSlots) {
            return where + gbk("最多只能指定") + std::to_string(kLockSlots) + gbk("个学生的班级");
        }
        if (number.empty()) {
            return where + gbk("缺少学号");
        }
        const bool digits = !classText.empty() && classText.find_first_not_of("0123456789") == std::string::npos;
        // Text that is not all digits becomes 0, which the range test below refuses along with
        // classes that are too high.
        const std::int32_t cls = digits ? text::toInteger(classText) : 0;
        if (cls < 1 || cls > classCount) {
            return where + gbk("班级必须是1到") + std::to_string(classCount) + gbk("之间的整数");
        }
        // The map holds the row and not the slot, so the message can point to the row where the
        // number was first used.
        if (const auto [at, fresh] = lockedAt.try_emplace(number, i); !fresh) {
            return where + gbk("学号") + number + gbk("已在") + rowText(at->second) + gbk("行指定");
        }
        // Number and class are two entries tied together only by the slot in their keys, so both
        // must be added before the slot moves on.
        locks.emplace_back(lockKey(slot), number);
        locks.emplace_back(lockClassKey(slot), text::fromInteger(cls));
        ++slot;
    }

    // Each page has its own entries and its own set of keys, so the same key may appear in both
    // sections.
    Entries together, apart;
    if (std::string why = groupSection(pages.together, gbk("同班"), together); !why.empty()) {
        return why;
    }
    if (std::string why = groupSection(pages.apart, gbk("分开"), apart); !why.empty()) {
        return why;
    }
    std::vector<std::int32_t> sizes;
    if (std::string why = classSizesOf(balance.classSizes, classCount, m_students, sizes); !why.empty()) {
        return why;
    }
    // Everything that can refuse the input comes before this call, because it changes the file.
    if (std::string why = saveRules(m_file, locks, together, apart); !why.empty()) {
        return why;
    }
    choice.classCount = std::string(classCountText);
    choice.drawNumber = draw;
    // A page without items falls back on the roster's items given to the constructor.
    choice.items = balance.items.empty() ? m_items : balance.items;
    choice.classSizes = std::move(sizes);
    return {};
}

}  // namespace quorvel::rules
