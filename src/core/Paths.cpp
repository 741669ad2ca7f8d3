/*
 * Turns file paths into GBK or UTF-8 text and back, and off Windows brings names whose bytes are
 * not UTF-8 through unchanged. There gbkFromPath swaps raw bytes for private-use characters and
 * then converts to GB18030; pathFromGbk undoes the two steps in the opposite order. Both
 * directions split the text with the same strict decoder, utf8At, so a change to what it accepts
 * affects both.
 */
#include "core/Paths.h"

#include <cstdint>
#include <optional>

#include "text/Gb18030.h"

namespace quorvel::core {
#ifndef _WIN32
namespace {

// The offset from the first character gives the byte: 0xB0 travels as U+EFB0, in UTF-8 EE BE B0.
constexpr char32_t kFirstCarried = 0xEF80;  // carries byte 0x80; U+EFFF carries 0xFF
constexpr char32_t kLastCarried = 0xEFFF;

// The code point of the well-formed UTF-8 sequence at s[at], and its length; nullopt for a byte
// that starts none (overlong forms and surrogates included).
std::optional<std::pair<char32_t, std::size_t>> utf8At(std::string_view s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) {
        return std::pair{char32_t{lead}, std::size_t{1}};
    }
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    // byte() checks no bounds, so a sequence cut off by the end of the text must be turned away
    // before the loop reads on.
    if (at + length > s.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // The lead byte cannot rule these out: E0 80 AF decodes to 0x2F, below the least 0x800, and ED
    // A0 80 to the surrogate 0xD800.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return std::nullopt;
    }
    return std::pair{code, length};
}

void appendCarried(std::string& out, std::uint8_t byte) {
    const char32_t code = kFirstCarried + (byte - 0x80);  // three UTF-8 bytes: EE BE/BF xx
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
}

// Native bytes as well-formed UTF-8, raw bytes carried.
std::string carryRawBytes(std::string_view native) {
    std::string out;
    out.reserve(native.size());
    for (std::size_t at = 0; at < native.size();) {
        const auto decoded = utf8At(native, at);
        if (!decoded) {
            // utf8At takes every byte below 0x80, so this one is at least 0x80, as appendCarried
            // requires. Moving on by one byte lets a good character right behind it still be
            // found.
            appendCarried(out, static_cast<std::uint8_t>(native[at]));
            ++at;
        } else if (decoded->first >= kFirstCarried && decoded->first <= kLastCarried) {
            // Copied as it is, a genuine U+EFB0 would come back as the single byte 0xB0; carried
            // as three characters it comes back as EE BE B0.
            for (std::size_t i = 0; i < decoded->second; ++i) {
                appendCarried(out, static_cast<std::uint8_t>(native[at + i]));
            }
            at += decoded->second;
        } else {
            out.append(native.substr(at, decoded->second));
            at += decoded->second;
        }
    }
    return out;
}

// The reverse: every carried character back to its byte.
std::string releaseRawBytes(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const auto decoded = utf8At(utf8, at);
        if (decoded && decoded->first >= kFirstCarried && decoded->first <= kLastCarried) {
            out += static_cast<char>(0x80 + (decoded->first - kFirstCarried));
            at += decoded->second;
        } else {
            const std::size_t length = decoded ? decoded->second : 1;
            out.append(utf8.substr(at, length));
            at += length;
        }
    }
    return out;
}

}  // namespace
#endif

std::filesystem::path pathFromUtf8(std::string_view utf8) {
    // The char8_t string marks the bytes as UTF-8; a plain char string would be read in the
    // system's narrow encoding.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8FromPath(const std::filesystem::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

#ifdef _WIN32
// Windows names are UTF-16 and always have a UTF-8 form: nothing needs carrying.
std::filesystem::path pathFromGbk(std::string_view gbk) { return pathFromUtf8(text::gb18030ToUtf8Lossy(gbk)); }

std::string gbkFromPath(const std::filesystem::path& path) {
    return text::utf8ToGb18030(utf8FromPath(path)).value_or(std::string());
}
#else
std::filesystem::path pathFromGbk(std::string_view gbk) {
    // The release comes last because releaseRawBytes looks for the carried characters in UTF-8,
    // not in GB18030.
    return std::filesystem::path(releaseRawBytes(text::gb18030ToUtf8Lossy(gbk)));
}

std::string gbkFromPath(const std::filesystem::path& path) {
    return text::utf8ToGb18030(carryRawBytes(path.native())).value_or(std::string());
}
#endif

}  // namespace quorvel::core
