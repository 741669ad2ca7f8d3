#pragma once
// What the balanced division asks before it divides: the class count, an optional draw number and the
// division rules of the rules file, in three pages — 指定班级 (学号 → 班级), 同班 (groups that share a
// class) and 分开 (groups whose members go to different classes). The front end (the Qt dialog, a
// scripted test user) shows and edits the texts; the model behind this interface checks and saves
// them. Every text is GBK.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::ui {

// The slots of section zd: keys a…v hold a 学号, a1…v1 its class.
inline constexpr std::size_t kMaxLocks = 22;

struct LockRow {
    std::string number;     // 学号
    std::string classText;  // 班级, as typed
};

struct GroupRow {
    std::string key;      // the group's key in the file; empty for a group the user added
    std::string numbers;  // 学号 separated by commas or blanks, as typed
};

struct RulesPages {
    std::vector<LockRow> locks;
    std::vector<GroupRow> together;
    std::vector<GroupRow> apart;
};

// An extra column of the roster that the balanced division can even (page 均衡项目): a subject, whose
// class averages it evens, or a category, each of whose values it spreads evenly over the classes.
struct BalanceItem {
    std::string title;  // the column's title
    bool subject = true;
    bool chosen = true;
};

// The page 均衡项目 as the user leaves it.
struct BalancePage {
    std::vector<BalanceItem> items;       // with their ticks
    std::vector<std::string> classSizes;  // 人数 of classes 1, 2, … as typed; blank: shares the rest
};

struct BalancedChoice {
    // As typed at the class-count prompt; nullopt keeps the requested class count (the input box's cancel).
    std::optional<std::string> classCount;
    std::optional<std::uint64_t> drawNumber;
    std::vector<BalanceItem> items;         // every extra column with its tick
    std::vector<std::int32_t> classSizes;  // classes 1…N, 0 for one that shares the rest; empty: none set
};

class BalancedDialogModel {
public:
    virtual ~BalancedDialogModel() = default;

    // The rules file, for display.
    virtual std::string filePath() const = 0;
    // The class count the dialog opens with: the one the last division used, "2" before any.
    virtual std::string classCount() const = 0;
    // The pages as the rules file holds them now.
    virtual RulesPages pages() const = 0;
    // The 姓名 of the 学号 in the current roster (the staging list); nullopt when no student has it.
    virtual std::optional<std::string> nameOf(std::string_view number) const = 0;
    // Each 学号 of a group text, with its 姓名 or nullopt when it is not in the roster.
    virtual std::vector<std::pair<std::string, std::optional<std::string>>> groupMembers(
        std::string_view numbers) const = 0;
    // A fresh draw number from the system's random source, as its text.
    virtual std::string drawNumber() = 0;
    // The roster's fingerprint (8 groups of 8 hex digits, or why it cannot be taken), shown beside the draw
    // number so that what is announced with the number names the roster it is drawn for (GBK).
    virtual std::string rosterFingerprint() const { return {}; }
    // The roster's extra columns, every one chosen (the page 均衡项目); none for a six-column roster.
    virtual std::vector<BalanceItem> balanceItems() const { return {}; }
    // 确定: checks everything and saves the pages. Empty on success, with `choice` filled; otherwise
    // the first problem, one line naming the page and the row, and nothing is saved.
    virtual std::string accept(std::string_view classCount, std::string_view drawNumber, const RulesPages& pages,
                               BalancedChoice& choice, const BalancePage& balance = {}) = 0;
};

// The class-count prompt of both divisions: "请输入要分的班级数量（整数）".
std::string classCountPrompt();

// The most classes a division makes. More is no school's class count but a slip of the finger, and
// would build millions of summary lines.
inline constexpr std::int32_t kMostClasses = 10000;

// Why the balanced division cannot make `count` classes of `students` students (GBK, one sentence that
// names the count), or empty: it needs 2 to kMostClasses classes and a student for each. The plain
// division keeps its own rule (1 or less makes 2).
std::string balancedClassCountProblem(std::int32_t count, std::int64_t students);

}  // namespace quorvel::ui
