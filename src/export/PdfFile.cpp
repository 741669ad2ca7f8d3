/*
 * Turns the outcome of a PDF rendering into a write result: bytes go to the atomic file writer,
 * missing bytes become a CannotWrite failure and `target` is left alone.
 */
#include "export/PdfFile.h"

#include "workbook/write/AtomicFile.h"

namespace quorvel::exporting {

workbook::WriteResult savePdf(const std::optional<std::string>& bytes, const std::string& reason,
                              const std::filesystem::path& target) {
    if (!bytes) {
        workbook::WriteResult result;
        result.error = workbook::WriteError::CannotWrite;
        result.path = target;
        result.reason = reason;
        return result;
    }
    return workbook::writeFileAtomically(target, *bytes);
}

}  // namespace quorvel::exporting
