// Thread safety: OpenSSL 3 sets up its own locking on first use, so the client installs no
// callbacks. Every helper builds its own EVP objects per call and shares nothing mutable; the
// service key is decoded afresh on every call, so any number of workers may seal at once.
#include "client/service/crypto/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <array>
#include <limits>
#include <memory>

#include "platform/endpoints.h"

namespace tvl::service {
namespace {

constexpr std::size_t kAesBlock = 16;
// 16 random bytes make an AES-128 key; as Base64 they are 24 characters.
constexpr std::size_t kOneTimeKeyBytes = 16;

// Deleters for the unique_ptr aliases below, so that each early return frees its OpenSSL object.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

const unsigned char* Bytes(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}
unsigned char* Bytes(std::string& s) {
    return reinterpret_cast<unsigned char*>(s.data());
}

// Raw key bytes wiped when they go out of scope.
struct KeyBytes {
    std::string bytes;
    explicit KeyBytes(std::string_view keyText) : bytes(Base64Decode(keyText)) {}
    // A plain memset just before destruction may be optimised away; OPENSSL_cleanse is not.
    ~KeyBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    KeyBytes(const KeyBytes&) = delete;
    KeyBytes& operator=(const KeyBytes&) = delete;
};

// The key length alone selects the cipher. A key text that is not valid Base64 decodes to nothing
// and ends in nullptr too, so RunEcb needs no separate test for it.
const EVP_CIPHER* EcbCipherFor(std::size_t keyBytes) {
    if (keyBytes == 16)
        return EVP_aes_128_ecb();
    if (keyBytes == 32)
        return EVP_aes_256_ecb();
    return nullptr;
}

// One pass of AES-ECB with OpenSSL's padding switched on or off.
std::string RunEcb(std::string_view input, std::string_view keyText, bool encrypt, bool padding) {
    KeyBytes key(keyText);
    const EVP_CIPHER* cipher = EcbCipherFor(key.bytes.size());
    // EVP takes lengths as int; two blocks of headroom keep len + tail within int as well.
    if (cipher == nullptr || input.size() > std::numeric_limits<int>::max() - 2 * kAesBlock) {
        return {};
    }
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), cipher, nullptr, Bytes(key.bytes), nullptr, encrypt ? 1 : 0) !=
            1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0) != 1) {
        return {};
    }
    // Padding adds 1 to 16 bytes, so one extra block is enough: 16 bytes of input become 32, 5
    // become 16.
    std::string out(input.size() + kAesBlock, '\0');
    int len = 0;
    if (EVP_CipherUpdate(ctx.get(), Bytes(out), &len, Bytes(input),
                         static_cast<int>(input.size())) != 1) {
        return {};
    }
    int tail = 0;
    // Final writes the padded last block after the len bytes already there. With padding off it
    // adds nothing and fails on an incomplete block.
    if (EVP_CipherFinal_ex(ctx.get(), Bytes(out) + len, &tail) != 1)
        return {};
    out.resize(static_cast<std::size_t>(len + tail));
    return out;
}

// Length of valid PKCS#7 padding at the end of `plain`, or 0 when it is not valid.
std::size_t Pkcs7PaddingLength(std::string_view plain) {
    if (plain.empty())
        return 0;
    const auto n = static_cast<unsigned char>(plain.back());
    // Valid counts are 1 to 16; the size test keeps the loop start from wrapping below zero.
    if (n == 0 || n > kAesBlock || n > plain.size())
        return 0;
    // The last n bytes must all equal n: an ending of 03 03 03 gives 3, an ending of 01 03 03
    // gives 0.
    for (std::size_t i = plain.size() - n; i < plain.size(); ++i) {
        if (static_cast<unsigned char>(plain[i]) != n)
            return 0;
    }
    return n;
}

