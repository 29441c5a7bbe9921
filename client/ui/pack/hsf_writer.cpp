#include "client/ui/pack/hsf_writer.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>
#include <variant>
#include <vector>

#include "client/ui/pack/text_util.h"

namespace tvl::ui {
namespace {

bool InRanges(char32_t c, std::initializer_list<std::pair<char32_t, char32_t>> ranges) {
    for (const auto& [low, high] : ranges) {
        if (c >= low && c <= high) {
            return true;
        }
    }
    return false;
}

// XML 1.0 (fifth edition) NameStartChar, without ":".
bool IsNameStart(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           InRanges(c, {{0xC0, 0xD6},
                        {0xD8, 0xF6},
                        {0xF8, 0x2FF},
                        {0x370, 0x37D},
                        {0x37F, 0x1FFF},
                        {0x200C, 0x200D},
                        {0x2070, 0x218F},
                        {0x2C00, 0x2FEF},
                        {0x3001, 0xD7FF},
                        {0xF900, 0xFDCF},
                        {0xFDF0, 0xFFFD},
                        {0x10000, 0xEFFFF}});
}

bool IsNameChar(char32_t c) {
    return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           InRanges(c, {{0x300, 0x36F}, {0x203F, 0x2040}});
}

}  // namespace

bool IsValidEntryName(std::string_view name) {
    std::size_t i = 0;
    bool first = true;
    while (i < name.size()) {
        char32_t c = 0;
        if (!NextCodePoint(name, i, c) || !(first ? IsNameStart(c) : IsNameChar(c))) {
            return false;
        }
        first = false;
    }
    return !first;
}

struct PackBuilder::Folder {
    // Sorted by name (byte order), so the pack is the same on every machine.
    std::map<std::string, std::variant<std::string, std::unique_ptr<Folder>>, std::less<>> entries;
};

PackBuilder::PackBuilder() : root_(std::make_unique<Folder>()) {}
PackBuilder::~PackBuilder() = default;

void PackBuilder::addFile(std::string_view path, std::string contents) {
    Folder* folder = root_.get();
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string_view name = path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!IsValidEntryName(name)) {
            throw PackError("invalid name \"" + std::string(name) + "\" in \"" + std::string(path) +
                            "\": names must be XML names (letters, digits, '-', '_', '.'; not "
                            "starting with a digit, '-' or '.')");
        }
        auto it = folder->entries.find(name);
        if (slash == std::string_view::npos) {
            if (it != folder->entries.end()) {
                throw PackError("\"" + std::string(path) + "\" is already in the pack");
            }
            folder->entries.emplace(std::string(name), std::move(contents));
            return;
        }
        if (it == folder->entries.end()) {
            it = folder->entries.emplace(std::string(name), std::make_unique<Folder>()).first;
        } else if (!std::holds_alternative<std::unique_ptr<Folder>>(it->second)) {
            throw PackError("\"" + std::string(path) + "\": \"" + std::string(name) +
                            "\" is a file, not a folder");
        }
        folder = std::get<std::unique_ptr<Folder>>(it->second).get();
        start = slash + 1;
    }
}

std::string PackBuilder::build() const {
    std::string data;
    std::string index = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n<res>\r\n";
    // Depth-first, in index order, so the contents follow the index.
    struct Frame {
        const Folder* folder;
        decltype(Folder::entries)::const_iterator next;
        std::string name;
    };
    std::vector<Frame> stack{{root_.get(), root_->entries.begin(), "res"}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        const std::string indent(stack.size(), '\t');
        if (top.next == top.folder->entries.end()) {
            const std::string closing = "</" + top.name + ">\r\n";
            stack.pop_back();
            index += std::string(stack.size(), '\t') + closing;
            continue;
        }
        const auto& [name, entry] = *top.next++;
        if (const auto* contents = std::get_if<std::string>(&entry)) {
            index += indent + "<" + name + " offset=\"" + std::to_string(data.size()) +
                     "\" len=\"" + std::to_string(contents->size()) + "\"/>\r\n";
            data += *contents;
            if (data.size() > std::numeric_limits<std::uint32_t>::max()) {
                throw PackError("the pack's contents exceed 4 GiB");
            }
        } else {
            const Folder* sub = std::get<std::unique_ptr<Folder>>(entry).get();
            index += indent + "<" + name + ">\r\n";
            stack.push_back({sub, sub->entries.begin(), name});
        }
    }
    const auto n = static_cast<std::uint32_t>(data.size());
    std::string file = "hsf";
    for (int shift = 0; shift < 32; shift += 8) {
        file += static_cast<char>((n >> shift) & 0xFF);
    }
    file += data;
    file += index;
    return file;
}

std::string BuildPackFromFolder(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        throw PackError("\"" + folder.string() + "\" is not a folder");
    }
    PackBuilder builder;
    std::vector<fs::path> pending{fs::path()};
    while (!pending.empty()) {
        const fs::path relative = pending.back();
        pending.pop_back();
        for (const fs::directory_entry& entry : fs::directory_iterator(folder / relative)) {
            const fs::path rel = relative / entry.path().filename();
            const std::string relText = rel.generic_string();
            if (!IsValidEntryName(entry.path().filename().string())) {
                throw PackError(
                    "\"" + relText +
                    "\": not a valid pack name (an XML name: letters, digits, '-', '_', "
                    "'.'; not starting with a digit, '-' or '.')");
            }
            if (entry.is_symlink() && entry.is_directory()) {
                throw PackError("\"" + relText + "\": links to folders are not packed");
            }
            if (entry.is_directory()) {
                pending.push_back(rel);
            } else if (entry.is_regular_file()) {
                std::ifstream in(entry.path(), std::ios::binary);
                std::string contents((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
                if (!in.good() && !in.eof()) {
                    throw PackError("\"" + relText + "\": cannot be read");
                }
                builder.addFile(relText, std::move(contents));
            } else {
                throw PackError("\"" + relText + "\": neither a file nor a folder");
            }
        }
    }
    return builder.build();
}

}  // namespace tvl::ui
