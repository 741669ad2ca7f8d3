/*
 * Wraps the platform layer's atomic file writing for the table store, turning its result codes
 * into the store's own results and one-line error texts. Both ways of writing build their message
 * through the same helper, and `error` is assigned only on failure, so a caller must judge by the
 * return value and not by the text.
 */
#include "tables/SafeFile.h"

namespace quorvel::tables {
namespace {

std::string failure(const std::filesystem::path& target, const char* what, const std::error_code& code) {
    return displayPath(target) + ": " + what + ": " + code.message();
}

}  // namespace

bool replaceFile(const std::filesystem::path& target, std::string_view bytes, std::string& error, DiskSpace* space) {
    return replaceFile(target, bytes, {}, error, space);
}

bool replaceFile(const std::filesystem::path& target, std::string_view head, std::string_view rest, std::string& error,
                 DiskSpace* space) {
    const files::ReplaceResult result = files::replaceFile(
        target,
        [&](files::TemporaryFile& file) {
            std::error_code code = file.write(head);
            // An error from the first piece skips the second and is handed back as the outcome; an
            // empty second piece costs no write.
            return code || rest.empty() ? code : file.write(rest);
        },
        space);
    if (!result.ok()) {
        error = failure(
            target,
            result.step == files::ReplaceStep::Replace ? "cannot replace the old file" : "cannot write the new file",
            result.code);
    }
    return result.ok();
}

CreateResult createFile(const std::filesystem::path& target, std::string_view bytes, std::string& error,
                        DiskSpace* space) {
    const files::CreateResult result = files::createFile(target, bytes, space);
    switch (result.status) {
        case files::CreateStatus::Created:
            return CreateResult::Created;
        case files::CreateStatus::Exists:
            return CreateResult::Exists;
        case files::CreateStatus::Failed:
            // Leaves the switch for the shared failure path below; Exists returned earlier,
            // without an error text.
            break;
    }
    error = failure(target, "cannot create the file", result.code);
    return CreateResult::Failed;
}

}  // namespace quorvel::tables
