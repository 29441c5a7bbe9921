// Version texts of the update sets and the server's version answer.
//
// Thread safety: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tvl::updater {

// True when the set recorded as `recorded` needs the server's `server`: strictly below it.
// When both are dotted numbers (one to four parts of digits) they compare as numbers, part by
// part, a missing part counting as 0 ("0210" is 210, "1.10" is above "1.9"); otherwise byte by
// byte as text.
bool VersionBelow(std::string_view recorded, std::string_view server);

// The answer of "/getversion": default version, must version and release notes joined by "|".
struct VersionAnswer {
    std::string defaultVersion;
    std::string mustVersion;
    std::string notes;
};
// nullopt unless splitting at "|" (empty parts dropped) gives exactly three parts.
std::optional<VersionAnswer> ParseVersionAnswer(std::string_view answer);

}  // namespace tvl::updater
