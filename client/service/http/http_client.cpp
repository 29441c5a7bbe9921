#include "client/service/http/http_client.h"

#include <algorithm>
#include <new>

#include "client/service/http/http_request.h"
#include "client/service/http/http_response_parser.h"
#include "client/service/http/http_stream.h"

namespace tvl::service {
namespace {

// Every write carries at most this much; the body leaves in pieces of this size.
constexpr std::size_t kWritePiece = 4096;
// A read that returns nothing this many times in a row means the peer closed.
constexpr int kEmptyReadsForClose = 5;

bool IsSuccess(int status) {
    return (status >= 200 && status <= 206) || status == 304 || status == 305;
}

bool IsRedirect(int status) {
    return status == 301 || status == 302 || status == 303;
}

}  // namespace

struct CHttpClient::Impl {
    explicit Impl(HttpConnector& c) : connector(c) {}

    HttpConnector& connector;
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

    bool writeAll(std::string_view bytes, std::uint32_t timeoutMs) {
        while (!bytes.empty()) {
            std::size_t piece = std::min(bytes.size(), kWritePiece);
            if (connection->write(bytes.data(), piece, timeoutMs) != piece)
                return false;
            bytes.remove_prefix(piece);
        }
        return true;
    }

    // Sends one request to `target` and reads its response; false when no complete response
    // arrived (the caller closes the connection then).
    bool exchange(const HttpTarget& target, const HttpRequestOptions& options) {
        response.reset(options.method == "HEAD");
        if (!connection) {
            connection = connector.connect(target.host, target.port, options.timeoutMs);
            if (!connection)
                return false;
            connectedHost = target.host;
            connectedPort = target.port;
        }
        const std::string head = BuildRequestHead(target, options);
        if (!writeAll(head, options.timeoutMs))
            return false;
        if (options.body && !writeAll(*options.body, options.timeoutMs))
            return false;

        int emptyReads = 0;
        while (!response.finished()) {
            const std::size_t want = response.readSize();
            long n = connection->read(response.prepare(want), want, options.timeoutMs);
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
        return response.state() == HttpResponseParser::State::done;
    }
};

CHttpClient::CHttpClient() : CHttpClient(TcpConnector()) {}

CHttpClient::CHttpClient(HttpConnector& connector) : impl_(std::make_unique<Impl>(connector)) {}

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

    for (int redirects = 0;; ++redirects) {
        if (!exchange(*target, options)) {
            close();
            return false;
        }
        if (response.connectionClose())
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
