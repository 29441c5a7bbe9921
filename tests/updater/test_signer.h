// An Ed25519 key pair made for one test; the public half as the endpoints key carries it.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <string>

namespace tvl::updater {

// Base64 of the raw 32-byte public key.
struct TestSigner {
    TestSigner(const TestSigner&) = delete;
    TestSigner& operator=(const TestSigner&) = delete;
    TestSigner() {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key);
        EVP_PKEY_CTX_free(ctx);
        unsigned char raw[32];
        std::size_t len = sizeof raw;
        EVP_PKEY_get_raw_public_key(key, raw, &len);
        unsigned char b64[64] = {};
        EVP_EncodeBlock(b64, raw, 32);
        publicKey = reinterpret_cast<char*>(b64);
    }
    ~TestSigner() { EVP_PKEY_free(key); }
    std::string sign(const std::string& message) const {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
        unsigned char sig[64];
        std::size_t len = sizeof sig;
        EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size());
        EVP_MD_CTX_free(ctx);
        return std::string(reinterpret_cast<char*>(sig), len);
    }
    EVP_PKEY* key = nullptr;
    std::string publicKey;
};

}  // namespace tvl::updater
