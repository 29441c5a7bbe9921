// The APIV3 token of a logged-in user's request and the nonce it is built from.
#pragma once

#include "client/core/client_context.h"
#include "platform/clock.h"

namespace tvl::service {

// A call's nonce: the clock's wall time in whole seconds since 1970 times 1000 (so it always
// ends in "000"). Each call takes its own when it starts; the log-in takes a second one for its
// follow-up requests. Any thread.
long long TakeNonce(const platform::Clock& clock = platform::RealClock());

// MakeApiToken(ctx, nonce): "app=..&uid=..&nonce=..&sig=..&device=..&sid=..", signed with the
// context's `session` through MakeApiTokenFrom. It lives with the context; named here as well so
// that service code finds it beside the nonce (one function, so calls are never ambiguous).
using core::MakeApiToken;

}  // namespace tvl::service
