#pragma once
// One BIFF record body with its CONTINUE parts (see BiffReader.h).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "workbook/common/LittleEndian.h"

namespace quorvel::workbook::detail {

// One record body with its CONTINUE parts, read as one sequence of bytes that knows its seams.
class BiffRecordBody {
public:
    void reset(std::string_view first) {
        m_parts.clear();
        m_parts.push_back(first);
        m_part = 0;
        m_pos = 0;
    }
    void addPart(std::string_view part) { m_parts.push_back(part); }
    std::string_view first() const { return m_parts.front(); }

    bool atSeam() const { return m_pos == m_parts[m_part].size(); }
    bool nextPart() {
        while (m_part + 1 < m_parts.size()) {
            ++m_part;
            m_pos = 0;
            if (!m_parts[m_part].empty()) {
                return true;
            }
        }
        return false;
    }
    std::size_t leftInPart() const { return m_parts[m_part].size() - m_pos; }

    bool read(void* out, std::size_t n) {
        auto* dst = static_cast<char*>(out);
        while (n > 0) {
            if (atSeam() && !nextPart()) {
                return false;
            }
            const std::size_t take = std::min(n, leftInPart());
            if (dst) {
                std::memcpy(dst, m_parts[m_part].data() + m_pos, take);
                dst += take;
            }
            m_pos += take;
            n -= take;
        }
        return true;
    }
    bool skip(std::size_t n) { return read(nullptr, n); }
    bool u8(std::uint8_t& v) { return read(&v, 1); }
    bool u16(std::uint16_t& v) { return number(v, readU16); }
    bool u32(std::uint32_t& v) { return number(v, readU32); }

private:
    // A little-endian number whose bytes may lie on both sides of a seam.
    template <typename Number, typename Reader>
    bool number(Number& v, Reader reader) {
        char bytes[sizeof(Number)];
        if (!read(bytes, sizeof bytes)) {
            return false;
        }
        v = reader(std::string_view(bytes, sizeof bytes), 0);
        return true;
    }

    std::vector<std::string_view> m_parts;
    std::size_t m_part = 0;
    std::size_t m_pos = 0;
};

}  // namespace quorvel::workbook::detail