bool IsBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// Padded standard Base64 on one line; returns the number of "=" (0-2) or -1 when invalid.
int ValidBase64Padding(std::string_view text) {
    if (text.size() % 4 != 0)
        return -1;
    std::size_t pad = 0;
    // Stops at two, so a third "=" is left for the loop below, where it is refused as a non-Base64
    // character.
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=')
        ++pad;
    for (std::size_t i = 0; i + pad < text.size(); ++i) {
        if (!IsBase64Char(text[i]))
            return -1;
    }
    return static_cast<int>(pad);
}

}  // namespace

std::string RandomKeyText() {
    std::array<unsigned char, kOneTimeKeyBytes> raw{};
    // Without random bytes there is no key: the result is empty, not the zero-filled array.
    if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1)
        return {};
    std::string text =
        Base64Encode(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
    OPENSSL_cleanse(raw.data(), raw.size());
    return text;
}

std::string Base64Encode(std::string_view bytes) {
    // Keeps the output length, four characters per three bytes, within the int that
    // EVP_EncodeBlock returns.
    if (bytes.empty() || bytes.size() > std::numeric_limits<int>::max() / 4 * 3 - 3)
        return {};
    // The extra byte is for the zero EVP_EncodeBlock writes at the end; 16 bytes need 25 here and
    // the resize leaves 24.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(Bytes(out), Bytes(bytes), static_cast<int>(bytes.size()));
    if (n < 0)
        return {};
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string Base64Decode(std::string_view text) {
    const int pad = ValidBase64Padding(text);
    if (pad < 0 || text.empty() ||
        text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return {};
    }
    std::string out(text.size() / 4 * 3, '\0');
    // EVP_DecodeBlock writes whole groups of three, padding included as zero bytes.
    const int n = EVP_DecodeBlock(Bytes(out), Bytes(text), static_cast<int>(text.size()));
    // A failed decode returns -1, which is below any pad. For 24 characters ending in "==" n is 18
    // and 16 bytes remain.
    if (n < pad)
        return {};
    out.resize(static_cast<std::size_t>(n - pad));
    return out;
}

std::string AesEncrypt(std::string_view bytes, std::string_view keyText) {
    return RunEcb(bytes, keyText, /*encrypt=*/true, /*padding=*/true);
}

std::string AesDecrypt(std::string_view bytes, std::string_view keyText) {
    // OpenSSL's own padding check would drop the whole last block on a mismatch; decrypting
    // without it and stripping only valid padding hands the caller every byte there is.
    if (bytes.empty() || bytes.size() % kAesBlock != 0)
        return {};
    std::string plain = RunEcb(bytes, keyText, /*encrypt=*/false, /*padding=*/false);
    // If RunEcb fails, plain is empty and the padding length 0, so the subtraction cannot wrap.
    plain.resize(plain.size() - Pkcs7PaddingLength(plain));
    return plain;
}

std::string ServicePublicKeyText() {
    return platform::CurrentEndpoints().servicePublicKey;
}

std::string RsaEncryptWithServiceKey(std::string_view bytes) {
    // The temporary key text lives until the call returns, so the view into it stays valid.
    return RsaEncryptWithKey(bytes, ServicePublicKeyText());
}

std::string RsaEncryptWithKey(std::string_view bytes, std::string_view publicKeyBase64) {
    if (bytes.empty())
        return {};
    const std::string der = Base64Decode(publicKeyBase64);
    if (der.empty() || der.size() > static_cast<std::size_t>(std::numeric_limits<long>::max())) {
        return {};
    }
    // d2i_PUBKEY advances this pointer past the key it reads, so it has to be a separate variable.
    const unsigned char* p = Bytes(std::string_view(der));
    Pkey key(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
    // The key format can carry other algorithms, and the padding set below applies to RSA only.
    if (!key || EVP_PKEY_is_a(key.get(), "RSA") != 1)
        return {};
    PkeyCtx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    // PKCS#1 padding takes at least 11 bytes of the modulus length: a 2048-bit key accepts at most
    // 245 bytes, and longer input makes the encryption fail.
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
        return {};
    }
    std::size_t outLen = 0;
    // With a null output the call only reports the largest size; the second call sets outLen to
    // the size really written.
    if (EVP_PKEY_encrypt(ctx.get(), nullptr, &outLen, Bytes(bytes), bytes.size()) != 1)
        return {};
    std::string out(outLen, '\0');
    if (EVP_PKEY_encrypt(ctx.get(), Bytes(out), &outLen, Bytes(bytes), bytes.size()) != 1) {
        return {};
    }
    out.resize(outLen);
    return out;
}

std::string FormUrlEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        // Unsigned, since a negative char would give a negative index into kHex.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_') {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            // Base64 values need this: "+" becomes %2B, as a bare plus would be read back as a
            // space.
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string HmacSha1Hex(std::string_view key, std::string_view message) {
    static constexpr char kHex[] = "0123456789abcdef";
    static const unsigned char kNoKey = 0;  // HMAC wants a pointer even for a zero-length key
    if (key.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return {};
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int macLen = 0;
    const unsigned char* keyPtr = key.empty() ? &kNoKey : Bytes(key);
    // SHA-1 gives 20 bytes, so the text has 40 lower-case digits. The key is used as its text
    // bytes, with no Base64 decoding.
    if (HMAC(EVP_sha1(), keyPtr, static_cast<int>(key.size()), Bytes(message), message.size(),
             mac.data(), &macLen) == nullptr) {
        return {};
    }
    std::string hex;
    hex.reserve(2 * macLen);
    for (unsigned int i = 0; i < macLen; ++i) {
        hex += kHex[mac[i] >> 4];
        hex += kHex[mac[i] & 0x0F];
    }
    return hex;
}

SealedBody SealRequestBody(std::string_view plaintext) {
    return SealRequestBodyWithKey(plaintext, ServicePublicKeyText());
}

SealedBody SealRequestBodyWithKey(std::string_view plaintext, std::string_view publicKeyBase64) {
    SealedBody sealed;
    // Stays in the result so that the caller can open sealed values of the answer with
    // OpenSealedValue.
    sealed.keyText = RandomKeyText();
    // The service expects the 24 characters of the key text under RSA, not the raw 16 bytes.
    const std::string data = Base64Encode(AesEncrypt(plaintext, sealed.keyText));
    const std::string encryptKey = Base64Encode(RsaEncryptWithKey(sealed.keyText, publicKeyBase64));
    sealed.body = "encryptkey=" + FormUrlEncode(encryptKey) + "&data=" + FormUrlEncode(data);
    return sealed;
}

std::string OpenSealedValue(std::string_view base64, std::string_view keyText) {
    // Invalid Base64 decodes to nothing, and AesDecrypt answers that with an empty text.
    return AesDecrypt(Base64Decode(base64), keyText);
}

std::string ApiSignatureMessage(std::string_view appId, int deviceType, long long nonce,
                                std::string_view sid) {
    // The parts follow each other without separators: app x, device 2, nonce 5000 and sid s give
    // app=xdevice=2nonce=5000sid=s. Order and spelling both enter the HMAC, so changing either
    // alters the signature.
    std::string m = "app=";
    m += appId;
    m += "device=" + std::to_string(deviceType);
    m += "nonce=" + std::to_string(nonce);
    m += "sid=";
    m += sid;
    return m;
}

std::string MakeApiTokenFrom(std::string_view appId, int uid, long long nonce, int deviceType,
                             std::string_view sid, std::string_view session) {
    // Signature and token must carry the same nonce, device and sid, or the receiver cannot
    // recompute sig from the token's fields and the session.
    const std::string sig =
        HmacSha1Hex(session, ApiSignatureMessage(appId, deviceType, nonce, sid));
    std::string t = "app=";
    t += appId;
    t += "&uid=" + std::to_string(uid);
    t += "&nonce=" + std::to_string(nonce);
    t += "&sig=" + sig;
    t += "&device=" + std::to_string(deviceType);
    t += "&sid=";
    t += sid;
    return t;
}

}  // namespace tvl::service
