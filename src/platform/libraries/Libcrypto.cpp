// Windows takes SHA-256 from its own CNG instead (record/Sha256.cpp): nothing of OpenSSL is built there.
#ifndef _WIN32
#include "platform/libraries/Libcrypto.h"

namespace quorvel::libcrypto {

std::string systemLibraryName() { return "libcrypto.so.3"; }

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
#endif
