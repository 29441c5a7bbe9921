/*
 * Finds a version string inside an ELF file without loading the whole file. Both public functions
 * wrap their source, a byte view or an open file, in a bounds-checked read callback and hand it to
 * one parser. The parser checks the ELF header, reads the section table in one piece, then walks
 * the note sections in table order until one yields a matching note. No state is kept between
 * calls, and failures come back as nullopt.
 */
#include "platform/version_note.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/confined_files.h"

namespace tvl::platform {
namespace {

// A larger note section is skipped, which bounds how much a size field taken from the file can
// make the reader allocate.
constexpr std::uint64_t kMaxNoteSection = 1 << 16;
constexpr std::uint64_t kMaxSections = 4096;

using ReadAt = std::function<std::optional<std::string>(std::uint64_t offset, std::size_t size)>;

// Copies instead of casting the pointer, since an offset taken from the file may not be aligned
// for T. Nothing is checked here: the caller must ensure that at + sizeof(T) lies within bytes.
template <typename T>
T Get(const std::string& bytes, std::size_t at) {
    T v{};
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

std::optional<std::string> FindNote(const std::string& notes) {
    std::size_t at = 0;
    while (at + 12 <= notes.size()) {
        auto nameSize = Get<std::uint32_t>(notes, at);
        auto descSize = Get<std::uint32_t>(notes, at + 4);
        auto type = Get<std::uint32_t>(notes, at + 8);
        std::uint64_t name = at + 12;
        // Name and descriptor are each padded to 4 bytes. With nameSize 7 and descSize 10, desc is
        // at + 20 and next is at + 32. Widening to 64 bits first keeps a size near 2^32 from
        // wrapping to a small offset.
        std::uint64_t desc = name + ((static_cast<std::uint64_t>(nameSize) + 3) & ~3ull);
        std::uint64_t next = desc + ((static_cast<std::uint64_t>(descSize) + 3) & ~3ull);
        if (desc + descSize > notes.size() || name + nameSize > notes.size()) {
            return std::nullopt;
        }
        std::string_view owner(notes.data() + name, nameSize);
        // The stored name may count its terminating NUL, so the comparison stops at the first one.
        if (type == kVersionNoteType && owner.substr(0, owner.find('\0')) == kVersionNoteOwner) {
            std::string text(notes.data() + desc, descSize);
            return text.substr(0, text.find('\0'));
        }
        at = static_cast<std::size_t>(next);
    }
    return std::nullopt;
}

std::optional<std::string> Parse(std::uint64_t fileSize, const ReadAt& read) {
    std::optional<std::string> ident = read(0, EI_NIDENT);
    if (!ident || std::memcmp(ident->data(), ELFMAG, SELFMAG) != 0 ||
        (*ident)[EI_DATA] != ELFDATA2LSB) {
        return std::nullopt;
    }
    bool is64 = (*ident)[EI_CLASS] == ELFCLASS64;
    if (!is64 && (*ident)[EI_CLASS] != ELFCLASS32) {
        return std::nullopt;
    }
    std::uint64_t shoff = 0;
    std::uint64_t shentsize = 0;
    std::uint64_t shnum = 0;
    if (is64) {
        std::optional<std::string> h = read(0, sizeof(Elf64_Ehdr));
        if (!h) {
            return std::nullopt;
        }
        auto eh = Get<Elf64_Ehdr>(*h, 0);
        shoff = eh.e_shoff, shentsize = eh.e_shentsize, shnum = eh.e_shnum;
        // Entries may be larger than the struct, as the loop steps by shentsize, but a smaller one
        // would let the last Get run past the table.
        if (shentsize < sizeof(Elf64_Shdr)) {
            return std::nullopt;
        }
    } else {
        std::optional<std::string> h = read(0, sizeof(Elf32_Ehdr));
        if (!h) {
            return std::nullopt;
        }
        auto eh = Get<Elf32_Ehdr>(*h, 0);
        shoff = eh.e_shoff, shentsize = eh.e_shentsize, shnum = eh.e_shnum;
        if (shentsize < sizeof(Elf32_Shdr)) {
            return std::nullopt;
        }
    }
    // The order matters: shoff is checked before the subtraction, which would otherwise wrap. The
    // product stays small because shnum is at most 4096 and shentsize is a 16-bit field.
    if (shnum == 0 || shnum > kMaxSections || shoff > fileSize ||
        shnum * shentsize > fileSize - shoff) {
        return std::nullopt;
    }
    std::optional<std::string> table = read(shoff, static_cast<std::size_t>(shnum * shentsize));
    if (!table) {
        return std::nullopt;
    }
    for (std::uint64_t i = 0; i < shnum; ++i) {
        std::size_t at = static_cast<std::size_t>(i * shentsize);
        std::uint32_t type = 0;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        if (is64) {
            auto sh = Get<Elf64_Shdr>(*table, at);
            type = sh.sh_type, offset = sh.sh_offset, size = sh.sh_size;
        } else {
            auto sh = Get<Elf32_Shdr>(*table, at);
            type = sh.sh_type, offset = sh.sh_offset, size = sh.sh_size;
        }
        // Sections are chosen by type, not by name. An unusable one is passed over, so a later
        // section can still supply the version.
        if (type != SHT_NOTE || size > kMaxNoteSection || offset > fileSize ||
            size > fileSize - offset) {
            continue;
        }
        std::optional<std::string> notes = read(offset, static_cast<std::size_t>(size));
        if (notes) {
            if (std::optional<std::string> text = FindNote(*notes)) {
                return text;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ParseVersionNote(std::string_view elf) {
    return Parse(elf.size(),
                 [&](std::uint64_t offset, std::size_t size) -> std::optional<std::string> {
                     // Comparing with the space left avoids the overflow that offset + size could
                     // have.
                     if (offset > elf.size() || size > elf.size() - offset) {
                         return std::nullopt;
                     }
                     return std::string(elf.substr(static_cast<std::size_t>(offset), size));
                 });
}

std::optional<std::string> GetVersionText(const std::filesystem::path& executable) {
    std::uint64_t size = 0;
    UniqueFd file = OpenRegularFile(executable, size);
    if (!file) {
        return std::nullopt;
    }
    // The descriptor is borrowed: file keeps ownership and outlives the Parse call that uses the
    // callback.
    int fd = file.get();
    std::optional<std::string> text =
        Parse(size, [&](std::uint64_t offset, std::size_t length) -> std::optional<std::string> {
            if (offset > size || length > size - offset) {
                return std::nullopt;
            }
            std::string out(length, '\0');
            if (!ReadExactlyAt(fd, offset, length, out.data())) {
                return std::nullopt;
            }
            return out;
        });
    return text;
}

}  // namespace tvl::platform
