#include "platform/registry.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "platform/ascii.h"
#include "platform/desktop_entry.h"
#include "platform/file_util.h"
#include "platform/folders.h"
#include "platform/ini.h"

namespace tvl::platform {
namespace {

// ---- hive file format -------------------------------------------------------------------------
// One record a line, fields separated by tabs; '%', tab, CR, LF and other control bytes of names
// and data are written as %XX:
//   K <tab> key path
//   V <tab> value name <tab> sz | expand_sz | dword <tab> data      (belongs to the last K)

std::string Escape(std::string_view s) {
    // The loop variable is unsigned so that bytes from 0x80 up are not taken for control bytes and
    // pass through unchanged. '%' itself must be escaped, as "%25", or Unescape could mistake
    // literal text for an escape.
    std::string out;
    for (unsigned char c : s) {
        if (c == '%' || c < 0x20 || c == 0x7f) {
            // Room for '%', two hex digits and the terminating NUL.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Returns -1 for a character that is no hex digit, which Unescape uses to tell an escape from
// plain text.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Reverses Escape and accepts either case of hex digit. A '%' without two hex digits after it is
// kept as it stands: "%41" gives "A", while "%4" and "%zz" come back unchanged.
std::string Unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Keeps empty fields and returns at least one field even for an empty line, so Parse may read f[0]
// without a check. A default value's line has an empty second field and still yields four. The
// views point into the caller's text.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) {
            return fields;
        }
        line.remove_prefix(tab + 1);
    }
}

// "\A\\b\" -> "A\b": empty parts dropped.
std::string NormalizeKey(std::string_view key) {
    // Only separators are changed; the caller's letter case stays, so paths must still be compared
    // with EqualsNoCase.
    std::string out;
    while (!key.empty()) {
        std::size_t sep = key.find('\\');
        std::string_view part = key.substr(0, sep);
        key = sep == std::string_view::npos ? std::string_view{} : key.substr(sep + 1);
        if (part.empty()) {
            continue;
        }
        if (!out.empty()) {
            out += '\\';
        }
        out += part;
    }
    return out;
}

// True when `path` is `ancestor` or lies below it.
bool IsAtOrBelow(std::string_view path, std::string_view ancestor) {
    // The separator test keeps siblings with a common prefix apart: for ancestor "A\B", the path
    // "A\Bc" has 'c' at index 3 and is rejected, while "A\B\c" has '\' there and matches. Both
    // arguments must be normalised. An empty ancestor does not match a normalised, non-empty path,
    // so RegSubkeyNames handles the root by itself.
    if (path.size() == ancestor.size()) {
        return EqualsNoCase(path, ancestor);
    }
    return path.size() > ancestor.size() && path[ancestor.size()] == '\\' &&
           EqualsNoCase(path.substr(0, ancestor.size()), ancestor);
}

bool ContainsNoCase(const std::vector<std::string>& names, std::string_view name) {
    for (const std::string& n : names) {
        if (EqualsNoCase(n, name)) {
            return true;
        }
    }
    return false;
}

// Values stay in the order in which they were first set, and SetValue keeps their names unique
// without regard to case.
struct StoredKey {
    std::string path;
    std::vector<std::pair<std::string, RegValue>> values;
};

// In-memory form of one hive file. Keys form a flat list of full paths, not a tree, so a parent
// may exist only because a longer path starts with it. Ensure and SetValue keep paths unique
// without regard to case; both expect a normalised path.
struct HiveDocument {
    std::vector<StoredKey> keys;

