#pragma once
// libzip, loaded the first time an .xlsx workbook is read.
// See LateLibraries.h for why it is not linked.

#include <zip.h>

#include <string>

#include "platform/libraries/LateLibraries.h"

namespace quorvel::libzip {

// Every libzip function the program calls. Adding a call means adding its name here.
// clang-format off
#define QUORVEL_LIBZIP_FUNCTIONS(X) \
    X(zip_open) \
    X(zip_open_from_source) \
    X(zip_source_buffer_create) \
    X(zip_source_free) \
    X(zip_discard) \
    X(zip_error_init) \
    X(zip_error_fini) \
    X(zip_error_strerror) \
    X(zip_error_code_zip) \
    X(zip_get_error) \
    X(zip_strerror) \
    X(zip_file_strerror) \
    X(zip_name_locate) \
    X(zip_get_num_entries) \
    X(zip_get_name) \
    X(zip_stat_init) \
    X(zip_stat_index) \
    X(zip_fopen_index) \
    X(zip_fread) \
    X(zip_fclose)
// clang-format on

// Pointers to the functions, named as the functions themselves: z.zip_open(path, flags, &error).
struct Functions {
#define QUORVEL_LIBZIP_MEMBER(name) decltype(&::name) name = nullptr;
    QUORVEL_LIBZIP_FUNCTIONS(QUORVEL_LIBZIP_MEMBER)
#undef QUORVEL_LIBZIP_MEMBER
};

using Library = libraries::Loaded<Functions>;

// libzip.so.4 (Linux), libzip.dll (Windows).
std::string systemLibraryName();

// Loads the library by that file name and resolves every function; each call loads anew (the test seam).
Library load(const std::string& name);

// load(systemLibraryName()), done once for the whole program on its first call, safely from any thread;
// every later call returns the same outcome, a failure included.
const Library& systemLibrary();

}  // namespace quorvel::libzip
