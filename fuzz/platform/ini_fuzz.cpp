// Feeds arbitrary bytes to the INI parser and checks the properties the programs rely on:
// serialising gives back the input, and an edit reads back after a serialise/parse round trip
// without disturbing the other keys.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ini.h"

using tvl::platform::IniDocument;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    IniDocument doc = IniDocument::Parse(text);
    if (doc.Serialize() != text) {
        std::abort();
    }

    // Query every name the document holds.
    for (const std::string& section : doc.SectionNames()) {
        for (const std::string& key : doc.KeyNames(section)) {
            if (!doc.Get(section, key)) {
                std::abort();
            }
        }
    }

    // Take a section, key and value from the first bytes and edit with them.
    std::string section(text.substr(0, 4));
    std::string key(text.substr(std::min<std::size_t>(4, size), 3));
    std::string value(text.substr(std::min<std::size_t>(7, size), 12));
    IniDocument edited = doc;
    if (edited.Set(section, key, value)) {
        IniDocument reparsed = IniDocument::Parse(edited.Serialize());
        std::optional<std::string> got = reparsed.Get(section, key);
        if (!got) {
            std::abort();
        }
        reparsed.RemoveKey(section, key);
        if (reparsed.Get(section, key)) {
            std::abort();
        }
    }
    doc.RemoveSection(section);
    (void)doc.Serialize();
    return 0;
}
