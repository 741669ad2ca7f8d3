#include "platform/files/LeftoverFiles.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "platform/files/Native.h"
#include "text/AsciiCase.h"

namespace quorvel::files {
namespace fs = std::filesystem;
namespace {

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The decimal number that makes up all of `digits`; nullopt when it is empty, holds anything else or
// lies beyond 32 bits, which no process id does.
std::optional<unsigned long> processNumber(std::string_view digits) {
    if (!allDigits(digits) || digits.size() > 10) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFu) {
        return std::nullopt;
    }
    return static_cast<unsigned long>(value);
}

bool endsWithIgnoringAsciiCase(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() &&
           text::equalsIgnoringAsciiCase(name.substr(name.size() - suffix.size()), suffix);
}

// Removes `path` unless a process holds it. On POSIX the writer keeps an exclusive lock on its
// temporary file until it closes it; taking that lock here proves nobody writes it any more.
bool removeUnlessHeld(const fs::path& path) {
#ifdef _WIN32
    // A file still open in a writer cannot be deleted, since the writer does not share deletion.
    return DeleteFileW(path.c_str()) != 0;
#else
    const int handle = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) {
        return false;
    }
    struct stat info {};
    bool removed = false;
    if (::fstat(handle, &info) == 0 && S_ISREG(info.st_mode) && ::flock(handle, LOCK_EX | LOCK_NB) == 0) {
        removed = ::unlink(path.c_str()) == 0;
    }
    ::close(handle);
    return removed;
#endif
}

}  // namespace

std::optional<unsigned long> temporaryOwner(std::string_view name, std::string_view suffix) {
    constexpr std::string_view kEnding = ".tmp";
    if (name.size() <= kEnding.size() || name.substr(name.size() - kEnding.size()) != kEnding) {
        return std::nullopt;
    }
    name.remove_suffix(kEnding.size());
    const std::size_t serialDot = name.rfind('.');
    if (serialDot == std::string_view::npos || !allDigits(name.substr(serialDot + 1))) {
        return std::nullopt;
    }
    name = name.substr(0, serialDot);
    const std::size_t processDot = name.rfind('.');
    if (processDot == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<unsigned long> process = processNumber(name.substr(processDot + 1));
    const std::string_view file = name.substr(0, processDot);
    if (!process || file.size() <= suffix.size() || !endsWithIgnoringAsciiCase(file, suffix)) {
        return std::nullopt;
    }
    return process;
}

bool processRuns(unsigned long id) {
#ifdef _WIN32
    if (id > 0xFFFFFFFFul) {
        return false;
    }
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) {
        return GetLastError() == ERROR_ACCESS_DENIED;  // it exists, but is not ours to ask
    }
    DWORD exitCode = 0;
    const bool running = GetExitCodeProcess(process, &exitCode) != 0 && exitCode == STILL_ACTIVE;
    CloseHandle(process);
    return running;
#else
    // 0 and what does not fit pid_t name no single process (kill would signal a whole group).
    if (id == 0 || id > static_cast<unsigned long>(INT_MAX)) {
        return false;
    }
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
#endif
}

std::vector<fs::path> removeLeftoverTemporaries(const fs::path& folder, std::string_view suffix) {
    std::vector<fs::path> removed;
    std::error_code code;
    fs::directory_iterator entries(folder, code);
    for (const fs::directory_iterator end; !code && entries != end; entries.increment(code)) {
        const fs::directory_entry& entry = *entries;
        std::error_code statusCode;
        if (!entry.is_regular_file(statusCode) || entry.is_symlink(statusCode)) {
            continue;
        }
        const std::u8string name = entry.path().filename().u8string();
        const std::optional<unsigned long> owner =
            temporaryOwner(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()), suffix);
        if (owner && !processRuns(*owner) && removeUnlessHeld(entry.path())) {
            removed.push_back(entry.path());
        }
    }
    return removed;
}

}  // namespace quorvel::files
