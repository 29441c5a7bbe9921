/*
 * Builds the extra header text for a service request. HeaderBlockFor gathers the values from the
 * client context, creates a token when the block is signed, and passes them to FormatHeaderBlock,
 * which puts the lines in the order the block demands.
 */
#include "client/service/header_blocks.h"

#include "client/core/client_context.h"
#include "client/service/api_token.h"
#include "client/service/crypto/crypto.h"

namespace tvl::service {

namespace {

std::string Line(const char* name, const std::string& value) {
    return std::string(name) + value + "\r\n";
}

}  // namespace

bool FitsHeaderValue(std::string_view value) {
    // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Must list the same blocks that use `auth` in FormatHeaderBlock; one missing here would be sent
// with an empty token.
bool IsSignedBlock(HeaderBlock block) {
    return block == HeaderBlock::C || block == HeaderBlock::D || block == HeaderBlock::F;
}

std::optional<std::string> FormatHeaderBlock(HeaderBlock block, const HeaderValues& v) {
    const std::string id = Line("X-CLIENT-ID: ", v.clientId);
    const std::string node = Line("X-Proxy-Node: ", v.proxyNode);
    const std::string nodeTight = Line("X-Proxy-Node:", v.proxyNode);
    const std::string auth = Line("Authorization: APIV3 ", v.token);
    switch (block) {
        case HeaderBlock::None:
            return std::nullopt;
        case HeaderBlock::A:
            // Block A puts the nonce where the others put the client id.
            return Line("X-CLIENT-ID: ", std::to_string(v.nonce)) + node;
        case HeaderBlock::B:
            return id + node;
        case HeaderBlock::C:
            return id + auth + node;
        case HeaderBlock::D:
            return id + node + auth;
        case HeaderBlock::E:
            return nodeTight + id;
        case HeaderBlock::F:
            return nodeTight + id + auth;
    }
    return std::nullopt;
}

std::optional<std::string> HeaderBlockFor(HeaderBlock block, const core::ClientContext& ctx,
                                          long long nonce, const core::LoginState* signAs) {
    HeaderValues values;
    values.clientId = ctx.clientId.get();
    values.proxyNode = ctx.proxyNode.get();
    values.nonce = nonce;
    if (IsSignedBlock(block)) {
        // `signAs` replaces only uid, sid and session; app id and device type still come from the
        // context.
        values.token = signAs == nullptr
                           ? MakeApiToken(ctx, nonce)
                           : MakeApiTokenFrom(ctx.appId, signAs->uid, nonce, ctx.deviceType,
                                              signAs->sid, signAs->session);
    }
    return FormatHeaderBlock(block, values);
}

}  // namespace tvl::service
