// SMS verifications between commands. The desktop windows keep the verification id of a code
// request in memory until the user types the code into the same window; each tavrinctl command
// is a process of its own, so the id (and, for a reset, the user id of the answer) waits in the
// file "tavrinctl.ini" beside the settings file until the command that uses it. It holds no
// secret: the code itself only ever comes from the user. Written owner-only.
//
// Thread safety: any thread (the INI module serialises writes to one file).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tvl::cli {

enum class CodePurpose { Signup, Reset, Share };

struct PendingCode {
    std::string mobile;
    std::string verifyId;
    int uid = 0;  // the reset code's account id
};

// The file in `settingsDir` (the folder of "tavrinnet.ini").
std::filesystem::path PendingCodesFile(const std::filesystem::path& settingsDir);

// Replaces the pending code of `purpose`.
bool SavePendingCode(const std::filesystem::path& settingsDir, CodePurpose purpose,
                     const PendingCode& code);
// The pending code of `purpose` when it was asked for `mobile`; nothing otherwise.
std::optional<PendingCode> LoadPendingCode(const std::filesystem::path& settingsDir,
                                           CodePurpose purpose, std::string_view mobile);
// Forgets the pending code of `purpose` (after it was used successfully).
void ClearPendingCode(const std::filesystem::path& settingsDir, CodePurpose purpose);

}  // namespace tvl::cli
