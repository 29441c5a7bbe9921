// Feeds outside bytes to the response parser in pieces, as reads would deliver them.
// Byte 0 picks the piece size, byte 1 the flags (bit 0: a HEAD request's answer, bit 1: the
// peer closes after the last piece); the rest is the response.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client/service/http/http_response_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::size_t piece = data[0] == 0 ? size : data[0];
    const bool bodyless = data[1] & 1;
    const bool close = data[1] & 2;
    std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

    tvl::service::HttpResponseParser parser;
    parser.reset(bodyless);
    std::size_t fed = 0;
    while (fed < bytes.size() && !parser.finished()) {
        std::string_view next = bytes.substr(fed, piece);
        parser.feed(next);
        fed += next.size();
    }
    if (close)
        parser.endOfStream();

    // What the parser reports must stay inside what arrived.
    const auto received = parser.received();
    const auto body = parser.body();
    if (received.size() > fed)
        std::abort();
    if (parser.statusCode() == -1 && !body.empty())
        std::abort();
    if (parser.state() == tvl::service::HttpResponseParser::State::Done) {
        if (body.size() > received.size())
            std::abort();
        if (body.data() < received.data() ||
            body.data() + body.size() > received.data() + received.size()) {
            std::abort();
        }
        if (parser.statusCode() < 0)
            std::abort();
    }
    // The caps on what a peer may send hold whatever it sends.
    using Parser = tvl::service::HttpResponseParser;
    if (parser.headers().size() > Parser::kMaxFieldLines)
        std::abort();
    if (body.size() > Parser::kMaxBodySize + piece)
        std::abort();
    if (parser.connectionReusable() && parser.state() != Parser::State::Done)
        std::abort();
    (void)parser.connectionClose();
    (void)parser.headers().get("Location");
    return 0;
}
