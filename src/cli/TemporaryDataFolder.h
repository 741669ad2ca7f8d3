#pragma once
// The data folder of a check (fingerprint, verify): a roster is imported there, never into the user's.

#include <filesystem>

namespace quorvel::batch {

// A data folder of the run's own under the system's temporary folder, removed with everything in it
// when this goes. Its name ends in random characters and only its owner may read it (it holds the
// roster); on POSIX it is also removed when the run is ended by SIGINT (Ctrl+C), SIGTERM or SIGHUP,
// and it holds a lock for as long as its run lives, so that a later run clears the folders of runs
// that were killed outright (SIGKILL, a power cut) and leaves those of runs still going alone.
class TemporaryDataFolder {
public:
    TemporaryDataFolder();
    ~TemporaryDataFolder();
    TemporaryDataFolder(const TemporaryDataFolder&) = delete;
    TemporaryDataFolder& operator=(const TemporaryDataFolder&) = delete;

    // Empty when no folder could be made.
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    int m_lock = -1;
};

// The name every such folder's starts with, under the system's temporary folder.
inline constexpr const char* kTemporaryFolderPrefix = "quorvel-check-";

// Removes the folders of earlier runs under `base` that no live run holds (their lock free, or of the
// first version's "quorvel-check-PID-N" names, their process gone); only folders of this user's.
// Returns how many were removed.
int removeLeftoverCheckFolders(const std::filesystem::path& base);

}  // namespace quorvel::batch
