/*
 * Keeps an INI file as a list of lines, each with its raw text, its line ending and the parsed
 * name and value, so edits leave untouched lines exactly as they were. Lookups scan that list and
 * ignore case in names. The profile functions on top work on a path: reads load the file afresh at
 * each call, while changes go through UpdateIniFile, which holds the path's lock from reading to
 * writing.
 */
#include "platform/ini.h"

#include <cstdint>

#include "platform/file_util.h"

namespace tvl::platform {
namespace {

constexpr std::string_view kBlanks = " \t\v\f\r";

std::string_view Trim(std::string_view s) {
    std::size_t b = s.find_first_not_of(kBlanks);
    if (b == std::string_view::npos) {
        return {};
    }
    std::size_t e = s.find_last_not_of(kBlanks);
    return s.substr(b, e - b + 1);
}

// Strips one matching pair only: "'a'" in single quotes becomes a, while a lone quote or a mixed
// pair stays as it is. Quotes are removed on lookup and not while parsing, so the stored value
// still has them.
std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

// A line break inside a name would turn one entry into two lines when the file is read again.
bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// Names are compared and stored without surrounding blanks, as the file form cannot keep them.
bool ValidSectionName(std::string_view s) {
    return !s.empty() && s.find(']') == std::string_view::npos && !HasLineBreak(s);
}

bool ValidKeyName(std::string_view s) {
    // A name starting with "[" or ";" would be read back as a section header or a comment.
    return !s.empty() && s.find('=') == std::string_view::npos && !HasLineBreak(s) &&
           s.front() != '[' && s.front() != ';';
}

}  // namespace

IniDocument::Line IniDocument::ParseLine(std::string text, std::string eol) {
    Line line;
    // The original text is kept whole for Serialize; name and value are trimmed copies used for
    // lookups. A line that fits no form, such as one without "=", keeps its default kind and is
    // still written back.
    line.text = std::move(text);
    line.eol = std::move(eol);
    std::string_view t = Trim(line.text);
    if (t.empty()) {
        line.kind = Kind::Blank;
    } else if (t.front() == ';') {
        line.kind = Kind::Comment;
    } else if (t.front() == '[') {
        // The last bracket closes the header, so "[a]b]" is named "a]b" and text after the bracket
        // is ignored.
        std::size_t close = t.rfind(']');
        if (close != std::string_view::npos) {
            line.kind = Kind::Section;
            line.name = std::string(Trim(t.substr(1, close - 1)));
        }
    } else {
        // Split at the first "=", so "a=b=c" has the name "a" and the value "b=c". A ";" after the
        // value does not start a comment but belongs to the value.
        std::size_t eq = t.find('=');
        if (eq != std::string_view::npos) {
            std::string_view name = Trim(t.substr(0, eq));
            if (!name.empty()) {
                line.kind = Kind::Key;
                line.name = std::string(name);
                line.value = std::string(Trim(t.substr(eq + 1)));
            }
        }
    }
    return line;
}

// Each line remembers its own ending, so Serialize gives back the same bytes even for mixed
// endings. "a=1\r\nb=2" becomes two lines, the second with an empty ending; a final line break
// adds no extra line.
IniDocument IniDocument::Parse(std::string_view text) {
    IniDocument doc;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) {
            doc.lines_.push_back(ParseLine(std::string(text.substr(pos)), ""));
            break;
        }
        std::size_t end = nl;
        std::string eol = "\n";
        if (end > pos && text[end - 1] == '\r') {
            --end;
            eol = "\r\n";
        }
        doc.lines_.push_back(ParseLine(std::string(text.substr(pos, end - pos)), std::move(eol)));
        pos = nl + 1;
    }
    return doc;
}

std::string IniDocument::Serialize() const {
    std::string out;
    for (const Line& line : lines_) {
        out += line.text;
        out += line.eol;
    }
    return out;
}

// New lines follow the first ending found in the file; a document without one gets CRLF.
std::string IniDocument::DefaultEol() const {
    for (const Line& line : lines_) {
        if (!line.eol.empty()) {
            return line.eol;
        }
    }
    return "\r\n";
}

// Finds the first section of that name. Get, Set, RemoveKey and KeyNames therefore do not look
// into a repeated section further down.
std::size_t IniDocument::FindSection(std::string_view section) const {
    section = Trim(section);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::Section && EqualsNoCase(lines_[i].name, section)) {
            return i;
        }
    }
    return std::string::npos;
}

