/*
 * Scales clock seconds to a nonce, widened first so the product fits.
 */
#include "client/service/api_token.h"

namespace tvl::service {

long long TakeNonce(const platform::Clock& clock) {
    return static_cast<long long>(clock.unixSeconds()) * 1000;
}

}  // namespace tvl::service
