// A roster .xlsx whose every 姓名 names one long shared string: the shape that once made quorvel-cli
// read build gigabytes of text and the import convert the same text once per row
// (scripts/bench-shared-text.sh times both).
// Usage: cli_shared_text_roster OUT.xlsx [ROWS [TEXT_CHARACTERS]] (defaults: 12000 rows, 1 Mi characters).
#include "workbook_read/SharedTextRoster.h"

#include <cstdlib>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: cli_shared_text_roster OUT.xlsx [ROWS [TEXT_CHARACTERS]]\n";
        return 2;
    }
    const int rows = argc > 2 ? std::atoi(argv[2]) : 12000;
    const auto characters = static_cast<std::size_t>(argc > 3 ? std::atol(argv[3]) : 1L << 20);
    namespace fixtures = quorvel::workbook::fixtures;
    // One-, three- and four-byte UTF-8 characters (one, two and four bytes in GBK), so cuts fall inside each.
    const std::string name = fixtures::repeatedText("张王李赵abc䶮", characters);
    std::ofstream out(argv[1], std::ios::binary);
    out << fixtures::sharedNameRoster(rows, name);
    return out ? 0 : 1;
}
