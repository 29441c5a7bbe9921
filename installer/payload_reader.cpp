#include "installer/payload_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <set>

#include "installer/payload_tags.h"
#include "platform/confined_files.h"
#include "platform/folders.h"

namespace tvl::installer {
namespace {

template <typename T>
ReadResult<T> Fail(std::string why) {
    ReadResult<T> r;
    r.error = "安装包已损坏 (damaged installer): " + std::move(why);
    return r;
}

// A decimal number of at most 19 digits, nothing else.
std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
    if (text.empty() || text.size() > 19) {
        return std::nullopt;
    }
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return v;
}

}  // namespace

std::string ByteSource::tailBytes(std::uint64_t fromEnd, std::size_t length) const {
    std::uint64_t total = size();
    if (fromEnd > total) {
        return {};
    }
    std::uint64_t offset = total - fromEnd;
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, total - offset));
    std::string out(length, '\0');
    if (!read(offset, length, out.data())) {
        return {};
    }
    return out;
}

FileSource::FileSource(const std::filesystem::path& path) {
    fd_ = platform::OpenRegularFile(path, size_).release();
}

FileSource::~FileSource() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool FileSource::read(std::uint64_t offset, std::size_t length, char* out) const {
    if (fd_ < 0 || offset > size_ || length > size_ - offset) {
        return false;
    }
    return platform::ReadExactlyAt(fd_, offset, length, out);
}

bool MemorySource::read(std::uint64_t offset, std::size_t length, char* out) const {
    if (offset > bytes_.size() || length > bytes_.size() - offset) {
        return false;
    }
    std::memcpy(out, bytes_.data() + offset, length);
    return true;
}

ReadResult<PayloadLayout> LocatePayload(const ByteSource& file) {
    std::uint64_t size = file.size();
    PayloadTail tail = ReadPayloadTail(
        size, [&](std::uint64_t fromEnd, std::size_t n) { return file.tailBytes(fromEnd, n); });
    if (tail.length + 20 > size) {
        return Fail<PayloadLayout>("no container at the end of the file");
    }
    std::string fields = file.tailBytes(tail.length + 20, 20);
    std::int64_t l = ParseFixedDigits(std::string_view(fields).substr(0, 10));
    std::int64_t h = ParseFixedDigits(std::string_view(fields).substr(10, 10));
    if (fields.size() != 20 || l < 0 || h < 0) {
        return Fail<PayloadLayout>("no container at the end of the file (length fields)");
    }
    auto total = static_cast<std::uint64_t>(l);
    auto header = static_cast<std::uint64_t>(h);
    if (total < header + 20 + 4) {
        return Fail<PayloadLayout>("length fields do not agree");
    }
    if (total > size - tail.length) {
        return Fail<PayloadLayout>("container longer than the file");
    }
    ReadResult<PayloadLayout> r;
    PayloadLayout& layout = r.value.emplace();
    layout.start = size - tail.length - total;
    layout.headerLength = header;
    layout.blockLength = total - header - 20;
    layout.tailLength = tail.length;
    layout.marker = tail.marker;
    layout.tagBlock = tail.tagBlock;
    layout.hasTagBlock = tail.hasTagBlock;
    return r;
}

