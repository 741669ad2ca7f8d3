/*
 * Loads libxlsxwriter at run time into a table of function pointers, or a record of what was
 * missing, and keeps one shared outcome for the program.
 */
#include "platform/libraries/Libxlsxwriter.h"

namespace quorvel::libxlsxwriter {

std::string systemLibraryName() {
#ifdef _WIN32
    return "libxlsxwriter.dll";
#else
    return "libxlsxwriter.so.4";
#endif
}

Library load(const std::string& name) {
    libraries::Loader loader;
    Functions f;
    if (loader.open(name)) {
#define QUORVEL_LIBXLSXWRITER_RESOLVE(function) loader.resolve(#function, f.function);
        // X(workbook_close) becomes loader.resolve("workbook_close", f.workbook_close), so the
        // name looked up and the member filled cannot differ.
        QUORVEL_LIBXLSXWRITER_FUNCTIONS(QUORVEL_LIBXLSXWRITER_RESOLVE)
#undef QUORVEL_LIBXLSXWRITER_RESOLVE
    }
    return loader.finish(f);
}

const Library& systemLibrary() {
    // A function-local static is initialised once, and other threads wait for it.
    static const Library library = load(systemLibraryName());
    return library;
}

}  // namespace quorvel::libxlsxwriter
