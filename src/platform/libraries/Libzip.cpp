#include "platform/libraries/Libzip.h"

namespace quorvel::libzip {

std::string systemLibraryName() {
#ifdef _WIN32
    return "libzip.dll";
#else
    return "libzip.so.4";
#endif
}

Library load(const std::string& name) {
    libraries::Loader loader;
    Functions f;
    if (loader.open(name)) {
#define QUORVEL_LIBZIP_RESOLVE(function) loader.resolve(#function, f.function);
        QUORVEL_LIBZIP_FUNCTIONS(QUORVEL_LIBZIP_RESOLVE)
#undef QUORVEL_LIBZIP_RESOLVE
    }
    return loader.finish(f);
}

const Library& systemLibrary() {
    // A function-local static is initialised once, and other threads wait for it.
    static const Library library = load(systemLibraryName());
    return library;
}

}  // namespace quorvel::libzip
