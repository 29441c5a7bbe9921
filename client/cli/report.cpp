#include "client/cli/report.h"

#include <json/writer.h>

#include <memory>

#include "platform/codepage.h"

namespace tvl::cli {

Report::Report(bool json, std::string command, std::ostream& out, std::ostream& err)
    : json_(json), out_(out), err_(err), object_(Json::objectValue) {
    object_["command"] = std::move(command);
    object_["ok"] = false;
}

void Report::line(std::string_view utf8) {
    if (!json_) {
        out_ << utf8 << '\n' << std::flush;
    }
}

// A repeated key replaces the earlier value; "ok" is overwritten by finish() whatever was set
// here.
void Report::set(const std::string& key, Json::Value value) {
    object_[key] = std::move(value);
}

int Report::succeed() {
    return finish(true, kExitOk);
}

int Report::fail(std::string_view utf8Text, int status) {
    if (json_) {
        // Arguments echoed in a usage error may be any bytes; JSON needs valid UTF-8.
        object_["error"] = platform::ConvertCodeset(utf8Text, "UTF-8", "UTF-8");
    } else {
        err_ << "tavrinctl: " << utf8Text << '\n' << std::flush;
    }
    return finish(false, status);
}

int Report::finish(bool ok, int status) {
    // Keeps the output to one JSON object: a second ending prints no other object but still
    // returns its own status.
    if (finished_) {
        return status;
    }
    finished_ = true;
    if (json_) {
        object_["ok"] = ok;
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        builder["emitUTF8"] = true;
        const std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
        writer->write(object_, &out_);
        out_ << '\n' << std::flush;
    }
    return status;
}

}  // namespace tvl::cli
