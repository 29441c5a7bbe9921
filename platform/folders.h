// Where programs read and write. Every location follows the environment (docs/architecture.md),
// so tests and the demo run in a sandbox and never touch the real home folder. Values are read
// from the environment at each call.
//
// Thread safety: any thread, as long as nobody changes the environment at the same time.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace tvl::platform {

std::filesystem::path HomeDir();  // $HOME, else the password database entry
// XDG base folders; relative values are ignored, as the XDG rules say.
std::filesystem::path ConfigHome();  // $XDG_CONFIG_HOME, else ~/.config
std::filesystem::path DataHome();    // $XDG_DATA_HOME, else ~/.local/share
// $XDG_RUNTIME_DIR, else an owner-only folder "tavrinnet-<uid>" in the temporary folder.
std::filesystem::path RuntimeDir();
// XDG user folders: the variable, else the entry in $XDG_CONFIG_HOME/user-dirs.dirs, else the
// English default under the home folder.
std::filesystem::path DocumentsDir();  // $XDG_DOCUMENTS_DIR, default ~/Documents
std::filesystem::path DesktopDir();    // $XDG_DESKTOP_DIR, default ~/Desktop

// The per-user "appdata" folder: $APPDATA, else DataHome().
std::filesystem::path AppDataDir();
// The local application-data folder: DataHome().
std::filesystem::path LocalAppDataDir();
// The low-integrity settings folder ("LocalLow"): ConfigHome().
std::filesystem::path LocalLowDir();
// The start menu's Programs folder: DataHome()/applications.
std::filesystem::path ProgramsDir();

// Root of machine-wide places: $TAVRINNET_MACHINE_ROOT, default "/".
std::filesystem::path MachineRoot();
// `relative` under the machine root ("etc/xdg/autostart" -> "<root>/etc/xdg/autostart").
std::filesystem::path MachinePath(std::string_view relative);
// The installation folder: <machine root>/opt/tavrinnet.
std::filesystem::path InstallDir();
// The folder of the running program: $TAVRINNET_PROGRAM_DIR, else the folder of /proc/self/exe.
std::filesystem::path ProgramDir();
// The full path of the running program (/proc/self/exe), or empty when unknown.
std::filesystem::path ProgramPath();

// Creates `path` and any missing parent folders with `mode` (owner-only by default); existing
// folders keep their permissions. True when `path` is a folder afterwards.
bool CreateDirectories(const std::filesystem::path& path, mode_t mode = 0700);

// A relative name that came from a file or the network ("a\b/c.txt"): split on "\" and "/",
// empty and "." parts dropped, joined with "/". nullopt for an empty name, an absolute one
// (leading separator or a drive such as "C:"), one with a ".." part or a NUL byte, so such a name
// can never reach outside the folder it is joined to.
std::optional<std::filesystem::path> SafeRelativePath(std::string_view name);
// base / SafeRelativePath(name), or nullopt when the name is refused.
std::optional<std::filesystem::path> SafeJoin(const std::filesystem::path& base,
                                              std::string_view name);

}  // namespace tvl::platform
