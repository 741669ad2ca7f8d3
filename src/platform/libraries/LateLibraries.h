#pragma once
// Shared libraries loaded when a feature first needs them instead of when the program starts.
//
// Every library a program links is mapped and relocated before main runs, whether the command uses it or
// not. For a batch command that takes a few tens of milliseconds, the libraries behind PDF output (cairo,
// pango and their forty dependencies) and behind reading .xlsx files (libzip, which brings libcrypto)
// cost more than the work itself. Those are opened here, by file name, on first use; their
// headers are still included by the callers, for the types and for each function's exact signature
// (decltype(&function)), so a call through a loaded pointer is checked as a direct call would be.
//
// Each user lists its functions with an X-macro and fills a struct of pointers with a Loader:
//
//     Loader loader;
//     if (loader.open("libzip.so.4")) { loader.resolve("zip_open", f.zip_open); … }
//     Loaded<Functions> outcome = loader.finish(f);

#include <optional>
#include <string>
#include <vector>

namespace quorvel::libraries {

// What was missing, when something was. `library` is the file name that failed; `symbol` is set when
// the library loaded but lacks that function; `system` is the loader's own text (dlerror, or the Windows
// error code), in UTF-8 as far as the system gives it so.
struct Missing {
    std::string library;
    std::string symbol;
    std::string system;
};

// The outcome of loading: the functions, or what was missing (and no functions at all).
template <typename Functions>
struct Loaded : Missing {
    std::optional<Functions> functions;

    bool ok() const { return functions.has_value(); }
};

// A sentence in Chinese (UTF-8) naming the library or function that is missing. Empty when nothing is.
std::string describe(const Missing& missing);

// Opens libraries and takes functions from them in order; the first library or function missing is
// recorded and ends the loading. Libraries that loaded completely stay loaded for the rest of the
// program (some keep caches that must not disappear under them); on a failure, the ones this loader
// opened are closed again.
class Loader {
public:
    Loader() = default;
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    // The library by its file name (a soname, or a DLL name on Windows), found where the system's loader
    // always looks. False when it, or anything before it, is missing.
    bool open(const std::string& name);

    // `into` from the library opened last; does nothing once something is missing.
    template <typename Function>
    void resolve(const char* symbol, Function& into) {
        if (void* address = find(symbol)) {
            // POSIX guarantees that a function's address survives the trip through void*.
            into = reinterpret_cast<Function>(address);
        }
    }

    template <typename Functions>
    Loaded<Functions> finish(const Functions& functions) {
        Loaded<Functions> outcome;
        static_cast<Missing&>(outcome) = finishLoading();
        if (outcome.library.empty()) {
            outcome.functions = functions;
        }
        return outcome;
    }

private:
    void* find(const char* symbol);
    Missing finishLoading();

    Missing m_missing;
    std::vector<void*> m_opened;
    void* m_current = nullptr;
    std::string m_currentName;
};

}  // namespace quorvel::libraries
