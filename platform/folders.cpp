/*
 * Works out folder locations from environment variables with fallbacks, and handles creating
 * folders and joining untrusted relative names. Most locations derive from HomeDir, ConfigHome,
 * DataHome or MachineRoot, so setting the variables behind those moves the rest with them. Nothing
 * is cached, and most functions only compute a path; RuntimeDir is the one location function that
 * may also create its folder.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file_util.h"

namespace tvl::platform {
namespace {

// An empty variable counts as unset, which also lets AbsoluteEnv call front() on the result.
std::optional<std::string> Env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') {
        return std::nullopt;
    }
    return std::string(v);
}

// An XDG variable counts only when it holds an absolute path.
std::optional<std::filesystem::path> AbsoluteEnv(const char* name) {
    std::optional<std::string> v = Env(name);
    if (!v || v->front() != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(*v);
}

// The value of `name` in user-dirs.dirs ("$HOME/Documents" or an absolute path).
std::optional<std::filesystem::path> UserDirsEntry(std::string_view name) {
    std::optional<std::string> text = ReadWholeFile(ConfigHome() / "user-dirs.dirs");
    if (!text) {
        return std::nullopt;
    }
    std::string_view rest = *text;
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        // Moves past the line before it is examined, so each continue below makes progress. The
        // last line may lack a newline.
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos || line[start] == '#') {
            continue;
        }
        line.remove_prefix(start);
        // The "=" must follow the name directly, so a longer variable name with the same beginning
        // does not match.
        if (line.substr(0, name.size()) != name || line.substr(name.size(), 1) != "=") {
            continue;
        }
        std::string_view value = line.substr(name.size() + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        constexpr std::string_view kHome = "$HOME";
        // Only "$HOME" alone or followed by "/" is expanded; "$HOMEDIR/x" is not. A value that is
        // neither this nor absolute is passed over and the search goes on.
        if (value.substr(0, kHome.size()) == kHome &&
            (value.size() == kHome.size() || value[kHome.size()] == '/')) {
            std::string_view tail = value.substr(kHome.size());
            // Leading slashes must go: appending "/Documents" to a path would replace the home
            // folder instead of extending it.
            while (!tail.empty() && tail.front() == '/') {
                tail.remove_prefix(1);
            }
            return tail.empty() ? HomeDir() : HomeDir() / std::string(tail);
        }
        if (!value.empty() && value.front() == '/') {
            return std::filesystem::path(std::string(value));
        }
    }
    return std::nullopt;
}

std::filesystem::path UserDir(const char* variable, const char* fallback) {
    if (auto v = AbsoluteEnv(variable)) {
        return *v;
    }
    if (auto v = UserDirsEntry(variable)) {
        return *v;
    }
    return HomeDir() / fallback;
}

// A folder that only we own and only we can enter.
bool IsPrivateFolder(const std::filesystem::path& path) {
    // lstat does not follow a symbolic link, so a link fails the S_ISDIR test even when it points
    // to a suitable folder. The mask 077 rejects any group or other permission: 0700 passes, 0750
    // does not.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

}  // namespace

std::filesystem::path HomeDir() {
    if (auto v = Env("HOME")) {
        return *v;
    }
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    return "/";
}

std::filesystem::path ConfigHome() {
    return AbsoluteEnv("XDG_CONFIG_HOME").value_or(HomeDir() / ".config");
}

std::filesystem::path DataHome() {
    return AbsoluteEnv("XDG_DATA_HOME").value_or(HomeDir() / ".local" / "share");
}

std::filesystem::path RuntimeDir() {
    if (auto v = AbsoluteEnv("XDG_RUNTIME_DIR")) {
        return *v;
    }
    // Without a session runtime folder, a private folder in the temporary folder; a name there
    // that someone else holds is never used.
    std::error_code ec;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    if (!ec) {
        // The user id keeps the folders of different users apart. The mkdir result is not checked
        // because the folder may exist from an earlier run; IsPrivateFolder decides in both cases.
        std::filesystem::path dir = tmp / ("tavrinnet-" + std::to_string(::getuid()));
        ::mkdir(dir.c_str(), 0700);
        if (IsPrivateFolder(dir)) {
            return dir;
        }
    }
    // Reached when there is no usable temporary folder or the name there failed the check.
    std::filesystem::path dir = ConfigHome() / "tavrinnet" / "run";
    CreateDirectories(dir);
    return dir;
}

std::filesystem::path DocumentsDir() {
    return UserDir("XDG_DOCUMENTS_DIR", "Documents");
}

std::filesystem::path DesktopDir() {
    return UserDir("XDG_DESKTOP_DIR", "Desktop");
}

std::filesystem::path AppDataDir() {
    return AbsoluteEnv("APPDATA").value_or(DataHome());
}

std::filesystem::path LocalAppDataDir() {
    return DataHome();
}

std::filesystem::path LocalLowDir() {
    return ConfigHome();
}

std::filesystem::path ProgramsDir() {
    return DataHome() / "applications";
}

std::filesystem::path MachineRoot() {
    return AbsoluteEnv("TAVRINNET_MACHINE_ROOT").value_or("/");
}

std::filesystem::path MachinePath(std::string_view relative) {
    // An absolute right-hand side would replace the machine root, so "/etc/x" is first reduced to
    // "etc/x".
    while (!relative.empty() && relative.front() == '/') {
        relative.remove_prefix(1);
    }
    return MachineRoot() / std::string(relative);
}

std::filesystem::path InstallDir() {
    return MachinePath("opt/tavrinnet");
}

std::filesystem::path ProgramPath() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe;
}

std::filesystem::path ProgramDir() {
    if (auto v = AbsoluteEnv("TAVRINNET_PROGRAM_DIR")) {
        return *v;
    }
    // When the program's path is unknown this is an empty path, not the current folder.
    return ProgramPath().parent_path();
}

bool CreateDirectories(const std::filesystem::path& path, mode_t mode) {
    if (path.empty()) {
        return false;
    }
    std::filesystem::path current;
    // Builds the path up part by part: "/a/b" tries "/", "/a" and "/a/b". Normalising first
    // resolves ".." by spelling, and a trailing slash yields an empty part, which is skipped.
    for (const std::filesystem::path& part : path.lexically_normal()) {
        if (part.empty()) {
            continue;
        }
        current /= part;
        // EEXIST is accepted without asking what exists. If a plain file is in the way, the next
        // mkdir fails or the final is_directory check returns false.
        if (::mkdir(current.c_str(), mode) != 0 && errno != EEXIST) {
            return false;
        }
    }
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

// Rebuilds the name from its accepted parts instead of cleaning the text: "a\b/./c.txt" becomes
// "a/b/c.txt". A ".." part is refused even where it would cancel out, as in "a/../b".
std::optional<std::filesystem::path> SafeRelativePath(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos || name.front() == '/' ||
        name.front() == '\\') {
        return std::nullopt;
    }
    std::filesystem::path out;
    bool first = true;
    while (!name.empty()) {
        // Backslash is an ordinary file name character on Linux, so it has to be split on here or
        // "a\..\b" would pass as one part.
        std::size_t sep = name.find_first_of("/\\");
        std::string_view part = name.substr(0, sep);
        name = sep == std::string_view::npos ? std::string_view{} : name.substr(sep + 1);
        bool drive = part.size() >= 2 && part[1] == ':' &&
                     ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
        if (part == ".." || (first && drive)) {
            return std::nullopt;
        }
        first = false;
        if (part.empty() || part == ".") {
            continue;
        }
        out /= std::string(part);
    }
    // Names such as "." or "./" leave no part; joined, they would mean the base folder itself.
    if (out.empty()) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::filesystem::path> SafeJoin(const std::filesystem::path& base,
                                              std::string_view name) {
    // The result is relative, so the join below extends base and cannot replace it.
    std::optional<std::filesystem::path> rel = SafeRelativePath(name);
    if (!rel) {
        return std::nullopt;
    }
    return base / *rel;
}

}  // namespace tvl::platform
