/*
 * Wraps the two platforms' dynamic loaders in three small functions and builds on them a loader
 * whose first failure sticks. Once m_missing.library is set, later opens and lookups return at
 * once, so a caller can chain them without checking each. finishLoading reads the same field to
 * decide whether the opened handles are closed or left open.
 */
#include "platform/libraries/LateLibraries.h"

#include "platform/WindowsHeaders.h"

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace quorvel::libraries {
namespace {

#ifdef _WIN32
void* openLibrary(const std::string& name, std::string& error) {
    // The names are ASCII file names.
    const std::wstring wide(name.begin(), name.end());
    HMODULE handle = LoadLibraryW(wide.c_str());
    if (handle == nullptr) {
        error = "Windows 错误 " + std::to_string(GetLastError());
    }
    return reinterpret_cast<void*>(handle);
}

void* findSymbol(void* handle, const char* symbol) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), symbol));
}

void closeLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void* openLibrary(const std::string& name, std::string& error) {
    // RTLD_LOCAL: the symbols are reached through dlsym only, and stay out of the way of anything else
    // the program loads.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* text = dlerror();
        // dlerror may return null, which a std::string cannot be assigned from.
        error = text != nullptr ? text : "";
    }
    return handle;
}

void* findSymbol(void* handle, const char* symbol) { return dlsym(handle, symbol); }

void closeLibrary(void* handle) { dlclose(handle); }
#endif

}  // namespace

std::string describe(const Missing& missing) {
    if (missing.library.empty()) {
        return {};
    }
    // A recorded symbol means the library itself did load, so this case goes before the load
    // failure below.
    if (!missing.symbol.empty()) {
        return "程序库 " + missing.library + " 中没有函数 " + missing.symbol;
    }
    std::string text = "无法载入程序库 " + missing.library;
    if (!missing.system.empty()) {
        text += "（" + missing.system + "）";
    }
    return text;
}

bool Loader::open(const std::string& name) {
    if (!m_missing.library.empty()) {
        return false;
    }
    std::string error;
    m_current = openLibrary(name, error);
    m_currentName = name;
    if (m_current == nullptr) {
        m_missing.library = name;
        m_missing.system = error;
        return false;
    }
    m_opened.push_back(m_current);
    return true;
}

void* Loader::find(const char* symbol) {
    if (!m_missing.library.empty()) {
        return nullptr;
    }
    void* address = findSymbol(m_current, symbol);
    if (address == nullptr) {
        // If libzip.so.4 opens but lacks zip_open, library becomes "libzip.so.4" and symbol
        // "zip_open", while system stays empty.
        m_missing.library = m_currentName;
        m_missing.symbol = symbol;
    }
    return address;
}

Missing Loader::finishLoading() {
    if (!m_missing.library.empty()) {
        // Last opened goes first, since a later library may depend on an earlier one.
        for (auto it = m_opened.rbegin(); it != m_opened.rend(); ++it) {
            closeLibrary(*it);
        }
    }
    // On success the handles are forgotten without being closed, which keeps the resolved
    // addresses valid.
    m_opened.clear();
    return m_missing;
}

}  // namespace quorvel::libraries
