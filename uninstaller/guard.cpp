/*
 * Decides whether deletion may go ahead in the uninstaller's own folder by comparing it with the
 * folder recorded at installation. RecordedInstallFolder supplies the recorded path, the caller
 * puts it into GuardInput, and CheckInstallationFolder tests both paths in turn, stopping at the
 * first problem with a reason. Both must be real folders spelled without links before they are
 * compared, because the comparison is one of path text.
 */
#include "uninstaller/guard.h"

#include <sys/stat.h>

#include "installer/procedure.h"
#include "platform/registry.h"

namespace tvl::uninstaller {

namespace fs = std::filesystem;

namespace {

// The path without a trailing separator or "." parts.
fs::path Normal(const fs::path& p) {
    // "/opt/app/" normalises with an empty file name, and its parent is "/opt/app". The root "/"
    // has no relative part and stays as it is.
    fs::path n = p.lexically_normal();
    if (n.has_relative_path() && !n.has_filename()) {
        n = n.parent_path();
    }
    return n;
}

// `inner` lies strictly below `outer` (both canonical).
bool StrictlyInside(const fs::path& inner, const fs::path& outer) {
    if (inner == outer) {
        return false;
    }
    // Compared part by part, not as text: "/opt/app2" begins with the characters of "/opt/app" but
    // does not lie inside it.
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty()) {
            continue;  // the empty last part of "/"
        }
        if (i == inner.end() || *i != *o) {
            return false;
        }
    }
    return true;
}

// The real folder `p` names, when `p` is itself that folder: absolute, a folder, and no link
// on the way or at the end.
std::string RealFolderProblem(const fs::path& p) {
    if (p.empty()) {
        return "empty";
    }
    if (!p.is_absolute()) {
        return "not absolute";
    }
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
        return "missing";
    }
    if (S_ISLNK(st.st_mode)) {
        return "a symbolic link";
    }
    if (!S_ISDIR(st.st_mode)) {
        return "not a folder";
    }
    // The lstat above sees a link only at the last part. canonical() resolves the parts before it
    // too, so a link there shows as a differing path.
    std::error_code ec;
    fs::path real = fs::canonical(p, ec);
    if (ec || real != Normal(p)) {
        return "not canonical (a link on the way)";
    }
    return {};
}

}  // namespace

GuardResult CheckInstallationFolder(const GuardInput& in) {
    // `passed` starts false and is set only after the last check, so an early return is a refusal.
    GuardResult r;
    auto refuse = [&](const std::string& why) {
        r.reason = why;
        return r;
    };
    if (std::string why = RealFolderProblem(in.ownFolder); !why.empty()) {
        return refuse("own folder " + in.ownFolder.string() + ": " + why);
    }
    fs::path own = Normal(in.ownFolder);
    if (own == own.root_path()) {
        return refuse("own folder is the root folder");
    }
    std::error_code ec;
    // An empty machine root stands for "/", which holds any absolute folder other than itself.
    fs::path root = fs::canonical(in.machineRoot.empty() ? fs::path("/") : in.machineRoot, ec);
    if (ec) {
        return refuse("machine root " + in.machineRoot.string() + " unknown");
    }
    if (!StrictlyInside(own, root)) {
        return refuse("own folder " + own.string() + " is not inside the machine root " +
                      root.string());
    }
    // The order of arguments matters: it asks whether home lies below the own folder. With home
    // "/home/u", the own folders "/home" and "/home/u" are refused, while "/home/u/app" passes.
    // weakly_canonical accepts a home that does not exist; if it cannot be resolved, this check is
    // skipped.
    if (!in.home.empty()) {
        fs::path home = fs::weakly_canonical(in.home, ec);
        if (!ec && (own == home || StrictlyInside(home, own))) {
            return refuse("own folder " + own.string() + " holds the home folder");
        }
    }
    if (in.recorded.empty()) {
        return refuse("no installation is recorded");
    }
    if (std::string why = RealFolderProblem(in.recorded); !why.empty()) {
        return refuse("recorded folder " + in.recorded.string() + ": " + why);
    }
    if (Normal(in.recorded) != own) {
        return refuse("recorded folder " + in.recorded.string() + " is not the own folder " +
                      own.string());
    }
    r.passed = true;
    r.folder = own;
    return r;
}

fs::path RecordedInstallFolder() {
    using platform::Hive;
    // This value names the program file, perhaps in quotes, so the quotes go and the parent is
    // taken: "/opt/app/un" gives "/opt/app". The fallback value below is already a folder and is
    // returned whole. Neither is checked here; that is left to CheckInstallationFolder.
    if (auto s =
            platform::RegGetValue(Hive::LocalMachine, installer::kUninstallKey, "UninstallString");
        s && !s->text.empty()) {
        std::string text = s->text;
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
            text = text.substr(1, text.size() - 2);
        }
        return fs::path(text).parent_path();
    }
    if (auto p = platform::RegGetValue(Hive::LocalMachine, installer::kInstalledKey, "path");
        p && !p->text.empty()) {
        return fs::path(p->text);
    }
    return {};
}

}  // namespace tvl::uninstaller
