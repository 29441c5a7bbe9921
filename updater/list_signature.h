// Optional signing of the file lists (off unless the build or the endpoints file names
// `updatePublicKey`). With a key, the server's "FileList.ini.sig" must be an Ed25519 signature
// over the list's exact bytes, and the list's section "Version" must name the versions the
// same server answered, so an old signed list cannot be replayed against a newer answer.
//
// Thread safety: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ini.h"

namespace tvl::updater {

inline constexpr std::string_view kSignatureSuffix = ".sig";
inline constexpr std::string_view kVersionSection = "Version";

// A key as Base64 of its 32 raw bytes or of its DER SubjectPublicKeyInfo; nullopt when neither.
std::optional<std::string> DecodePublicKey(std::string_view base64);
// The signature file: 64 raw bytes, or their Base64 (surrounding blanks allowed).
std::optional<std::string> DecodeSignature(std::string_view file);
// True when `signature` (64 bytes) signs `message` under the raw 32-byte `publicKey`.
bool VerifyEd25519(std::string_view publicKey, std::string_view message,
                   std::string_view signature);
// Section "Version": "Defaultver" and "mustver" equal to the answer's two versions.
bool ListNamesVersions(const platform::IniDocument& list, std::string_view defaultVersion,
                       std::string_view mustVersion);

}  // namespace tvl::updater
