/*
 * Takes a roster's fingerprint by letting runDivision import it into a temporary folder, then
 * printing from the callback that receives the run's context.
 */
#include "cli/FingerprintCommand.h"

#include "cli/DivideCommand.h"
#include "cli/ExitStatus.h"
#include "cli/RecordSteps.h"
#include "cli/TemporaryDataFolder.h"

namespace quorvel::batch {

int runFingerprint(const DivideOptions& options, std::ostream& out, std::ostream& err) {
    // Declared before the run so that it outlives it; the folder serves as data directory and as
    // program directory.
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
            // Flushing first makes a failed write show in the stream's state, which the status
            // reads.
            out.flush();
            return out ? static_cast<int>(kSuccess) : static_cast<int>(kFailure);
        });
}

}  // namespace quorvel::batch
