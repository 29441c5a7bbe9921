// Reply texts for scripted peers and readers of recorded request bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support/scripted_peer.h"

namespace tvl::test {

// "HTTP/1.1 <status> <reason>\r\nContent-Length: <n>\r\n<extra>\r\n<body>".
std::string HttpReply(int status, std::string_view body, std::string_view extraHeaders = {});
// A 200 reply with the given body (usually JSON).
std::string Ok(std::string_view body);

// One connection that reads a request, sends `reply` and closes: what one service request meets,
// since every call disconnects before its next request.
PeerScript Answer(std::string reply);
// The same with a pause (real time) before the reply.
PeerScript AnswerAfter(std::chrono::milliseconds pause, std::string reply);
// One connection answered by `responder` from the request.
PeerScript AnswerWith(PeerResponder responder);

// The body of a recorded request (what follows the empty line).
std::string_view BodyOf(std::string_view request);
// The head of a recorded request, up to and including the empty line.
std::string_view HeadOf(std::string_view request);
// The value of a header line of a recorded request, without the blanks after the colon
// ("" when missing).
std::string HeaderOf(std::string_view request, std::string_view name);
// The request line's target ("/path?query").
std::string TargetOf(std::string_view request);

// A loopback port where nothing listens (bound, then released): connecting there is refused.
std::uint16_t UnusedPort();

}  // namespace tvl::test
