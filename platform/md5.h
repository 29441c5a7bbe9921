// MD5 digests (through OpenSSL) as the update file lists carry them: 32 lower-case hex digits.
// Used to compare files, never for security.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tvl::platform {

std::string Md5Hex(std::string_view data);
// The digest of a file's content, read in pieces; nullopt when it cannot be read.
std::optional<std::string> Md5HexOfFile(const std::filesystem::path& path);
// The digest of what is left to read from an open descriptor (it is not closed); nullopt on a
// read error.
std::optional<std::string> Md5HexOfFd(int fd);

}  // namespace tvl::platform
