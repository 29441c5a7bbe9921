// The service side of the sealed envelope and of the APIV3 token: opening a sealed body with
// the private key, and reading and checking a token against a session secret.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/simulator/form.h"
#include "tools/simulator/service_key.h"

namespace tvl::sim {

struct OpenedBody {
    std::string keyText;    // the one-time key text (24 Base64 characters)
    std::string plaintext;  // the form text the client sealed
    FormFields fields;      // its pairs, values as they stand (the client does not escape them)
};

// Opens "encryptkey=..&data=..": RSA PKCS#1 v1.5 of encryptkey gives the 24-character key
// text, which must decode to 16 bytes; AES-128-ECB of data under it gives the plaintext.
// nullopt when any step fails.
std::optional<OpenedBody> OpenSealedBody(const ServiceKey& key, std::string_view body);

// Encrypts a value for the client under a request's one-time key text (AES, then Base64).
std::string SealValueForClient(std::string_view value, std::string_view keyText);

struct ApiToken {
    std::string app;
    long long uid = 0;
    long long nonce = 0;
    std::string sig;
    long long device = 0;
    std::string sid;
};

// Reads the value of an "Authorization" field: "APIV3 " followed by
// "app=..&uid=..&nonce=..&sig=..&device=..&sid=..". nullopt when the scheme, a member or a
// number is missing or malformed.
std::optional<ApiToken> ParseApiToken(std::string_view authorization);
// True when `sig` is the HMAC-SHA1 of the token's signature message under `secret`.
bool TokenSignatureMatches(const ApiToken& token, std::string_view secret);

}  // namespace tvl::sim
