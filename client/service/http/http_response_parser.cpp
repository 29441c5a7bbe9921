/*
 * Parses a response out of a growing buffer as a state machine that can stop at any byte and go on
 * when more arrive. commit() adds the new bytes and runs parse(), which moves from the head to the
 * body and handles it by its framing: a length, chunks or the peer's close. Positions are kept as
 * offsets, because growing may move the buffer. A body is either kept, with chunks decoded into a
 * separate string until the end, or handed to the sink and dropped from the buffer. reset() must
 * come before a further response, and endOfStream() settles one still open at the close.
 */
#include "client/service/http/http_response_parser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/ascii.h"

namespace tvl::service {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
using platform::IsAsciiDigit;

using platform::LowerAscii;
constexpr auto& EqualsIgnoreCase = platform::EqualsNoCase;

std::string LowerCopy(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = LowerAscii(c);
    return out;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Comma-separated items, blanks around each removed, empty items dropped.
std::vector<std::string> SplitList(std::string_view list) {
    std::vector<std::string> items;
    while (!list.empty()) {
        std::size_t comma = list.find(',');
        std::string_view item = TrimBlanks(list.substr(0, comma));
        if (!item.empty())
            items.emplace_back(item);
        if (comma == std::string_view::npos)
            break;
        list.remove_prefix(comma + 1);
    }
    return items;
}

// The status: the decimal number after the first run of blanks on the status line.
std::optional<int> ParseStatus(std::string_view line) {
    std::size_t i = 0;
    // Skips the protocol word: "HTTP/1.1 200 OK" gives 200, and a line without a blank has no
    // status.
    while (i < line.size() && !IsBlank(line[i]))
        ++i;
    if (i == line.size())
        return std::nullopt;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    if (i == line.size() || !IsAsciiDigit(line[i]))
        return std::nullopt;
    int value = 0;
    // Nine digits at most: any longer number is no status of ours and must not overflow.
    for (int digits = 0; i < line.size() && IsAsciiDigit(line[i]) && digits < 9; ++i, ++digits) {
        value = value * 10 + (line[i] - '0');
    }
    return value;
}

// Leading decimal digits (after blanks), saturating; nullopt when there are none.
std::optional<std::uint64_t> ParseContentLength(std::string_view text) {
    text = TrimBlanks(text);
    if (text.empty() || !IsAsciiDigit(text.front()))
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (!IsAsciiDigit(c))
            break;
        unsigned digit = static_cast<unsigned>(c - '0');
        // True exactly when value * 10 + digit would pass UINT64_MAX. A wrapped value could be
        // small and end the body too early; the saturated one is not reached by the bytes that
        // arrive.
        if (value > (UINT64_MAX - digit) / 10)
            return UINT64_MAX;
        value = value * 10 + digit;
    }
    return value;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A chunk-size line: hexadecimal size, then optional blanks and a ";" extension.
std::optional<std::uint64_t> ParseChunkSize(std::string_view line) {
    std::size_t i = 0;
    std::uint64_t size = 0;
    int significant = 0;
    for (; i < line.size() && HexValue(line[i]) >= 0; ++i) {
        // Leading zeros are not significant, so "0000001a" is 26, while sixteen digits after the
        // zeros are refused.
        if (size != 0 || line[i] != '0')
            ++significant;
        if (significant > 15)
            return std::nullopt;  // no body of ours comes near 2^60 bytes
        size = size * 16 + static_cast<unsigned>(HexValue(line[i]));
    }
    if (i == 0)
        return std::nullopt;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    if (i < line.size() && line[i] != ';')
        return std::nullopt;
    return size;
}

constexpr std::size_t kInitialCapacity = 4096;

}  // namespace

void HttpHeaderFields::add(std::string_view name, std::string_view value) {
    // The position stored is where the new entry will land, so the emplace_back() below has to
    // follow. Entries are not removed singly, which keeps stored positions valid. The first
    // spelling of a name is the one kept in fields_.
    auto [it, added] = index_.try_emplace(LowerCopy(name), fields_.size());
    if (!added) {
        fields_[it->second].second.append(",").append(value);
        return;
    }
    fields_.emplace_back(std::string(name), std::string(value));
}

std::optional<std::string> HttpHeaderFields::get(std::string_view name) const {
    auto it = index_.find(LowerCopy(name));
    if (it == index_.end())
        return std::nullopt;
    return fields_[it->second].second;
}

bool HttpHeaderFields::hasToken(std::string_view name, std::string_view token) const {
    auto value = get(name);
    if (!value)
        return false;
    for (const std::string& item : SplitList(*value)) {
        if (EqualsIgnoreCase(item, token))
            return true;
    }
    return false;
}

HttpResponseParser::HttpResponseParser() {
    grow(kInitialCapacity);
}

// buffer_ and capacity_ stay as they are, so the next response reuses the memory and overwrites
// what earlier views from received() or body() point at. status_ goes back to -1, which body()
// takes to mean that there is nothing to return yet.
void HttpResponseParser::reset(bool bodyless, std::size_t maxBody) {
    size_ = 0;
    state_ = State::Head;
    bodyless_ = bodyless;
    maxBody_ = maxBody;
    status_ = -1;
    http10_ = false;
    headers_.clear();
    scanFrom_ = 0;
    mode_ = BodyMode::None;
    bodyStart_ = 0;
    bodyLength_ = 0;
    contentLength_ = 0;
    chunkStep_ = ChunkStep::SizeLine;
    parsePos_ = 0;
    chunkLeft_ = 0;
    trailerStart_ = 0;
    decoded_ = std::string();
    sinking_ = false;
    delivered_ = 0;
}

void HttpResponseParser::grow(std::size_t needed) {
    if (capacity_ - size_ >= needed)
        return;
    // With 4000 of 4096 bytes used and 2048 needed, doubling gives 8192 and the bare need is 6048,
    // so 8192 is taken and the next reads fit without growing again.
    std::size_t newCapacity = std::max({capacity_ * 2, size_ + needed, kInitialCapacity});
    // realloc: a large buffer grows in place (mremap) instead of being copied and faulted in anew.
    void* bigger = std::realloc(buffer_.get(), newCapacity);
    if (!bigger)
        throw std::bad_alloc();
    (void)buffer_.release();
    // realloc has already disposed of the old block, so the pointer was released first; reset()
    // alone would free it a second time. When realloc fails, the old block is intact and still
    // owned.
    buffer_.reset(static_cast<char*>(bigger));
    capacity_ = newCapacity;
}

char* HttpResponseParser::prepare(std::size_t n) {
    grow(n);
    return buffer_.get() + size_;
}

void HttpResponseParser::commit(std::size_t n) {
    // Clamped so that size_ stays within capacity_, which grow() relies on when it subtracts.
    size_ += std::min(n, capacity_ - size_);
    if (n > 0 && !finished())
        parse();
    // Checked after parsing: a sink's body has been drained by then and does not add up, while a
    // kept chunked body counts with its framing because the raw chunks are still in the buffer.
    if (state_ == State::Body && size_ - bodyStart_ > maxBody_)
        fail();
}

void HttpResponseParser::feed(std::string_view bytes) {
    if (bytes.empty())
        return;
    // prepare() may move the buffer, so bytes must not be a view into it.
    std::memcpy(prepare(bytes.size()), bytes.data(), bytes.size());
    commit(bytes.size());
}

bool HttpResponseParser::connectionReusable() const {
    if (state_ != State::Done || mode_ == BodyMode::ToClose || connectionClose())
        return false;
    return !http10_ || headers_.hasToken("Connection", "keep-alive");
}

void HttpResponseParser::endOfStream() {
    // The close is the regular end just for this framing; a short Content-Length body or a chunked
    // one without its end is truncated and fails. A finished response is left as it is, so a close
    // after it changes nothing.
    if (state_ == State::Body && mode_ == BodyMode::ToClose) {
        if (sinking_)
            drainToSink();
        bodyLength_ = size_ - bodyStart_;
        state_ = State::Done;
    } else if (!finished()) {
        fail();
    }
}

std::string_view HttpResponseParser::body() const {
    if (status_ < 0 || sinking_)
        return {};
    // Until finishChunked() runs, the buffer holds raw chunks, so what has been decoded so far is
    // returned; this also serves a response that failed halfway.
    if (mode_ == BodyMode::Chunked && state_ != State::Done)
        return decoded_;
    std::size_t have = size_ - bodyStart_;
    switch (mode_) {
        case BodyMode::Length:
            return {buffer_.get() + bodyStart_,
                    static_cast<std::size_t>(std::min<std::uint64_t>(have, contentLength_))};
        case BodyMode::ToClose:
            return {buffer_.get() + bodyStart_, have};
        default:
            return {buffer_.get() + bodyStart_, bodyLength_};
    }
}

void HttpResponseParser::parse() {
    // A head that just completed goes straight on to the body, since the same bytes may hold all
    // of it. A Content-Length of 0 has to finish here, as no further byte would trigger it.
    if (state_ == State::Head && !parseHead())
        return;
    if (state_ != State::Body)
        return;
    switch (mode_) {
        case BodyMode::Length:
            parseLengthBody();
            break;
        case BodyMode::Chunked:
            parseChunked();
            break;
        default:
            break;  // read to the close: nothing to decide until then
    }
    // Runs after Done as well, so the last piece leaves the buffer too. For a body read to the
    // close, this is where new bytes reach the sink.
    if (sinking_ && state_ != State::Failed)
        drainToSink();
}

bool HttpResponseParser::deliver(std::string_view bytes) {
    if (bytes.empty())
        return true;
    delivered_ += bytes.size();
    if (!sink_(bytes)) {
        fail();
        return false;
    }
    return true;
}

void HttpResponseParser::drainToSink() {
    switch (mode_) {
        case BodyMode::ToClose:
            if (!deliver({buffer_.get() + bodyStart_, size_ - bodyStart_}))
                return;
            size_ = bodyStart_;
            break;
        case BodyMode::Length:
            // parseLengthBody() handed the body out; whatever came past the length is dropped.
            size_ = bodyStart_;
            break;
        // In the trailer nothing moves, since trailerStart_ is an offset into these bytes and
        // parseFieldLines() reads them at the end.
        case BodyMode::Chunked: {
            // The data of parsed chunks went out in parseChunked(); keep only the unparsed tail.
            if (chunkStep_ == ChunkStep::Trailer || parsePos_ == bodyStart_)
                break;
            // With bodyStart_ 100, parsePos_ 150, size_ 180 and scanFrom_ 179 the shift is 50: the
            // 30 unparsed bytes move to 100, size_ becomes 130, scanFrom_ 129 and parsePos_ 100.
            const std::size_t shift = parsePos_ - bodyStart_;
            std::memmove(buffer_.get() + bodyStart_, buffer_.get() + parsePos_, size_ - parsePos_);
            size_ -= shift;
            scanFrom_ = scanFrom_ >= parsePos_ ? scanFrom_ - shift : bodyStart_;
            parsePos_ = bodyStart_;
            break;
        }
        default:
            break;
    }
}

bool HttpResponseParser::parseHead() {
    for (;;) {
        std::string_view data = received();
        std::size_t end = data.find("\r\n\r\n", scanFrom_);
        if (end == std::string_view::npos) {
            // Up to three bytes of the four-byte end mark may be here already, so the next search
            // starts that far back.
            scanFrom_ = size_ >= 3 ? size_ - 3 : 0;
            if (size_ > kMaxHeadSize) {
                // An endless head: keep the status when its line came, then give up.
                if (std::size_t lineEnd = data.find("\r\n"); lineEnd != std::string_view::npos)
                    status_ = ParseStatus(data.substr(0, lineEnd)).value_or(-1);
                fail();
            }
            return false;
        }
        const std::size_t headEnd = end + 4;
        const std::size_t lineEnd = data.find("\r\n");
        auto status = ParseStatus(data.substr(0, lineEnd));
        if (!status) {
            fail();
            return false;
        }
        if (*status == 100) {
            // An interim answer: drop it and read the real head that follows.
            std::memmove(buffer_.get(), buffer_.get() + headEnd, size_ - headEnd);
            // Bytes of the next head may have come with this one, so the search restarts at 0.
            // Several 100 answers in a row are dropped the same way.
            size_ -= headEnd;
            scanFrom_ = 0;
            continue;
        }
        status_ = *status;
        http10_ = data.substr(0, 9) == "HTTP/1.0 ";
        // end + 2 takes in the CR LF of the last field line and leaves out the empty line. status_
        // is set before this check, so a refused head still reports it.
        if (headEnd > kMaxHeadSize || !parseFieldLines(lineEnd + 2, end + 2, nullptr)) {
            fail();
            return false;
        }
        bodyStart_ = headEnd;
        startBody();
        return true;
    }
}

bool HttpResponseParser::parseFieldLines(std::size_t from, std::size_t to,
                                         const std::vector<std::string>* filter) {
    std::string_view data = received();
    std::string name;
    std::string value;
    bool pending = false;
    // A field is stored when the next one starts or the range ends, because folded lines may still
    // add to its value.
    auto flush = [&] {
        if (!pending)
            return;
        pending = false;
        if (name.empty() || name.size() >= kMaxFieldLength || value.size() >= kMaxFieldLength) {
            return;
        }
        if (filter && std::none_of(filter->begin(), filter->end(), [&](const std::string& f) {
                return EqualsIgnoreCase(f, name);
            })) {
            return;
        }
        headers_.add(name, value);
    };
    std::size_t lines = 0;
    while (from < to) {
        if (++lines > kMaxFieldLines)
            return false;
        std::size_t lineEnd = data.find("\r\n", from);
        std::string_view line = data.substr(from, lineEnd - from);
        from = lineEnd + 2;
        if (!line.empty() && IsBlank(line.front())) {
            // A folded line continues the field before it.
            if (pending)
                value.append(" ").append(TrimBlanks(line));
            continue;
        }
        flush();
        std::size_t colon = line.find(':');
        // pending is false by now, so folded lines after a line without a colon are dropped with
        // it.
        if (colon == std::string_view::npos)
            continue;
        name.assign(line.substr(0, colon));
        value.assign(TrimBlanks(line.substr(colon + 1)));
        pending = true;
    }
    flush();
    return true;
}

void HttpResponseParser::startBody() {
    state_ = State::Body;
    if (bodyless_ || status_ == 204 || status_ == 304) {
        // These answers never carry a body, whatever their fields say.
        mode_ = BodyMode::None;
        state_ = State::Done;
        return;
    }
    // Chunked framing is looked at first, so a Content-Length sent along with it is ignored.
    auto coding = headers_.get("Transfer-Encoding");
    if (coding && EqualsIgnoreCase(TrimBlanks(*coding), "chunked")) {
        mode_ = BodyMode::Chunked;
        parsePos_ = bodyStart_;
        scanFrom_ = bodyStart_;
        chunkStep_ = ChunkStep::SizeLine;
    } else if (auto length = headers_.get("Content-Length");
               length && ParseContentLength(*length)) {
        mode_ = BodyMode::Length;
        contentLength_ = *ParseContentLength(*length);
    } else {
        mode_ = BodyMode::ToClose;
    }
    // Decided once the status is known: the body of an error or redirect is kept even when a sink
    // is set.
    sinking_ = sink_ && status_ >= 200 && status_ <= 299;
}

void HttpResponseParser::parseLengthBody() {
    if (sinking_) {
        // parse() drains the buffer after this, so it holds new bytes alone: with a length of 10
        // and 6 bytes delivered, 7 more arriving give a take of 4, and the other 3 are dropped.
        const std::uint64_t want = contentLength_ - delivered_;
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(want, size_ - bodyStart_));
        if (!deliver({buffer_.get() + bodyStart_, take}))
            return;
        if (delivered_ == contentLength_)
            state_ = State::Done;
        return;
    }
    if (size_ - bodyStart_ >= contentLength_) {
        bodyLength_ = static_cast<std::size_t>(contentLength_);
        state_ = State::Done;
    }
}

