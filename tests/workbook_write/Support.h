#pragma once
// Helpers for the workbook writer tests: a scratch folder, running the Debian Python readers, and a
// small reader of our own for the compound file and the BIFF record stream (used to check the parts
// that the independent readers ignore, such as INDEX and DBCELL).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/Shell.h"

namespace quorvel::workbook::testing {

namespace fs = std::filesystem;

class ScratchFolder {
public:
    ScratchFolder() {
        static int counter = 0;
        m_path =
            fs::temp_directory_path() / ("quorvel-wbw-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return m_path; }
    fs::path operator/(const std::string& name) const { return m_path / name; }

    // Names of everything in the folder, sorted: shows stray temporary files.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_path)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    fs::path m_path;
};

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Run {
    int exitCode = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs a shell command, collecting both output streams.
inline Run runCommand(const std::string& command, const fs::path& scratch) {
    const fs::path outFile = scratch / "command.out";
    const fs::path errFile = scratch / "command.err";
    const std::string full = command + " >'" + outFile.string() + "' 2>'" + errFile.string() + "'";
    Run run;
    run.exitCode = test::shellExitCode(full);
    run.out = readFile(outFile);
    run.err = readFile(errFile);
    return run;
}

inline const char* kPython = "/usr/bin/python3";

// True when /usr/bin/python3 can import the module.
inline bool pythonHas(const std::string& module) {
    if (!test::kOutsideToolsRun || !fs::exists(kPython)) {
        return false;
    }
    const std::string command = std::string(kPython) + " -c 'import " + module + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Writes the script into the scratch folder and runs it with the given arguments.
inline Run runPython(const std::string& script, const std::vector<fs::path>& args, const fs::path& scratch) {
    const fs::path file = scratch / "check.py";
    writeFile(file, script);
    std::string command = std::string(kPython) + " '" + file.string() + "'";
    for (const auto& arg : args) {
        command += " '" + arg.string() + "'";
    }
    return runCommand(command, scratch);
}

// JSON string literal for UTF-8 text (non-ASCII passes through unchanged).
inline std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

inline std::uint16_t u16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

inline std::uint32_t u32(const std::string& b, std::size_t at) {
    return u16(b, at) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}

// The "Workbook" stream of a compound file as we write it (version 3, 512-byte sectors, the stream
// in directory entry 1), read by following the DIFAT and FAT. Fails the test on any inconsistency.
inline std::optional<std::string> workbookStream(const std::string& file) {
    constexpr std::uint32_t kEnd = 0xFFFFFFFE;
    if (file.size() < 512 || file.size() % 512 != 0 || file.compare(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") != 0) {
        ADD_FAILURE() << "not a compound file of whole sectors";
        return std::nullopt;
    }
    const std::size_t sectors = file.size() / 512 - 1;
    auto sector = [&](std::uint32_t n) { return 512 + std::size_t{n} * 512; };
    // DIFAT: 109 entries in the header, then the DIFAT sector chain.
    std::vector<std::uint32_t> fatSectors;
    const std::uint32_t fatCount = u32(file, 44);
    for (std::size_t i = 0; i < 109 && fatSectors.size() < fatCount; ++i) {
        fatSectors.push_back(u32(file, 76 + 4 * i));
    }
    std::uint32_t difat = u32(file, 68);
    for (std::uint32_t d = 0; d < u32(file, 72); ++d) {
        if (difat >= sectors) {
            ADD_FAILURE() << "DIFAT chain leaves the file";
            return std::nullopt;
        }
        for (std::size_t i = 0; i < 127 && fatSectors.size() < fatCount; ++i) {
            fatSectors.push_back(u32(file, sector(difat) + 4 * i));
        }
        difat = u32(file, sector(difat) + 508);
    }
    if (difat != kEnd || fatSectors.size() != fatCount) {
        ADD_FAILURE() << "DIFAT does not end where its count says";
        return std::nullopt;
    }
    std::vector<std::uint32_t> fat;
    for (std::uint32_t s : fatSectors) {
        if (s >= sectors) {
            ADD_FAILURE() << "FAT sector outside the file";
            return std::nullopt;
        }
        for (std::size_t i = 0; i < 128; ++i) {
            fat.push_back(u32(file, sector(s) + 4 * i));
        }
    }
    const std::uint32_t dir = u32(file, 48);
    const std::size_t entry = sector(dir) + 128;
    std::string name;
    for (std::size_t i = 0; i + 2 < u16(file, entry + 64); i += 2) {
        name += static_cast<char>(file[entry + i]);
    }
    if (name != "Workbook" || file[entry + 66] != 2) {
        ADD_FAILURE() << "directory entry 1 is not the Workbook stream";
        return std::nullopt;
    }
    const std::uint32_t size = u32(file, entry + 120);
    std::string stream;
    std::vector<bool> seen(sectors, false);
    for (std::uint32_t s = u32(file, entry + 116); s != kEnd; s = fat[s]) {
        if (s >= sectors || seen[s]) {
            ADD_FAILURE() << "stream chain leaves the file or loops at sector " << s;
            return std::nullopt;
        }
        seen[s] = true;
        stream.append(file, sector(s), 512);
    }
    if (stream.size() < size || stream.size() - size >= 512) {
        ADD_FAILURE() << "chain of " << stream.size() << " bytes for a stream of " << size;
        return std::nullopt;
    }
    stream.resize(size);
    return stream;
}

struct BiffRecord {
    std::size_t position;  // of the record header in the stream
    std::uint16_t id;
    std::string data;
};

// Records from `position` up to and including the next EOF.
inline std::vector<BiffRecord> substream(const std::string& stream, std::size_t position) {
    std::vector<BiffRecord> records;
    while (position + 4 <= stream.size()) {
        const std::uint16_t id = u16(stream, position);
        const std::uint16_t length = u16(stream, position + 2);
        records.push_back({position, id, stream.substr(position + 4, length)});
        position += 4 + length;
        if (id == 0x000A) {
            break;
        }
    }
    return records;
}

}  // namespace quorvel::workbook::testing
