// Crypto helpers over OpenSSL: the sealed request envelope, Base64, AES-ECB, RSA with the
// service's public key, form escaping and HMAC-SHA1. Stateless and safe from any thread;
// every helper returns an empty result on failure.
#pragma once

#include <string>
#include <string_view>

namespace tvl::service {

// Byte strings are std::string (may hold any byte).
std::string RandomKeyText();  // Base64 of 16 random bytes (24 characters)
// Standard alphabet with "=" padding, one line.
std::string Base64Encode(std::string_view bytes);
// Strict: text that is not padded standard Base64 on one line (length not a multiple of 4, a
// character outside the alphabet, "=" anywhere but the last two places) decodes to empty.
std::string Base64Decode(std::string_view text);
// AES-ECB with PKCS#7 padding; the key text Base64-decodes to 16 (AES-128) or 32 (AES-256) bytes.
std::string AesEncrypt(std::string_view bytes, std::string_view keyText);
// The inverse. Damaged text or a wrong key gives damaged bytes, never an error: the padding is
// removed only when it is valid PKCS#7, otherwise every decrypted byte is returned. Input that is
// not a whole number of blocks cannot be AES-ECB output and gives an empty result.
std::string AesDecrypt(std::string_view bytes, std::string_view keyText);
// RSA PKCS#1 v1.5 under the configured service public key (Base64 DER SubjectPublicKeyInfo),
// the endpoints setting "servicePublicKey", decoded afresh on every call.
std::string RsaEncryptWithServiceKey(std::string_view bytes);
// The same under an explicit key (what the service-key variant uses).
std::string RsaEncryptWithKey(std::string_view bytes, std::string_view publicKeyBase64);
// The configured service public key text: CurrentEndpoints().servicePublicKey.
std::string ServicePublicKeyText();
std::string FormUrlEncode(std::string_view text);
std::string HmacSha1Hex(std::string_view key, std::string_view message);

struct SealedBody {
    std::string body;     // "encryptkey=...&data=..."
    std::string keyText;  // the one-time key text, to open values of the answer
};
SealedBody SealRequestBody(std::string_view plaintext);
// The same under an explicit public key.
SealedBody SealRequestBodyWithKey(std::string_view plaintext, std::string_view publicKeyBase64);

// Opens a value the service encrypted under a request's one-time key: Base64, then AES.
std::string OpenSealedValue(std::string_view base64, std::string_view keyText);

// The signature message and token for a logged-in user's request.
std::string ApiSignatureMessage(std::string_view appId, int deviceType, long long nonce,
                                std::string_view sid);
std::string MakeApiTokenFrom(std::string_view appId, int uid, long long nonce, int deviceType,
                             std::string_view sid, std::string_view session);

}  // namespace tvl::service
