#include "platform/pdf/PdfLibraries.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <vector>

namespace quorvel::pdf {
namespace {

#ifdef _WIN32
using Handle = HMODULE;

Handle openLibrary(const std::string& name, std::string& error) {
    // The names are ASCII file names.
    const std::wstring wide(name.begin(), name.end());
    Handle handle = LoadLibraryW(wide.c_str());
    if (handle == nullptr) {
        error = "Windows 错误 " + std::to_string(GetLastError());
    }
    return handle;
}

void* findSymbol(Handle handle, const char* symbol) { return reinterpret_cast<void*>(GetProcAddress(handle, symbol)); }

void closeLibrary(Handle handle) { FreeLibrary(handle); }
#else
using Handle = void*;

Handle openLibrary(const std::string& name, std::string& error) {
    // RTLD_LOCAL: the symbols are reached through dlsym only, and stay out of the way of anything else
    // the program loads.
    Handle handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* text = dlerror();
        error = text != nullptr ? text : "";
    }
    return handle;
}

void* findSymbol(Handle handle, const char* symbol) { return dlsym(handle, symbol); }

void closeLibrary(Handle handle) { dlclose(handle); }
#endif

// Takes each function from its library; the first one missing is recorded and ends the loading.
class Loader {
public:
    bool open(const std::string& name) {
        if (!m_result.library.empty()) {
            return false;
        }
        std::string error;
        m_current = openLibrary(name, error);
        m_currentName = name;
        if (m_current == nullptr) {
            m_result.library = name;
            m_result.system = error;
            return false;
        }
        m_opened.push_back(m_current);
        return true;
    }

    template <typename Function>
    void resolve(const char* symbol, Function& into) {
        if (!m_result.library.empty()) {
            return;
        }
        void* address = findSymbol(m_current, symbol);
        if (address == nullptr) {
            m_result.library = m_currentName;
            m_result.symbol = symbol;
            return;
        }
        // POSIX guarantees that a function's address survives the trip through void*.
        into = reinterpret_cast<Function>(address);
    }

    Libraries finish(const Functions& functions) {
        if (m_result.library.empty()) {
            m_result.functions = functions;
        } else {
            for (auto it = m_opened.rbegin(); it != m_opened.rend(); ++it) {
                closeLibrary(*it);
            }
        }
        return m_result;
    }

private:
    Libraries m_result;
    std::vector<Handle> m_opened;
    Handle m_current{};
    std::string m_currentName;
};

}  // namespace

LibraryNames systemLibraryNames() {
#ifdef _WIN32
    return {"libcairo-2.dll", "libpango-1.0-0.dll", "libpangocairo-1.0-0.dll", "libgobject-2.0-0.dll"};
#else
    return {"libcairo.so.2", "libpango-1.0.so.0", "libpangocairo-1.0.so.0", "libgobject-2.0.so.0"};
#endif
}

std::string describe(const Libraries& libraries) {
    if (libraries.ok()) {
        return {};
    }
    if (!libraries.symbol.empty()) {
        return "程序库 " + libraries.library + " 中没有函数 " + libraries.symbol;
    }
    std::string text = "无法载入程序库 " + libraries.library;
    if (!libraries.system.empty()) {
        text += "（" + libraries.system + "）";
    }
    return text;
}

Libraries load(const LibraryNames& names) {
    Loader loader;
    Functions f;
#define QUORVEL_PDF_RESOLVE(name) loader.resolve(#name, f.name);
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
    return loader.finish(f);
}

const Libraries& systemLibraries() {
    // A function-local static is initialised once, and other threads wait for it.
    static const Libraries libraries = load(systemLibraryNames());
    return libraries;
}

}  // namespace quorvel::pdf
