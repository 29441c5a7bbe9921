// Every settings-file key the programs share, in one table: the client, the installer, the
// updater and the uninstaller name a key by its entry here, never by a spelled-out string, so
// none of them can drift from the others.
//
// Each entry is {file, section, key, default, buffer}. `file` is a file name only: the folder is
// the caller's ("config.ini" exists twice, in the program folder and in the per-user folder).
// `bufferChars` is the read buffer the value goes into (reads keep at most bufferChars - 1
// characters); 0 marks an integer key, read whole and converted as GetProfileInt does.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/ini.h"

namespace tvl::platform::settings {

struct Key {
    std::string_view file;
    std::string_view section;
    std::string_view key;
    std::string_view defaultValue;
    std::size_t bufferChars;
};

inline constexpr std::string_view kClientFile = "tavrinnet.ini";   // per-user settings folder
inline constexpr std::string_view kConfigFile = "config.ini";      // program or per-user folder
inline constexpr std::string_view kGameFile = "downloadgame.ini";  // installation folder
inline constexpr std::string_view kUpdaterFile = "UpConfig.ini";   // installation folder

// "tavrinnet.ini", section "tavrinnet": texts keep 49 characters, the client id 99.
inline constexpr Key kProxyNode{kClientFile, "tavrinnet", "proxynode", "", 50};
inline constexpr Key kUserName{kClientFile, "tavrinnet", "username", "", 50};
inline constexpr Key kPassword{kClientFile, "tavrinnet", "password", "", 50};
inline constexpr Key kSession{kClientFile, "tavrinnet", "session", "", 50};
inline constexpr Key kSid{kClientFile, "tavrinnet", "sid", "", 50};
inline constexpr Key kUid{kClientFile, "tavrinnet", "uid", "0", 0};
inline constexpr Key kClientId{kClientFile, "tavrinnet", "clientid", "", 100};
inline constexpr Key kFirstRun{kClientFile, "tavrinnet", "firstrun", "1", 0};

// "config.ini" in the program folder: the client id override.
inline constexpr Key kClientIdOverride{kConfigFile, "tavrinnet", "clientid", "", 100};
// "config.ini" in the per-user folder, written by the installer.
inline constexpr Key kTempUserName{kConfigFile, "UserConfig", "TempUserName", "", 256};
inline constexpr Key kAreaId{kConfigFile, "Area", "AreaID", "", 256};
inline constexpr Key kAreaUp{kConfigFile, "Area", "up", "0", 256};

// "downloadgame.ini", rewritten by every installation.
inline constexpr Key kGameMode{kGameFile, "game", "AZFS", "", 256};
inline constexpr Key kGameAreaId{kGameFile, "game", "AreaID", "", 256};
inline constexpr Key kGameAddress{kGameFile, "game", "vexoAddr", "", 256};
inline constexpr Key kGameId{kGameFile, "game", "gameID", "", 256};

// "UpConfig.ini": the update channel and the installed set versions (shipped values).
inline constexpr Key kUpdateChannel{kUpdaterFile, "vision", "vision", "1.0", 256};
inline constexpr Key kDefaultVersion{kUpdaterFile, "vision", "Defaultver", "1.3.0210.0", 256};
inline constexpr Key kMustVersion{kUpdaterFile, "vision", "mustver", "1.0.0.0", 256};

inline constexpr std::array kAllKeys = {
    kProxyNode, kUserName,      kPassword,       kSession,          kSid,
    kUid,       kClientId,      kFirstRun,       kClientIdOverride, kTempUserName,
    kAreaId,    kAreaUp,        kGameMode,       kGameAreaId,       kGameAddress,
    kGameId,    kUpdateChannel, kDefaultVersion, kMustVersion,
};

// The key's value as its read buffer holds it; the key's default when missing.
std::string Read(const IniDocument& doc, const Key& key);
std::string Read(const std::filesystem::path& file, const Key& key);
// An integer key (GetProfileInt's conversion); the key's default when missing or empty.
int ReadInt(const IniDocument& doc, const Key& key);
int ReadInt(const std::filesystem::path& file, const Key& key);
bool Write(const std::filesystem::path& file, const Key& key, std::string_view value);

}  // namespace tvl::platform::settings
