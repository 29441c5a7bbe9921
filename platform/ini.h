// INI ("private profile") files with the semantics the programs rely on: section and key names
// compare without regard to ASCII case, values read into a fixed buffer are cut, integer reads
// take leading decimal digits, and every write goes straight to the file.
//
// IniDocument is the pure in-memory form (parse, query, edit, serialise; no I/O). The free
// functions below wrap it with file I/O: a missing or unreadable file reads as empty; writes
// replace the file atomically (temp file, fsync, rename) and new files are owner-only (0600).
// Writes to the same path from several threads of this process are serialised, so none is lost.
//
// Text is single-byte (the ANSI code page); lines end in CR LF or LF. New lines take the ending
// the file already uses (CR LF for a new file).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii.h"

namespace tvl::platform {

// Not thread safe; one document per user.
class IniDocument {
public:
    IniDocument() = default;

    // Never fails: lines that are neither sections, keys, comments nor blank are kept verbatim
    // and ignored. Serialize(Parse(text)) gives back `text` unchanged.
    static IniDocument Parse(std::string_view text);
    std::string Serialize() const;

    // The value of the first matching key in the first matching section: surrounding blanks
    // removed, one pair of matching surrounding quotes (' or ") removed. nullopt when missing.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;

    // Replaces the value in place or adds the key at the end of its section (adding the section
    // at the end of the document when needed). A value is cut at its first CR or LF so it can
    // never add lines. Returns false, changing nothing, for a name that cannot be stored: empty
    // names, a section name with ']' or a line break, a key name with '=', a line break or a
    // leading '[' or ';'.
    bool Set(std::string_view section, std::string_view key, std::string_view value);
    // Removes every line of the key in that section. True when something was removed.
    bool RemoveKey(std::string_view section, std::string_view key);
    // Removes the section header and all its lines. True when something was removed.
    bool RemoveSection(std::string_view section);

    // Names in file order, first spelling of each, without repeats.
    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(std::string_view section) const;

    bool empty() const { return lines_.empty(); }

private:
    enum class Kind { Blank, Comment, Section, Key, Other };
    struct Line {
        Kind kind = Kind::Other;
        std::string text;   // the line without its ending
        std::string eol;    // "\r\n", "\n" or "" (last line without ending)
        std::string name;   // section or key name, trimmed
        std::string value;  // key value, trimmed (quotes still on)
    };

    static Line ParseLine(std::string text, std::string eol);
    std::string DefaultEol() const;
    // Index of the header of the first section named `section`, or npos.
    std::size_t FindSection(std::string_view section) const;
    // One past the last line of the section whose header is at `header`.
    std::size_t SectionEnd(std::size_t header) const;
    void InsertLine(std::size_t at, std::string text);

    std::vector<Line> lines_;
};

// Document I/O. A missing or unreadable file loads as an empty document.
IniDocument LoadIniFile(const std::filesystem::path& path);
bool SaveIniFile(const std::filesystem::path& path, const IniDocument& doc);
// Read-modify-write under the path's write lock (other processes included): `edit` returns
// false to write nothing. False when the edit declined, the file exists but cannot be read (it
// is never replaced then: its keys would be lost), or the write failed.
bool UpdateIniFile(const std::filesystem::path& path,
                   const std::function<bool(IniDocument&)>& edit);

// The value (or `defaultValue` when the key is missing), cut to at most bufferChars - 1
// characters, as a read into a buffer of bufferChars characters would give.
std::string GetProfileString(const std::filesystem::path& path, std::string_view section,
                             std::string_view key, std::string_view defaultValue,
                             std::size_t bufferChars);
// Optional blanks, an optional sign, then leading decimal digits (wrapping at 32 bits); a value
// without digits reads as 0. `defaultValue` only when the key is missing or empty.
int GetProfileInt(const std::filesystem::path& path, std::string_view section, std::string_view key,
                  int defaultValue);
// The integer conversion GetProfileInt applies to a present value.
int ProfileIntFromText(std::string_view text);
// Creates the file, section or key as needed; keeps every other line and its order.
// The folder must exist. False when the name is unusable or the write failed.
bool WriteProfileString(const std::filesystem::path& path, std::string_view section,
                        std::string_view key, std::string_view value);
// True when the key is gone afterwards (also when it never existed).
bool DeleteProfileKey(const std::filesystem::path& path, std::string_view section,
                      std::string_view key);
bool DeleteProfileSection(const std::filesystem::path& path, std::string_view section);
std::vector<std::string> GetProfileSectionNames(const std::filesystem::path& path);
std::vector<std::string> GetProfileKeyNames(const std::filesystem::path& path,
                                            std::string_view section);

}  // namespace tvl::platform
