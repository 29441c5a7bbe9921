// A file list from the network: parsed, both sections read, every entry's address and time
// text worked out, and the selection's lookups run below an empty sandbox folder. Checks that
// no accepted key names a path that leaves its folder.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/ini.h"
#include "updater/confined_io.h"
#include "updater/file_list.h"

namespace {

const std::filesystem::path& Sandbox() {
    static const std::filesystem::path dir = [] {
        char tmpl[] = "/tmp/tvl-list-fuzz-XXXXXX";
        return std::filesystem::path(mkdtemp(tmpl));
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tvl::updater;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto list = tvl::platform::IniDocument::Parse(text);
    static tvl::platform::UniqueFd dir = OpenFolder(Sandbox());
    for (std::string_view section : {kMustList, kDefaultList}) {
        for (const ListEntry& e : ReadListSection(list, section)) {
            if (e.expected.size() > 32 || e.timeText.size() > 200 || IsIgnoredKey(e.key)) {
                std::abort();
            }
            if (e.relative) {
                if (e.relative->is_absolute()) {
                    std::abort();
                }
                for (const auto& part : *e.relative) {
                    if (part == "..") {
                        std::abort();
                    }
                }
                (void)UpperMd5Below(dir.get(), *e.relative);
            }
            const std::string address = FileAddress("http://h/update/", "1.0", e.key);
            if (address.find('?') != std::string::npos || address.find('#') != std::string::npos) {
                std::abort();  // a key never reaches past the path
            }
            (void)ParseTimeText(e.timeText);
        }
    }
    return 0;
}
