#pragma once
// Outside programs the tests call on (python3 with xlrd and openpyxl, perl, pdftotext, uconv, gnumeric):
// independent writers and readers to check ours against.

#include <cstdlib>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace quorvel::test {

// Whether the outside tools can be run at all: not from the Windows build, under Wine, even where
// Wine shows Linux's /usr/bin.
inline constexpr bool kOutsideToolsRun =
#ifdef _WIN32
    false;
#else
    true;
#endif

// The exit code of a shell command; 127 when the shell could not run it, as for a tool that is not
// installed, and -1 when it did not exit normally. The tools are Debian's: in the Windows build (run
// under Wine) every one counts as not installed, so the tests that need one skip.
inline int shellExitCode(const std::string& command) {
#ifdef _WIN32
    (void)command;
    return 127;
#else
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

}  // namespace quorvel::test