std::optional<std::size_t> HttpResponseParser::findLineEnd(std::size_t from) {
    std::size_t start = std::max(from, scanFrom_);
    std::size_t end = received().find("\r\n", start);
    if (end == std::string_view::npos) {
        // The last byte may be a CR whose LF is still to come, so it is searched again.
        scanFrom_ = std::max(from, size_ > 0 ? size_ - 1 : 0);
        return std::nullopt;
    }
    return end;
}

void HttpResponseParser::parseChunked() {
    // A step returns when its bytes are not all here; chunkStep_, parsePos_ and chunkLeft_ let the
    // next call resume there. A body of one chunk goes through SizeLine, Data, DataEnd, SizeLine
    // with size 0, and Trailer.
    while (state_ == State::Body) {
        switch (chunkStep_) {
            case ChunkStep::SizeLine: {
                auto end = findLineEnd(parsePos_);
                if (!end)
                    return;
                auto size = ParseChunkSize(received().substr(parsePos_, *end - parsePos_));
                if (!size)
                    return fail();
                parsePos_ = *end + 2;
                if (*size == 0) {
                    trailerStart_ = parsePos_;
                    chunkStep_ = ChunkStep::Trailer;
                } else {
                    chunkLeft_ = *size;
                    chunkStep_ = ChunkStep::Data;
                }
                break;
            }
            case ChunkStep::Data: {
                // A chunk may be taken in pieces: of 100 bytes with 30 here, 30 are passed on and
                // chunkLeft_ keeps 70.
                std::size_t take = static_cast<std::size_t>(
                    std::min<std::uint64_t>(chunkLeft_, size_ - parsePos_));
                if (sinking_) {
                    if (!deliver({buffer_.get() + parsePos_, take}))
                        return;
                } else {
                    decoded_.append(buffer_.get() + parsePos_, take);
                }
                parsePos_ += take;
                chunkLeft_ -= take;
                if (chunkLeft_ > 0)
                    return;
                chunkStep_ = ChunkStep::DataEnd;
                break;
            }
            case ChunkStep::DataEnd:
                if (size_ - parsePos_ < 2)
                    return;
                if (buffer_.get()[parsePos_] != '\r' || buffer_.get()[parsePos_ + 1] != '\n')
                    return fail();
                parsePos_ += 2;
                chunkStep_ = ChunkStep::SizeLine;
                break;
            case ChunkStep::Trailer: {
                auto end = findLineEnd(parsePos_);
                if (!end)
                    return;
                if (*end == parsePos_) {
                    // The empty line: the trailer fields announced in "Trailer" join the head's.
                    auto announced = headers_.get("Trailer");
                    // parsePos_ is at the empty line, so equal positions mean there are no trailer
                    // fields. This has to run before finishChunked(), which gives up the bytes
                    // being read.
                    if (announced && parsePos_ > trailerStart_) {
                        auto names = SplitList(*announced);
                        if (!parseFieldLines(trailerStart_, parsePos_, &names))
                            return fail();
                    }
                    finishChunked();
                    return;
                }
                parsePos_ = *end + 2;
                break;
            }
        }
    }
}

void HttpResponseParser::finishChunked() {
    // The decoded body takes the place of the chunks, right after the head.
    size_ = bodyStart_;
    // size_ is back at the end of the head, so the copy lands on the raw chunks and on whatever
    // came after them. With a sink decoded_ is empty, and the head alone stays.
    grow(decoded_.size());
    if (!decoded_.empty())
        std::memcpy(buffer_.get() + size_, decoded_.data(), decoded_.size());
    size_ += decoded_.size();
    bodyLength_ = decoded_.size();
    decoded_ = std::string();
    state_ = State::Done;
}

}  // namespace tvl::service
