// libFuzzer harness that holds the quick XML reader to expat. The first byte is the size of the chunks
// the rest is handed over in (0: all at once); the rest is the XML of a worksheet or any other part.
// Wherever the quick reader reads a document through it must give expat's very events, and expat must
// accept the document too; where it leaves, expat decides and there is nothing to compare. A quick
// reader that neither finishes nor leaves once the last bytes are in is a fault as well.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "workbook_read/XmlEventLog.h"

using namespace quorvel::workbook::detail::test;

namespace {

[[noreturn]] void disagree(const char* what, const std::string& quick, const std::string& expat) {
    std::fprintf(stderr, "FuzzPlainXml: %s\n  quick: %s\n  expat: %s\n", what, quick.c_str(), expat.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::string_view xml(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t chunk = data[0] == 0 ? xml.size() : data[0];
    const QuickRead quick = quickRead(xml, chunk);
    if (quick.end == QuickEnd::Unfinished) {
        disagree("the quick reader neither finished nor left", {}, {});
    }
    if (quick.end == QuickEnd::Left) {
        return 0;
    }
    const auto expat = expatLog(xml);
    if (!expat) {
        disagree("the quick reader read a document that expat refuses", quick.log, "(refused)");
    }
    if (*expat != quick.log) {
        disagree("the quick reader's events differ from expat's", quick.log, *expat);
    }
    return 0;
}
