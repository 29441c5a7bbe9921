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
// A digest over pieces as they come (a download hashed while it is written).
class Md5Stream {
public:
    Md5Stream();
    ~Md5Stream();
    Md5Stream(const Md5Stream&) = delete;
    Md5Stream& operator=(const Md5Stream&) = delete;
    void update(std::string_view piece);
    // 32 lower-case hex digits of everything so far; ends the stream.
    std::string finish();

private:
    void* ctx_;
};

// The digest of what is left to read from an open descriptor (it is not closed); nullopt on a
// read error.
std::optional<std::string> Md5HexOfFd(int fd);

}  // namespace tvl::platform
