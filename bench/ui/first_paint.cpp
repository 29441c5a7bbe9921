// From exec to the first painted page: our window (GTK back end, engine, WebKit mirror) against a
// bare WebKitGTK view of the same page and files. Both end two animation frames after the page
// finished loading, so hyperfine times the same span for each.
//   tvl_ui_first_paint ours [PAGE]   (the shipped pack's page in a window of its class)
//   tvl_ui_first_paint bare [PAGE]   (file://<staged pack folder>/PAGE in a plain WebKitWebView)
// PAGE: index.html (default, the main window), login.html or person.html.
//   tvl_ui_first_paint ours|bare person.html offers
//     the personal center with four offer rows in "packages" before the first paint: ours sets
//     them in its create handler, bare loads a copy of the page with them written in.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <json/value.h>

#include "client/billing/upgrade_offers.h"
#include "client/ui/framework/window.h"
#include "client/ui/gtk/gtk_backend.h"

namespace {

constexpr const char* kTwoFrames =
    "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return 1;";

bool painted = false;

struct PageOf {
    const char* page;
    const char* windowClass;
    int width;
    int height;
};
constexpr PageOf kPages[] = {{"index.html", "tvlMain", 1000, 702},
                             {"login.html", "tvlLogin", 670, 500},
                             {"person.html", "tvlUser", 924, 619}};
const PageOf* chosen = &kPages[0];
bool withOffers = false;

// The offer list markup of a worker's answer with four offers, two of them upgrades.
std::string OffersMarkup() {
    Json::Value answer;
    Json::Value& list = answer["data"]["allServices"];
    const char* names[] = {"包月畅享", "包季畅享", "包年畅享", "家庭包月"};
    for (int i = 0; i < 4; ++i) {
        Json::Value offer;
        offer["id"] = 100 + i;
        offer["name"] = names[i];
        offer["currency"] = "元";
        offer["promo"] = "全国热点不限时长";
        offer["needPay"] = 30.0 * (i + 1);
        offer["defaultAutoPay"] = i % 2 == 0;
        offer["defaultTimeAdd"] = 1;
        offer["upgrade"] = i >= 2;
        list.append(offer);
    }
    return tvl::billing::OfferListHtml(answer);
}

// person.html with the offers written into "packages" (bare side); the page file's path.
std::string PageWithOffers() {
    std::ifstream in(std::filesystem::path(TVL_UI_STAGE_DIR) / chosen->page);
    std::stringstream page;
    page << in.rdbuf();
    std::string text = page.str();
    const std::string open = R"(<div id="packages")";
    const auto start = text.find('>', text.find(open)) + 1;
    const auto end = text.find("</div>", start);
    text.replace(start, end - start, OffersMarkup());
    const std::string path = std::string(TVL_UI_STAGE_DIR) + "/bench-person-offers.html";
    std::ofstream(path) << text;
    return path;
}

class OffersWindow : public tvl::ui::Window {
public:
    using tvl::ui::Window::Window;

protected:
    void OnCreate() override {
        Find("packages").setHtml(OffersMarkup(), tvl::ui::InsertMode::ReplaceContent);
    }
};

void WaitTwoFrames(WebKitWebView* view) {
    webkit_web_view_call_async_javascript_function(
        view, kTwoFrames, -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject*, GAsyncResult*, gpointer) { painted = true; }, nullptr);
}

int Bare() {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), chosen->width, chosen->height);
    // Ephemeral like ours, so neither pays for a disk cache or stored site data.
    GtkWidget* view = webkit_web_view_new_with_context(webkit_web_context_new_ephemeral());
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
                         if (event == WEBKIT_LOAD_FINISHED) {
                             WaitTwoFrames(v);
                         }
                     }),
                     nullptr);
    const std::string uri =
        "file://" +
        (withOffers ? PageWithOffers() : std::string(TVL_UI_STAGE_DIR) + "/" + chosen->page);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.c_str());
    gtk_widget_show_all(window);
    while (!painted) {
        g_main_context_iteration(nullptr, TRUE);
    }
    return 0;
}

int Ours() {
    using namespace tvl::ui;
    const CXMLDocument pack{std::filesystem::path(TVL_UI_PACK_FILE)};
    tvl::platform::MessageLoop loop;
    GtkWindowBackend backend(loop);
    WindowSystem system(backend);
    OffersWindow main(system, *FindWindowClass(chosen->windowClass), nullptr, &pack);
    if (!main.Create(0, Rect{0, 0, chosen->width, chosen->height})) {
        return 1;
    }
    main.native()->show();
    WebKitRenderer* renderer = backend.rendererOf(main.id());
    while (!renderer->isLoaded()) {
        g_main_context_iteration(nullptr, TRUE);
    }
    WaitTwoFrames(renderer->webView());
    while (!painted) {
        g_main_context_iteration(nullptr, TRUE);
    }
    main.Destroy();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    withOffers = argc == 4 && std::strcmp(argv[3], "offers") == 0;
    if (withOffers) {
        --argc;
    }
    if (argc < 2 || argc > 3 ||
        (std::strcmp(argv[1], "ours") != 0 && std::strcmp(argv[1], "bare") != 0)) {
        std::fprintf(stderr, "usage: tvl_ui_first_paint ours|bare [PAGE]\n");
        return 2;
    }
    if (argc == 3) {
        chosen = nullptr;
        for (const PageOf& p : kPages) {
            if (std::strcmp(argv[2], p.page) == 0) {
                chosen = &p;
            }
        }
        if (chosen == nullptr || (withOffers && std::strcmp(chosen->page, "person.html") != 0)) {
            std::fprintf(stderr, "unknown page %s\n", argv[2]);
            return 2;
        }
    }
    gtk_init(nullptr, nullptr);
    return std::strcmp(argv[1], "ours") == 0 ? Ours() : Bare();
}
