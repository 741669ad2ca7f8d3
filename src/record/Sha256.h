#pragma once
// SHA-256 through OpenSSL's libcrypto on Linux (loaded on first use, platform/libraries/Libcrypto.h) and
// Windows' own CNG on Windows: well-kept implementations rather than one of our own, since a fingerprint
// is only worth what its hash is.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::record {

using Digest = std::array<std::uint8_t, 32>;

// The digest of `bytes`; nullopt with `error` (Chinese, UTF-8) when the implementation cannot be loaded or fails.
std::optional<Digest> sha256(std::string_view bytes, std::string& error);

// SHA-256 of bytes given piece by piece, for a text read as a stream.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    void add(std::string_view bytes);
    // The digest of everything added; nullopt with `error` (Chinese, UTF-8) when the implementation
    // cannot be loaded or fails. Once only.
    std::optional<Digest> finish(std::string& error);

private:
    void* m_context = nullptr;  // libcrypto's EVP_MD_CTX, or the CNG handles on Windows
    bool m_failed = false;
};

// 64 lowercase hex digits.
std::string hexDigits(const Digest& digest);

// How a fingerprint is shown: the 64 hex digits as 8 groups of 8, separated by a blank.
std::string groupedHex(const Digest& digest);

}  // namespace quorvel::record
