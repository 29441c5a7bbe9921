#include "tools/simulator/http_host.h"

#include <httplib.h>

#include <cctype>
#include <chrono>

#include "platform/ascii.h"
#include "tools/simulator/json_util.h"

namespace tvl::sim {

namespace {

// 1,048,576 bytes. The limit is given to httplib and checked again while ReadBody() collects the
// data.
constexpr std::size_t kMaxBody = 1 << 20;
// A pool thread stays with its connection while that is kept alive, so this also bounds how many
// connections are served at once.
constexpr std::size_t kThreadsPerHost = 6;

// Reads the body only when the request announces one: a POST without "Content-Length" (the
// client's share-info call) has none, and waiting for the peer to close would stall it.
bool ReadBody(const httplib::Request& req, const httplib::ContentReader& reader,
              std::string& body) {
    const bool announced = req.has_header("Content-Length") || req.has_header("Transfer-Encoding");
    if (!announced) {
        return true;
    }
    return reader([&body](const char* data, std::size_t length) {
        // Checked before appending, so the body cannot grow past the limit, while exactly
        // 1,048,576 bytes still pass. Returning false makes the reader fail, and the route then
        // answers 413.
        if (body.size() + length > kMaxBody) {
            return false;
        }
        body.append(data, length);
        return true;
    });
}

}  // namespace

// The 413, the 500 and httplib's own error answers use this text too, so the message alone does
// not prove that a fault was set.
std::string InjectedErrorBody(int status) {
    Json::Value v(Json::objectValue);
    v["status"] = status;
    v["message"] = "injected fault";
    return WriteJson(v);
}

HttpHost::HttpHost(std::string name, HostId id, Handler handler, FaultSet* faults, RequestLog* log)
    : name_(std::move(name)), id_(id), handler_(std::move(handler)), faults_(faults), log_(log) {}

HttpHost::~HttpHost() {
    stop();
}

bool HttpHost::start(std::uint16_t port, std::string* error) {
    return listen(port, error);
}

void HttpHost::install(httplib::Server& server) {
    auto serve = [this](const httplib::Request& req, httplib::Response& res, std::string body) {
        ServiceRequest request;
        request.method = req.method;
        request.setTarget(req.target);
        for (const auto& [name, value] : req.headers) {
            std::string& slot = request.headers[platform::AsciiLower(name)];
            slot = slot.empty() ? value : slot + "," + value;
        }
        request.body = std::move(body);

        std::optional<FaultAction> fault;
        if (faults_ != nullptr) {
            fault = faults_->take(id_, request.path);
        }
        if (log_ != nullptr) {
            LoggedRequest entry;
            entry.host = id_;
            entry.method = req.method;
            entry.target = req.target;
            for (const auto& [name, value] : req.headers) {
                // httplib adds the peer's address as a header of its own; it was not sent.
                if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" &&
                    name != "LOCAL_PORT") {
                    entry.headers.emplace_back(name, value);
                }
            }
            entry.body = request.body;
            entry.faulted = fault.has_value();
            log_->add(std::move(entry));
        }
        if (fault && fault->delayMs > 0 && !faults_->delay(fault->delayMs)) {
            res.status = 503;
            res.set_header("Connection", "close");
            return;
        }
        ServiceAnswer answer;
        if (fault && fault->status != 0) {
            answer.httpStatus = fault->status;
            answer.body = InjectedErrorBody(fault->status);
            if (!fault->location.empty()) {
                res.set_header("Location", fault->location);
            }
        } else {
            answer = handler_(request);
        }
        if (fault && fault->malformed) {
            answer.body = std::string(kMalformedBody);
        }
        res.status = answer.httpStatus;
        if (fault && fault->truncate) {
            // The head promises the whole body; half of it comes, then the connection closes.
            auto full = std::make_shared<std::string>(std::move(answer.body));
            res.set_content_provider(full->size(), answer.contentType,
                                     [full](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         sink.write(full->data(), full->size() / 2);
                                         return false;
                                     });
            return;
        }
        if (fault) {
            res.set_header("Connection", "close");
        }
        res.set_content(answer.body, answer.contentType);
    };

    server.new_task_queue = [] { return new httplib::ThreadPool(kThreadsPerHost); };
    server.set_payload_max_length(kMaxBody);
    server.set_keep_alive_timeout(2);
    server.set_read_timeout(10);
    server.set_write_timeout(10);
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            res.status = 500;
            res.set_content(InjectedErrorBody(500), "application/json; charset=utf-8");
        });
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            res.set_content(InjectedErrorBody(res.status), "application/json; charset=utf-8");
        }
    });
    const std::string any = ".*";
    server.Get(
        any, [serve](const httplib::Request& req, httplib::Response& res) { serve(req, res, {}); });
    using ReaderRoute = httplib::Server& (
        httplib::Server::*)(const std::string&, httplib::Server::HandlerWithContentReader);
    for (const ReaderRoute method :
         {ReaderRoute{&httplib::Server::Post}, ReaderRoute{&httplib::Server::Put},
          ReaderRoute{&httplib::Server::Patch}, ReaderRoute{&httplib::Server::Delete}}) {
        (server.*method)(any, [serve](const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader& reader) {
            std::string body;
            if (!ReadBody(req, reader, body)) {
                res.status = 413;
                res.set_header("Connection", "close");
                res.set_content(InjectedErrorBody(413), "application/json; charset=utf-8");
                return;
            }
            serve(req, res, std::move(body));
        });
    }
}

bool HttpHost::listen(std::uint16_t port, std::string* error) {
    auto server = std::make_unique<httplib::Server>();
    install(*server);
    int bound = 0;
    if (port == 0) {
        bound = server->bind_to_any_port("127.0.0.1");
    } else {
        // bind_to_port() returns a bool while bind_to_any_port() returns the port or -1. Mapping
        // failure to -1 lets one check handle both.
        bound = server->bind_to_port("127.0.0.1", port) ? port : -1;
    }
    if (bound <= 0) {
        if (error != nullptr) {
            *error = "cannot listen on 127.0.0.1:" + std::to_string(port) + " for " + name_;
        }
        return false;
    }
    port_ = static_cast<std::uint16_t>(bound);
    // The thread gets a plain pointer because the unique_ptr is moved into server_ further down;
    // the server object itself does not move.
    httplib::Server* raw = server.get();
    thread_ = std::thread([raw] { raw->listen_after_bind(); });
    // stop() does nothing until the accept loop runs; wait for it so a stop can never be lost.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!raw->is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Stored before the check, because stop() returns at once without server_. The thread would
    // then stay joinable, and destroying a joinable std::thread ends the process.
    server_ = std::move(server);
    if (!server_->is_running()) {
        stop();
        if (error != nullptr) {
            *error = "the server of " + name_ + " did not start";
        }
        return false;
    }
    return true;
}

void HttpHost::stop() {
    if (!server_) {
        return;
    }
    // The order matters: stop() makes the accept loop return, join() waits for the thread that
    // still uses the server, and only then may the server be destroyed. A second call finds
    // server_ empty and does nothing.
    server_->stop();
    if (thread_.joinable()) {
        thread_.join();
    }
    server_.reset();
}

bool HttpHost::setDown(bool down, std::string* error) {
    if (down) {
        stop();
        return true;
    }
    // Bringing up a host that already runs, or one that has not been bound yet and so has no port,
    // counts as success and does nothing.
    if (server_ || port_ == 0) {
        return true;
    }
    return listen(port_, error);
}

}  // namespace tvl::sim
