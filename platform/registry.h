// A file-backed registry store: keys and values of three hives kept as small text files.
//   HKLM, HKCR: <machine root>/var/lib/tavrinnet/registry/{hklm,hkcr}.reg (0644)
//   HKCU:       $XDG_CONFIG_HOME/tavrinnet/registry/hkcu.reg (0600)
// Key paths use "\" between parts and compare without regard to ASCII case; value names too
// ("" is a key's default value). Every change rewrites its hive file atomically.
//
// The values of "SOFTWARE\Microsoft\Windows\CurrentVersion\Run" are not kept in the hive: each is
// an XDG autostart entry "<name>.desktop" whose Exec line is the command, in
// $XDG_CONFIG_HOME/autostart (HKCU) or <machine root>/etc/xdg/autostart (HKLM), so autorun
// really happens on a freedesktop desktop. An entry the desktop has switched off (Hidden=true or
// X-GNOME-Autostart-enabled=false) reads as missing. Deleting a key tree leaves autostart entries
// alone.
//
// Thread safety: any thread; writers of one hive are serialised within the process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvl::platform {

enum class Hive { LocalMachine, CurrentUser, ClassesRoot };
enum class RegType { String, ExpandString, Dword };

struct RegValue {
    RegType type = RegType::String;
    std::string text;         // String and ExpandString (single-byte text, any bytes)
    std::uint32_t dword = 0;  // Dword

    static RegValue String(std::string s) { return {RegType::String, std::move(s), 0}; }
    static RegValue ExpandString(std::string s) { return {RegType::ExpandString, std::move(s), 0}; }
    static RegValue Dword(std::uint32_t v) { return {RegType::Dword, {}, v}; }
    bool operator==(const RegValue&) const = default;
};

inline constexpr std::string_view kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

std::filesystem::path HiveFile(Hive hive);
// The folder of the autostart entries that stand for the hive's Run values (empty for HKCR).
std::filesystem::path AutostartDir(Hive hive);

// Creates the key (and its parents) when missing. False on an empty path or a failed write.
bool RegCreateKey(Hive hive, std::string_view key);
bool RegKeyExists(Hive hive, std::string_view key);
// Sets a value, creating the key. False on an empty key path, a failed write, or (for Run
// values) a name that is not a plain file name or a Dword value.
bool RegSetValue(Hive hive, std::string_view key, std::string_view name, const RegValue& value);
bool RegSetString(Hive hive, std::string_view key, std::string_view name, std::string_view text);
bool RegSetDword(Hive hive, std::string_view key, std::string_view name, std::uint32_t value);
std::optional<RegValue> RegGetValue(Hive hive, std::string_view key, std::string_view name);
// True when the value is gone afterwards (also when it never existed).
bool RegDeleteValue(Hive hive, std::string_view key, std::string_view name);
// Deletes the key, its values and every key below it. True when gone afterwards.
bool RegDeleteTree(Hive hive, std::string_view key);
// Names in stored order, first spelling of each.
std::vector<std::string> RegValueNames(Hive hive, std::string_view key);
std::vector<std::string> RegSubkeyNames(Hive hive, std::string_view key);

}  // namespace tvl::platform
