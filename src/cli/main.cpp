#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <iostream>
#include <string>
#include <vector>

#include "cli/Batch.h"
#include "platform/memory/LargeHeap.h"
#include "tables/DataFiles.h"

int main(int argc, char* argv[]) {
    quorvel::memory::prepareLargeHeap();
#ifdef _WIN32
    // The output is UTF-8 with LF line ends on every platform, so scripts can parse it alike.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return quorvel::batch::runCommandLine(arguments, quorvel::tables::programDirectory(argc > 0 ? argv[0] : nullptr),
                                          std::cout, std::cerr);
}
