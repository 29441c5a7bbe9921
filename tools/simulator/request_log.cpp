#include "tools/simulator/request_log.h"

#include "tools/simulator/form.h"
#include "tools/simulator/json_util.h"

namespace tvl::sim {

std::uint64_t RequestLog::add(LoggedRequest request) {
    std::lock_guard lock(mutex_);
    request.seq = next_++;
    // The oldest entry makes room: storing request 2001 drops number 1, so gaps before the first
    // returned entry mean lost requests.
    if (entries_.size() >= kCapacity) {
        entries_.pop_front();
    }
    entries_.push_back(std::move(request));
    return entries_.back().seq;
}

std::vector<LoggedRequest> RequestLog::since(std::uint64_t seq, std::optional<HostId> host) const {
    std::lock_guard lock(mutex_);
    std::vector<LoggedRequest> out;
    for (const auto& entry : entries_) {
        if (entry.seq > seq && (!host || entry.host == *host)) {
            out.push_back(entry);
        }
    }
    return out;
}

// Numbering goes on after a clear, so a position a reader remembered earlier stays usable.
void RequestLog::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

Json::Value RequestLog::ToJson(const LoggedRequest& request) {
    Json::Value v(Json::objectValue);
    v["seq"] = static_cast<Json::UInt64>(request.seq);
    v["host"] = HostName(request.host);
    v["method"] = ValidUtf8(request.method);
    v["target"] = ValidUtf8(request.target);
    Json::Value headers(Json::arrayValue);
    for (const auto& [name, value] : request.headers) {
        Json::Value pair(Json::arrayValue);
        pair.append(ValidUtf8(name));
        pair.append(ValidUtf8(value));
        headers.append(pair);
    }
    v["headers"] = headers;
    v["body"] = ValidUtf8(request.body);
    if (request.method == "POST" &&
        (request.host == HostId::Update || request.host == HostId::Upd1 ||
         request.host == HostId::Upd2)) {
        // The updater's form fields (tempuser, pid, version; key), unescaped.
        Json::Value fields(Json::objectValue);
        const FormFields form = FormFields::Parse(request.body, true);
        for (const auto& [name, value] : form.pairs()) {
            fields[ValidUtf8(name)] = ValidUtf8(value);
        }
        v["fields"] = fields;
    }
    v["faulted"] = request.faulted;
    return v;
}

}  // namespace tvl::sim
