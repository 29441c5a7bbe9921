#include "tools/simulator/service_key.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "client/service/crypto/crypto.h"

namespace tvl::sim {

namespace {

// Ties the raw key to a deleter, so EVP_PKEY_free runs once, when the last ServiceKey copy sharing
// it goes.
std::shared_ptr<EVP_PKEY> Own(EVP_PKEY* key) {
    return std::shared_ptr<EVP_PKEY>(key, [](EVP_PKEY* k) { EVP_PKEY_free(k); });
}

}  // namespace

std::optional<ServiceKey> ServiceKey::Generate(int bits) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    if (ctx == nullptr) {
        return std::nullopt;
    }
    EVP_PKEY* key = nullptr;
    // OpenSSL reports failure here as 0 or a negative number, so each step is tested with > 0
    // rather than for non-zero.
    const bool ok = EVP_PKEY_keygen_init(ctx) > 0 &&
                    EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, bits) > 0 &&
                    EVP_PKEY_keygen(ctx, &key) > 0;
    EVP_PKEY_CTX_free(ctx);
    if (!ok || key == nullptr) {
        EVP_PKEY_free(key);
        return std::nullopt;
    }
    return ServiceKey(Own(key));
}

std::shared_ptr<EVP_PKEY> ReadPrivateKeyPem(std::string_view pem, int type) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (bio == nullptr) {
        return nullptr;
    }
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (key == nullptr || EVP_PKEY_get_base_id(key) != type) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return Own(key);
}

std::optional<std::string> ReadKeyFile(const std::filesystem::path& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error != nullptr) {
            *error = "cannot read key file " + path.string();
        }
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string PrivateKeyPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio == nullptr) {
        return {};
    }
    std::string out;
    if (PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) > 0) {
        char* data = nullptr;
        const long len = BIO_get_mem_data(bio, &data);
        out.assign(data, static_cast<std::size_t>(len));
    }
    BIO_free(bio);
    return out;
}

bool SaveKeyPem(const std::filesystem::path& path, const std::string& pem, std::string* error) {
    const std::filesystem::path temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out || !(out << pem) || !out.flush()) {
            if (error != nullptr) {
                *error = "cannot write key file " + path.string();
            }
            return false;
        }
    }
    ::chmod(temp.c_str(), 0600);
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec && error != nullptr) {
        *error = "cannot write key file " + path.string() + ": " + ec.message();
    }
    return !ec;
}

std::string PublicKeyBase64(EVP_PKEY* key) {
    const int len = i2d_PUBKEY(key, nullptr);
    if (len <= 0) {
        return {};
    }
    std::string der(static_cast<std::size_t>(len), '\0');
    auto* p = reinterpret_cast<unsigned char*>(der.data());
    if (i2d_PUBKEY(key, &p) != len) {
        return {};
    }
    return tvl::service::Base64Encode(der);
}

std::optional<ServiceKey> ServiceKey::FromPem(std::string_view pem) {
    auto key = ReadPrivateKeyPem(pem, EVP_PKEY_RSA);
    if (!key) {
        return std::nullopt;
    }
    return ServiceKey(std::move(key));
}

std::optional<ServiceKey> ServiceKey::LoadPem(const std::filesystem::path& path,
                                              std::string* error) {
    const auto text = ReadKeyFile(path, error);
    if (!text) {
        return std::nullopt;
    }
    auto key = FromPem(*text);
    if (!key && error != nullptr) {
        *error = "key file " + path.string() + " holds no RSA private key in PEM form";
    }
    return key;
}

std::string ServiceKey::privatePem() const {
    return PrivateKeyPem(key_.get());
}

bool ServiceKey::SavePem(const std::filesystem::path& path, std::string* error) const {
    return SaveKeyPem(path, privatePem(), error);
}

std::string ServiceKey::publicKeyBase64() const {
    return PublicKeyBase64(key_.get());
}

int ServiceKey::bits() const {
    return EVP_PKEY_get_bits(key_.get());
}

std::optional<std::string> ServiceKey::decrypt(std::string_view cipher) const {
    if (cipher.empty()) {
        return std::nullopt;
    }
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key_.get(), nullptr);
    if (ctx == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> result;
    std::size_t outLen = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(cipher.data());
    if (EVP_PKEY_decrypt_init(ctx) > 0 &&
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
        EVP_PKEY_decrypt(ctx, nullptr, &outLen, in, cipher.size()) > 0) {
        // The first call gives only an upper bound, the modulus size: 128 bytes for a 1024-bit
        // key. The second sets outLen to the real length, so a 16-byte plaintext is cut from 128
        // down to 16.
        std::string out(outLen, '\0');
        if (EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &outLen, in,
                             cipher.size()) > 0) {
            out.resize(outLen);
            result = std::move(out);
        }
    }
    EVP_PKEY_CTX_free(ctx);
    return result;
}

}  // namespace tvl::sim
