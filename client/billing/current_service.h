// The account's current package (request 21): the first network package (product type 4) with
// at least one whole day left. Read by the main window and the personal center, and after every
// order and share-info answer.
//
// Layers as in client/service/account.h: starter (UI thread), worker routine, synchronous
// operation (any thread; reads and writes the context).
#pragma once

#include <cstdint>
#include <string>

#include <json/value.h>

#include "client/service/service_call.h"
#include "platform/message_queue.h"

namespace tvl::core {
class ClientContext;
}

namespace tvl::billing {

// The product type of a network package, the only kind that can be the current package.
inline constexpr int kNetworkProductType = 4;

// Whole days from `now` to `endTime` (seconds since 1970): (endTime - now) / 3600 / 24, each
// division truncating towards zero, so less than a full day left gives 0 and a past end a
// zero or negative count. Any two 64-bit values give the exact count (no overflow).
std::int64_t DaysLeft(std::int64_t endTime, std::int64_t now);

// The choice among the elements of "allServices" (in `data`, the answer's "data"): the first
// whose "serviceInfo" is of type 4 with DaysLeft(its "endTime", now) > 0.
struct CurrentPackage {
    bool found = false;
    // The package's end time when found; otherwise 0 when no type-4 element was seen, or the
    // (zero or negative) day count of the last one.
    std::int64_t endTime = 0;
    int serviceId = 0;
    bool autoPay = false;
    std::string name;
};
CurrentPackage FindCurrentPackage(const Json::Value& data, std::int64_t now);

// Request 21, judged against the env's wall clock. The first element of "allServices" whose
// "serviceInfo" is of type 4 and has DaysLeft > 0 becomes the current package: `serviceId`,
// `autoPay`, `serviceName` stored, `hasService` set (never cleared), `endTime` = its end time;
// returns true. Otherwise false with `endTime` 0 when no type-4 element was seen, or the (zero or
// negative) day count of the last one; the context keeps its previous values.
bool QueryCurrentService(core::ClientContext& ctx, const service::WorkerEnv& env,
                         std::int64_t& endTime);

// Posts UM_SERVICES_RESULT (wParam: a current package was found; lParam: the end time or the
// count QueryCurrentService left) to `window`. False when the window is gone.
bool PostServicesResult(platform::WindowId window, bool found, std::int64_t endTime);

// Runs QueryCurrentService and posts UM_SERVICES_RESULT to `window` and, with the same values, to
// `owner` (its parent or owner window; 0 or a window that is gone loses the second post).
void RefreshServiceAsync(core::ClientContext& ctx, const service::WorkerEnv& env,
                         platform::WindowId window, platform::WindowId owner);

}  // namespace tvl::billing
