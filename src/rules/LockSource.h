#pragma once
// Section zd of the rules file as the class assignment reads it while a division runs: one key at a
// time, since the file may change meanwhile.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace quorvel::rules {

// Reads one key of section zd ("" when absent). Called once per key and row; refresh() is called once
// before each row.
class LockSource {
public:
    virtual ~LockSource() = default;
    virtual void refresh() {}
    virtual std::string read(std::string_view key) = 0;
    // The values of a…v and then a1…v1 as read() gives them now, when the source holds them: a
    // division then compares each 学号 without a copy of every key's value. nullptr: ask read().
    virtual const std::string* heldValues() const { return nullptr; }
};

// The lock source over the rules file, refreshed when the file changes.
std::unique_ptr<LockSource> rulesFileLocks(const std::filesystem::path& file);

}  // namespace quorvel::rules
