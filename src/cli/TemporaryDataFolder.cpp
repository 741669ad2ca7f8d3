#include "cli/TemporaryDataFolder.h"

#include <atomic>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#define QUORVEL_PROCESS_ID _getpid()
#else
#include <unistd.h>
#define QUORVEL_PROCESS_ID getpid()
#endif

namespace quorvel::batch {

TemporaryDataFolder::TemporaryDataFolder() {
    // The process id and a counter: two runs, or two folders of one run, never share a folder.
    static std::atomic<unsigned> serial{0};
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    m_path = (error ? std::filesystem::path(".") : base) /
             ("quorvel-check-" + std::to_string(QUORVEL_PROCESS_ID) + "-" + std::to_string(serial++));
    // A folder of that name left by a killed run of an earlier process with the same id holds nothing of ours.
    std::filesystem::remove_all(m_path, error);
}

TemporaryDataFolder::~TemporaryDataFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

}  // namespace quorvel::batch
