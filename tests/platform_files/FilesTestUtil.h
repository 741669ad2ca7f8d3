#pragma once
// A scratch folder and a process id that is known to have ended, for the file tests.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tables/TempDir.h"

namespace quorvel::files::test {

using tables::testing::readFile;
using tables::testing::writeFile;

// The tables' scratch folder, listing what it holds.
class ScratchFolder : public tables::testing::TempDir {
public:
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path())) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }
};

// The id of a child process that has exited and been reaped.
inline unsigned long endedProcessId() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<unsigned long>(child);
}

}  // namespace quorvel::files::test
