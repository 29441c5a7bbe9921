/*
 * Builds HTTP reply texts, packs them into one-connection scripts for a scripted peer, and takes
 * recorded requests apart again. Each script follows the same path: a request is read whole, a
 * reply is sent, the connection is closed. The readers work on raw bytes and look for the first
 * empty line or blank, so they also cope with a request that was cut short. Where a reader returns
 * a view, it points into the caller's bytes, which must outlive it.
 */
#include "tests/support/peer_replies.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tvl::test {

namespace {

const char* ReasonOf(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::string HttpReply(int status, std::string_view body, std::string_view extraHeaders) {
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + ReasonOf(status) + "\r\n";
    reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // Each line in extraHeaders must bring its own \r\n, as the next append only adds the empty
    // line. With "X: 1\r\n" the head ends in "X: 1\r\n\r\n"; without that ending there would be no
    // empty line before the body.
    reply += extraHeaders;
    reply += "\r\n";
    reply += body;
    return reply;
}

std::string Ok(std::string_view body) {
    return HttpReply(200, body);
}

PeerScript Answer(std::string reply) {
    return {ReadRequest(), Send(std::move(reply)), Close()};
}

PeerScript AnswerAfter(std::chrono::milliseconds pause, std::string reply) {
    return {ReadRequest(), Pause(pause), Send(std::move(reply)), Close()};
}

PeerScript AnswerWith(PeerResponder responder) {
    return {ReadRequest(), Respond(std::move(responder)), Close()};
}

std::string_view HeadOf(std::string_view request) {
    const auto end = request.find("\r\n\r\n");
    return end == std::string_view::npos ? request : request.substr(0, end + 4);
}

std::string_view BodyOf(std::string_view request) {
    const auto end = request.find("\r\n\r\n");
    return end == std::string_view::npos ? std::string_view() : request.substr(end + 4);
}

std::string HeaderOf(std::string_view request, std::string_view name) {
    // The scan starts at the first \r\n, which skips the request line, and takes only lines closed
    // by \r\n, so a header cut off midway counts as missing. The first match wins when a name
    // repeats.
    std::string_view head = HeadOf(request);
    std::size_t pos = head.find("\r\n");
    while (pos != std::string_view::npos) {
        const std::size_t start = pos + 2;
        const std::size_t next = head.find("\r\n", start);
        if (next == std::string_view::npos) {
            break;
        }
        const std::string_view line = head.substr(start, next - start);
        const auto colon = line.find(':');
        if (colon != std::string_view::npos && EqualNoCase(line.substr(0, colon), name)) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
                value.remove_prefix(1);
            }
            return std::string(value);
        }
        pos = next;
    }
    return {};
}

std::string TargetOf(std::string_view request) {
    const auto first = request.find(' ');
    // Without any blank in the request, first + 1 wraps round to 0 and this search finds nothing;
    // the check below then returns "".
    const auto second = request.find(' ', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) {
        return {};
    }
    return std::string(request.substr(first + 1, second - first - 1));
}

std::uint16_t UnusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    // The port stays 0 from the zeroed struct, which makes the system choose one; getsockname then
    // writes the choice back into addr.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("cannot bind a loopback port");
    }
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace tvl::test
