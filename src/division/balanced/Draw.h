#pragma once
// The draw number's sequence: splitmix64, written out here so that the same number gives the same
// sequence with every compiler and standard library (std:: distributions differ between them).

#include <cstddef>
#include <cstdint>

namespace quorvel::division::balanced {

class DrawSequence {
public:
    explicit DrawSequence(std::uint64_t drawNumber) : m_state(drawNumber) {}

    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // 0 … bound − 1 (bound > 0); the remainder's slight bias is of no consequence for a draw of classes.
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }

private:
    std::uint64_t m_state;
};

}  // namespace quorvel::division::balanced
