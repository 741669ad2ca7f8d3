/*
 * Puts new content into a uniquely named temporary file beside the destination and renames it into
 * place once it has been flushed. replaceFile drives the steps and leaves the writing to a
 * callback; writeFileAtomically supplies one that writes a block of bytes. A scope object owns the
 * temporary file, so a return before the rename closes and deletes it without cleanup code of its
 * own. Failures come back as a WriteResult that carries the caller's path and, where there is an
 * errno, systemReason's text for it.
 */
#include "platform/workbookwriter/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <system_error>

namespace quorvel::workbook {
namespace fs = std::filesystem;
namespace {

// Removes the temporary file and closes its descriptor unless the rename has succeeded.
class Temporary {
public:
    Temporary(fs::path path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    ~Temporary() {
        closeFd();
        // The error_code overload is used because a removal that threw here would leave a
        // destructor and end the program.
        if (!m_kept) {
            std::error_code ignored;
            fs::remove(m_path, ignored);
        }
    }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    const fs::path& path() const { return m_path; }
    int fd() const { return m_fd; }
    // 0 or the errno of a failed close, which is where some file systems report write errors.
    int closeFd() {
        if (m_fd < 0) {
            return 0;
        }
        const int rc = ::close(m_fd);
        // Forgotten whatever close returned, so the destructor's later call does nothing and
        // cannot close a number the system has since given to another file.
        m_fd = -1;
        return rc == 0 ? 0 : errno;
    }
    void keep() { m_kept = true; }

private:
    fs::path m_path;
    int m_fd;
    bool m_kept = false;
};

// With err left at 0 the reason stays empty and the error kind alone tells what went wrong.
WriteResult failure(const fs::path& target, WriteError error, int err = 0) {
    WriteResult result;
    result.error = error;
    result.path = target;
    if (err != 0) {
        result.reason = systemReason(err);
    }
    return result;
}

// A name nobody else uses, hidden, in the target's folder. O_EXCL makes a clash an EEXIST, not a
// shared file; the mode 0666 lets the umask decide the permissions as for any new file.
std::optional<Temporary> createTemporary(const fs::path& folder, int& err) {
    // Shared by all calls in the process: the pid separates processes, the counter separates calls
    // and threads, and the clock helps against files left by an earlier process with the same pid.
    static std::atomic<unsigned> counter{0};
    const auto pid = static_cast<unsigned long>(::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto ticks = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
        char name[96];
        // With a 64-bit pid field the name is at most 9 + 16 + 1 + 8 + 1 + 6 + 4 = 45 characters,
        // well inside the buffer.
        std::snprintf(name, sizeof name, ".quorvel-%lx-%x-%llx.tmp", pid, counter.fetch_add(1), ticks & 0xFFFFFF);
        fs::path path = folder / name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            return std::optional<Temporary>(std::in_place, std::move(path), fd);
        }
        // Only a name clash is worth another attempt; a full disk or a missing permission would
        // fail the same way with the next name.
        if (errno != EEXIST) {
            err = errno;
            return std::nullopt;
        }
    }
    err = EEXIST;
    return std::nullopt;
}

}  // namespace

std::string systemReason(int error) {
    switch (error) {
        case ENOSPC:
            return "磁盘空间不足";
        case EDQUOT:
            return "超出了磁盘配额";
        case EFBIG:
            return "文件超出了允许的大小";
        case EACCES:
        case EPERM:
            return "没有写入权限";
        case EROFS:
            return "文件系统是只读的";
        case ENOENT:
            return "文件夹不存在";
        case ENOTDIR:
            return "路径中有一部分不是文件夹";
        case EISDIR:
            return "目标是一个文件夹";
        case ENAMETOOLONG:
            return "文件名太长";
        case EIO:
            return "读写设备出错";
        case EBUSY:
            return "文件正被占用";
        default:
            return std::generic_category().message(error);
    }
}

WriteResult replaceFile(const fs::path& target, const FillTemporary& fill) {
    // A path such as "out/" ends in a separator and has no file name to rename onto.
    if (!target.has_filename()) {
        WriteResult result = failure(target, WriteError::CannotCreate);
        result.reason = "没有文件名";
        return result;
    }
    std::error_code ec;
    fs::path destination = target;
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        // Replace the file the link points to and keep the link; a dangling link is itself replaced.
        const fs::path resolved = fs::canonical(target, ec);
        if (!ec) {
            destination = resolved;
        }
    }
    // Taken from the resolved destination, not from the target: a link may point into another file
    // system, and rename cannot cross one. A bare "list.csv" has an empty parent, which stands for
    // the current folder.
    fs::path folder = destination.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    if (!fs::is_directory(fs::status(folder, ec))) {
        return failure(target, WriteError::FolderMissing);
    }
    struct stat existing {};
    const bool hadFile = ::stat(destination.c_str(), &existing) == 0;
    if (hadFile && S_ISDIR(existing.st_mode)) {
        return failure(target, WriteError::TargetIsDirectory);
    }

    int err = 0;
    std::optional<Temporary> temp = createTemporary(folder, err);
    if (!temp) {
        return failure(target, WriteError::CannotCreate, err);
    }
    WriteResult filled = fill(temp->path(), temp->fd());
    if (!filled.ok()) {
        // The callback knows only the temporary path, which means nothing to the caller and is
        // about to be deleted.
        filled.path = target;
        return filled;
    }
    if (hadFile && S_ISREG(existing.st_mode)) {
        ::fchmod(temp->fd(), existing.st_mode & 07777);  // best effort, like any editor's save
    }
    // The flush has to precede the rename, or a power loss could leave the target's name on
    // content that never reached the disk.
    if (::fsync(temp->fd()) != 0) {
        return failure(target, WriteError::CannotWrite, errno);
    }
    if (const int closeErr = temp->closeFd(); closeErr != 0) {
        return failure(target, WriteError::CannotWrite, closeErr);
    }
    if (std::rename(temp->path().c_str(), destination.c_str()) != 0) {
        return failure(target, WriteError::CannotReplace, errno);
    }
    // From here the temporary name no longer exists, so the destructor must not try to remove it.
    temp->keep();
    // Make the rename itself durable; a failure here no longer risks the content.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    WriteResult done;
    done.path = target;
    return done;
}

WriteResult writeFileAtomically(const fs::path& target, std::string_view bytes) {
    return replaceFile(target, [&](const fs::path&, int fd) {
        const char* data = bytes.data();
        std::size_t left = bytes.size();
        // write may take fewer bytes than asked: of 10,000 bytes it might accept 4,096, and the
        // next round then starts 4,096 further on with 5,904 left. Empty input skips the loop and
        // produces an empty file.
        while (left > 0) {
            const ssize_t n = ::write(fd, data, left);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return failure(target, WriteError::CannotWrite, errno);
            }
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        return WriteResult{};
    });
}

}  // namespace quorvel::workbook
