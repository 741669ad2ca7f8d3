#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "platform/WindowsHeaders.h"
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>
#endif

#include <iostream>
#include <string>
#include <vector>

#include "cli/Batch.h"
#include "platform/memory/LargeHeap.h"
#include "tables/DataFiles.h"

namespace {

#ifdef _WIN32
// The arguments as UTF-8. main's argv is in the ANSI code page, which cannot hold every Chinese file
// name (nor any on a system set to another language); the wide command line holds them all.
std::vector<std::string> utf8Arguments() {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        const int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(length > 0 ? static_cast<std::size_t>(length) : 1, '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), length, nullptr, nullptr);
        text.resize(text.size() - 1);  // the terminating zero
        arguments.push_back(std::move(text));
    }
    LocalFree(wide);
    return arguments;
}
#endif

}  // namespace

int main(int argc, char* argv[]) {
    quorvel::memory::prepareLargeHeap();
#ifdef _WIN32
    // The output is UTF-8 with LF line ends on every platform, so scripts can parse it alike; a console
    // is told to show it as UTF-8.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
    const std::vector<std::string> arguments = utf8Arguments();
#else
    const std::vector<std::string> arguments(argv + 1, argv + argc);
#endif
    return quorvel::batch::runCommandLine(arguments, quorvel::tables::programDirectory(argc > 0 ? argv[0] : nullptr),
                                          std::cout, std::cerr);
}
