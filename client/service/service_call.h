// The call machinery every service operation runs on: forming a catalogue request (URL, header
// block, body, options), sending it on the worker's own CHttpClient and judging the answer.
//
// A ServiceCall is one worker's sequence of requests: it owns the CHttpClient, takes the call's
// nonce when it is made, and disconnects before every follow-up request so that each request
// opens its own connection to its own host. Create it on the worker thread, use it there only,
// and let it go before posting the result (its destructor closes the connection).
//
// A whole operation (see account.cpp for more):
//
//     ServiceCall call(ctx, env);
//     const CallOutcome out =
//         call.run(req::kResetCode, WithForm("mobile=" + ctx.userName.get() + "&type=2"));
//     if (out.success) ctx.verifyId = TextOf(out.data("id"));
//     return CallResult{out.success, out.text};
//
// Calls that share one options record (the log-in's sync, the order with its completion) keep
// the PreparedRequest of the first request, change what differs and send() it again.
#pragma once

#include <json/value.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "client/core/client_context.h"
#include "client/service/answer.h"
#include "client/service/catalogue.h"
#include "client/service/http/http_client.h"
#include "client/service/worker_env.h"

namespace tvl::core {
class ClientContext;
}

namespace tvl::service {

// The content type of every form body, plain or sealed.
inline constexpr const char* kFormContentType = "application/x-www-form-urlencoded; charset=UTF-8";

// The host setting of a role; empty for HostRole::Given.
const std::string& HostSetting(const ServiceHosts& hosts, HostRole role);

// "http://" + host setting + path and query.
std::string ServiceUrl(std::string_view hostSetting, std::string_view pathAndQuery);

// A fresh options record with the row's method, time-out, redirect setting and default port;
// no header block and no body yet.
HttpRequestOptions OptionsFor(const RequestDescriptor& row);

// What a call adds to its catalogue row.
struct CallSpec {
    // Path and query for rows that go to a host setting (empty: the row's own path); the full
    // URL for HostRole::Given rows.
    std::string target;
    // The body's form text: sent as it is for plain rows, sealed for sealed rows, and the
    // finished body for reused rows. Ignored for rows without a body.
    std::string form;
};

// Specs with one part: WithForm("mobile=...&type=2"), WithTarget("/report/appstart?isFirst=1").
inline CallSpec WithForm(std::string form) {
    CallSpec desc;
    desc.form = std::move(form);
    return desc;
}
inline CallSpec WithTarget(std::string target) {
    CallSpec desc;
    desc.target = std::move(target);
    return desc;
}

// One request ready to send.
struct PreparedRequest {
    std::string url;
    HttpRequestOptions options;
    std::string keyText;  // the one-time key of a sealed body, to open values of its answer
};

// The judged result of one request.
struct CallOutcome {
    int httpStatus = -1;   // the transport's statusCode
    bool reached = false;  // HTTP 200: the answer was read
    // The parsed answer (an empty object when not reached or not JSON).
    Json::Value answer{Json::objectValue};
    bool isJson = false;   // the body was a JSON object (not just read as an empty one)
    int status = 0;        // "status" read as an integer
    std::string message;   // "message" as text (ANSI)
    bool success = false;  // reached and the row's success test held
    std::string text;      // failure text of the row's family; empty on success
    std::string keyText;   // one-time key of a sealed body (see PreparedRequest)

    // A member of "data" (the null value when missing).
    const Json::Value& data(std::string_view name) const;
};

// Judges a response to `row`: HTTP status not 200 gives the family's cannot-connect text;
// otherwise the body is parsed and the row's success test applied, a refusal giving the family's
// refusal text with "message" and "status". `family` overrides the row's family when given.
CallOutcome JudgeResponse(const RequestDescriptor& row, int httpStatus, std::string_view body,
                          std::optional<FailureFamily> family = std::nullopt);

class ServiceCall {
public:
    ServiceCall(core::ClientContext& ctx, WorkerEnv env);
    ServiceCall(const ServiceCall&) = delete;
    ServiceCall& operator=(const ServiceCall&) = delete;

    core::ClientContext& context() const { return ctx_; }
    const WorkerEnv& env() const { return env_; }
    CHttpClient& http() { return http_; }

    // The call's nonce, taken at construction. Plaintexts that carry a nonce use this one.
    long long nonce() const { return nonce_; }
    // Takes a fresh nonce for the requests that follow (the log-in's follow-up requests).
    long long renewNonce();

    // The header block filled from the context and this call's nonce (token when signed).
    std::optional<std::string> headerBlock(HeaderBlock block) const;

    // Forms request `number`: URL from the host setting (or the given URL), the row's options,
    // header block, and the body (sealing a fresh one-time key for sealed rows).
    PreparedRequest prepare(int number, const CallSpec& desc = {}) const;

    // Sends a prepared request as request `number` and judges it. Before every request but the
    // first on this call the connection is closed, so a follow-up never reuses another host's
    // connection.
    CallOutcome send(int number, const PreparedRequest& request,
                     std::optional<FailureFamily> family = std::nullopt);

    // prepare + send: run one catalogue call and judge it.
    CallOutcome run(int number, const CallSpec& desc = {},
                    std::optional<FailureFamily> family = std::nullopt);

    // Signed requests of this call carry a token of `login` instead of the context's log-in.
    void signAs(core::LoginState login) { signAs_ = std::move(login); }

    // Closes the connection (the end of a call; the destructor does it too).
    void disconnect() { http_.disconnect(); }

private:
    core::ClientContext& ctx_;
    WorkerEnv env_;
    CHttpClient http_;
    long long nonce_;
    std::optional<core::LoginState> signAs_;
    bool sentBefore_ = false;
};

}  // namespace tvl::service
