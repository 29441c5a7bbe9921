/*
 * Reads and writes single settings through Key entries, applying each key's default and length
 * limit on reading. The overloads that take a path load the file anew on every call.
 */
#include "platform/settings_keys.h"

namespace tvl::platform::settings {
namespace {

std::string Cut(std::string value, std::size_t bufferChars) {
    // A buffer of 50 keeps 49 characters; 0 means no limit.
    if (bufferChars > 0 && value.size() > bufferChars - 1)
        value.resize(bufferChars - 1);
    return value;
}

int IntOr(const std::optional<std::string>& value, const Key& key) {
    // An empty value counts as missing here, whereas Read returns it as empty.
    return ProfileIntFromText(value && !value->empty() ? *value : key.defaultValue);
}

}  // namespace

std::string Read(const IniDocument& doc, const Key& key) {
    return Cut(doc.Get(key.section, key.key).value_or(std::string(key.defaultValue)),
               key.bufferChars);
}

std::string Read(const std::filesystem::path& file, const Key& key) {
    return Read(LoadIniFile(file), key);
}

int ReadInt(const IniDocument& doc, const Key& key) {
    return IntOr(doc.Get(key.section, key.key), key);
}

int ReadInt(const std::filesystem::path& file, const Key& key) {
    return ReadInt(LoadIniFile(file), key);
}

bool Write(const std::filesystem::path& file, const Key& key, std::string_view value) {
    // The value is passed on uncut; the length limit applies only when it is read back.
    return WriteProfileString(file, key.section, key.key, value);
}

}  // namespace tvl::platform::settings
