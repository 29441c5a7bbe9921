#include "installer/payload_writer.h"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>

#include "platform/folders.h"

namespace tvl::installer {
namespace {

std::string Digits(std::uint64_t value, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*llu", width, static_cast<unsigned long long>(value));
    return buf;
}

}  // namespace

std::string PayloadHeader(const std::vector<PackEntry>& entries) {
    std::string header;
    for (const PackEntry& e : entries) {
        header += e.name + "|" + e.kind + "|" + std::to_string(e.content.size()) + "|" +
                  std::to_string(e.stamp) + "\r\n";
    }
    return header;
}

std::string CompressedBlock(const std::vector<PackEntry>& entries, int level) {
    std::uint64_t total = 0;
    for (const PackEntry& e : entries) {
        total += e.content.size();
    }
    if (total > 0xffffffffu) {
        throw std::length_error("payload content over 4 GiB");
    }
    std::string block(4, '\0');
    for (int i = 0; i < 4; ++i) {
        block[static_cast<std::size_t>(i)] = static_cast<char>((total >> (8 * i)) & 0xff);
    }
    z_stream z{};
    if (deflateInit(&z, level) != Z_OK) {
        throw std::runtime_error("deflateInit failed");
    }
    char buf[1 << 16];
    auto drain = [&](int flush) {
        int rc = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            rc = deflate(&z, flush);
            block.append(buf, sizeof buf - z.avail_out);
        } while (z.avail_out == 0);
        return rc;
    };
    for (const PackEntry& e : entries) {
        std::string_view rest = e.content;
        while (!rest.empty()) {
            std::size_t n = std::min<std::size_t>(rest.size(), 1u << 30);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rest.data()));
            z.avail_in = static_cast<uInt>(n);
            drain(Z_NO_FLUSH);
            rest.remove_prefix(n);
        }
    }
    z.avail_in = 0;
    while (drain(Z_FINISH) != Z_STREAM_END) {
    }
    deflateEnd(&z);
    return block;
}

std::string ContainerBody(const std::vector<PackEntry>& entries, int level) {
    std::string header = PayloadHeader(entries);
    std::string block = CompressedBlock(entries, level);
    std::uint64_t l = header.size() + block.size() + 20;
    return header + block + Digits(l, 10) + Digits(header.size(), 10);
}

std::string PayloadTailBytes(const PackOptions& options) {
    std::string tail = options.marker;
    if (options.tagBlock) {
        if (options.tagBlock->size() > 1024) {
            throw std::length_error("tag block over 1024 bytes");
        }
        tail += *options.tagBlock + "pvlen:" + Digits(options.tagBlock->size(), 4);
    }
    return tail;
}

std::string BuildContainer(const std::vector<PackEntry>& entries, const PackOptions& options) {
    return ContainerBody(entries, options.level) + PayloadTailBytes(options);
}

std::string CheckPackName(std::string_view name, std::string_view kind) {
    if (!platform::SafeRelativePath(name)) {
        return "name \"" + std::string(name) + "\" is absolute or leaves its folder";
    }
    for (std::string_view field : {name, kind}) {
        if (field.empty() || field.find_first_of("|\"\r\n") != std::string_view::npos) {
            return "\"" + std::string(field) + "\" is empty or holds | \" or a line break";
        }
    }
    return {};
}

}  // namespace tvl::installer
