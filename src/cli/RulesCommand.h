#pragma once
// quorvel-cli rules: the division rules in force and the file they come from.
//
// Tab-separated UTF-8, one a line: "file", the path and "absent" when there is no such file; then
// "lock", key, 学号, class for each slot of section zd the division reaches; "together" and
// "apart", key and the 学号 joined by "," for each group. The rules come from the rules file
// (rules/RulesFile.h) unless --overrides names another.

#include <filesystem>
#include <optional>
#include <ostream>

namespace quorvel::batch {

// A rules file named on the command line must be there: dividing without the rules the user meant
// would be a silent success. False, with one line on `err`, when `rulesFile` is named and cannot
// be read; true when it can, or when none is named.
bool namedRulesReadable(const std::optional<std::filesystem::path>& rulesFile, std::ostream& err);

// The rules of `rulesFile` (the default rules file when nullopt), as described above.
int runRules(const std::optional<std::filesystem::path>& rulesFile, std::ostream& out, std::ostream& err);

}  // namespace quorvel::batch
