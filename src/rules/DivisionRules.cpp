/*
 * Reads lock slots and student groups from a rules file and writes them back. readRules combines
 * readLockSlots, whose raw slots it filters into locks, with readGroupRules; each of the two opens
 * its own ProfileFile. Both save functions hand lists of section entries to saveRuleSections and
 * return its message, so saveLockSlots first loads the present entries of its section and edits
 * that list.
 */
#include "rules/DivisionRules.h"

#include <algorithm>
#include <unordered_set>

#include "platform/ini/Profile.h"
#include "rules/RulesFile.h"
#include "text/AsciiCase.h"
#include "text/Convert.h"
#include "text/Gb18030.h"

namespace quorvel::rules {
namespace {

// Takes one whole character, not a byte. The wide separators are converted to GBK once, to compare
// with GBK values.
bool isSeparator(std::string_view character) {
    static const std::string kWideComma = text::gbk("，");
    static const std::string kWideBlank = text::gbk("　");
    return character == "," || character == " " || character == "\t" || character == kWideComma ||
           character == kWideBlank;
}

// Sets `key` to `value` among `entries`, found in any ASCII case; an empty value removes the key.
void setEntry(Entries& entries, const std::string& key, const std::string& value) {
    // Only the entry's key is lowered, so `key` itself must come in lowercase, as lockKey makes
    // it.
    const auto at = std::find_if(entries.begin(), entries.end(),
                                 [&](const auto& entry) { return text::asciiLowered(entry.first) == key; });
    if (value.empty()) {
        if (at != entries.end()) {
            entries.erase(at);
        }
    } else if (at != entries.end()) {
        // Changes the value alone, which keeps the key's spelling as well as its place.
        at->second = value;
    } else {
        entries.emplace_back(key, value);
    }
}

}  // namespace

// There is no range check: index must be below kLockSlots.
std::string lockKey(std::size_t index) { return std::string(1, static_cast<char>('a' + index)); }

std::string lockClassKey(std::size_t index) { return lockKey(index) + "1"; }

LockSlots lockSlotsAsParsed(const ini::ProfileFile& file) {
    LockSlots slots;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        slots[i] = {file.readAsParsed(kLockSection, lockKey(i)), file.readAsParsed(kLockSection, lockClassKey(i))};
    }
    return slots;
}

LockSlots readLockSlots(const std::filesystem::path& file) {
    ini::ProfileFile profile(file);
    // Must come before lockSlotsAsParsed, which sees only what the last refresh found.
    profile.refresh();
    return lockSlotsAsParsed(profile);
}

DivisionRules readRules(const std::filesystem::path& file) {
    DivisionRules rules;
    const LockSlots slots = readLockSlots(file);
    std::unordered_set<std::string> named;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const LockSlot& slot = slots[i];
        // The first slot wins even if the classes differ: with a=1001, a1=2, b=1001, b1=3, only
        // the lock to class 2 remains.
        if (slot.number.empty() || !named.insert(slot.number).second) {
            continue;
        }
        rules.locks.push_back({lockKey(i), slot.number, text::toInteger(slot.classText)});
    }
    rules.groups = readGroupRules(file);
    return rules;
}

std::vector<std::string> splitGroupNumbers(std::string_view value) {
    std::vector<std::string> numbers;
    std::string current;
    // Runs at each separator and once after the last character. Skipping an empty piece absorbs
    // doubled separators, and the search keeps first appearances in order: "12,,7 12" gives 12 and
    // 7.
    const auto endNumber = [&] {
        if (!current.empty() && std::find(numbers.begin(), numbers.end(), current) == numbers.end()) {
            numbers.push_back(current);
        }
        current.clear();
    };
    for (std::size_t at = 0; at < value.size();) {
        // Steps by whole characters because the two bytes of a wide comma can also meet at the
        // border of two neighbouring GBK characters.
        const std::size_t length = text::characterLength(value, at);
        const std::string_view character = value.substr(at, length);
        if (isSeparator(character)) {
            endNumber();
        } else {
            current.append(character);
        }
        at += length;
    }
    endNumber();
    return numbers;
}

GroupRules readGroupRules(const std::filesystem::path& file) {
    ini::ProfileFile profile(file);
    GroupRules rules;
    for (const auto& [key, value] : profile.everyEntry(kTogetherSection)) {
        // A value made only of separators still adds a group, with no numbers in it.
        rules.together.push_back({key, splitGroupNumbers(value)});
    }
    for (const auto& [key, value] : profile.everyEntry(kApartSection)) {
        rules.apart.push_back({key, splitGroupNumbers(value)});
    }
    return rules;
}

std::string saveRules(const std::filesystem::path& file, const Entries& locks, const Entries& together,
                      const Entries& apart) {
    return saveRuleSections(file, {{std::string(kLockSection), locks},
                                   {std::string(kTogetherSection), together},
                                   {std::string(kApartSection), apart}});
}

std::string saveLockSlots(const std::filesystem::path& file,
                          const std::vector<std::pair<std::size_t, LockSlot>>& changed) {
    ini::ProfileFile profile(file);
    Entries entries = profile.entries(kLockSection);
    // Applied in order, so the last value for a repeated index stands. The two keys are set
    // independently: a slot with a number but an empty classText loses only its class key.
    for (const auto& [index, slot] : changed) {
        setEntry(entries, lockKey(index), slot.number);
        setEntry(entries, lockClassKey(index), slot.classText);
    }
    return saveRuleSections(file, {{std::string(kLockSection), entries}});
}

}  // namespace quorvel::rules
