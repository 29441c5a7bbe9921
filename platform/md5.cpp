/*
 * Turns bytes from a buffer, a stream of pieces or a file descriptor into an MD5 digest through
 * OpenSSL's EVP calls. The entry points feed a context and end in Finish, which closes the digest
 * and spells it in hex. The path version opens the file and leaves the reading to the descriptor
 * version.
 */
#include "platform/md5.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace tvl::platform {
namespace {

using MdContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

std::string Finish(EVP_MD_CTX* ctx) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx, digest, &length);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0x0a gives "0a", so leading zeros stay and 16 bytes make 32
        // digits.
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

}  // namespace

Md5Stream::Md5Stream() : ctx_(EVP_MD_CTX_new()) {
    EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_md5(), nullptr);
}

Md5Stream::~Md5Stream() {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
}

void Md5Stream::update(std::string_view piece) {
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), piece.data(), piece.size());
}

std::string Md5Stream::finish() {
    // Finalising ends the context and nothing here starts it again, so call this once, after the
    // last update.
    return Finish(static_cast<EVP_MD_CTX*>(ctx_));
}

std::string Md5Hex(std::string_view data) {
    MdContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
    EVP_DigestUpdate(ctx.get(), data.data(), data.size());
    return Finish(ctx.get());
}

std::optional<std::string> Md5HexOfFile(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::string> digest = Md5HexOfFd(fd);
    ::close(fd);
    return digest;
}

std::optional<std::string> Md5HexOfFd(int fd) {
    MdContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal interrupted the read before any data came; nothing is lost by trying again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        EVP_DigestUpdate(ctx.get(), buf, static_cast<std::size_t>(n));
    }
    return Finish(ctx.get());
}

}  // namespace tvl::platform
