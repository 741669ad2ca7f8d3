#pragma once
// Writing files so that a crash, a full disk or a failed call never leaves a torn one: the new content
// goes to a temporary file in the target's folder (same file system, so the rename is atomic), is
// flushed to the disk, and only then takes the target's name; the folder is flushed last. Readers see
// the old content or the complete new one, never a mix. The table store and the workbook export both
// save through here.
//
// The temporary file is named "<target's name>.<process id>.<serial>.tmp", for example
// "fenban.edb.4711.3.tmp". While it is being written the process holds an exclusive advisory lock on
// it (POSIX), so that a later start can tell the leftovers of a killed run from a file still being
// written (LeftoverFiles.h).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace quorvel::files {

// Stands for the free space of the disk: when given, each write counts down from it and a write that
// does not fit fails as on a full disk, after writing what fitted. Tests use it; the program passes none.
using DiskSpace = std::uintmax_t;

// The temporary file while its content is written, open for writing.
class TemporaryFile {
public:
#ifdef _WIN32
    using Handle = void*;
#else
    using Handle = int;
#endif
    TemporaryFile(std::filesystem::path path, Handle handle, DiskSpace* space)
        : m_path(std::move(path)), m_handle(handle), m_space(space) {}

    const std::filesystem::path& path() const { return m_path; }

    // Appends `bytes`. A writer that needs a path instead (the .xlsx package writer) may recreate the file by
    // path(): the handle stays open on the same file, so the flush still reaches it.
    std::error_code write(std::string_view bytes);

    Handle handle() const { return m_handle; }

private:
    std::filesystem::path m_path;
    Handle m_handle;
    DiskSpace* m_space;
};

// Where a replacement stopped. Every step before Replaced leaves the target as it was and no
// temporary file behind.
enum class ReplaceStep {
    Replaced,           // done
    NoFileName,         // the target names a folder ("dir/")
    FolderMissing,      // the target's folder does not exist or is not a folder
    TargetIsDirectory,  // a folder has the target's name
    Create,             // the temporary file could not be created in the folder
    Write,              // writing, flushing or closing the temporary file failed (a full disk, say)
    Replace,            // the finished file could not take the target's name
};

struct ReplaceResult {
    ReplaceStep step = ReplaceStep::Replaced;
    std::error_code code;  // the system's reason; for the checks before Create a generic one

    bool ok() const { return step == ReplaceStep::Replaced; }
};

// Fills the temporary file; a non-zero code stops the replacement at ReplaceStep::Write with it.
using FillFile = std::function<std::error_code(TemporaryFile&)>;

// Replaces `target` (or creates it) with what `fill` writes. A target that is a symbolic link has the
// file it points to replaced and the link kept (a dangling link is itself replaced); an existing
// file's permission bits are kept.
ReplaceResult replaceFile(const std::filesystem::path& target, const FillFile& fill, DiskSpace* space = nullptr);

// The same with a file holding exactly `bytes`.
ReplaceResult replaceFile(const std::filesystem::path& target, std::string_view bytes, DiskSpace* space = nullptr);

enum class CreateStatus { Created, Exists, Failed };

struct CreateResult {
    CreateStatus status = CreateStatus::Failed;
    std::error_code code;  // for Failed
};

// Creates `target` holding exactly `bytes` only when nothing at all exists under that name (a file,
// even an empty one, a folder, a dangling link): what exists is never opened, read or replaced. The
// file appears whole or not at all.
CreateResult createFile(const std::filesystem::path& target, std::string_view bytes, DiskSpace* space = nullptr);

// The path as UTF-8 text, for messages.
std::string displayPath(const std::filesystem::path& path);

}  // namespace quorvel::files
