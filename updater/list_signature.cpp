/*
 * Turns a configured key and a signature file into raw bytes and checks an Ed25519 signature with
 * OpenSSL. The two decoders accept more than one form and reduce it to the 32 or 64 bytes that
 * VerifyEd25519 insists on, giving nullopt for the rest. ListNamesVersions is a separate check on
 * the parsed list and uses no cryptography.
 */
#include "updater/list_signature.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace tvl::updater {
namespace {

std::string Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') {
        s.remove_suffix(1);
    }
    return std::string(s);
}

std::optional<std::string> Base64Decode(std::string_view text) {
    const std::string in = Trim(text);
    // Padded Base64 comes in groups of four, so other lengths are refused; the 4096 limit also
    // keeps the cast to int below in range.
    if (in.empty() || in.size() % 4 != 0 || in.size() > 4096) {
        return std::nullopt;
    }
    std::vector<unsigned char> out(in.size() / 4 * 3 + 1);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(in.data()),
                                  static_cast<int>(in.size()));
    if (n < 0) {
        return std::nullopt;
    }
    // For a 32-byte key, 44 characters ending in one "=", the decoder returns 33 and the count
    // drops to 32.
    std::size_t size = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts the padding as zero bytes.
    for (std::size_t i = in.size(); i > 0 && in[i - 1] == '='; --i) {
        --size;
    }
    return std::string(reinterpret_cast<const char*>(out.data()), size);
}

}  // namespace

std::optional<std::string> DecodePublicKey(std::string_view base64) {
    std::optional<std::string> bytes = Base64Decode(base64);
    if (!bytes) {
        return std::nullopt;
    }
    if (bytes->size() == 32) {
        return bytes;
    }
    // DER SubjectPublicKeyInfo of an Ed25519 key: a fixed 12-byte prefix, then the 32 bytes.
    static constexpr unsigned char kPrefix[] = {0x30, 0x2a, 0x30, 0x05, 0x06, 0x03,
                                                0x2b, 0x65, 0x70, 0x03, 0x21, 0x00};
    if (bytes->size() == 44 && std::equal(std::begin(kPrefix), std::end(kPrefix),
                                          reinterpret_cast<const unsigned char*>(bytes->data()))) {
        return bytes->substr(12);
    }
    return std::nullopt;
}

std::optional<std::string> DecodeSignature(std::string_view file) {
    // Raw bytes are tested before any trimming, which could cut a byte that happens to look blank.
    // The Base64 form has 88 characters, so the two cannot be confused.
    if (file.size() == 64) {
        return std::string(file);
    }
    std::optional<std::string> bytes = Base64Decode(file);
    if (bytes && bytes->size() == 64) {
        return bytes;
    }
    return std::nullopt;
}

bool VerifyEd25519(std::string_view publicKey, std::string_view message,
                   std::string_view signature) {
    if (publicKey.size() != 32 || signature.size() != 64) {
        return false;
    }
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.data()), 32),
        &EVP_PKEY_free);
    if (!key) {
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing; OpenSSL wants it null here.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // Only 1 means a match; 0 and negative results both count as failure.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), 64,
                            reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

bool ListNamesVersions(const platform::IniDocument& list, std::string_view defaultVersion,
                       std::string_view mustVersion) {
    // A missing key yields an empty optional, which differs even from an empty version text.
    return list.Get(kVersionSection, "Defaultver") == std::optional<std::string>(defaultVersion) &&
           list.Get(kVersionSection, "mustver") == std::optional<std::string>(mustVersion);
}

}  // namespace tvl::updater
