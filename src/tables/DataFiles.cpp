/*
 * Names the data files under one folder, fills in the missing ones at start-up and finds the
 * folder of the executable. Creation first clears leftovers, then runs the same steps for each
 * file, and a failure goes into the report without stopping the rest. Content is passed as a
 * function, so an image is built only for a file that is about to be written.
 */
#include "tables/DataFiles.h"

#include <string_view>
#include <system_error>

#include "platform/WindowsHeaders.h"
#include "platform/files/LeftoverFiles.h"
#include "tables/TableFile.h"

namespace quorvel::tables {
namespace {

// What every table file's name ends in; the table store's temporary files add ".PID.N.tmp" to it.
constexpr std::string_view kTableFileSuffix = ".edb";

}  // namespace

std::filesystem::path DataPaths::division() const { return directory / "fenban.edb"; }
std::filesystem::path DataPaths::roster() const { return directory / "xinxi.edb"; }
std::filesystem::path DataPaths::staged() const { return directory / "banji.edb"; }
std::filesystem::path DataPaths::extras() const { return directory / "fujia.edb"; }
std::filesystem::path DataPaths::templateWorkbook() const {
    // The u8 literal tells path that the name is UTF-8, so it is converted to the platform's own
    // form whatever the narrow code page is.
    return directory / std::filesystem::path(u8"学生名册模板.xls");
}

DataFilesReport createMissingDataFiles(const DataPaths& paths, const std::function<std::string()>& templateImage,
                                       std::optional<DiskSpace> space) {
    DataFilesReport report;
    report.removedLeftovers = files::removeLeftoverTemporaries(paths.directory, kTableFileSuffix);
    // Points into this function's own copy of `space`, and every createFile call gets the same
    // pointer; null when the caller gave none.
    DiskSpace* budget = space ? &*space : nullptr;
    auto create = [&](const std::filesystem::path& path, const std::function<std::string()>& image) {
        std::error_code code;
        // Checked before the image is built, so that an existing workbook costs nothing.
        if (std::filesystem::symlink_status(path, code).type() != std::filesystem::file_type::not_found && !code) {
            return;
        }
        // A missing function and one that returns nothing both end in the failure below.
        const std::string bytes = image ? image() : std::string();
        if (bytes.empty()) {
            report.failures.push_back(displayPath(path) + ": no content to write");
            return;
        }
        std::string error;
        switch (createFile(path, bytes, error, budget)) {
            case CreateResult::Created:
                report.created.push_back(path);
                break;
            // Something took the name after the check above; it is kept and is neither a creation
            // nor a failure.
            case CreateResult::Exists:
                break;
            case CreateResult::Failed:
                report.failures.push_back(error);
                break;
        }
    };
    create(paths.division(), [] { return emptyTableImage(divisionSchema()); });
    create(paths.roster(), [] { return emptyTableImage(rosterSchema()); });
    create(paths.staged(), [] { return emptyTableImage(stagedSchema()); });
    create(paths.templateWorkbook(), templateImage);
    return report;
}

std::filesystem::path programDirectory(const char* argv0) {
    std::error_code code;
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            break;
        }
        // A path that does not fit is cut and its length equals the buffer size, so only a smaller
        // length is complete. The buffer doubles from 260 up to 33280, and after that try the loop
        // gives up.
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer).parent_path();
        }
        if (buffer.size() >= 32768) {
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
#else
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", code);
    // If the link cannot be read or its target is not absolute, control falls through to argv0.
    if (!code && executable.is_absolute()) {
        return executable.parent_path();
    }
#endif
    if (argv0 == nullptr || *argv0 == '\0') {
        return std::filesystem::current_path(code);
    }
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(argv0), code);
    // Normalized before the parent is taken: "./bin/../app" started in /srv becomes /srv/app and
    // gives /srv. If no absolute path can be formed, argv0 is used as it stands.
    return (code ? std::filesystem::path(argv0) : absolute).lexically_normal().parent_path();
}

}  // namespace quorvel::tables
