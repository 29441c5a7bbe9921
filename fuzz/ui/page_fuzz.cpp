// The engine layer on arbitrary pages: input is "page \0 style sheet \0 fragment". The page is
// loaded, its "style.css" answered with the sheet (so the CSS reading and the selector
// matching run on it), the fragment appended to the body, every element clicked and the
// result serialized and parsed again.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/engine/html_view.h"

namespace {

class Window : public tvl::ui::NotificationHandler {
public:
    Window(tvl::ui::HtmlView& view, std::string_view sheet) : view_(view), sheet_(sheet) {}
    int onLoadData(tvl::ui::LoadDataParams& params) override {
        if (params.uri == "style.css") {
            view_.dataReady(params.uri, reinterpret_cast<const std::uint8_t*>(sheet_.data()),
                            sheet_.size());
        }
        return 0;
    }
    int onCreateControl(tvl::ui::CreateControlParams& params) override {
        params.control = 1;
        return 0;
    }

private:
    tvl::ui::HtmlView& view_;
    std::string_view sheet_;
};

std::string_view NextPart(std::string_view& rest) {
    const std::size_t nul = rest.find('\0');
    const std::string_view part = rest.substr(0, nul);
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view page = NextPart(rest);
    const std::string_view sheet = NextPart(rest);
    const std::string_view fragment = NextPart(rest);

    tvl::ui::HtmlView view;
    Window window(view, sheet);
    view.setNotificationHandler(&window);
    view.loadHtml(std::string("<link rel=stylesheet href=style.css>") + std::string(page));
    view.document().body().setHtml(fragment, tvl::ui::InsertMode::AppendAfterLast);

    std::vector<tvl::ui::Element> stack{view.root()};
    int budget = 64;
    while (!stack.empty() && budget-- > 0) {
        tvl::ui::Element e = stack.back();
        stack.pop_back();
        view.click(e);
        view.setFocus(e);
        view.keyEvent(tvl::ui::kKeyDown, tvl::ui::kKeyEnter);
        view.userInput(e, page.substr(0, 16));
        for (const tvl::ui::Element& child : e.children()) {
            stack.push_back(child);
        }
    }
    tvl::ui::Document again;
    again.load(view.document().serialize({.mirror = true}));
    view.setNotificationHandler(nullptr);
    return 0;
}
