#include "text/Gb18030.h"

#include <algorithm>
#include <array>
#include <cstdint>

// GB18030 as this codec reads and writes it (b1..b4 are the bytes of one character):
//
// | Bytes | b1     | b2           | b3     | b4     | Meaning                                             |
// |-------|--------|--------------|--------|--------|-----------------------------------------------------|
// | 1     | 00–7F  |              |        |        | ASCII                                               |
// | 1     | 80, FF |              |        |        | no character                                        |
// | 2     | 81–FE  | 40–7E, 80–FE |        |        | kTwoByte: every GBK code, same bytes, plus the      |
// |       |        |              |        |        | characters GB18030 added in that area (䶮 is FE9F)  |
// | 4     | 81–84  | 30–39        | 81–FE  | 30–39  | the other BMP code points, by kFourByteByLinear,    |
// |       |        |              |        |        | linear index 0–39419 (81308130–8431A439)           |
// | 4     | 90–E3  | 30–39        | 81–FE  | 30–39  | U+10000 + linear index from 90308130, up to         |
// |       |        |              |        |        | E3329A35 = U+10FFFF                                 |
// | 4     | other four-byte codes                    | unassigned: no character                            |
//
// linear index = (((b1 − 81) × 10 + (b2 − 30)) × 126 + (b3 − 81)) × 10 + (b4 − 30).
//
// The tables are ICU 72's "gb18030" converter (tools/gen-gb18030-table.py), which is GB18030-2005: the
// 18 two-byte codes that GB18030-2022 moved out of the private use area (A6D9–A6DF, A6EC, A6ED, A6F3,
// FE59, FE61, FE66, FE67, FE6D, FE7E, FE90, FEA0) decode to their private-use code points, and
// U+FE10–U+FE19 and U+9FB4–U+9FBB encode to four-byte codes. Every mapping is round-trip; there are no
// fallbacks. Windows code page 936 reads 82 of the two-byte codes differently (A2E3, A8BC, A8BF,
// A989–A995 and FE50–FE9F give private-use code points there), and reads the single byte 80 as "€";
// the bytes are the same either way, only their Unicode reading differs.

