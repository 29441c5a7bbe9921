// The service's side of the sealed envelope, for tests: a fresh RSA key pair whose public half
// the client seals to, and the opening of a sealed body with the private half.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tvl::service::testing {

class TestKeyPair {
public:
    explicit TestKeyPair(unsigned bits = 1024);
    ~TestKeyPair();
    TestKeyPair(const TestKeyPair&) = delete;
    TestKeyPair& operator=(const TestKeyPair&) = delete;

    // Base64 DER SubjectPublicKeyInfo, one line (the form of the service key setting).
    const std::string& publicKeyBase64() const { return publicKeyBase64_; }
    // RSA PKCS#1 v1.5 decryption; nullopt when it fails.
    std::optional<std::string> decrypt(std::string_view cipher) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string publicKeyBase64_;
};

// Undoes FormUrlEncode ("+" is a space, "%XX" a byte); nullopt on a malformed escape.
std::optional<std::string> FormUrlDecode(std::string_view text);

struct OpenedBody {
    std::string keyText;     // the one-time key text recovered with RSA
    std::string plaintext;   // the data opened with it
    std::string dataBase64;  // the data value before escaping
    std::string keyBase64;   // the encryptkey value before escaping
};
// Opens "encryptkey=...&data=..."; nullopt when the body is not of that form or RSA fails.
std::optional<OpenedBody> OpenSealedBody(std::string_view body, const TestKeyPair& keys);

// Hex text to bytes (test vectors).
std::string FromHex(std::string_view hex);
std::string ToHex(std::string_view bytes);

}  // namespace tvl::service::testing
