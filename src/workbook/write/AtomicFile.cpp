/*
 * Replaces a target file through files::replaceFile() and turns the outcome into a WriteResult
 * with a reason in Chinese for the user. The content comes either from a callback that fills a
 * temporary file or from bytes in memory. Both ways end in outcome(), which maps the step reached
 * to a WriteError and words the error code through systemReason(), except when the callback itself
 * failed and its own result is returned.
 */
#include "workbook/write/AtomicFile.h"

#include <cerrno>
#include <optional>
#include <string>

#include "platform/WindowsHeaders.h"
#include "platform/files/AtomicFile.h"

namespace quorvel::workbook {
namespace fs = std::filesystem;
namespace {

// A missing file name and a failed creation share CannotCreate; outcome() tells them apart by the
// reason text. The return after the switch covers a value outside the listed steps.
WriteError writeErrorOf(files::ReplaceStep step) {
    switch (step) {
        case files::ReplaceStep::Replaced:
            return WriteError::None;
        case files::ReplaceStep::NoFileName:
        case files::ReplaceStep::Create:
            return WriteError::CannotCreate;
        case files::ReplaceStep::FolderMissing:
            return WriteError::FolderMissing;
        case files::ReplaceStep::TargetIsDirectory:
            return WriteError::TargetIsDirectory;
        case files::ReplaceStep::Write:
            return WriteError::CannotWrite;
        case files::ReplaceStep::Replace:
            return WriteError::CannotReplace;
    }
    return WriteError::CannotWrite;
}

WriteResult outcome(const fs::path& target, const files::ReplaceResult& replaced) {
    WriteResult result;
    result.path = target;
    result.error = writeErrorOf(replaced.step);
    if (replaced.step == files::ReplaceStep::NoFileName) {
        // This reason is fixed text and does not depend on an error code. For a missing folder or
        // a target that is a directory the reason stays empty, as the error kind already says it.
        result.reason = "没有文件名";
    } else if (replaced.step != files::ReplaceStep::FolderMissing &&
               replaced.step != files::ReplaceStep::TargetIsDirectory && replaced.code) {
        result.reason = systemReason(replaced.code);
    }
    return result;
}

}  // namespace

// Each branch of the Windows switch returns, so there the portable table below serves only codes
// of other categories, such as those made from std::errc.
std::string systemReason(const std::error_code& error) {
#ifdef _WIN32
    // Windows' own codes, whose system texts come in the ANSI code page of the machine's language.
    if (error.category() == std::system_category()) {
        switch (error.value()) {
            case ERROR_SHARING_VIOLATION:
            case ERROR_LOCK_VIOLATION:
            case ERROR_USER_MAPPED_FILE:
                return "文件正被其他程序使用（例如在 Excel 或 WPS 中打开着），请关闭后再试";
            case ERROR_ACCESS_DENIED:
                return "没有写入权限";
            case ERROR_DISK_FULL:
            case ERROR_HANDLE_DISK_FULL:
                return "磁盘空间不足";
            case ERROR_WRITE_PROTECT:
                return "文件系统是只读的";
            case ERROR_PATH_NOT_FOUND:
            case ERROR_FILE_NOT_FOUND:
                return "文件夹不存在";
            case ERROR_FILENAME_EXCED_RANGE:
                return "文件名太长";
            default:
                // Gives the number instead of the system's text, whose encoding depends on the
                // machine.
                return "Windows 错误 " + std::to_string(error.value());
        }
    }
#endif
    // Maps a platform code to its portable condition, so ENOSPC from the system matches
    // std::errc::no_space_on_device in the table.
    const std::error_condition condition = error.default_error_condition();
#ifdef EDQUOT
    // std::errc has no name for an exceeded quota, so the raw errno value is compared, where the
    // platform defines it.
    if (condition == std::error_condition(EDQUOT, std::generic_category())) {
        return "超出了磁盘配额";
    }
#endif
    const std::pair<std::errc, const char*> reasons[] = {
        {std::errc::no_space_on_device, "磁盘空间不足"},
        {std::errc::file_too_large, "文件超出了允许的大小"},
        {std::errc::permission_denied, "没有写入权限"},
        {std::errc::operation_not_permitted, "没有写入权限"},
        {std::errc::read_only_file_system, "文件系统是只读的"},
        {std::errc::no_such_file_or_directory, "文件夹不存在"},
        {std::errc::not_a_directory, "路径中有一部分不是文件夹"},
        {std::errc::is_a_directory, "目标是一个文件夹"},
        {std::errc::filename_too_long, "文件名太长"},
        {std::errc::io_error, "读写设备出错"},
        {std::errc::device_or_resource_busy, "文件正被占用"},
    };
    for (const auto& [code, reason] : reasons) {
        if (condition == code) {
            return reason;
        }
    }
    // A code outside the table falls back to its category's own message.
    return error.message();
}

WriteResult replaceFile(const fs::path& target, const FillTemporary& fill) {
    // The writer's own result, which says more than an error code when it is the fill that failed.
    std::optional<WriteResult> filled;
    const files::ReplaceResult replaced = files::replaceFile(target, [&](files::TemporaryFile& temp) {
        filled = fill(temp.path());
        // io_error only signals that the fill failed; the real cause stays in `filled`.
        return filled->ok() ? std::error_code{} : std::make_error_code(std::errc::io_error);
    });
    if (filled && !filled->ok() && replaced.step == files::ReplaceStep::Write) {
        // The callback was given the temporary file's path, so the result is pointed back at the
        // file the caller asked for.
        filled->path = target;
        return *filled;
    }
    return outcome(target, replaced);
}

// With no callback there is no writer's result to prefer, so the step and code alone decide the
// outcome.
WriteResult writeFileAtomically(const fs::path& target, std::string_view bytes) {
    return outcome(target, files::replaceFile(target, bytes));
}

}  // namespace quorvel::workbook
