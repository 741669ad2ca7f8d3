/*
 * Fills one table of function pointers from four shared libraries, or reports the first library or
 * function missing.
 */
#include "platform/pdf/PdfLibraries.h"

namespace quorvel::pdf {

LibraryNames systemLibraryNames() {
#ifdef _WIN32
    // The order must match the members of LibraryNames, which are filled by position.
    return {"libcairo-2.dll", "libpango-1.0-0.dll", "libpangocairo-1.0-0.dll", "libgobject-2.0-0.dll"};
#else
    return {"libcairo.so.2", "libpango-1.0.so.0", "libpangocairo-1.0.so.0", "libgobject-2.0.so.0"};
#endif
}

std::string describe(const Libraries& outcome) { return libraries::describe(outcome); }

Libraries load(const LibraryNames& names) {
    libraries::Loader loader;
    Functions f;
#define QUORVEL_PDF_RESOLVE(name) loader.resolve(#name, f.name);
    // resolve reads from the library opened last, so each list stays under its own open. If pango
    // fails to open, the two later opens return false and finish closes cairo.
    if (loader.open(names.cairo)) {
        QUORVEL_PDF_CAIRO_FUNCTIONS(QUORVEL_PDF_RESOLVE)
    }
    if (loader.open(names.pango)) {
        QUORVEL_PDF_PANGO_FUNCTIONS(QUORVEL_PDF_RESOLVE)
    }
    if (loader.open(names.pangoCairo)) {
        QUORVEL_PDF_PANGOCAIRO_FUNCTIONS(QUORVEL_PDF_RESOLVE)
    }
    if (loader.open(names.gobject)) {
        QUORVEL_PDF_GOBJECT_FUNCTIONS(QUORVEL_PDF_RESOLVE)
    }
#undef QUORVEL_PDF_RESOLVE
    return Libraries{loader.finish(f)};
}

const Libraries& systemLibraries() {
    // A function-local static is initialised once, and other threads wait for it.
    static const Libraries libraries = load(systemLibraryNames());
    return libraries;
}

}  // namespace quorvel::pdf
