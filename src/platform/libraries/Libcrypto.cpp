#include "platform/libraries/Libcrypto.h"

namespace quorvel::libcrypto {

std::string systemLibraryName() {
#ifdef _WIN32
    return "libcrypto-3-x64.dll";
#else
    return "libcrypto.so.3";
#endif
}

Library load(const std::string& name) {
    libraries::Loader loader;
    Functions f;
    if (loader.open(name)) {
#define QUORVEL_LIBCRYPTO_RESOLVE(function) loader.resolve(#function, f.function);
        QUORVEL_LIBCRYPTO_FUNCTIONS(QUORVEL_LIBCRYPTO_RESOLVE)
#undef QUORVEL_LIBCRYPTO_RESOLVE
    }
    return loader.finish(f);
}

const Library& systemLibrary() {
    static const Library library = load(systemLibraryName());
    return library;
}

}  // namespace quorvel::libcrypto
