// The UI pack reader on arbitrary files: opening and looking up must never read outside the
// file's bytes, whatever the header and the index say.
#include <cstddef>
#include <cstdint>
#include <span>

#include "client/ui/pack/xml_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tvl::ui::CXMLDocument pack = tvl::ui::CXMLDocument::FromBytes(std::span(data, size));
    static const char* const kPaths[] = {"index.html", "images/suo.png",  "images", "style.css",
                                         "a",          "a/b/c",           "//*",    "*[2]",
                                         "..",         "images/*[last()]"};
    unsigned sum = 0;
    for (const char* path : kPaths) {
        if (auto entry = pack.Lookup(path)) {
            for (std::uint8_t byte : *entry) {  // every byte must be readable
                sum += byte;
            }
        }
    }
    return static_cast<int>(sum & 0);
}
