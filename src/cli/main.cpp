#include <iostream>
#include <string>
#include <vector>

#include "cli/Batch.h"
#include "tables/DataFiles.h"

int main(int argc, char* argv[]) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return quorvel::batch::runCommandLine(arguments, quorvel::tables::programDirectory(argc > 0 ? argv[0] : nullptr),
                                          std::cout, std::cerr);
}
