#pragma once
// The division rules as the rules file holds them, and the one place that reads and writes its
// sections: [zd], the manual class assignments (lock slots a…v naming a 学号, a1…v1 its class), and
// [together] and [apart], the groups of students kept in one class or in different classes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/BalancedDialog.h"

namespace quorvel::ini {
class ProfileFile;
}

namespace quorvel::rules {

inline constexpr std::string_view kLockSection = "zd";
inline constexpr std::string_view kTogetherSection = "together";
inline constexpr std::string_view kApartSection = "apart";

// The lock slots of section zd: the dialog's limit on locks is the number of slots.
inline constexpr std::size_t kLockSlots = ui::kMaxLocks;

// The key of slot `index` (0 → "a", 21 → "v"), and the key of its class (0 → "a1").
std::string lockKey(std::size_t index);
std::string lockClassKey(std::size_t index);

// One slot as the file holds it: both values as read, empty when absent.
struct LockSlot {
    std::string number;     // 学号, GBK
    std::string classText;  // the class as written
};
using LockSlots = std::array<LockSlot, kLockSlots>;

// Every slot of the file as `file` found it at its last refresh().
LockSlots lockSlotsAsParsed(const ini::ProfileFile& file);
// Every slot of the file as it is now; all empty for an absent file.
LockSlots readLockSlots(const std::filesystem::path& file);

struct Lock {
    std::string key;               // "a"…"v"
    std::string number;            // 学号, GBK
    std::int32_t classNumber = 0;  // the paired key a1…v1 by the text-to-integer conversion
};

struct StudentGroup {
    std::string key;                   // the key that holds the group in the rules file, GBK
    std::vector<std::string> numbers;  // 学号 as written, each once
};

// The keep-together and keep-apart groups of the rules file (sections together and apart).
struct GroupRules {
    std::vector<StudentGroup> together;
    std::vector<StudentGroup> apart;
};

struct DivisionRules {
    // The slots with a 学号, in key order; a slot whose 学号 an earlier slot already names is left
    // out, as the class assignment never reaches it.
    std::vector<Lock> locks;
    GroupRules groups;
};

// The rules of `file` as the plain and the balanced division read them; none for an absent file.
DivisionRules readRules(const std::filesystem::path& file);

// The 学号 of one group value: separated by "," or "，" or blanks (ASCII blank, tab, full-width
// blank); empty pieces are dropped and a repeated 学号 is kept once.
std::vector<std::string> splitGroupNumbers(std::string_view value);

// Reads both group sections of the rules file (in file order); an absent file gives no groups. Every
// key line is a group, a repeated key and a key of a repeated section included.
GroupRules readGroupRules(const std::filesystem::path& file);

using Entries = std::vector<std::pair<std::string, std::string>>;  // key, value; GBK

// Rewrites all three sections with these entries (locks as key a…v / a1…v1 pairs, groups as key and
// "," joined 学号) and nothing else of the file. Empty on success, else why not (GBK, one line).
std::string saveRules(const std::filesystem::path& file, const Entries& locks, const Entries& together,
                      const Entries& apart);

// Gives each slot of `changed` (index, value) its value in section zd, the rest of the section kept:
// a key already there (in any ASCII case) keeps its place, a new one follows, and a slot emptied loses
// both keys. Empty on success, else why not (GBK, one line).
std::string saveLockSlots(const std::filesystem::path& file,
                          const std::vector<std::pair<std::size_t, LockSlot>>& changed);

}  // namespace quorvel::rules
