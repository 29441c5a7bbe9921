// The UI pack ("tavrinnet.hsf"): every page, style sheet and picture of the client in one file.
//
// Layout: "hsf", N (32-bit little-endian), N bytes of file contents back to back, then an XML
// index whose root "res" holds one element per folder and one empty element per file, named
// after it, with the decimal "offset" (into the data block) and "len" of its contents. A path
// such as "images/suo.png" names the elements from "res" down, one entry name per step.
//
// Opened once at start-up and immutable afterwards; used on the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_document;
}

namespace tvl::ui {

class CXMLDocument {
public:
    // Opens the pack. Never fails visibly: a pack that cannot be opened finds nothing.
    explicit CXMLDocument(const std::filesystem::path& packFile);
    // The same from the file's bytes in memory (tests, fuzzing).
    static CXMLDocument FromBytes(std::span<const std::uint8_t> file);
    ~CXMLDocument();
    CXMLDocument(CXMLDocument&&) noexcept;
    CXMLDocument& operator=(CXMLDocument&&) noexcept;

    // True when `path` names a file of the pack: `data` then points at its contents (valid as
    // long as the pack lives; never copy or free it) and `length` is their size. A folder, a
    // path with a step that is no valid entry name (IsValidEntryName: so no "/" at either end,
    // no ".", "..", "*" or predicates), and an entry reaching outside the data block are not
    // found.
    bool LookupEntry(std::string_view path, const std::uint8_t** data, std::size_t* length) const;
    // The same as a view of the bytes.
    std::optional<std::span<const std::uint8_t>> Lookup(std::string_view path) const;

    bool isOpen() const { return document_ != nullptr; }
    // The last index parse error: reason text (empty when none), line and column (-1 when none).
    const std::string& parseErrorReason() const { return parseErrorReason_; }
    int parseErrorLine() const { return parseErrorLine_; }
    int parseErrorColumn() const { return parseErrorColumn_; }

private:
    CXMLDocument() = default;
    void open(std::span<const std::uint8_t> file);

    std::unique_ptr<pugi::xml_document> document_;  // null when the pack failed to open
    std::vector<std::uint8_t> data_;                // the data block
    std::string parseErrorReason_;
    int parseErrorLine_ = -1;
    int parseErrorColumn_ = -1;
};

}  // namespace tvl::ui
