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

// A data folder of the run's own under the system's temporary folder, removed with everything in it
// when this goes.
class TemporaryDataFolder {
public:
    TemporaryDataFolder();
    ~TemporaryDataFolder();
    TemporaryDataFolder(const TemporaryDataFolder&) = delete;
    TemporaryDataFolder& operator=(const TemporaryDataFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace quorvel::batch
