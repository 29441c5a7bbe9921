// The service's RSA key pair: the private half opens the one-time keys of sealed bodies; the
// public half (Base64 DER SubjectPublicKeyInfo) goes into the endpoints file for the client.
// Immutable after creation; decrypt may be called from any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace tvl::sim {

// PEM and DER pieces shared by the simulator's key pairs.
// The private key as PKCS#8 PEM.
std::string PrivateKeyPem(EVP_PKEY* key);
// Writes `pem` through a temporary file, readable by the owner only.
bool SaveKeyPem(const std::filesystem::path& path, const std::string& pem, std::string* error);
// A PEM private key of OpenSSL's type `type` (EVP_PKEY_RSA, EVP_PKEY_ED25519); null otherwise.
std::shared_ptr<EVP_PKEY> ReadPrivateKeyPem(std::string_view pem, int type);
// The whole file; nullopt (and the error text) when it cannot be read.
std::optional<std::string> ReadKeyFile(const std::filesystem::path& path, std::string* error);
// Base64 of the DER SubjectPublicKeyInfo, one line.
std::string PublicKeyBase64(EVP_PKEY* key);

class ServiceKey {
public:
    // A fresh key of `bits` bits (the client expects 1024).
    static std::optional<ServiceKey> Generate(int bits = 1024);
    // A PEM private key (PKCS#8 or traditional RSA); error text on failure.
    static std::optional<ServiceKey> LoadPem(const std::filesystem::path& path, std::string* error);
    static std::optional<ServiceKey> FromPem(std::string_view pem);
    // Writes the private key as PKCS#8 PEM, readable by the owner only.
    bool SavePem(const std::filesystem::path& path, std::string* error) const;
    std::string privatePem() const;

    // Base64 of the DER SubjectPublicKeyInfo, one line.
    std::string publicKeyBase64() const;
    int bits() const;
    // RSA PKCS#1 v1.5 decryption; nullopt when the block does not open.
    std::optional<std::string> decrypt(std::string_view cipher) const;

private:
    explicit ServiceKey(std::shared_ptr<EVP_PKEY> key) : key_(std::move(key)) {}
    std::shared_ptr<EVP_PKEY> key_;
};

}  // namespace tvl::sim