// Returns the index one past the section's last line: the next header, or the line count for the
// last section.
std::size_t IniDocument::SectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != Kind::Section) {
        ++i;
    }
    return i;
}

void IniDocument::InsertLine(std::size_t at, std::string text) {
    std::string eol = DefaultEol();
    // A last line without an ending would otherwise run together with the new one, as in "a=1b=2".
    if (at > 0 && lines_[at - 1].eol.empty()) {
        lines_[at - 1].eol = eol;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                  ParseLine(std::move(text), std::move(eol)));
}

// The first of several equal keys wins. A key with nothing after "=" gives an empty string, which
// callers can tell from nullopt.
std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
    key = Trim(key);
    std::size_t header = FindSection(section);
    if (header == std::string::npos) {
        return std::nullopt;
    }
    std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        if (lines_[i].kind == Kind::Key && EqualsNoCase(lines_[i].name, key)) {
            return std::string(Unquote(lines_[i].value));
        }
    }
    return std::nullopt;
}

bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    if (!ValidSectionName(section) || !ValidKeyName(key)) {
        return false;
    }
    // Cut at the first line break, so "x\nb=2" stores just "x" and cannot add a line of its own.
    // Without a break, substr gets npos and keeps the whole value.
    value = value.substr(0, value.find_first_of("\r\n"));
    std::size_t header = FindSection(section);
    if (header == std::string::npos) {
        InsertLine(lines_.size(), "[" + std::string(section) + "]");
        InsertLine(lines_.size(), std::string(key) + "=" + std::string(value));
        return true;
    }
    std::size_t end = SectionEnd(header);
    std::size_t insertAt = header + 1;
    for (std::size_t i = header + 1; i < end; ++i) {
        Line& line = lines_[i];
        if (line.kind == Kind::Key && EqualsNoCase(line.name, key)) {
            // The key keeps the spelling it has in the file, and the line its ending; indentation
            // and blanks around "=" are not kept. Blanks around the new value are trimmed in the
            // parsed copy, so a caller who needs them has to quote the value.
            line = ParseLine(line.name + "=" + std::string(value), std::move(line.eol));
            return true;
        }
        if (line.kind != Kind::Blank) {
            // Tracks the spot after the last non-blank line, so a new key joins the others above
            // the gap before the next section. With "[s]", "a=1", an empty line and "[t]" at 0 to
            // 3, the new key goes in at 2.
            insertAt = i + 1;
        }
    }
    InsertLine(insertAt, std::string(key) + "=" + std::string(value));
    return true;
}

bool IniDocument::RemoveKey(std::string_view section, std::string_view key) {
    key = Trim(key);
    std::size_t header = FindSection(section);
    if (header == std::string::npos) {
        return false;
    }
    std::size_t end = SectionEnd(header);
    bool removed = false;
    // Walks backwards so that an erase does not shift lines still to be visited. All duplicates
    // go, since a later one left behind would become the value Get returns. The test comes before
    // the decrement, so the last index visited is header + 1.
    for (std::size_t i = end; i-- > header + 1;) {
        if (lines_[i].kind == Kind::Key && EqualsNoCase(lines_[i].name, key)) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
            removed = true;
        }
    }
    return removed;
}

bool IniDocument::RemoveSection(std::string_view section) {
    bool removed = false;
    // Indexes change with each erase, so the search starts over. Each pass removes at least the
    // header, which ends the loop once no section of that name is left. Comments inside the
    // section go with it.
    for (std::size_t header = FindSection(section); header != std::string::npos;
         header = FindSection(section)) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                     lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(header)));
        removed = true;
    }
    return removed;
}

// Names differing only in case are listed once, in the spelling that comes first.
std::vector<std::string> IniDocument::SectionNames() const {
    std::vector<std::string> names;
    for (const Line& line : lines_) {
        if (line.kind != Kind::Section) {
            continue;
        }
        bool seen = false;
        for (const std::string& n : names) {
            seen = seen || EqualsNoCase(n, line.name);
        }
        if (!seen) {
            names.push_back(line.name);
        }
    }
    return names;
}

std::vector<std::string> IniDocument::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    std::size_t header = FindSection(section);
    if (header == std::string::npos) {
        return names;
    }
    std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        if (lines_[i].kind != Kind::Key) {
            continue;
        }
        bool seen = false;
        for (const std::string& n : names) {
            seen = seen || EqualsNoCase(n, lines_[i].name);
        }
        if (!seen) {
            names.push_back(lines_[i].name);
        }
    }
    return names;
}

