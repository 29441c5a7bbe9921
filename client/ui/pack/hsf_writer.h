// Writing the UI pack (layout in xml_document.h). Used by the pack tool at build time and by
// tests that need packs of their own.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tvl::ui {

class PackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether `name` can name a file or folder of the pack: an XML name without ":" (so it is
// also a plain XPath step): letters, digits, "-", "_", "." and the other name characters of
// XML, not starting with a digit, "-" or ".".
bool IsValidEntryName(std::string_view name);

// Collects files, then writes the pack: the index lists folders and files sorted by name, and
// the contents follow the order of the index, the first at offset 0.
class PackBuilder {
public:
    PackBuilder();
    ~PackBuilder();
    // `path` separates folders with "/". Throws PackError for an invalid name, a duplicate,
    // or a file where a folder is (or the reverse).
    void addFile(std::string_view path, std::string contents);
    // The whole pack file. Throws PackError when the contents exceed 4 GiB - 1.
    std::string build() const;

private:
    struct Folder;
    std::unique_ptr<Folder> root_;
};

// Packs every file under `folder`. Throws PackError naming the offending path for an invalid
// name, an unreadable file or anything that is neither a file nor a folder.
std::string BuildPackFromFolder(const std::filesystem::path& folder);

}  // namespace tvl::ui
