/*
 * Computes SHA-256 digests, in one call or piece by piece, and writes them as hex. The platform
 * picks one of two implementations at compile time: with CNG, sha256 runs through Sha256Stream,
 * while with libcrypto it uses a context of its own. A stream notes a failure in m_failed instead
 * of reporting it at once, so later add calls do nothing and finish is where the caller learns of
 * it. A successful finish sets the same flag, which closes the stream.
 */
#include "record/Sha256.h"

#include <algorithm>
#include <memory>

#ifdef _WIN32
#include "platform/WindowsHeaders.h"
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>
#else
#include "platform/libraries/Libcrypto.h"
#endif

namespace quorvel::record {

#ifdef _WIN32
// Windows' own implementation (CNG), part of every Windows since Vista: nothing to ship or load.
namespace {
// Owned through m_context; a null handle means that step of the constructor did not succeed, and
// the destructor skips it.
struct CngHash {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
};
}  // namespace

Sha256Stream::Sha256Stream() {
    auto* cng = new CngHash;
    m_context = cng;
    // The || stops at the first failure, so no hash is created on a provider that did not open.
    // The null, 0 pair for the hash object leaves its memory to CNG.
    m_failed = !BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&cng->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
               !BCRYPT_SUCCESS(BCryptCreateHash(cng->algorithm, &cng->hash, nullptr, 0, nullptr, 0, 0));
}

Sha256Stream::~Sha256Stream() {
    auto* cng = static_cast<CngHash*>(m_context);
    // The hash goes before the provider it was created from.
    if (cng->hash != nullptr) {
        BCryptDestroyHash(cng->hash);
    }
    if (cng->algorithm != nullptr) {
        BCryptCloseAlgorithmProvider(cng->algorithm, 0);
    }
    delete cng;
}

void Sha256Stream::add(std::string_view bytes) {
    auto* cng = static_cast<CngHash*>(m_context);
    // BCryptHashData takes at most 4 GiB a call.
    for (std::size_t done = 0; !m_failed && done < bytes.size();) {
        // Pieces of at most 1 GiB also fit ULONG, which has 32 bits: 2.5 GiB takes three calls of
        // 1, 1 and 0.5 GiB.
        const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        m_failed = !BCRYPT_SUCCESS(
            BCryptHashData(cng->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + done)), piece, 0));
        done += piece;
    }
}

std::optional<Digest> Sha256Stream::finish(std::string& error) {
    auto* cng = static_cast<CngHash*>(m_context);
    Digest digest{};
    // m_failed is tested first, which keeps BCryptFinishHash away from a null hash after a failed
    // constructor.
    if (m_failed || !BCRYPT_SUCCESS(BCryptFinishHash(cng->hash, digest.data(), static_cast<ULONG>(digest.size()), 0))) {
        m_failed = true;
        error = "无法计算 SHA-256 指纹（Windows 加密服务出错）";
        return std::nullopt;
    }
    m_failed = true;  // once only
    return digest;
}

std::optional<Digest> sha256(std::string_view bytes, std::string& error) {
    Sha256Stream stream;
    // Needs no check here, as a failure stays in the stream until finish.
    stream.add(bytes);
    return stream.finish(error);
}
#else
std::optional<Digest> sha256(std::string_view bytes, std::string& error) {
    const libcrypto::Library& library = libcrypto::systemLibrary();
    if (!library.ok()) {
        error = libraries::describe(library);
        return std::nullopt;
    }
    const libcrypto::Functions& f = *library.functions;
    // Frees the context on each return path; a null pointer is not handed to the deleter.
    const std::unique_ptr<EVP_MD_CTX, decltype(f.EVP_MD_CTX_free)> context(f.EVP_MD_CTX_new(), f.EVP_MD_CTX_free);
    Digest digest{};
    unsigned int length = 0;
    // These libcrypto calls return 1 on success. The length check makes sure that all 32 bytes of
    // the digest were written.
    if (!context || f.EVP_DigestInit_ex(context.get(), f.EVP_sha256(), nullptr) != 1 ||
        f.EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
        f.EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) {
        error = "无法计算 SHA-256 指纹（libcrypto 出错）";
        return std::nullopt;
    }
    return digest;
}

Sha256Stream::Sha256Stream() {
    const libcrypto::Library& library = libcrypto::systemLibrary();
    if (!library.ok()) {
        // The constructor has no way to give a message; finish asks the library again and
        // describes the problem then.
        m_failed = true;
        return;
    }
    const libcrypto::Functions& f = *library.functions;
    EVP_MD_CTX* context = f.EVP_MD_CTX_new();
    // Stored before the init result is known, so that the destructor frees the context even when
    // init fails.
    m_context = context;
    m_failed = context == nullptr || f.EVP_DigestInit_ex(context, f.EVP_sha256(), nullptr) != 1;
}

Sha256Stream::~Sha256Stream() {
    // A context exists only if the library loaded in the constructor, hence functions can be used
    // without asking ok() again.
    if (m_context != nullptr) {
        libcrypto::systemLibrary().functions->EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_context));
    }
}

void Sha256Stream::add(std::string_view bytes) {
    // m_failed also covers a library that did not load, whose functions must not be reached. An
    // empty piece changes no digest and may have a null data().
    if (!m_failed && !bytes.empty()) {
        const libcrypto::Functions& f = *libcrypto::systemLibrary().functions;
        m_failed = f.EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_context), bytes.data(), bytes.size()) != 1;
    }
}

std::optional<Digest> Sha256Stream::finish(std::string& error) {
    const libcrypto::Library& library = libcrypto::systemLibrary();
    if (!library.ok()) {
        error = libraries::describe(library);
        return std::nullopt;
    }
    Digest digest{};
    unsigned int length = 0;
    if (m_failed ||
        library.functions->EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_context), digest.data(), &length) != 1 ||
        length != digest.size()) {
        error = "无法计算 SHA-256 指纹（libcrypto 出错）";
        return std::nullopt;
    }
    // A finalized context takes no more data; with the flag set, add ignores it and a second
    // finish gives the error.
    m_failed = true;
    return digest;
}
#endif

std::string hexDigits(const Digest& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        // High digit first, leading zero kept: byte 0x0F becomes "0f".
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    return text;
}

std::string groupedHex(const Digest& digest) {
    const std::string digits = hexDigits(digest);
    std::string text;
    // start runs 0, 8, … 56, giving 64 digits and 7 blanks, 71 characters in all.
    for (std::size_t start = 0; start < digits.size(); start += 8) {
        if (start > 0) {
            text += ' ';
        }
        text += digits.substr(start, 8);
    }
    return text;
}

}  // namespace quorvel::record
