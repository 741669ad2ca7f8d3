#pragma once
// OpenSSL's libcrypto, loaded the first time a fingerprint is taken (SHA-256 through the EVP digest
// interface). See LateLibraries.h for why it is not linked. Only the opaque EVP context is used, so no
// structure of the library's is laid out here.

#include <openssl/evp.h>

#include <string>

#include "platform/libraries/LateLibraries.h"

namespace quorvel::libcrypto {

// Every libcrypto function the program calls. Adding a call means adding its name here.
// clang-format off
#define QUORVEL_LIBCRYPTO_FUNCTIONS(X) \
    X(EVP_MD_CTX_new) \
    X(EVP_MD_CTX_free) \
    X(EVP_sha256) \
    X(EVP_DigestInit_ex) \
    X(EVP_DigestUpdate) \
    X(EVP_DigestFinal_ex)
// clang-format on

struct Functions {
#define QUORVEL_LIBCRYPTO_MEMBER(name) decltype(&::name) name = nullptr;
    QUORVEL_LIBCRYPTO_FUNCTIONS(QUORVEL_LIBCRYPTO_MEMBER)
#undef QUORVEL_LIBCRYPTO_MEMBER
};

using Library = libraries::Loaded<Functions>;

// libcrypto.so.3 (Debian's libssl3). Windows has no use for it: see record/Sha256.cpp.
std::string systemLibraryName();

// Loads the library by that file name and resolves every function; each call loads anew (the test seam).
Library load(const std::string& name);

// load(systemLibraryName()), once for the whole program, safely from any thread.
const Library& systemLibrary();

}  // namespace quorvel::libcrypto
