// The six extra-header blocks of service requests (A to F). Every service request carries one
// of them; the texts are exact, including the missing space after "X-Proxy-Node:" in E and F.
//
//   A  "X-CLIENT-ID: <nonce>\r\nX-Proxy-Node: <node>\r\n"   (before the user has an account)
//   B  "X-CLIENT-ID: <id>\r\nX-Proxy-Node: <node>\r\n"
//   C  "X-CLIENT-ID: <id>\r\nAuthorization: APIV3 <token>\r\nX-Proxy-Node: <node>\r\n"
//   D  "X-CLIENT-ID: <id>\r\nX-Proxy-Node: <node>\r\nAuthorization: APIV3 <token>\r\n"
//   E  "X-Proxy-Node:<node>\r\nX-CLIENT-ID: <id>\r\n"
//   F  "X-Proxy-Node:<node>\r\nX-CLIENT-ID: <id>\r\nAuthorization: APIV3 <token>\r\n"
//
// Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "client/service/catalogue.h"

namespace tvl::core {
class ClientContext;
struct LoginState;
}  // namespace tvl::core

namespace tvl::service {

// What the blocks are filled with.
struct HeaderValues {
    std::string clientId;
    std::string proxyNode;
    std::string token;    // signed blocks C, D, F
    long long nonce = 0;  // block A sends it in place of the client id
};

// The block's text; none for HeaderBlock::None.
std::optional<std::string> FormatHeaderBlock(HeaderBlock block, const HeaderValues& values);

// True when `value` can stand in a header line: no CR, LF or NUL that would end the line or
// the head early. Values a peer chose (the log-in's sid, a node server's proxy node) are only
// stored when they fit; the head builder refuses any block that does not.
bool FitsHeaderValue(std::string_view value);

// True for the blocks that carry an "Authorization: APIV3" line.
bool IsSignedBlock(HeaderBlock block);

// The block for a call of the logged-in (or anonymous) user: client id and proxy node from the
// context, and for signed blocks the token MakeApiToken builds from `nonce`.
// `signAs`, when given, is the log-in the token is built from in place of the context's (a stop
// that must sign with the log-in the window has just cleared).
std::optional<std::string> HeaderBlockFor(HeaderBlock block, const core::ClientContext& ctx,
                                          long long nonce,
                                          const core::LoginState* signAs = nullptr);

}  // namespace tvl::service
