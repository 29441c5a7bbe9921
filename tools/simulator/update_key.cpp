#include "tools/simulator/update_key.h"

#include <openssl/evp.h>

#include "tools/simulator/service_key.h"

namespace tvl::sim {

std::optional<UpdateKey> UpdateKey::Generate() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (key == nullptr) {
        return std::nullopt;
    }
    return UpdateKey(std::shared_ptr<EVP_PKEY>(key, [](EVP_PKEY* k) { EVP_PKEY_free(k); }));
}

std::optional<UpdateKey> UpdateKey::FromPem(std::string_view pem) {
    auto key = ReadPrivateKeyPem(pem, EVP_PKEY_ED25519);
    if (!key) {
        return std::nullopt;
    }
    return UpdateKey(std::move(key));
}

std::optional<UpdateKey> UpdateKey::LoadPem(const std::filesystem::path& path, std::string* error) {
    const auto text = ReadKeyFile(path, error);
    if (!text) {
        return std::nullopt;
    }
    auto key = FromPem(*text);
    if (!key && error != nullptr) {
        *error = "key file " + path.string() + " holds no Ed25519 private key in PEM form";
    }
    return key;
}

std::optional<UpdateKey> UpdateKey::LoadOrCreate(const std::filesystem::path& path,
                                                 std::string* error) {
    if (std::filesystem::exists(path)) {
        return LoadPem(path, error);
    }
    auto key = Generate();
    if (!key) {
        if (error != nullptr) {
            *error = "Ed25519 key generation failed";
        }
        return std::nullopt;
    }
    if (!key->SavePem(path, error)) {
        return std::nullopt;
    }
    return key;
}

bool UpdateKey::SavePem(const std::filesystem::path& path, std::string* error) const {
    return SaveKeyPem(path, PrivateKeyPem(key_.get()), error);
}

std::string UpdateKey::publicKeyBase64() const {
    return PublicKeyBase64(key_.get());
}

std::string UpdateKey::sign(std::string_view data) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx == nullptr) {
        return {};
    }
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    const bool ok =
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_.get()) == 1 &&
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok) {
        return {};
    }
    signature.resize(length);
    return signature;
}

}  // namespace tvl::sim
