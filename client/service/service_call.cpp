#include "client/service/service_call.h"

#include "client/core/client_context.h"
#include "client/core/identity.h"
#include "client/service/api_token.h"
#include "client/service/crypto/crypto.h"
#include "client/service/failure_texts.h"
#include "client/service/header_blocks.h"
#include "platform/log.h"

namespace tvl::service {

const std::string& HostSetting(const ServiceHosts& hosts, HostRole role) {
    // Static because the function returns a reference, which must stay valid after the return.
    static const std::string kNone;
    switch (role) {
        case HostRole::Account:
            return hosts.account;
        case HostRole::Network:
            return hosts.network;
        case HostRole::Billing:
            return hosts.billing;
        case HostRole::Analytics:
            return hosts.analytics;
        case HostRole::Config:
            return hosts.config;
        case HostRole::Given:
            break;
    }
    return kNone;
}

std::string ServiceUrl(std::string_view hostSetting, std::string_view pathAndQuery) {
    std::string url = "http://";
    url += hostSetting;
    url += pathAndQuery;
    return url;
}

HttpRequestOptions OptionsFor(const RequestDescriptor& row) {
    HttpRequestOptions options;
    options.method = row.method;
    options.timeoutMs = row.timeoutMs;
    options.followRedirects = row.followRedirects;
    options.port = DefaultPortOf(row.host);
    options.userAgentLine = core::UserAgentLine();
    return options;
}

const Json::Value& CallOutcome::data(std::string_view name) const {
    return Member(Member(answer, "data"), name);
}

CallOutcome JudgeResponse(const RequestDescriptor& row, int httpStatus, std::string_view body,
                          std::optional<FailureFamily> family) {
    const FailureFamily fam = family.value_or(row.family);
    CallOutcome out;
    out.httpStatus = httpStatus;
    // Any other status, 204 included, ends here with the body unparsed. The outcome's status then
    // keeps its initial 0, so a 0 there means something only when reached is true.
    if (httpStatus != 200) {
        out.text = CannotConnectText(fam);
        return out;
    }
    out.reached = true;
    out.isJson = ParseAnswer(body, out.answer);
    out.status = StatusOf(out.answer);
    out.message = TextOf(Member(out.answer, "message"));
    // The row's own test decides, not the HTTP status: a 200 can still be a refusal, and its text
    // is then built from the message and status read above.
    out.success = PassesTest(row.test, out.answer);
    if (!out.success) {
        out.text = RefusedText(fam, out.message, out.status);
    }
    return out;
}

// The transport's overall deadline stays on the real clock: it bounds real sockets, and a test's
// virtual clock would never (or too soon) end an exchange.
ServiceCall::ServiceCall(core::ClientContext& ctx, WorkerEnv env)
    : ctx_(ctx), env_(std::move(env)), http_(*env_.connector), nonce_(TakeNonce(*env_.clock)) {}

// Requests prepared earlier keep the header block made with the old nonce; only later prepare()
// calls pick up the new one.
long long ServiceCall::renewNonce() {
    nonce_ = TakeNonce(*env_.clock);
    return nonce_;
}

std::optional<std::string> ServiceCall::headerBlock(HeaderBlock block) const {
    return HeaderBlockFor(block, ctx_, nonce_, signAs_ ? &*signAs_ : nullptr);
}

PreparedRequest ServiceCall::prepare(int number, const CallSpec& desc) const {
    const RequestDescriptor& row = CatalogueRequest(number);
    PreparedRequest prepared;
    if (row.host == HostRole::Given) {
        prepared.url = desc.target;
    } else {
        // A target replaces the whole path and query of the row rather than being appended:
        // "/report/appstart?isFirst=1" is sent as it stands after the host.
        prepared.url = ServiceUrl(HostSetting(env_.hosts, row.host),
                                  desc.target.empty() ? std::string_view(row.path) : desc.target);
    }
    prepared.options = OptionsFor(row);
    prepared.options.extraHeaders = headerBlock(row.block);
    std::optional<std::string> body;
    switch (row.body) {
        case BodyKind::None:
            break;
        case BodyKind::Plain:
        case BodyKind::Reused:
            body = desc.form;
            break;
        // Each pass through here seals anew, so the key must travel with its body; send() copies
        // it into the outcome for reading sealed values of the answer.
        case BodyKind::Sealed: {
            SealedBody sealed = SealRequestBody(desc.form);
            body = std::move(sealed.body);
            prepared.keyText = std::move(sealed.keyText);
            break;
        }
    }
    // A POST without a body sends neither content type nor length.
    if (body && !body->empty()) {
        prepared.options.body = std::move(body);
        prepared.options.contentType = kFormContentType;
    }
    return prepared;
}

CallOutcome ServiceCall::send(int number, const PreparedRequest& request,
                              std::optional<FailureFamily> family) {
    const RequestDescriptor& row = CatalogueRequest(number);
    if (sentBefore_) {
        http_.disconnect();
    }
    // Set before the request runs, so a request that fails also makes the next one start with a
    // disconnect.
    sentBefore_ = true;
    http_.request(request.url, request.options);
    const int status = http_.statusCode();
    // With status -1 the client is not asked for a body. The empty view is enough, as
    // JudgeResponse() ignores the body unless the status is 200.
    CallOutcome out = JudgeResponse(
        row, status, status == -1 ? std::string_view() : http_.responseBody(), family);
    out.keyText = request.keyText;
    platform::DebugLog("service request " + std::to_string(number) + ": HTTP " +
                       std::to_string(status) +
                       (out.reached ? ", status " + std::to_string(out.status) : "") +
                       (out.success ? ", ok" : ", failed"));
    return out;
}

CallOutcome ServiceCall::run(int number, const CallSpec& desc,
                             std::optional<FailureFamily> family) {
    return send(number, prepare(number, desc), family);
}

}  // namespace tvl::service
