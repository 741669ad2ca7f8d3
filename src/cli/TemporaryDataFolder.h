#pragma once
// The data folder of a check (fingerprint, verify): a roster is imported there, never into the user's.

#include <filesystem>

namespace quorvel::batch {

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
