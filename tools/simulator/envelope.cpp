/*
 * Opens request bodies sealed with RSA and AES, and reads and checks the token that accompanies
 * API calls. The key text recovered by OpenSealedBody is kept in its result because
 * SealValueForClient needs the same text to encrypt values for the answer. Token handling has two
 * steps: ParseApiToken checks only the form, and TokenSignatureMatches then needs the session
 * secret to check the signature.
 */
#include "tools/simulator/envelope.h"

#include <openssl/crypto.h>

#include "client/service/crypto/crypto.h"

namespace tvl::sim {

namespace svc = tvl::service;

std::optional<OpenedBody> OpenSealedBody(const ServiceKey& key, std::string_view body) {
    // These outer fields are decoded, so a "+" inside the Base64 text has to arrive as "%2B"; a
    // bare one would turn into a space.
    const FormFields outer = FormFields::Parse(body, true);
    const auto encryptKey = outer.get("encryptkey");
    const auto data = outer.get("data");
    if (!encryptKey || !data || encryptKey->empty() || data->empty()) {
        return std::nullopt;
    }
    const std::string keyBlock = svc::Base64Decode(*encryptKey);
    if (keyBlock.empty()) {
        return std::nullopt;
    }
    auto keyText = key.decrypt(keyBlock);
    // Sixteen bytes encode to 24 Base64 characters, padding included. Both sizes are checked
    // because the text form, not the decoded bytes, is what gets passed to AES.
    if (!keyText || keyText->size() != 24 || svc::Base64Decode(*keyText).size() != 16) {
        return std::nullopt;
    }
    const std::string cipher = svc::Base64Decode(*data);
    // ECB works on whole 16-byte blocks, so any other length cannot be a valid ciphertext.
    if (cipher.empty() || cipher.size() % 16 != 0) {
        return std::nullopt;
    }
    std::string plaintext = svc::AesDecrypt(cipher, *keyText);
    if (plaintext.empty()) {
        return std::nullopt;
    }
    OpenedBody opened;
    opened.keyText = std::move(*keyText);
    // Parsed before plaintext is moved from on the next line; the fields hold their own copies.
    opened.fields = FormFields::Parse(plaintext, false);
    opened.plaintext = std::move(plaintext);
    return opened;
}

std::string SealValueForClient(std::string_view value, std::string_view keyText) {
    return svc::Base64Encode(svc::AesEncrypt(value, keyText));
}

std::optional<ApiToken> ParseApiToken(std::string_view authorization) {
    constexpr std::string_view kScheme = "APIV3 ";
    if (authorization.substr(0, kScheme.size()) != kScheme) {
        return std::nullopt;
    }
    const FormFields fields = FormFields::Parse(authorization.substr(kScheme.size()), false);
    const auto app = fields.get("app");
    const auto uid = fields.get("uid");
    const auto nonce = fields.get("nonce");
    const auto sig = fields.get("sig");
    const auto device = fields.get("device");
    const auto sid = fields.get("sid");
    if (!app || !uid || !nonce || !sig || !device || !sid) {
        return std::nullopt;
    }
    const auto uidValue = ParseInteger(*uid);
    const auto nonceValue = ParseInteger(*nonce);
    const auto deviceValue = ParseInteger(*device);
    // An HMAC-SHA1 is 20 bytes, hence 40 hex digits.
    if (!uidValue || !nonceValue || !deviceValue || sid->empty() || sig->size() != 40) {
        return std::nullopt;
    }
    ApiToken token;
    token.app = *app;
    token.uid = *uidValue;
    token.nonce = *nonceValue;
    token.sig = *sig;
    token.device = *deviceValue;
    token.sid = *sid;
    return token;
}

bool TokenSignatureMatches(const ApiToken& token, std::string_view secret) {
    const std::string expected =
        svc::HmacSha1Hex(secret, svc::ApiSignatureMessage(token.app, static_cast<int>(token.device),
                                                          token.nonce, token.sid));
    // The size test must come first, since CRYPTO_memcmp reads expected.size() bytes from both
    // sides. Its running time does not depend on where the texts differ.
    return expected.size() == token.sig.size() &&
           CRYPTO_memcmp(expected.data(), token.sig.data(), expected.size()) == 0;
}

}  // namespace tvl::sim
