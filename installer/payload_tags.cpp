#include "installer/payload_tags.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tvl::installer {
namespace {

constexpr std::size_t kMaxNameTag = 255;

void StoreIfEmpty(std::string& tag, std::string_view candidate) {
    if (tag.empty()) {
        tag = std::string(candidate.substr(0, kMaxNameTag));
    }
}

}  // namespace

TGamePvInfo& GamePvInfo() {
    static TGamePvInfo info;
    return info;
}

bool IsSilentMarker(std::string_view marker) {
    return marker == "PLDXAZFS:2";
}

std::int64_t ParseFixedDigits(std::string_view text) {
    if (text.empty() || text.size() > 18) {
        return -1;
    }
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

void ParsePayloadTags(std::string_view block, std::string_view fileName, TGamePvInfo& info) {
    while (!block.empty()) {
        std::size_t bar = block.find('|');
        std::string_view item = block.substr(0, bar);
        block = bar == std::string_view::npos ? std::string_view{} : block.substr(bar + 1);
        if (item.starts_with("t01:")) {
            info.areaId = std::string(item.substr(4));
        } else if (item.starts_with("t02:")) {
            info.launchAddress = std::string(item.substr(4));
        } else if (item.starts_with("t03:")) {
            info.gameId = std::string(item.substr(4));
        }
    }

    std::size_t slash = fileName.rfind('/');
    std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    if (name.find('-') == std::string_view::npos || name.find('_') == std::string_view::npos) {
        return;
    }
    // Linux programs have no extension; only a real ".xyz" ending is dropped.
    if (name.size() >= 4 && name[name.size() - 4] == '.') {
        name.remove_suffix(4);
    }
    std::size_t dash = name.find('-');
    if (dash == std::string_view::npos) {
        return;
    }
    std::string_view rest = name.substr(dash + 1);
    std::size_t underscore = rest.find('_');
    if (underscore == std::string_view::npos) {
        StoreIfEmpty(info.gameId, rest);
        return;
    }
    StoreIfEmpty(info.areaId, rest.substr(0, underscore));
    StoreIfEmpty(info.gameId, rest.substr(underscore + 1));
}

bool ReadPayloadTags(const std::filesystem::path& installerFile, TGamePvInfo& info) {
    int fd = ::open(installerFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    auto size = static_cast<std::uint64_t>(st.st_size);
    auto readAt = [&](std::uint64_t fromEnd, std::size_t length) {
        std::string out;
        if (fromEnd > size) {
            return out;
        }
        out.resize(length);
        ssize_t n = ::pread(fd, out.data(), length, static_cast<off_t>(size - fromEnd));
        out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return out;
    };
    PayloadTail tail = ReadPayloadTail(size, readAt);
    ::close(fd);
    if (!tail.recognised) {
        return true;
    }
    info.modeMarker = tail.marker;
    ParsePayloadTags(tail.tagBlock, installerFile.filename().string(), info);
    return true;
}

}  // namespace tvl::installer
