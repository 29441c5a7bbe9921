// The catalogue of every request the client makes to its service, kept as data: one descriptor
// per request number (1 to 33) with its host role, method, path, header block, body kind,
// time-out, redirect setting, success test and failure family. The call machinery
// (service_call.h) forms and judges requests from these rows; the operations only add the
// values that vary per call (the form text of a body, the query of a path, a given URL).
//
// Immutable data; safe from any thread.
#pragma once

#include <cstdint>
#include <span>

namespace tvl::service {

// Which host setting a request goes to. `Given` rows take a full URL from the caller: a node
// server listed by the configuration host (11), an address handed over by the service or the
// hotspot (15, 18), or the probe address (33).
enum class HostRole { Account, Network, Billing, Analytics, Config, Given };

// The extra header lines a request carries (header_blocks.h gives their exact texts).
enum class HeaderBlock { None, A, B, C, D, E, F };

enum class BodyKind {
    None,    // no body: neither content type nor length
    Plain,   // the caller's form text, sent as it is
    Sealed,  // the caller's form text, sealed under a one-time key (SealRequestBody)
    Reused,  // the very body of the request before it (the log-in's sync request)
};

// How the answer of a 200 response is judged.
enum class SuccessTest {
    None,           // not judged (reports, the online check)
    SuccessAnd200,  // "success" true by the truth rule and "status" 200: the account calls
    Status200,      // "status" 200
    Status0,        // "status" 0: the node-configuration calls
    RawBytes,       // the caller reads the raw bytes itself (gateway, probe, credit settle)
};

// The failure texts a refused or unreachable call produces (failure_texts.h).
enum class FailureFamily {
    None,             // fails silently: empty text
    Platform,         // accountHost
    Network,          // networkHost
    Order,            // the order request on billingHost
    OrderCompletion,  // the automatic completion on billingHost
};

struct RequestDescriptor {
    int number;
    HostRole host;
    const char* method;  // "GET" or "POST"
    // Path and query. Rows whose path carries values hold the printf-style format for
    // documentation; the caller passes the formatted path. Empty for `Given` rows.
    const char* path;
    HeaderBlock block;
    BodyKind body;
    std::uint32_t timeoutMs;
    bool followRedirects;
    SuccessTest test;
    FailureFamily family;
};

inline constexpr int kFirstRequest = 1;
inline constexpr int kLastRequest = 33;

// Port a host setting uses when it names none ("host:port" in the setting wins).
inline constexpr std::uint16_t kDefaultPort = 80;
inline constexpr std::uint16_t kConfigHostPort = 9527;

// The row of request `number` (1 to 33). Any other number is a programming error: it aborts.
const RequestDescriptor& CatalogueRequest(int number);

// All rows in number order.
std::span<const RequestDescriptor> Catalogue();

// The port used when the host setting (or a given URL) names none.
std::uint16_t DefaultPortOf(HostRole role);

// Request numbers the operations use by name.
namespace req {
inline constexpr int kSignupCode = 1;
inline constexpr int kResetCode = 2;
inline constexpr int kSignup = 3;
inline constexpr int kReset = 4;
inline constexpr int kChangePassword = 5;
inline constexpr int kLogin = 6;
inline constexpr int kSyncLogin = 7;
inline constexpr int kLoginReport = 8;
inline constexpr int kOnlineCheck = 9;
inline constexpr int kNodeDirectory = 10;
inline constexpr int kNodeConfig = 11;
inline constexpr int kAppStartReport = 12;
inline constexpr int kDeviceCheck = 13;
inline constexpr int kStartNetwork = 14;
inline constexpr int kGatewayAuth = 15;
inline constexpr int kMonitorStatus = 16;
inline constexpr int kStopNetwork = 17;
inline constexpr int kGatewayLogout = 18;
inline constexpr int kPaymentBalance = 19;
inline constexpr int kCredit = 20;
inline constexpr int kUserServices = 21;
inline constexpr int kUpgrades = 22;
inline constexpr int kServiceChange = 23;
inline constexpr int kOrderService = 24;
inline constexpr int kOrderComplete = 25;
inline constexpr int kPay = 26;
inline constexpr int kDeposit = 27;
inline constexpr int kCreditSettle = 28;
inline constexpr int kSharePackageInfo = 29;
inline constexpr int kBindShareUser = 30;
inline constexpr int kValidBindShareUser = 31;
inline constexpr int kUnbindShareUser = 32;
inline constexpr int kProbe = 33;
}  // namespace req

}  // namespace tvl::service
