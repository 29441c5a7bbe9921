// What a command tells its caller: human-readable lines (UTF-8) on standard output, the failure
// text on standard error; or, with --json, exactly one JSON object on standard output:
//   {"command": NAME, "ok": true|false, ["error": TEXT,] ...the command's own members}
// Texts handed in are UTF-8; core texts (ANSI code page) go through Utf8() first.
//
// Not thread safe: used on the command's (UI) thread only.
#pragma once

#include <json/value.h>

#include <ostream>
#include <string>
#include <string_view>

#include "client/frontend/results.h"

namespace tvl::cli {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// An ANSI code page text (the core's texts, the context's values) as UTF-8.
using frontend::Utf8;

class Report {
public:
    Report(bool json, std::string command, std::ostream& out, std::ostream& err);

    bool json() const { return json_; }

    // A line of the human form (ignored with --json). Written at once, so `watch` streams.
    void line(std::string_view utf8);
    // A member of the JSON object (ignored without --json).
    void set(const std::string& key, Json::Value value);
    Json::Value& member(const std::string& key) { return object_[key]; }

    // Ends the command: prints the JSON object (with --json) and returns the exit status.
    int succeed();
    // The failure text goes to standard error, or into "error" (with --json).
    int fail(std::string_view utf8Text, int status = kExitFailed);

private:
    int finish(bool ok, int status);

    bool json_;
    std::ostream& out_;
    std::ostream& err_;
    Json::Value object_;
    bool finished_ = false;
};

}  // namespace tvl::cli
