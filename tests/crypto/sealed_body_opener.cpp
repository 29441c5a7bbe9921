/*
 * Plays the service's part for sealed bodies with OpenSSL. A key pair generates an RSA key and
 * exports its public half as Base64 text, which a test hands to the sealing side. Opening a body
 * undoes the sealing in reverse: split the two fields, unescape them, decode the Base64, recover
 * the key text with the private key, and decrypt the data with it. Hex helpers convert test
 * vectors both ways.
 */
#include "tests/crypto/sealed_body_opener.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <stdexcept>

#include "client/service/crypto/crypto.h"

namespace tvl::service::testing {

// Keeps the OpenSSL type out of the header and owns the key. Freeing a null key does nothing, and
// since impl_ is already built when the constructor body throws, the key is released on that path
// too.
struct TestKeyPair::Impl {
    EVP_PKEY* key = nullptr;
    ~Impl() { EVP_PKEY_free(key); }
};

TestKeyPair::TestKeyPair(unsigned bits) : impl_(std::make_unique<Impl>()) {
    impl_->key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits));
    if (impl_->key == nullptr)
        throw std::runtime_error("RSA key generation failed");
    unsigned char* der = nullptr;
    const int len = i2d_PUBKEY(impl_->key, &der);
    if (len <= 0)
        throw std::runtime_error("public key export failed");
    publicKeyBase64_ = Base64Encode(std::string_view(reinterpret_cast<char*>(der), len));
    OPENSSL_free(der);
}

// Defined here because unique_ptr can destroy Impl only where the type is complete.
TestKeyPair::~TestKeyPair() = default;

std::optional<std::string> TestKeyPair::decrypt(std::string_view cipher) const {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(impl_->key, nullptr);
    if (ctx == nullptr)
        return std::nullopt;
    std::optional<std::string> result;
    size_t outLen = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(cipher.data());
    // The first decrypt call, with no output buffer, only reports the largest possible size, 128
    // bytes for a 1024-bit key. The second one decrypts and sets outLen to the true length, so the
    // string is cut down afterwards.
    if (EVP_PKEY_decrypt_init(ctx) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
        EVP_PKEY_decrypt(ctx, nullptr, &outLen, in, cipher.size()) == 1) {
        std::string out(outLen, '\0');
        if (EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &outLen, in,
                             cipher.size()) == 1) {
            out.resize(outLen);
            result = std::move(out);
        }
    }
    EVP_PKEY_CTX_free(ctx);
    return result;
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> FormUrlDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%') {
            // Both hex digits must exist: "%2" fails because i + 2 equals the size, while "%2B"
            // just fits.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int hi = HexValue(text[i + 1]);
            const int lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            // "%2B" gives 2 * 16 + 11 = 43, the "+" sign. The index then skips the two digits, and
            // the loop steps past the rest.
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<OpenedBody> OpenSealedBody(std::string_view body, const TestKeyPair& keys) {
    constexpr std::string_view kKeyField = "encryptkey=";
    constexpr std::string_view kDataField = "&data=";
    if (!body.starts_with(kKeyField))
        return std::nullopt;
    const std::size_t amp = body.find(kDataField);
    if (amp == std::string_view::npos)
        return std::nullopt;
    auto key = FormUrlDecode(body.substr(kKeyField.size(), amp - kKeyField.size()));
    auto data = FormUrlDecode(body.substr(amp + kDataField.size()));
    if (!key || !data)
        return std::nullopt;
    auto keyText = keys.decrypt(Base64Decode(*key));
    if (!keyText)
        return std::nullopt;
    OpenedBody opened;
    opened.keyText = *keyText;
    // Data that cannot be decrypted leaves plaintext empty but still returns a result, so callers
    // compare the plaintext as well.
    opened.plaintext = AesDecrypt(Base64Decode(*data), *keyText);
    opened.dataBase64 = *data;
    opened.keyBase64 = *key;
    return opened;
}

// Expects hex digits in pairs; a single digit left at the end is ignored.
std::string FromHex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(HexValue(hex[i]) * 16 + HexValue(hex[i + 1]));
    }
    return out;
}

std::string ToHex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // Where char is signed, 0xfb would be negative and index before the table. As unsigned it
        // gives 15 and 11, "fb".
        const auto b = static_cast<unsigned char>(c);
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
    return out;
}

}  // namespace tvl::service::testing
