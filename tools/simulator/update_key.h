// The update service's Ed25519 signing key: when one is configured, every file list is served
// with "FileList.ini.sig" (the 64-byte signature over the list's bytes) and the endpoints file
// carries the public half as "updatePublicKey" (Base64 DER SubjectPublicKeyInfo, one line).
// Immutable after creation; sign may be called from any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace tvl::sim {

class UpdateKey {
public:
    static std::optional<UpdateKey> Generate();
    static std::optional<UpdateKey> FromPem(std::string_view pem);
    // A PEM (PKCS#8) Ed25519 private key; error text on failure.
    static std::optional<UpdateKey> LoadPem(const std::filesystem::path& path, std::string* error);
    // Loads `path` when it exists, else generates a key and saves it there.
    static std::optional<UpdateKey> LoadOrCreate(const std::filesystem::path& path,
                                                 std::string* error);
    bool SavePem(const std::filesystem::path& path, std::string* error) const;

    std::string publicKeyBase64() const;
    // The 64-byte Ed25519 signature of `data`; empty on failure.
    std::string sign(std::string_view data) const;

private:
    explicit UpdateKey(std::shared_ptr<EVP_PKEY> key) : key_(std::move(key)) {}
    std::shared_ptr<EVP_PKEY> key_;
};

}  // namespace tvl::sim