ReadResult<std::vector<PayloadEntry>> ParsePayloadHeader(std::string_view header) {
    ReadResult<std::vector<PayloadEntry>> r;
    std::vector<PayloadEntry>& entries = r.value.emplace();
    std::set<std::string> files;
    std::set<std::string> folders;
    std::uint64_t offset = 0;
    std::size_t lineNo = 0;
    while (!header.empty()) {
        ++lineNo;
        std::size_t end = header.find("\r\n");
        if (end == std::string_view::npos) {
            return Fail<std::vector<PayloadEntry>>("header line " + std::to_string(lineNo) +
                                                   " has no line end");
        }
        std::string_view line = header.substr(0, end);
        header.remove_prefix(end + 2);
        std::vector<std::string_view> fields;
        while (!line.empty()) {
            std::size_t bar = line.find('|');
            std::string_view f = line.substr(0, bar);
            line = bar == std::string_view::npos ? std::string_view{} : line.substr(bar + 1);
            if (!f.empty()) {
                fields.push_back(f);
            }
        }
        std::string where = "header line " + std::to_string(lineNo);
        if (fields.size() != 4) {
            return Fail<std::vector<PayloadEntry>>(where + " does not have four fields");
        }
        std::optional<std::uint64_t> size = ParseDecimal(fields[2]);
        std::optional<std::uint64_t> stamp = ParseDecimal(fields[3]);
        if (!size || !stamp || *stamp > UINT32_MAX) {
            return Fail<std::vector<PayloadEntry>>(where + " has a bad size or time stamp");
        }
        std::optional<std::filesystem::path> rel = platform::SafeRelativePath(fields[0]);
        if (!rel) {
            return Fail<std::vector<PayloadEntry>>(where + ": the name \"" +
                                                   std::string(fields[0]) + "\" leaves its folder");
        }
        if (*size > kMaxUncompressed || offset + *size > kMaxUncompressed) {
            return Fail<std::vector<PayloadEntry>>(where + " is too large");
        }
        PayloadEntry e;
        e.name = std::string(fields[0]);
        e.relative = *rel;
        e.kind = std::string(fields[1]);
        e.size = *size;
        e.stamp = static_cast<std::uint32_t>(*stamp);
        e.offset = offset;
        offset += e.size;
        // A name used as a file by one entry and as a folder by another cannot be written.
        std::string dest = e.isAppData() ? "a:" : "p:";
        std::string key = dest + e.relative.string();
        if (folders.count(key)) {
            return Fail<std::vector<PayloadEntry>>(where + ": \"" + e.name + "\" is also a folder");
        }
        for (auto p = e.relative.parent_path(); !p.empty(); p = p.parent_path()) {
            if (files.count(dest + p.string())) {
                return Fail<std::vector<PayloadEntry>>(where + ": a folder of \"" + e.name +
                                                       "\" is also a file");
            }
            folders.insert(dest + p.string());
        }
        files.insert(key);
        entries.push_back(std::move(e));
    }
    if (entries.empty()) {
        return Fail<std::vector<PayloadEntry>>("the header lists no file");
    }
    return r;
}

ReadResult<PayloadIndex> ReadPayloadIndex(const ByteSource& file, const ReadLimits& limits) {
    ReadResult<PayloadLayout> layout = LocatePayload(file);
    if (!layout) {
        ReadResult<PayloadIndex> r;
        r.error = layout.error;
        return r;
    }
    const PayloadLayout& l = *layout.value;
    if (l.headerLength > (1u << 24)) {
        return Fail<PayloadIndex>("header too large");
    }
    std::string header(static_cast<std::size_t>(l.headerLength), '\0');
    char ubytes[4];
    if (!file.read(l.start, header.size(), header.data()) ||
        !file.read(l.start + l.headerLength, 4, ubytes)) {
        return Fail<PayloadIndex>("cannot read the header");
    }
    ReadResult<std::vector<PayloadEntry>> entries = ParsePayloadHeader(header);
    if (!entries) {
        ReadResult<PayloadIndex> r;
        r.error = entries.error;
        return r;
    }
    std::uint64_t u = 0;
    for (int i = 3; i >= 0; --i) {
        u = (u << 8) | static_cast<unsigned char>(ubytes[i]);
    }
    std::uint64_t sum = 0;
    for (const PayloadEntry& e : *entries.value) {
        sum += e.size;
    }
    if (sum != u) {
        return Fail<PayloadIndex>("the sizes of the files (" + std::to_string(sum) +
                                  ") do not add up to the content length (" + std::to_string(u) +
                                  ")");
    }
    if (u > limits.maxUncompressed || u > kMaxInflateRatio * l.blockLength) {
        return Fail<PayloadIndex>("content length " + std::to_string(u) + " out of bounds");
    }
    ReadResult<PayloadIndex> r;
    PayloadIndex& index = r.value.emplace();
    index.layout = l;
    index.entries = std::move(*entries.value);
    index.uncompressed = u;
    return r;
}

