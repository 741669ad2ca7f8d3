#pragma once
// quorvel-cli: the division of the window, run from the command line on the window's own routines.
// Its commands and options are declared in one table (Options.h), which also writes the usage
// (--help); each command lives in its own file: divide (DivideCommand.h), read (ReadCommand.h),
// rules (RulesCommand.h). Exit status: ExitStatus.h.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "cli/DivideCommand.h"
#include "cli/ExitStatus.h"
#include "cli/FingerprintCommand.h"
#include "cli/Options.h"
#include "cli/Output.h"
#include "cli/ReadCommand.h"
#include "cli/RulesCommand.h"
#include "cli/VerifyCommand.h"

namespace quorvel::batch {

// The whole run: parse, then the command; a usage error is one line on `err` and kUsage.
int runCommandLine(const std::vector<std::string>& arguments, const std::filesystem::path& programDirectory,
                   std::ostream& out, std::ostream& err);

}  // namespace quorvel::batch
