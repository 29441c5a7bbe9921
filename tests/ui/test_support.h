// Helpers shared by the UI tests: packs built in memory and a window that serves them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "client/ui/engine/html_view.h"
#include "client/ui/pack/hsf_writer.h"
#include "client/ui/pack/xml_document.h"

namespace tvl::ui::testing {

inline std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

inline std::string Text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline std::string BuildPack(std::initializer_list<std::pair<std::string, std::string>> files) {
    PackBuilder builder;
    for (const auto& [path, contents] : files) {
        builder.addFile(path, contents);
    }
    return builder.build();
}

// What every window does with load-data: answer from the pack when the URI names a file.
class PackServingWindow : public NotificationHandler {
public:
    PackServingWindow(HtmlView& view, const CXMLDocument& pack) : view_(view), pack_(pack) {
        view_.setNotificationHandler(this);
    }
    ~PackServingWindow() override { view_.setNotificationHandler(nullptr); }

    // Loads the page named `name` from the pack, as a window's create handler does.
    bool loadPage(const std::string& name) {
        const std::uint8_t* data = nullptr;
        std::size_t length = 0;
        if (!pack_.LookupEntry(name, &data, &length)) {
            return false;
        }
        view_.loadHtml(std::string_view(reinterpret_cast<const char*>(data), length));
        return true;
    }

    int onLoadData(LoadDataParams& params) override {
        requests.push_back(params.uri);
        const std::uint8_t* data = nullptr;
        std::size_t length = 0;
        if (pack_.LookupEntry(params.uri, &data, &length)) {
            view_.dataReady(params.uri, data, length);
        }
        return 0;
    }

    std::vector<std::string> requests;

private:
    HtmlView& view_;
    const CXMLDocument& pack_;
};

}  // namespace tvl::ui::testing
