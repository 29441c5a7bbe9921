// The tags an installer carries at the end of its own file (mode marker, tag block) and in its
// file name, read once at start before any window exists.
//
// Tail forms (the file ends with one of them):
//   ... L(10) H(10) "PLDXAZFS:m"                          marker only (the shipped form)
//   ... L(10) H(10) ["PLDXAZFS:m"] block(N) "pvlen:NNNN"  tag block, N <= 1024
//   ... L(10) H(10)                                       no marker: interactive
//
// Not thread safe; the installer reads and fills these on its main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tvl::installer {

inline constexpr std::string_view kMarkerPrefix = "PLDXAZFS:";
inline constexpr std::string_view kTagLengthPrefix = "pvlen:";
inline constexpr std::size_t kMaxTagBlock = 1024;

// The payload tags of this run: mode marker (all 10 characters as read), area id, launch
// address, game id. All start empty.
struct TGamePvInfo {
    std::string modeMarker;
    std::string areaId;
    std::string launchAddress;
    std::string gameId;
};

// The process-wide record filled by ReadPayloadTags.
TGamePvInfo& GamePvInfo();

// "PLDXAZFS:2" is the silent mode; every other marker, or none, is interactive.
bool IsSilentMarker(std::string_view marker);

// What the last bytes of an installer file say: how many bytes follow the two length fields,
// the marker (empty when none) and the tag block (when a valid "pvlen:" tail is present).
struct PayloadTail {
    std::uint64_t length = 0;  // bytes after the length fields
    std::string marker;
    bool hasTagBlock = false;
    std::string tagBlock;     // up to its first NUL byte
    bool recognised = false;  // the file ends with a marker or a valid tag-length tag
};

// Reads the tail through `readAt(offsetFromEnd, length)`, which returns the bytes that start
// `offsetFromEnd` bytes before the end of the file (fewer when the file is shorter). A
// "pvlen:" tag with other than four digits, a length over 1024 or one that does not fit in the
// file is ignored as a whole: the tail is then not recognised.
template <typename ReadAt>
PayloadTail ReadPayloadTail(std::uint64_t fileSize, ReadAt&& readAt);

// Fills area id, launch address and game id from `block` ("t01:5|t02:x|t03:9"; later items
// win) and then, for tags the block left empty, from the installer's file name `fileName`
// ("Install-12_7": area 12, game 7; a trailing "." plus three characters is dropped first).
void ParsePayloadTags(std::string_view block, std::string_view fileName, TGamePvInfo& info);

// Reads the tail of `installerFile` into `info`: marker and tags when the tail is recognised,
// nothing at all otherwise (the file-name tags are then not read either). Never shows anything.
// False when the file cannot be read.
bool ReadPayloadTags(const std::filesystem::path& installerFile, TGamePvInfo& info);

// Parses exactly `digits` ASCII decimal digits; nullopt-like -1 on anything else.
std::int64_t ParseFixedDigits(std::string_view text);

template <typename ReadAt>
PayloadTail ReadPayloadTail(std::uint64_t fileSize, ReadAt&& readAt) {
    PayloadTail tail;
    if (fileSize < 10) {
        return tail;
    }
    std::string last = readAt(10, 10);
    if (last.size() != 10) {
        return tail;
    }
    if (last.starts_with(kMarkerPrefix)) {
        tail.marker = last;
        tail.length = 10;
        tail.recognised = true;
        return tail;
    }
    if (!last.starts_with(kTagLengthPrefix)) {
        return tail;
    }
    std::int64_t n = ParseFixedDigits(std::string_view(last).substr(kTagLengthPrefix.size()));
    if (n < 0 || static_cast<std::uint64_t>(n) > kMaxTagBlock ||
        static_cast<std::uint64_t>(n) + 10 > fileSize) {
        return tail;
    }
    std::uint64_t size = static_cast<std::uint64_t>(n);
    std::string block = readAt(10 + size, static_cast<std::size_t>(size));
    if (block.size() != size) {
        return tail;
    }
    tail.tagBlock = block.substr(0, block.find('\0'));
    tail.hasTagBlock = true;
    tail.recognised = true;
    tail.length = 10 + size;
    if (fileSize >= 20 + size) {
        std::string marker = readAt(20 + size, 10);
        if (marker.size() == 10 && marker.starts_with(kMarkerPrefix)) {
            tail.marker = marker;
            tail.length += 10;
        }
    }
    return tail;
}

}  // namespace tvl::installer
