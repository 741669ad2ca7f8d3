#pragma once
// Little-endian numbers, as the .xls and .xlsx formats store them: appended to or patched into a byte
// string, and read back from one. The readers do not check bounds: the caller has made sure the bytes
// are there.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quorvel::workbook {

inline void putU8(std::string& out, std::uint8_t v) { out.push_back(static_cast<char>(v)); }

inline void putU16(std::string& out, std::uint16_t v) {
    const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    out.append(b, 2);
}

inline void putU32(std::string& out, std::uint32_t v) {
    const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    out.append(b, 4);
}

inline void putF64(std::string& out, double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, 8);
    putU32(out, static_cast<std::uint32_t>(bits));
    putU32(out, static_cast<std::uint32_t>(bits >> 32));
}

inline void patchU16(std::string& out, std::size_t at, std::uint16_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
}

inline void patchU32(std::string& out, std::size_t at, std::uint32_t v) {
    patchU16(out, at, static_cast<std::uint16_t>(v & 0xFFFF));
    patchU16(out, at + 2, static_cast<std::uint16_t>(v >> 16));
}

inline std::uint16_t readU16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

inline std::uint32_t readU32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(readU16(b, at)) | static_cast<std::uint32_t>(readU16(b, at + 2)) << 16;
}

inline double readF64(std::string_view b, std::size_t at) {
    const std::uint64_t bits =
        static_cast<std::uint64_t>(readU32(b, at)) | static_cast<std::uint64_t>(readU32(b, at + 4)) << 32;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace quorvel::workbook
