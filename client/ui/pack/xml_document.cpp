#include "client/ui/pack/xml_document.h"

#include <pugixml.hpp>

#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>

#include "client/ui/pack/hsf_writer.h"

namespace tvl::ui {
namespace {

constexpr std::size_t kHeaderSize = 7;  // "hsf" and N

// Decimal text to a number as a C runtime's atoi reads it: leading blanks, an optional sign,
// then digits up to the first other character; no digits gives 0. Saturates instead of
// overflowing.
std::int64_t ReadDecimal(const char* text) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' ||
           *text == '\f') {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    std::int64_t value = 0;
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 10 - 10;
    for (; *text >= '0' && *text <= '9'; ++text) {
        if (value < kLimit) {
            value = value * 10 + (*text - '0');
        }
    }
    return negative ? -value : value;
}

// 1-based line and column of a byte offset into the index text.
std::pair<int, int> LineAndColumn(std::span<const std::uint8_t> text, std::ptrdiff_t offset) {
    if (offset < 0 || static_cast<std::size_t>(offset) > text.size()) {
        return {1, 1};
    }
    int line = 1;
    int column = 1;
    for (std::ptrdiff_t i = 0; i < offset; ++i) {
        if (text[static_cast<std::size_t>(i)] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

bool IsXmlSpace(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// What pugixml lets pass but an XML parser must refuse: text before the first or after the
// last markup, and more than one root element. Returns the reason, or null when well-formed.
const char* TopLevelError(std::span<const std::uint8_t> index, const pugi::xml_document& doc) {
    std::size_t begin = 0;
    if (index.size() >= 3 && index[0] == 0xEF && index[1] == 0xBB && index[2] == 0xBF) {
        begin = 3;
    }
    while (begin < index.size() && IsXmlSpace(index[begin])) {
        ++begin;
    }
    std::size_t end = index.size();
    while (end > begin && IsXmlSpace(index[end - 1])) {
        --end;
    }
    if (begin == end || index[begin] != '<' || index[end - 1] != '>') {
        return "text outside the root element";
    }
    int roots = 0;
    for (const pugi::xml_node& child : doc.children()) {
        roots += child.type() == pugi::node_element ? 1 : 0;
    }
    return roots == 1 ? nullptr : "more than one root element";
}

}  // namespace

CXMLDocument::CXMLDocument(const std::filesystem::path& packFile) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(packFile, ec)) {
        return;
    }
    const std::uintmax_t size = std::filesystem::file_size(packFile, ec);
    if (ec || size == 0 || size > std::numeric_limits<std::size_t>::max() / 2) {
        return;
    }
    std::ifstream in(packFile, std::ios::binary);
    if (!in) {
        return;
    }
    std::vector<std::uint8_t> file(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(size));
    if (static_cast<std::uintmax_t>(in.gcount()) != size) {
        return;  // short read
    }
    open(file);
}

CXMLDocument CXMLDocument::FromBytes(std::span<const std::uint8_t> file) {
    CXMLDocument pack;
    pack.open(file);
    return pack;
}

CXMLDocument::~CXMLDocument() = default;
CXMLDocument::CXMLDocument(CXMLDocument&&) noexcept = default;
CXMLDocument& CXMLDocument::operator=(CXMLDocument&&) noexcept = default;

void CXMLDocument::open(std::span<const std::uint8_t> file) {
    if (file.size() <= kHeaderSize || std::memcmp(file.data(), "hsf", 3) != 0) {
        return;
    }
    const std::uint64_t n =
        static_cast<std::uint64_t>(file[3]) | (static_cast<std::uint64_t>(file[4]) << 8) |
        (static_cast<std::uint64_t>(file[5]) << 16) | (static_cast<std::uint64_t>(file[6]) << 24);
    if (n >= file.size() - kHeaderSize) {
        return;  // the index needs at least one byte
    }
    const auto block = file.subspan(kHeaderSize, static_cast<std::size_t>(n));
    const auto index = file.subspan(kHeaderSize + static_cast<std::size_t>(n));

    auto document = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result result =
        document->load_buffer(index.data(), index.size(),
                              pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    if (!result) {
        parseErrorReason_ = result.description();
        std::tie(parseErrorLine_, parseErrorColumn_) = LineAndColumn(index, result.offset);
        return;
    }
    if (const char* reason = TopLevelError(index, *document)) {
        parseErrorReason_ = reason;
        parseErrorLine_ = 1;  // the position is not known
        parseErrorColumn_ = 1;
        return;
    }
    data_.assign(block.begin(), block.end());
    document_ = std::move(document);
}

bool CXMLDocument::LookupEntry(std::string_view path, const std::uint8_t** data,
                               std::size_t* length) const {
    if (!document_ || path.empty() || path.front() == '/' || path.starts_with("./") ||
        path.find('\0') != std::string_view::npos) {
        return false;
    }
    const pugi::xml_node res = document_->document_element();
    if (!res) {
        return false;
    }
    // A walk down the index, one checked entry name per "/"-separated step: a page never gets
    // to compile an expression of its choosing against the index.
    pugi::xml_node node = res;
    for (std::string_view rest = path; node;) {
        const std::size_t slash = rest.find('/');
        const std::string_view step = rest.substr(0, slash);
        if (!IsValidEntryName(step)) {
            return false;
        }
        node = node.child(std::string(step).c_str());
        if (slash == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(slash + 1);
    }
    if (node.type() != pugi::node_element) {
        return false;
    }
    const pugi::xml_attribute offsetAttr = node.attribute("offset");
    const pugi::xml_attribute lenAttr = node.attribute("len");
    if (!offsetAttr || !lenAttr) {
        return false;  // a folder
    }
    const std::int64_t offset = ReadDecimal(offsetAttr.value());
    const std::int64_t len = ReadDecimal(lenAttr.value());
    const auto size = static_cast<std::int64_t>(data_.size());
    if (offset < 0 || len < 0 || offset > size || len > size - offset) {
        return false;
    }
    if (data != nullptr) {
        // A zero-length entry still gets a valid pointer.
        static const std::uint8_t kEmpty = 0;
        *data = data_.empty() ? &kEmpty : data_.data() + offset;
    }
    if (length != nullptr) {
        *length = static_cast<std::size_t>(len);
    }
    return true;
}

std::optional<std::span<const std::uint8_t>> CXMLDocument::Lookup(std::string_view path) const {
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    if (!LookupEntry(path, &data, &length)) {
        return std::nullopt;
    }
    return std::span<const std::uint8_t>(data, length);
}

}  // namespace tvl::ui
