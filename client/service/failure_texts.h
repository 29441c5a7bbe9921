// The texts a failed service call produces, by host family. They are ANSI-code-page texts, like
// every text a worker hands to a window:
//
//   family            cannot connect (HTTP status not 200)    service refused ("message", "status")
//   Platform          [Tavrin平台服务器]无法连接或连接超时 Tavrin平台服务器:<message>(<status>)
//   Network           [APP服务器]无法连接或连接超时             APP服务器:<message>(<status>)
//   Order             [业务服务器]无法连接或连接超时            业务服务器:<message>(<status>)
//   OrderCompletion   [Tavrin业务服务器]无法连接或连接超时 Tavrin业务服务器:<message>(<status>)
//   None              empty                                   empty
//
// Stateless; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "client/service/catalogue.h"

namespace tvl::service {

// "[<host name>]无法连接或连接超时", empty for FailureFamily::None.
std::string CannotConnectText(FailureFamily family);

// "<host name>:<message>(<status>)", empty for FailureFamily::None. `message` is already ANSI.
std::string RefusedText(FailureFamily family, std::string_view message, int status);

}  // namespace tvl::service