    static HiveDocument Parse(std::string_view text) {
        HiveDocument doc;
        // Lines that fit neither record form, such as the header line, are skipped. They are not
        // stored, so the next Serialize drops them.
        while (!text.empty()) {
            std::size_t nl = text.find('\n');
            std::string_view line = text.substr(0, nl);
            text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
            std::vector<std::string_view> f = SplitTabs(line);
            if (f[0] == "K" && f.size() == 2) {
                std::string path = NormalizeKey(Unescape(f[1]));
                if (!path.empty()) {
                    doc.Ensure(path);
                    // Later values land in this key, wherever Ensure found it.
                    doc.current = path;
                }
            } else if (f[0] == "V" && f.size() == 4 && !doc.current.empty()) {
                RegValue v;
                if (f[2] == "sz") {
                    v = RegValue::String(Unescape(f[3]));
                } else if (f[2] == "expand_sz") {
                    v = RegValue::ExpandString(Unescape(f[3]));
                } else if (f[2] == "dword") {
                    // Base 0 lets strtoul take both the "0x0000000a" form that Serialize writes
                    // and plain decimal "10". The copy into a string supplies the NUL terminator
                    // that a view lacks.
                    v = RegValue::Dword(static_cast<std::uint32_t>(
                        std::strtoul(std::string(f[3]).c_str(), nullptr, 0)));
                } else {
                    continue;
                }
                // Going through SetValue means that a name repeated within a key ends up once,
                // with the last data read.
                doc.SetValue(doc.current, Unescape(f[1]), v);
            }
        }
        doc.current.clear();
        return doc;
    }

    // Writes a K line even for a key without values, which is how an empty key made by
    // RegCreateKey survives a reload. Names, paths and text are escaped so that tabs and newlines
    // inside them cannot split a record.
    std::string Serialize() const {
        std::string out = "# tavrinnet registry hive\n";
        for (const StoredKey& key : keys) {
            out += "K\t" + Escape(key.path) + "\n";
            for (const auto& [name, v] : key.values) {
                out += "V\t" + Escape(name) + "\t";
                switch (v.type) {
                    case RegType::String:
                        out += "sz\t" + Escape(v.text);
                        break;
                    case RegType::ExpandString:
                        out += "expand_sz\t" + Escape(v.text);
                        break;
                    case RegType::Dword: {
                        char buf[16];
                        std::snprintf(buf, sizeof buf, "0x%08x", v.dword);
                        out += std::string("dword\t") + buf;
                        break;
                    }
                }
                out += "\n";
            }
        }
        return out;
    }

    // Matches exact records only. With just "A\B" stored, Find("A") gives null although
    // Exists("A") is true. The pointer is valid until the keys vector changes.
    StoredKey* Find(std::string_view path) {
        for (StoredKey& key : keys) {
            if (EqualsNoCase(key.path, path)) {
                return &key;
            }
        }
        return nullptr;
    }

    // An existing key keeps the spelling it was first stored with. The returned reference is
    // invalidated by a later insertion into keys.
    StoredKey& Ensure(std::string_view path) {
        if (StoredKey* key = Find(path)) {
            return *key;
        }
        keys.push_back(StoredKey{std::string(path), {}});
        return keys.back();
    }

    void SetValue(std::string_view path, std::string_view name, const RegValue& value) {
        StoredKey& key = Ensure(path);
        for (auto& [n, v] : key.values) {
            if (EqualsNoCase(n, name)) {
                // Only type and data are replaced; the name keeps its first spelling and its place
                // in the order.
                v = value;
                return;
            }
        }
        key.values.emplace_back(std::string(name), value);
    }

    // A key counts as existing when any stored path lies at or below it, so parents need no
    // records of their own.
    bool Exists(std::string_view path) const {
        for (const StoredKey& key : keys) {
            if (IsAtOrBelow(key.path, path)) {
                return true;
            }
        }
        return false;
    }

