#include "cli/FingerprintCommand.h"

#include <atomic>
#include <system_error>

#include "cli/DivideCommand.h"
#include "cli/ExitStatus.h"
#include "cli/RecordSteps.h"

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
}

TemporaryDataFolder::~TemporaryDataFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

int runFingerprint(const DivideOptions& options, std::ostream& out, std::ostream& err) {
    const TemporaryDataFolder folder;
    DivideOptions imported = options;
    imported.dataDirectory = folder.path();
    return runDivision(
        imported, folder.path(), err, RunUntil::Imported, [&](core::CommandContext& context, std::size_t) {
            std::string error;
            const std::optional<RunFingerprints> fingerprints = takeFingerprints(context, error);
            if (!fingerprints) {
                err << "quorvel-cli: no fingerprint: " << error << '\n';
                return static_cast<int>(kFailure);
            }
            out << "名册指纹：" << fingerprints->roster << '\n' << "名册人数：" << fingerprints->rosterRows << '\n';
            out.flush();
            return out ? static_cast<int>(kSuccess) : static_cast<int>(kFailure);
        });
}

}  // namespace quorvel::batch
