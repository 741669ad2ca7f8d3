#pragma once
// quorvel-cli fingerprint ROSTER: the roster's fingerprint as a division would take it, and its row
// count. The roster is imported into a temporary data folder (removed afterwards), never the user's.
// Standard output: "名册指纹：" and the 8 groups of hex digits, then "名册人数：N" (UTF-8, LF).
// Exit status: 0; 1 when the roster cannot be read or imported or libcrypto cannot be used.

#include <filesystem>
#include <ostream>

#include "cli/Options.h"

namespace quorvel::batch {

int runFingerprint(const DivideOptions& options, std::ostream& out, std::ostream& err);

}  // namespace quorvel::batch