// A missing file and an unreadable one both give an empty document, so this is for reading only.
// Saving an edited result could wipe a file that merely failed to open.
IniDocument LoadIniFile(const std::filesystem::path& path) {
    std::optional<std::string> text = ReadWholeFile(path);
    return text ? IniDocument::Parse(*text) : IniDocument();
}

bool SaveIniFile(const std::filesystem::path& path, const IniDocument& doc) {
    // The mode applies to a new file; an existing one keeps its own. No lock is taken here.
    return WriteFileAtomically(path, doc.Serialize(), 0600);
}

bool UpdateIniFile(const std::filesystem::path& path,
                   const std::function<bool(IniDocument&)>& edit) {
    // Taken before the read and held until the write is done, or another writer's change in
    // between would be lost. The edit callback must not update a file in the same folder, as it
    // would wait for the lock held here.
    PathWriteLock lock(path);
    const FileText current = ReadFileText(path);
    if (current.status == FileText::Status::Unreadable) {
        // Its content is unknown: writing would replace every key it holds.
        return false;
    }
    // For a missing file the text is empty, so the edit starts from an empty document and a
    // successful one creates the file.
    IniDocument doc = IniDocument::Parse(current.text);
    if (!edit(doc)) {
        return false;
    }
    return SaveIniFile(path, doc);
}

std::string GetProfileString(const std::filesystem::path& path, std::string_view section,
                             std::string_view key, std::string_view defaultValue,
                             std::size_t bufferChars) {
    // The size includes room for a terminator, as in a C buffer: 4 lets 3 characters through, so
    // "abcdef" gives "abc". Returning early for 0 also keeps the subtraction below from wrapping.
    if (bufferChars == 0) {
        return {};
    }
    std::optional<std::string> value = LoadIniFile(path).Get(section, key);
    std::string out = value ? std::move(*value) : std::string(defaultValue);
    if (out.size() > bufferChars - 1) {
        out.resize(bufferChars - 1);
    }
    return out;
}

// Reads an optional sign and leading digits, then stops: "12abc" gives 12 and "abc" gives 0.
// Unsigned arithmetic makes large values wrap modulo 2^32 instead of overflowing, so "4294967295"
// gives -1.
int ProfileIntFromText(std::string_view text) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        value = value * 10u + static_cast<std::uint32_t>(c - '0');
    }
    if (negative) {
        value = 0u - value;
    }
    return static_cast<int>(value);
}

int GetProfileInt(const std::filesystem::path& path, std::string_view section, std::string_view key,
                  int defaultValue) {
    std::optional<std::string> value = LoadIniFile(path).Get(section, key);
    // The default covers a missing or empty value only; text without leading digits gives 0.
    if (!value || value->empty()) {
        return defaultValue;
    }
    return ProfileIntFromText(*value);
}

bool WriteProfileString(const std::filesystem::path& path, std::string_view section,
                        std::string_view key, std::string_view value) {
    // False for an invalid section or key name, an unreadable file or a failed write.
    return UpdateIniFile(path, [&](IniDocument& doc) { return doc.Set(section, key, value); });
}

namespace {

// True when nothing had to go or the shortened file was written.
bool RemoveFromIniFile(const std::filesystem::path& path,
                       const std::function<bool(IniDocument&)>& remove) {
    bool changed = false;
    bool wrote = UpdateIniFile(path, [&](IniDocument& doc) {
        changed = remove(doc);
        // Returning false when nothing matched makes UpdateIniFile skip the write, so the file is
        // left untouched.
        return changed;
    });
    return !changed || wrote;
}

}  // namespace

bool DeleteProfileKey(const std::filesystem::path& path, std::string_view section,
                      std::string_view key) {
    return RemoveFromIniFile(path, [&](IniDocument& doc) { return doc.RemoveKey(section, key); });
}

bool DeleteProfileSection(const std::filesystem::path& path, std::string_view section) {
    return RemoveFromIniFile(path, [&](IniDocument& doc) { return doc.RemoveSection(section); });
}

std::vector<std::string> GetProfileSectionNames(const std::filesystem::path& path) {
    return LoadIniFile(path).SectionNames();
}

std::vector<std::string> GetProfileKeyNames(const std::filesystem::path& path,
                                            std::string_view section) {
    return LoadIniFile(path).KeyNames(section);
}

}  // namespace tvl::platform
