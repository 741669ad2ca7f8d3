#include "cli/TemporaryDataFolder.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include "platform/files/LeftoverFiles.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace quorvel::batch {
namespace {

constexpr const char* kLockName = "run.lock";

#ifndef _WIN32

// The folder a signal removes: set while one exists (one at a time in a run), as a fixed buffer, for
// the handler may not allocate.
char g_folder[4096];
std::atomic<bool> g_folderSet{false};
struct sigaction g_previous[3];
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes everything below the open folder `fd` (and closes it) with only the calls a signal handler
// may make: the entries are read with the getdents64 system call into a buffer of each depth's own,
// each removed with unlinkat, a folder emptied first. At most eight levels deep (the data folder
// has two).
constexpr int kDeepest = 8;
char g_entries[kDeepest + 1][4096];

void removeBelow(int fd, int depth) {
    if (depth > kDeepest) {
        close(fd);
        return;
    }
    for (;;) {
        const long read = syscall(SYS_getdents64, fd, g_entries[depth], sizeof g_entries[depth]);
        if (read <= 0) {
            break;
        }
        bool removedAny = false;
        for (long at = 0; at < read;) {
            // A linux_dirent64: inode (8 bytes), offset (8), this entry's length (2), type (1), the name.
            const char* entry = g_entries[depth] + at;
            unsigned short length = 0;
            std::memcpy(&length, entry + 16, sizeof length);
            const char* name = entry + 19;
            at += length;
            if (length == 0) {
                break;
            }
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
                continue;
            }
            if (unlinkat(fd, name, 0) == 0) {
                removedAny = true;
                continue;
            }
            const int child = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                removeBelow(child, depth + 1);
                removedAny = unlinkat(fd, name, AT_REMOVEDIR) == 0 || removedAny;
            }
        }
        if (!removedAny) {
            break;  // nothing left that can go: never loop for ever
        }
        lseek(fd, 0, SEEK_SET);
    }
    close(fd);
}

extern "C" void removeFolderAndDie(int signal) {
    if (g_folderSet.exchange(false)) {
        const int fd = open(g_folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            removeBelow(fd, 0);
        }
        rmdir(g_folder);
    }
    // Die of the signal, as the run would have without us.
    std::signal(signal, SIG_DFL);
    raise(signal);
}

void watchSignals(const std::filesystem::path& folder) {
    const std::string name = folder.string();
    if (name.size() >= sizeof g_folder) {
        return;
    }
    std::memcpy(g_folder, name.c_str(), name.size() + 1);
    g_folderSet = true;
    struct sigaction action {};
    action.sa_handler = removeFolderAndDie;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], &action, &g_previous[i]);
    }
}

void unwatchSignals() {
    if (!g_folderSet.exchange(false)) {
        return;
    }
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], &g_previous[i], nullptr);
    }
}

bool ownedByMe(const std::filesystem::path& folder) {
    struct stat status {};
    return lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid();
}

// Whether a run holds the folder's lock now; false when the lock can be taken (and it is let go).
bool heldByARun(const std::filesystem::path& folder) {
    const int fd = open((folder / kLockName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return !free;
}

#endif

#ifdef _WIN32
std::string randomSuffix() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::string suffix;
    for (int i = 0; i < 16; ++i) {
        suffix += kLetters[source() % (sizeof kLetters - 1)];
    }
    return suffix;
}
#endif

}  // namespace

int removeLeftoverCheckFolders(const std::filesystem::path& base) {
    int removed = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path folder = it->path();
        const std::string name = folder.filename().string();
        if (!name.starts_with(kTemporaryFolderPrefix)) {
            continue;
        }
#ifndef _WIN32
        if (!ownedByMe(folder)) {
            continue;
        }
        // The first version's names: quorvel-check-PID-SERIAL, without a lock.
        const std::string rest = name.substr(std::strlen(kTemporaryFolderPrefix));
        const std::size_t dash = rest.find('-');
        const bool oldName =
            dash != std::string::npos && dash > 0 && rest.find_first_not_of("0123456789-") == std::string::npos;
        if (oldName ? files::processRuns(std::stoul(rest.substr(0, dash))) : heldByARun(folder)) {
            continue;
        }
#else
        continue;
#endif
        std::error_code ignored;
        if (std::filesystem::remove_all(folder, ignored) > 0 && !ignored) {
            ++removed;
        }
    }
    return removed;
}

TemporaryDataFolder::TemporaryDataFolder() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) {
        return;
    }
    removeLeftoverCheckFolders(base);
#ifndef _WIN32
    std::string name = (base / (std::string(kTemporaryFolderPrefix) + "XXXXXX")).string();
    // mkdtemp: a name no other file has, made with the owner's permissions only (0700).
    if (mkdtemp(name.data()) == nullptr) {
        return;
    }
    m_path = name;
    m_lock = open((m_path / kLockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_lock >= 0) {
        flock(m_lock, LOCK_EX | LOCK_NB);
    }
    watchSignals(m_path);
#else
    for (int attempt = 0; attempt < 16 && m_path.empty(); ++attempt) {
        const std::filesystem::path candidate = base / (std::string(kTemporaryFolderPrefix) + randomSuffix());
        if (std::filesystem::create_directory(candidate, error) && !error) {
            m_path = candidate;
        }
    }
#endif
}

TemporaryDataFolder::~TemporaryDataFolder() {
    if (m_path.empty()) {
        return;
    }
#ifndef _WIN32
    unwatchSignals();
#endif
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
#ifndef _WIN32
    if (m_lock >= 0) {
        close(m_lock);
    }
#endif
}

}  // namespace quorvel::batch
