/*
 * Ties a scratch directory to the lifetime of one object and reads or writes whole files as raw
 * bytes. Paths built from the object are usable only until its destructor deletes the tree.
 */
#pragma once
// A fresh directory for one test, removed with everything in it afterwards.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

namespace quorvel::tables::testing {

class TempDir {
public:
    TempDir() {
#ifdef _WIN32
        // No mkdtemp on Windows: a random name, taken only if it was free.
        std::random_device random;
        // A taken name makes create_directory return false, so the loop draws another, up to 100
        // times.
        for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
            const auto candidate = std::filesystem::temp_directory_path() /
                                   ("quorvel-tables-" + std::to_string(random()) + std::to_string(random()));
            std::error_code code;
            if (std::filesystem::create_directory(candidate, code)) {
                m_path = candidate;
            }
        }
#else
        // mkdtemp writes the chosen name over the X's, so it needs a mutable buffer.
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-tables-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
#endif
    }
    ~TempDir() {
        std::error_code ignored;
        // The error_code overload reports failure without throwing filesystem_error out of the
        // destructor.
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would delete the directory while the other object still used it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

inline std::string readFile(const std::filesystem::path& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace quorvel::tables::testing
