#include "client/service/http/http_client.h"

#include <algorithm>
#include <new>

#include "client/service/http/http_request.h"
#include "client/service/http/http_response_parser.h"
#include "client/service/http/http_stream.h"
#include "platform/clock.h"

namespace tvl::service {
namespace {

// Every write carries at most this much; the body leaves in pieces of this size.
constexpr std::size_t kWritePiece = 4096;
// A read that returns nothing this many times in a row means the peer closed.
constexpr int kEmptyReadsForClose = 5;

static_assert(kDefaultMaxBodyBytes == HttpResponseParser::kMaxBodySize);

bool IsSuccess(int status) {
    return (status >= 200 && status <= 206) || status == 304 || status == 305;
}

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303;
}

// The extra lines without those named "Authorization": credentials for one host are not
// carried to another (as browsers and curl do on a redirect).
std::string WithoutAuthorization(std::string_view lines) {
    constexpr std::string_view kName = "authorization:";
    std::string kept;
    while (!lines.empty()) {
        const std::size_t end = std::min(lines.find("\r\n"), lines.size());
        const std::string_view line = lines.substr(0, end);
        const bool named = line.size() >= kName.size() &&
                           std::equal(kName.begin(), kName.end(), line.begin(), [](char a, char b) {
                               return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
                           });
        if (!named)
            kept.append(line).append("\r\n");
        lines.remove_prefix(std::min(end + 2, lines.size()));
    }
    return kept;
}

}  // namespace

struct CHttpClient::Impl {
    Impl(HttpConnector& c, platform::Clock& k) : connector(c), clock(k) {}

    HttpConnector& connector;
    platform::Clock& clock;
    platform::Clock::TimePoint deadline;
    std::unique_ptr<HttpStream> connection;
    std::string connectedHost;
    std::uint16_t connectedPort = 0;
    HttpResponseParser response;

    bool run(std::string_view url, const HttpRequestOptions& options);

    void close() {
        connection.reset();
        connectedHost.clear();
        connectedPort = 0;
    }

    // The wait for one step: the request's time-out, or less when the exchange's deadline is
    // nearer; 0 once it has passed.
    std::uint32_t stepTimeout(std::uint32_t timeoutMs) const {
        if (deadline == platform::Clock::TimePoint::max())
            return timeoutMs;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.now());
        if (left.count() <= 0)
            return 0;
        return static_cast<std::uint32_t>(std::min<long long>(left.count(), timeoutMs));
    }

    bool writeAll(std::string_view bytes, std::uint32_t timeoutMs) {
        while (!bytes.empty()) {
            std::size_t piece = std::min(bytes.size(), kWritePiece);
            const std::uint32_t wait = stepTimeout(timeoutMs);
            if (wait == 0 || connection->write(bytes.data(), piece, wait) != piece)
                return false;
            bytes.remove_prefix(piece);
        }
        return true;
    }

    // Sends one request to `target` and reads its response; false when no complete response
    // arrived (the caller closes the connection then).
    bool exchange(const HttpTarget& target, const HttpRequestOptions& options) {
        response.reset(options.method == "HEAD", options.maxBodyBytes);
        response.setBodySink(options.bodySink);
        deadline =
            options.overallDeadline
                ? clock.now() + std::chrono::milliseconds(options.timeoutMs) * kOverallTimeouts
                : platform::Clock::TimePoint::max();
        // A head that would carry extra lines of a value's making is never sent.
        const std::optional<std::string> head = BuildRequestHead(target, options);
        if (!head)
            return false;
        if (!connection) {
            connection = connector.connect(target.host, target.port,
                                           options.connectTimeoutMs.value_or(options.timeoutMs));
            if (!connection)
                return false;
            connectedHost = target.host;
            connectedPort = target.port;
        }
        if (!writeAll(*head, options.timeoutMs))
            return false;
        if (options.body && !writeAll(*options.body, options.timeoutMs))
            return false;

        int emptyReads = 0;
        while (!response.finished()) {
            const std::uint32_t wait = stepTimeout(options.timeoutMs);
            if (wait == 0)
                return false;  // a peer that paces its bytes to stay under each read's limit
            const std::size_t want = response.readSize();
            long n = connection->read(response.prepare(want), want, wait);
            if (n < 0) {
                response.endOfStream();
            } else if (n == 0) {
                if (++emptyReads == kEmptyReadsForClose)
                    response.endOfStream();
            } else {
                emptyReads = 0;
                response.commit(static_cast<std::size_t>(n));
            }
        }
        return response.state() == HttpResponseParser::State::Done;
    }
};

CHttpClient::CHttpClient() : CHttpClient(TcpConnector()) {}

CHttpClient::CHttpClient(HttpConnector& connector)
    : CHttpClient(connector, platform::RealClock()) {}

CHttpClient::CHttpClient(HttpConnector& connector, platform::Clock& clock)
    : impl_(std::make_unique<Impl>(connector, clock)) {}

CHttpClient::~CHttpClient() = default;

bool CHttpClient::request(std::string_view url, const HttpRequestOptions& options) {
    try {
        return impl_->run(url, options);
    } catch (const std::bad_alloc&) {
        // Out of memory while building the head or growing the buffer: a failed request.
        impl_->close();
        return false;
    }
}

bool CHttpClient::Impl::run(std::string_view url, const HttpRequestOptions& options) {
    response.reset();
    auto target = PrepareHttpUrl(url, options.port);
    if (!target)
        return false;

    const HttpRequestOptions* current = &options;
    HttpRequestOptions elsewhere;  // the options once a redirect left the first host
    for (int redirects = 0;; ++redirects) {
        if (!exchange(*target, *current)) {
            close();
            return false;
        }
        if (!response.connectionReusable())
            close();
        const int status = response.statusCode();
        if (IsSuccess(status))
            return true;
        if (!IsRedirect(status) || !options.followRedirects || redirects == kMaxRedirects) {
            close();
            return false;
        }
        auto location = response.headers().get("Location");
        auto next = location ? PrepareHttpUrl(ResolveLocation(*target, *location), options.port)
                             : std::nullopt;
        if (!next) {
            close();
            return false;
        }
        // The redirect goes where Location says: a connection to elsewhere is replaced.
        if (connection && (connectedHost != next->host || connectedPort != next->port)) {
            close();
        }
        if (current == &options && (next->host != target->host || next->port != target->port)) {
            elsewhere = options;
            if (elsewhere.extraHeaders)
                elsewhere.extraHeaders = WithoutAuthorization(*elsewhere.extraHeaders);
            current = &elsewhere;
        }
        target = std::move(next);
    }
}

int CHttpClient::statusCode() const {
    return impl_->response.statusCode();
}

std::string_view CHttpClient::responseBody() const {
    return impl_->response.body();
}

std::string_view CHttpClient::received() const {
    return impl_->response.received();
}

std::optional<std::string> CHttpClient::header(std::string_view name) const {
    return impl_->response.headers().get(name);
}

bool CHttpClient::connected() const {
    return impl_->connection != nullptr;
}

void CHttpClient::disconnect() {
    impl_->close();
}

}  // namespace tvl::service
