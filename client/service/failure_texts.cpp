/*
 * Builds the text shown for a failed call: the family selects a UTF-8 host name, fixed wording
 * goes around it, and the result comes out in the ANSI code page. A family without a host name
 * yields an empty text.
 */
#include "client/service/failure_texts.h"

#include "platform/codepage.h"

namespace tvl::service {

namespace {

// The host name each family's texts carry (UTF-8 here, ANSI in the result).
const char* HostNameOf(FailureFamily family) {
    switch (family) {
        case FailureFamily::Platform:
            return "Tavrin平台服务器";
        case FailureFamily::Network:
            return "APP服务器";
        case FailureFamily::Order:
            return "业务服务器";
        case FailureFamily::OrderCompletion:
            return "Tavrin业务服务器";
        case FailureFamily::None:
            break;
    }
    return nullptr;
}

}  // namespace

std::string CannotConnectText(FailureFamily family) {
    const char* host = HostNameOf(family);
    if (host == nullptr) {
        return {};
    }
    return platform::Utf8ToAnsi(std::string("[") + host + "]无法连接或连接超时");
}

std::string RefusedText(FailureFamily family, std::string_view message, int status) {
    const char* host = HostNameOf(family);
    if (host == nullptr) {
        return {};
    }
    // Only the UTF-8 part is converted, because `message` is ANSI already and a second conversion
    // would garble its non-ASCII characters.
    return platform::Utf8ToAnsi(std::string(host) + ":") + std::string(message) + "(" +
           std::to_string(status) + ")";
}

}  // namespace tvl::service
