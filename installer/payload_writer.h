// Builds payload containers: the packer's side of payload_reader.h. Used by tools/pldpack and
// by the tests, which build both good and deliberately broken installers with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvl::installer {

struct PackEntry {
    std::string name;  // header name ("sub\\file.txt")
    std::string kind = "program";
    std::string content;
    std::uint32_t stamp = 0;
};

struct PackOptions {
    std::string marker = "PLDXAZFS:1";    // empty: no marker
    std::optional<std::string> tagBlock;  // "t01:5|t02:x"; at most 1024 bytes
    int level = 9;                        // zlib level
};

// The header text of `entries` (one CR LF line each).
std::string PayloadHeader(const std::vector<PackEntry>& entries);
// The compressed block: u32 LE length, then one zlib stream of all contents.
std::string CompressedBlock(const std::vector<PackEntry>& entries, int level);
// Header + block + the two length fields (no tail).
std::string ContainerBody(const std::vector<PackEntry>& entries, int level);
// The tail after the length fields: marker, tag block and "pvlen:NNNN".
std::string PayloadTailBytes(const PackOptions& options);
// A whole container with its tail, ready to append to a stub.
std::string BuildContainer(const std::vector<PackEntry>& entries, const PackOptions& options);

// Checks a name the way the reader does; empty when it would be accepted, else why not.
std::string CheckPackName(std::string_view name, std::string_view kind);

}  // namespace tvl::installer