std::string InflatePayload(std::string_view block, std::string& out,
                           std::optional<std::uint64_t> expected, std::uint64_t maxUncompressed) {
    out.clear();
    if (block.size() < 4) {
        return "compressed block too short";
    }
    std::uint64_t u = 0;
    for (int i = 3; i >= 0; --i) {
        u = (u << 8) | static_cast<unsigned char>(block[static_cast<std::size_t>(i)]);
    }
    if (expected && *expected != u) {
        return "content length does not match";
    }
    if (u > maxUncompressed) {
        return "content length out of bounds";
    }
    block.remove_prefix(4);
    out.resize(static_cast<std::size_t>(u));

    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        out.clear();
        return "out of memory";
    }
    std::size_t inDone = 0;
    std::size_t outDone = 0;
    int rc = Z_OK;
    // zlib counts in uInt; feed and drain in chunks that fit.
    constexpr std::size_t kChunk = 1u << 30;
    // One spare byte of output lets us see a stream that runs past U.
    char spare = 0;
    bool spareUsed = false;
    while (rc == Z_OK) {
        std::size_t inLeft = block.size() - inDone;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data() + inDone));
        z.avail_in = static_cast<uInt>(std::min(inLeft, kChunk));
        if (outDone < out.size()) {
            z.next_out = reinterpret_cast<Bytef*>(out.data() + outDone);
            z.avail_out = static_cast<uInt>(std::min(out.size() - outDone, kChunk));
        } else {
            z.next_out = reinterpret_cast<Bytef*>(&spare);
            z.avail_out = 1;
            spareUsed = true;
        }
        uInt availIn = z.avail_in;
        uInt availOut = z.avail_out;
        rc = inflate(&z, Z_NO_FLUSH);
        inDone += availIn - z.avail_in;
        std::size_t produced = availOut - z.avail_out;
        if (spareUsed) {
            if (produced > 0) {
                rc = Z_DATA_ERROR;
                break;
            }
            spareUsed = false;
        } else {
            outDone += produced;
        }
        if (rc == Z_BUF_ERROR && inDone == block.size()) {
            break;  // input exhausted before the stream ended
        }
        if (rc == Z_BUF_ERROR) {
            rc = Z_OK;
        }
    }
    inflateEnd(&z);
    if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
        out.clear();
        return rc == Z_MEM_ERROR ? "out of memory" : "compressed data damaged";
    }
    if (rc != Z_STREAM_END) {
        out.clear();
        return "compressed data ends early";
    }
    if (outDone != out.size()) {
        out.clear();
        return "compressed data holds fewer bytes than its length says";
    }
    if (inDone != block.size()) {
        out.clear();
        return "bytes after the end of the compressed data";
    }
    return {};
}

ReadResult<Payload> ReadPayload(const ByteSource& file, const ReadLimits& limits) {
    ReadResult<PayloadIndex> index = ReadPayloadIndex(file, limits);
    if (!index) {
        ReadResult<Payload> r;
        r.error = index.error;
        return r;
    }
    const PayloadLayout& l = index.value->layout;
    if (l.blockLength > std::numeric_limits<std::size_t>::max() / 2) {
        return Fail<Payload>("compressed block too large");
    }
    std::string block(static_cast<std::size_t>(l.blockLength), '\0');
    if (!file.read(l.start + l.headerLength, block.size(), block.data())) {
        return Fail<Payload>("cannot read the compressed block");
    }
    ReadResult<Payload> r;
    Payload& p = r.value.emplace();
    std::string why =
        InflatePayload(block, p.data, index.value->uncompressed, limits.maxUncompressed);
    if (!why.empty()) {
        return Fail<Payload>(why);
    }
    p.index = std::move(*index.value);
    return r;
}

int ProgressPercent(std::size_t i, std::size_t n) {
    if (n == 0) {
        return 0;
    }
    std::uint64_t num = static_cast<std::uint64_t>(i) * 100;
    std::uint64_t q = num / n;
    std::uint64_t twiceRest = (num % n) * 2;
    if (twiceRest > n || (twiceRest == n && (q % 2) == 1)) {
        ++q;
    }
    return static_cast<int>(q);
}

}  // namespace tvl::installer