    std::string current;  // parser state only
};

// ClassesRoot counts as a machine hive too, which gives its file and folder the world-readable
// modes.
bool IsMachineHive(Hive hive) {
    return hive != Hive::CurrentUser;
}

// Takes no lock, because writers replace the file atomically and a reader gets a complete old or
// new one. A file that cannot be read gives an empty document.
HiveDocument LoadHive(Hive hive) {
    std::optional<std::string> text = ReadWholeFile(HiveFile(hive));
    return text ? HiveDocument::Parse(*text) : HiveDocument();
}

// Read-modify-write of one hive; `edit` returns false when nothing changed (nothing written).
bool UpdateHive(Hive hive, const std::function<bool(HiveDocument&)>& edit) {
    std::filesystem::path file = HiveFile(hive);
    // The lock must be taken before the read. Otherwise two writers could load the same text and
    // the second save would drop the first one's change.
    PathWriteLock lock(file);
    std::optional<std::string> text = ReadWholeFile(file);
    HiveDocument doc = text ? HiveDocument::Parse(*text) : HiveDocument();
    if (!edit(doc)) {
        // Nothing to change counts as success, so deleting a missing value or creating an existing
        // key reports true.
        return true;
    }
    mode_t folderMode = IsMachineHive(hive) ? 0755 : 0700;
    mode_t fileMode = IsMachineHive(hive) ? 0644 : 0600;
    return CreateDirectories(file.parent_path(), folderMode) &&
           WriteFileAtomically(file, doc.Serialize(), fileMode);
}

// ---- Run values as autostart entries -----------------------------------------------------------

bool IsRunKey(Hive hive, std::string_view normalizedKey) {
    // ClassesRoot has no autostart folder, so the same path in that hive is an ordinary stored
    // key.
    return hive != Hive::ClassesRoot && EqualsNoCase(normalizedKey, kRunKey);
}

// A Run value name must be usable as one file name.
std::optional<std::filesystem::path> AutostartFile(Hive hive, std::string_view name) {
    // Refusing '/' keeps the file directly inside the autostart folder. The explicit length 2 is
    // needed because the view would otherwise end at the NUL and not search for it.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
        return std::nullopt;
    }
    return AutostartDir(hive) / (std::string(name) + ".desktop");
}

bool WriteAutostart(Hive hive, std::string_view name, std::string_view command) {
    std::optional<std::filesystem::path> file = AutostartFile(hive, name);
    if (!file || !CreateDirectories(file->parent_path(), IsMachineHive(hive) ? 0755 : 0700)) {
        return false;
    }
    PathWriteLock lock(*file);
    return WriteFileAtomically(*file, FormatDesktopEntry(name, command), 0644);
}

std::optional<RegValue> ReadAutostart(Hive hive, std::string_view name) {
    std::optional<std::filesystem::path> file = AutostartFile(hive, name);
    if (!file) {
        return std::nullopt;
    }
    std::optional<std::string> text = ReadWholeFile(*file);
    if (!text) {
        return std::nullopt;
    }
    std::optional<std::string> command = ReadDesktopEntryCommand(*text);
    if (!command) {
        return std::nullopt;
    }
    return RegValue::String(std::move(*command));
}

bool DeleteAutostart(Hive hive, std::string_view name) {
    std::optional<std::filesystem::path> file = AutostartFile(hive, name);
    if (!file) {
        return true;  // such a value cannot exist
    }
    std::error_code ec;
    // Removing a missing file returns false but sets no error, so ec rather than the return value
    // tells whether the deletion failed.
    std::filesystem::remove(*file, ec);
    return !ec;
}

std::vector<std::string> AutostartNames(Hive hive) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code overload, a missing folder gives an empty range instead of an exception.
    // The order of names is whatever the directory yields.
    for (const auto& entry : std::filesystem::directory_iterator(AutostartDir(hive), ec)) {
        std::filesystem::path p = entry.path();
        // Reading the entry filters out those that are switched off or have no Exec line, so the
        // names listed match what RegGetValue can return.
        if (p.extension() == ".desktop" && ReadAutostart(hive, p.stem().string())) {
            names.push_back(p.stem().string());
        }
    }
    return names;
}

}  // namespace

std::filesystem::path HiveFile(Hive hive) {
    switch (hive) {
        case Hive::LocalMachine:
            return MachinePath("var/lib/tavrinnet/registry/hklm.reg");
        case Hive::ClassesRoot:
            return MachinePath("var/lib/tavrinnet/registry/hkcr.reg");
        case Hive::CurrentUser:
            break;
    }
    return ConfigHome() / "tavrinnet" / "registry" / "hkcu.reg";
}

std::filesystem::path AutostartDir(Hive hive) {
    switch (hive) {
        case Hive::LocalMachine:
            return MachinePath("etc/xdg/autostart");
        case Hive::CurrentUser:
            return ConfigHome() / "autostart";
        case Hive::ClassesRoot:
            break;
    }
    return {};
}

bool RegCreateKey(Hive hive, std::string_view key) {
    std::string path = NormalizeKey(key);
    if (path.empty()) {
        return false;
    }
    // The Run key is treated as present at all times and gets no hive record.
    if (IsRunKey(hive, path)) {
        return true;
    }
    return UpdateHive(hive, [&](HiveDocument& doc) {
        // Find rather than Exists is used here, so a key known only as a parent of others gets a
        // record of its own.
        if (doc.Find(path)) {
            return false;
        }
        doc.Ensure(path);
        return true;
    });
}