namespace quorvel::text {
namespace {

// Four-byte BMP codes with linear indices [linear, linear + length) stand for the code points
// [codePoint, codePoint + length).
struct FourByteRun {
    std::uint16_t linear;
    std::uint16_t codePoint;
    std::uint16_t length;
};

#include "text/Gb18030Table.inc"

constexpr std::uint32_t kSupplementaryLinear = (0x90 - 0x81) * 12600;  // linear index of 90308130
constexpr char32_t kReplacement = 0xFFFD;

// One character read from GB18030 or UTF-8: length 0 when no valid character starts there.
struct Decoded {
    char32_t codePoint = 0;
    std::size_t length = 0;
};

unsigned byteAt(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

char32_t fourByteBmp(std::uint32_t linear) {
    const auto* run = std::upper_bound(std::begin(kFourByteByLinear), std::end(kFourByteByLinear), linear,
                                       [](std::uint32_t l, const FourByteRun& r) { return l < r.linear; });
    --run;  // the first run starts at 0, so there is one at or before `linear`
    return run->codePoint + (linear - run->linear);
}

Decoded decodeGb18030(std::string_view s, std::size_t pos) {
    if (pos >= s.size()) {
        return {};
    }
    const unsigned b1 = byteAt(s, pos);
    if (b1 < 0x80) {
        return {b1, 1};
    }
    if (b1 == 0x80 || b1 == 0xFF || pos + 1 >= s.size()) {
        return {};
    }
    const unsigned b2 = byteAt(s, pos + 1);
    if (b2 >= 0x30 && b2 <= 0x39) {
        if (pos + 3 >= s.size()) {
            return {};
        }
        const unsigned b3 = byteAt(s, pos + 2);
        const unsigned b4 = byteAt(s, pos + 3);
        if (b3 < 0x81 || b3 > 0xFE || b4 < 0x30 || b4 > 0x39) {
            return {};
        }
        const std::uint32_t linear = (((b1 - 0x81) * 10 + (b2 - 0x30)) * 126 + (b3 - 0x81)) * 10 + (b4 - 0x30);
        if (linear < kFourByteLinearCount) {
            return {fourByteBmp(linear), 4};
        }
        if (linear >= kSupplementaryLinear && linear - kSupplementaryLinear <= 0xFFFFF) {
            return {0x10000 + (linear - kSupplementaryLinear), 4};
        }
        return {};
    }
    unsigned trail = 0;
    if (b2 >= 0x40 && b2 <= 0x7E) {
        trail = b2 - 0x40;
    } else if (b2 >= 0x80 && b2 <= 0xFE) {
        trail = b2 - 0x41;
    } else {
        return {};
    }
    const char32_t cp = kTwoByte[b1 - 0x81][trail];
    if (cp == 0) {
        return {};
    }
    return {cp, 2};
}

void appendFourByte(std::string& out, std::uint32_t linear) {
    const unsigned b4 = linear % 10;
    linear /= 10;
    const unsigned b3 = linear % 126;
    linear /= 126;
    out.push_back(static_cast<char>(0x81 + linear / 10));
    out.push_back(static_cast<char>(0x30 + linear % 10));
    out.push_back(static_cast<char>(0x81 + b3));
    out.push_back(static_cast<char>(0x30 + b4));
}

// The two-byte code of each BMP code point (lead byte high, trail byte low), 0 where it has none.
// Made once from the decode table (every mapping is round-trip), so encoding a character is one
// look-up instead of a search: a roster's names are thousands of Chinese characters.
const std::array<std::uint16_t, 0x10000>& twoByteCodes() {
    static const auto* const codes = [] {
        auto* table = new std::array<std::uint16_t, 0x10000>{};
        for (unsigned lead = 0; lead < 126; ++lead) {
            for (unsigned trail = 0; trail < 190; ++trail) {
                if (const char32_t cp = kTwoByte[lead][trail]; cp != 0) {
                    (*table)[cp] =
                        static_cast<std::uint16_t>(((0x81 + lead) << 8) | (trail < 0x3F ? 0x40 + trail : 0x41 + trail));
                }
            }
        }
        return table;
    }();
    return *codes;
}

// False for a code point GB18030 has no code for, which leaves only the surrogates.
bool appendGb18030(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
        return true;
    }
    if (cp > 0xFFFF) {
        if (cp > 0x10FFFF) {
            return false;
        }
        appendFourByte(out, kSupplementaryLinear + (cp - 0x10000));
        return true;
    }
    if (const std::uint16_t code = twoByteCodes()[cp]; code != 0) {
        out.push_back(static_cast<char>(code >> 8));
        out.push_back(static_cast<char>(code & 0xFF));
        return true;
    }
    const auto* run = std::upper_bound(std::begin(kFourByteByCodePoint), std::end(kFourByteByCodePoint), cp,
                                       [](char32_t c, const FourByteRun& r) { return c < r.codePoint; });
    if (run == std::begin(kFourByteByCodePoint)) {
        return false;
    }
    --run;
    if (cp >= char32_t{run->codePoint} + run->length) {
        return false;  // a surrogate
    }
    appendFourByte(out, run->linear + (cp - run->codePoint));
    return true;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF, no truncated sequence.

// A run of ASCII bytes reads the same in UTF-8 and GB18030: it is copied whole, not decoded.
std::size_t copyAscii(std::string& out, std::string_view bytes, std::size_t pos) {
    std::size_t end = pos;
    while (end < bytes.size() && byteAt(bytes, end) < 0x80) {
        ++end;
    }
    out.append(bytes.data() + pos, end - pos);
    return end;
}

}  // namespace

Utf8Character decodeUtf8(std::string_view s, std::size_t pos) {
    const unsigned b1 = byteAt(s, pos);
    if (b1 < 0x80) {
        return {b1, 1};
    }
    std::size_t length = 0;
    char32_t cp = 0;
    unsigned low = 0x80;  // bounds of the second byte, narrower after E0, ED, F0, F4
    unsigned high = 0xBF;
    if (b1 >= 0xC2 && b1 <= 0xDF) {
        length = 2;
        cp = b1 & 0x1F;
    } else if (b1 >= 0xE0 && b1 <= 0xEF) {
        length = 3;
        cp = b1 & 0x0F;
        low = b1 == 0xE0 ? 0xA0 : 0x80;
        high = b1 == 0xED ? 0x9F : 0xBF;
    } else if (b1 >= 0xF0 && b1 <= 0xF4) {
        length = 4;
        cp = b1 & 0x07;
        low = b1 == 0xF0 ? 0x90 : 0x80;
        high = b1 == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {};
    }
    if (s.size() - pos < length) {
        return {};
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned b = byteAt(s, pos + k);
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) {
            return {};
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, length};
}

std::optional<std::string> utf8ToGb18030(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; (pos = copyAscii(out, utf8, pos)) < utf8.size();) {
        const Utf8Character d = decodeUtf8(utf8, pos);
        if (d.length == 0 || !appendGb18030(out, d.codePoint)) {
            return std::nullopt;
        }
        pos += d.length;
    }
    return out;
}

std::optional<std::string> gb18030ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (std::size_t pos = 0; (pos = copyAscii(out, bytes, pos)) < bytes.size();) {
        const Decoded d = decodeGb18030(bytes, pos);
        if (d.length == 0) {
            return std::nullopt;
        }
        appendUtf8(out, d.codePoint);
        pos += d.length;
    }
    return out;
}

