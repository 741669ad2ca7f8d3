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

// 64 lowercase hex digits.
std::string hexDigits(const Digest& digest);

// How a fingerprint is shown: the 64 hex digits as 8 groups of 8, separated by a blank.
std::string groupedHex(const Digest& digest);

}  // namespace quorvel::record