bool RegKeyExists(Hive hive, std::string_view key) {
    std::string path = NormalizeKey(key);
    // An empty path gives false and the Run key gives true, both without reading the hive.
    if (path.empty() || IsRunKey(hive, path)) {
        return !path.empty();
    }
    return LoadHive(hive).Exists(path);
}

bool RegSetValue(Hive hive, std::string_view key, std::string_view name, const RegValue& value) {
    std::string path = NormalizeKey(key);
    if (path.empty()) {
        return false;
    }
    if (IsRunKey(hive, path)) {
        // A command is text, so a Dword is refused before any file is touched.
        return value.type != RegType::Dword && WriteAutostart(hive, name, value.text);
    }
    return UpdateHive(hive, [&](HiveDocument& doc) {
        doc.SetValue(path, name, value);
        return true;
    });
}

bool RegSetString(Hive hive, std::string_view key, std::string_view name, std::string_view text) {
    return RegSetValue(hive, key, name, RegValue::String(std::string(text)));
}

bool RegSetDword(Hive hive, std::string_view key, std::string_view name, std::uint32_t value) {
    return RegSetValue(hive, key, name, RegValue::Dword(value));
}

std::optional<RegValue> RegGetValue(Hive hive, std::string_view key, std::string_view name) {
    std::string path = NormalizeKey(key);
    if (IsRunKey(hive, path)) {
        return ReadAutostart(hive, name);
    }
    HiveDocument doc = LoadHive(hive);
    // An empty path finds nothing, because Parse and the setters never store one.
    if (StoredKey* k = doc.Find(path)) {
        for (const auto& [n, v] : k->values) {
            if (EqualsNoCase(n, name)) {
                return v;
            }
        }
    }
    return std::nullopt;
}

bool RegDeleteValue(Hive hive, std::string_view key, std::string_view name) {
    std::string path = NormalizeKey(key);
    if (IsRunKey(hive, path)) {
        return DeleteAutostart(hive, name);
    }
    return UpdateHive(hive, [&](HiveDocument& doc) {
        StoredKey* k = doc.Find(path);
        if (!k) {
            return false;
        }
        auto before = k->values.size();
        // The key record stays even when its last value goes, so the key still exists afterwards.
        std::erase_if(k->values, [&](const auto& nv) { return EqualsNoCase(nv.first, name); });
        return k->values.size() != before;
    });
}

bool RegDeleteTree(Hive hive, std::string_view key) {
    std::string path = NormalizeKey(key);
    // Refusing the empty path keeps a call from naming the root of the hive.
    if (path.empty()) {
        return false;
    }
    return UpdateHive(hive, [&](HiveDocument& doc) {
        auto before = doc.keys.size();
        std::erase_if(doc.keys, [&](const StoredKey& k) { return IsAtOrBelow(k.path, path); });
        return doc.keys.size() != before;
    });
}

std::vector<std::string> RegValueNames(Hive hive, std::string_view key) {
    std::string path = NormalizeKey(key);
    if (IsRunKey(hive, path)) {
        return AutostartNames(hive);
    }
    std::vector<std::string> names;
    HiveDocument doc = LoadHive(hive);
    if (StoredKey* k = doc.Find(path)) {
        for (const auto& nv : k->values) {
            names.push_back(nv.first);
        }
    }
    return names;
}

std::vector<std::string> RegSubkeyNames(Hive hive, std::string_view key) {
    std::string path = NormalizeKey(key);
    std::vector<std::string> names;
    // Binding the range to a member of the returned temporary keeps the whole document alive for
    // the loop, so the views into k.path stay valid.
    for (const StoredKey& k : LoadHive(hive).keys) {
        std::string_view child;
        if (path.empty()) {
            child = k.path;
        } else if (k.path.size() > path.size() && IsAtOrBelow(k.path, path)) {
            child = std::string_view(k.path).substr(path.size() + 1);
        } else {
            continue;
        }
        // Cuts the rest down to its first part and lists it once. For path "A", the stored keys
        // "A\B\C" and "A\b" give "B\C" and "b", hence the single name "B".
        child = child.substr(0, child.find('\\'));
        if (!ContainsNoCase(names, child)) {
            names.emplace_back(child);
        }
    }
    return names;
}

}  // namespace tvl::platform