std::string gb18030ToUtf8Lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    appendGb18030AsUtf8Lossy(out, bytes);
    return out;
}

void appendGb18030AsUtf8Lossy(std::string& out, std::string_view bytes) {
    for (std::size_t pos = 0; (pos = copyAscii(out, bytes, pos)) < bytes.size();) {
        const Decoded d = decodeGb18030(bytes, pos);
        appendUtf8(out, d.length == 0 ? kReplacement : d.codePoint);
        pos += std::max<std::size_t>(d.length, 1);
    }
}

std::string gbk(std::string_view utf8Literal) {
    std::string out;
    out.reserve(utf8Literal.size());
    for (std::size_t pos = 0; pos < utf8Literal.size();) {
        const Utf8Character d = decodeUtf8(utf8Literal, pos);
        // A broken literal is the program's own fault; its bad bytes show as U+FFFD rather than vanish.
        appendGb18030(out, d.length == 0 ? kReplacement : d.codePoint);
        pos += std::max<std::size_t>(d.length, 1);
    }
    return out;
}

std::size_t characterLength(std::string_view bytes, std::size_t pos) {
    if (pos >= bytes.size()) {
        return 0;
    }
    const auto isLead = [](unsigned b) { return b >= 0x81 && b <= 0xFE; };
    const auto isDigit = [](unsigned b) { return b >= 0x30 && b <= 0x39; };
    if (!isLead(byteAt(bytes, pos)) || pos + 1 >= bytes.size()) {
        return 1;
    }
    const unsigned second = byteAt(bytes, pos + 1);
    if ((second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE)) {
        return 2;
    }
    if (isDigit(second) && pos + 3 < bytes.size() && isLead(byteAt(bytes, pos + 2)) &&
        isDigit(byteAt(bytes, pos + 3))) {
        return 4;
    }
    return 1;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = kReplacement;
    }
    char bytes[4];
    std::size_t length = 0;
    if (cp < 0x80) {
        bytes[length++] = static_cast<char>(cp);
    } else if (cp < 0x800) {
        bytes[length++] = static_cast<char>(0xC0 | (cp >> 6));
        bytes[length++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        bytes[length++] = static_cast<char>(0xE0 | (cp >> 12));
        bytes[length++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[length++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        bytes[length++] = static_cast<char>(0xF0 | (cp >> 18));
        bytes[length++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        bytes[length++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[length++] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    out.append(bytes, length);
}

namespace {
bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }
}  // namespace

std::size_t utf8Length(std::string_view utf8) {
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char b) { return !isContinuationByte(b); }));
}

std::string_view utf8Prefix(std::string_view utf8, std::size_t characters) {
    std::size_t end = 0;
    for (std::size_t started = 0; end < utf8.size(); ++end) {
        if (!isContinuationByte(utf8[end]) && started++ == characters) {
            break;
        }
    }
    return utf8.substr(0, end);
}

std::string_view cutToWidth(std::string_view bytes, std::size_t maxBytes) {
    // Characters never reach past the end of the bytes, so a text that fits keeps every byte.
    if (bytes.size() <= maxBytes) {
        return bytes;
    }
    std::size_t end = 0;
    while (end < bytes.size()) {
        const std::size_t length = characterLength(bytes, end);
        if (end + length > maxBytes) {
            break;
        }
        end += length;
    }
    return bytes.substr(0, end);
}

}  // namespace quorvel::text
