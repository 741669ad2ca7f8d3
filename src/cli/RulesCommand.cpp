/*
 * Writes the division rules to a stream as tab-separated lines, from the rules file named or else
 * the default one. A named file is checked first, so an unreadable one ends the run before
 * anything reaches the output. Locks come before groups, and the stream's state is looked at once,
 * at the end.
 */
#include "cli/RulesCommand.h"

#include <system_error>

#include "cli/ExitStatus.h"
#include "cli/Output.h"
#include "core/Paths.h"
#include "rules/DivisionRules.h"
#include "rules/RulesFile.h"

namespace quorvel::batch {

bool namedRulesReadable(const std::optional<std::filesystem::path>& rulesFile, std::ostream& err) {
    if (rulesFile) {
        if (const std::string why = rules::unreadableRulesFile(*rulesFile); !why.empty()) {
            err << "quorvel-cli: " << oneLine(why) << '\n';
            return false;
        }
    }
    return true;
}

int runRules(const std::optional<std::filesystem::path>& rulesFile, std::ostream& out, std::ostream& err) {
    if (!namedRulesReadable(rulesFile, err)) {
        return kFailure;
    }
    // Only a named file is refused when unreadable; a default file that does not exist still goes
    // on to readRules, with its line marked "absent".
    const std::filesystem::path file = rulesFile.value_or(rules::defaultRulesFile());
    std::error_code error;
    // With the error_code, a failed lookup counts as absent instead of throwing.
    out << "file\t" << escapeForLine(core::utf8FromPath(file))
        << (std::filesystem::exists(file, error) ? "" : "\tabsent") << '\n';
    const rules::DivisionRules inForce = rules::readRules(file);
    for (const rules::Lock& lock : inForce.locks) {
        out << "lock\t" << cellAsLine(lock.key) << '\t' << cellAsLine(lock.number) << '\t' << lock.classNumber << '\n';
    }
    for (const auto& [kind, groups] :
         {std::pair{"together", &inForce.groups.together}, std::pair{"apart", &inForce.groups.apart}}) {
        for (const rules::StudentGroup& group : *groups) {
            std::string numbers;
            for (const std::string& number : group.numbers) {
                numbers += (numbers.empty() ? "" : ",") + number;
            }
            out << kind << '\t' << cellAsLine(group.key) << '\t' << cellAsLine(numbers) << '\n';
        }
    }
    // Flushing first brings out a write error still hidden in the buffer, which the test below
    // would otherwise miss.
    out.flush();
    if (!out) {
        err << "quorvel-cli: cannot write the rules to standard output\n";
        return kFailure;
    }
    return kSuccess;
}

}  // namespace quorvel::batch
