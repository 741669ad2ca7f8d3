/*
 * Passes bytes on to another stream buffer, writing chosen control and direction-changing
 * characters as visible escapes. overflow and xsputn feed put one byte at a time; put hands text
 * to emit, which gathers it in m_out until 8192 bytes are there or sync is called. One character
 * may arrive across several writes, so its first bytes wait in m_held between calls.
 */
#include "cli/TerminalStream.h"

#include <cstdio>

namespace quorvel::batch {
namespace {

std::string hexEscape(unsigned char byte) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
    return buffer;
}

}  // namespace

// sync leaves a begun character held, so flushHeld must come first or a truncated ending would be
// lost.
TerminalFilter::~TerminalFilter() {
    flushHeld();
    sync();
}

bool TerminalFilter::emit(std::string_view bytes) {
    m_out.append(bytes);
    if (m_out.size() < 8192) {
        return true;
    }
    const bool written = m_target->sputn(m_out.data(), static_cast<std::streamsize>(m_out.size())) ==
                         static_cast<std::streamsize>(m_out.size());
    // Emptied even after a short write, so text that failed is not sent again.
    m_out.clear();
    return written;
}

bool TerminalFilter::flushHeld() {
    const std::string held = std::move(m_held);
    // A moved-from string has an unspecified value, so it is cleared before reuse.
    m_held.clear();
    return emit(held);
}

bool TerminalFilter::put(unsigned char byte) {
    if (!m_held.empty()) {
        const auto lead = static_cast<unsigned char>(m_held[0]);
        m_held += static_cast<char>(byte);
        if (lead == 0xC2) {
            // U+0080–U+009F: C2 80 … C2 9F.
            if (byte >= 0x80 && byte <= 0x9F) {
                char buffer[16];
                std::snprintf(buffer, sizeof buffer, "\\u{%X}", static_cast<unsigned>(byte));
                m_held.clear();
                return emit(buffer);
            }
            return flushHeld();
        }
        // E2 80 AA–AE (U+202A–U+202E) and E2 81 A6–A9 (U+2066–U+2069).
        if (m_held.size() == 2) {
            return byte == 0x80 || byte == 0x81 ? true : flushHeld();
        }
        const auto middle = static_cast<unsigned char>(m_held[1]);
        if ((middle == 0x80 && byte >= 0xAA && byte <= 0xAE) || (middle == 0x81 && byte >= 0xA6 && byte <= 0xA9)) {
            // E2 80 AE gives 0x2000 + 0 + 0x2E, U+202E; E2 81 A6 gives 0x2000 + 0x40 + 0x26,
            // U+2066.
            const unsigned code = 0x2000u + ((middle & 0x3Fu) << 6) + (byte & 0x3Fu);
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "\\u{%X}", code);
            m_held.clear();
            return emit(buffer);
        }
        // An em dash, E2 80 94, is held up to its third byte and goes out here unchanged.
        return flushHeld();
    }
    if (byte == 0xC2 || byte == 0xE2) {
        m_held += static_cast<char>(byte);
        return true;
    }
    if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) {
        return emit(hexEscape(byte));
    }
    const char c = static_cast<char>(byte);
    return emit(std::string_view(&c, 1));
}

TerminalFilter::int_type TerminalFilter::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    return put(static_cast<unsigned char>(traits_type::to_char_type(c))) ? c : traits_type::eof();
}

std::streamsize TerminalFilter::xsputn(const char* bytes, std::streamsize count) {
    for (std::streamsize i = 0; i < count; ++i) {
        if (!put(static_cast<unsigned char>(bytes[i]))) {
            return i;
        }
    }
    return count;
}

int TerminalFilter::sync() {
    // A character begun but not yet whole stays held until its next byte comes.
    bool written = true;
    if (!m_out.empty()) {
        written = m_target->sputn(m_out.data(), static_cast<std::streamsize>(m_out.size())) ==
                      static_cast<std::streamsize>(m_out.size()) &&
                  written;
        m_out.clear();
    }
    // The target is flushed only when the gathered bytes went out whole; otherwise the failure is
    // returned at once.
    return written && m_target->pubsync() == 0 ? 0 : -1;
}

}  // namespace quorvel::batch
