// Reads the payload container at the end of an installer file: locates it behind the tail,
// checks the whole layout, and inflates the content. Every check is done here, before the
// caller writes anything, so a damaged or hostile installer leaves the disk untouched.
//
// Container: header (H bytes, lines "name|kind|size|stamp" + CR LF), compressed block
// (B bytes: u32 LE uncompressed length U, one zlib stream of exactly U bytes), L = H + B + 20
// and H as 10 decimal digits each, then the tail (see payload_tags.h).
//
// Not thread safe; one reader per thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvl::installer {

inline constexpr std::uint64_t kMaxUncompressed = 1ull << 30;  // 1 GiB
// zlib cannot expand by more than about 1032:1, so a larger claim is a lie.
inline constexpr std::uint64_t kMaxInflateRatio = 1032;

// Random access to the bytes of an installer file.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Reads `length` bytes at `offset`; false when they are not all there.
    virtual bool read(std::uint64_t offset, std::size_t length, char* out) const = 0;

    // The bytes that start `fromEnd` bytes before the end (fewer or none near the start).
    std::string tailBytes(std::uint64_t fromEnd, std::size_t length) const;
};

// A file opened for reading (close-on-exec). ok() is false when it could not be opened.
class FileSource : public ByteSource {
public:
    explicit FileSource(const std::filesystem::path& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool ok() const { return fd_ >= 0; }
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, std::size_t length, char* out) const override;

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// An installer file held in memory (tests, the fuzz target); the bytes must outlive it.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t offset, std::size_t length, char* out) const override;

private:
    std::string_view bytes_;
};

// One header line, checked.
struct PayloadEntry {
    std::string name;                // as written in the header ("sub\\file.txt")
    std::filesystem::path relative;  // the same, confined: "sub/file.txt"
    std::string kind;                // "appdata" or anything else (the installation folder)
    std::uint64_t size = 0;
    std::uint32_t stamp = 0;   // DOS date (high 16 bits) and time (low 16 bits), local
    std::uint64_t offset = 0;  // of its content in the inflated data

    bool isAppData() const { return kind == "appdata"; }
};

// Where the container sits in the file.
struct PayloadLayout {
    std::uint64_t start = 0;         // first header byte
    std::uint64_t headerLength = 0;  // H
    std::uint64_t blockLength = 0;   // B
    std::uint64_t tailLength = 0;    // bytes after the length fields
    std::string marker;
    std::string tagBlock;
    bool hasTagBlock = false;
};

// The checked header of a container (content not yet inflated).
struct PayloadIndex {
    PayloadLayout layout;
    std::vector<PayloadEntry> entries;
    std::uint64_t uncompressed = 0;  // U
};

// A whole container, content in memory.
struct Payload {
    PayloadIndex index;
    std::string data;  // U bytes, entries back to back in header order
    std::string_view content(const PayloadEntry& e) const {
        return std::string_view(data).substr(e.offset, e.size);
    }
};

struct ReadLimits {
    std::uint64_t maxUncompressed = kMaxUncompressed;
};

// Result of a read: the value, or a message for the user that says what is wrong.
template <typename T>
struct ReadResult {
    std::optional<T> value;
    std::string error;
    explicit operator bool() const { return value.has_value(); }
};

// Finds the container behind the tail and reads its length fields.
ReadResult<PayloadLayout> LocatePayload(const ByteSource& file);
// Splits and checks the header text: four non-empty fields per line, decimal size and 32-bit
// stamp, a name that stays inside its folder, no name that is both a file and a folder.
ReadResult<std::vector<PayloadEntry>> ParsePayloadHeader(std::string_view header);
// Locates the container, checks the header and U against the sizes and the limits.
ReadResult<PayloadIndex> ReadPayloadIndex(const ByteSource& file, const ReadLimits& limits = {});
// Inflates a compressed block (u32 LE U, then one zlib stream) into `out`: exactly U bytes,
// the stream must end there with a good checksum and nothing may follow it in the block.
// `expected` (when given) must equal U.
std::string InflatePayload(std::string_view block, std::string& out,
                           std::optional<std::uint64_t> expected = std::nullopt,
                           std::uint64_t maxUncompressed = kMaxUncompressed);
// All of the above, and the content in memory.
ReadResult<Payload> ReadPayload(const ByteSource& file, const ReadLimits& limits = {});

// Progress of entry i of n: i / n * 100 rounded to the nearest, halves to even.
int ProgressPercent(std::size_t i, std::size_t n);

}  // namespace tvl::installer
