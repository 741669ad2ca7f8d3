#pragma once
// Little-endian numbers, as the .xls and .xlsx formats store them: appended to or patched into a byte
// string.

#include <cstdint>
#include <cstring>
#include <string>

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

}  // namespace quorvel::workbook
