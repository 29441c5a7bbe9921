// The WebKitGTK renderer: a WebKitWebView shows a mirror of the window's C++ DOM. The page is
// served from the UI pack through the "hsf" scheme (the mirror serialization at
// hsf://pack/<page>, then whatever the page refers to, through the window's load data), with a
// policy that forbids page scripts and every remote load. Each change of the DOM is patched in
// by our injected script; clicks, keys, typed values and focus come back through a script
// message handler and are posted to the window's queue.
//
// All views share one ephemeral web context (nothing written under $HOME) and, through
// "related-view", one web process. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/ui/engine/renderer.h"
#include "client/ui/framework/window_class.h"
#include "platform/message_queue.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace tvl::ui {

class WebKitRenderer;

// The process's web context: the "hsf" scheme and the first view, which later views relate to.
class WebKitPages {
public:
    WebKitPages();
    ~WebKitPages();
    WebKitPages(const WebKitPages&) = delete;
    WebKitPages& operator=(const WebKitPages&) = delete;

    WebKitWebContext* context() const { return context_; }

private:
    friend class WebKitRenderer;
    static void ServeScheme(WebKitURISchemeRequest* request, void* self);

    WebKitWebContext* context_ = nullptr;
    WebKitWebView* first_ = nullptr;  // kept so later views can relate to it
    std::map<WebKitWebView*, WebKitRenderer*> renderers_;
};

class WebKitRenderer : public Renderer {
public:
    WebKitRenderer(WebKitPages& pages, platform::WindowId window);
    ~WebKitRenderer() override;
    WebKitRenderer(const WebKitRenderer&) = delete;
    WebKitRenderer& operator=(const WebKitRenderer&) = delete;

    GtkWidget* widget() const;
    // The native window is going: nothing is sent to the view any more.
    void detachWidget();

    void attach(HtmlView& view) override;
    void onMutation(const Mutation& mutation) override;
    void dataReady(std::string_view uri, ResourceKind kind,
                   std::span<const std::uint8_t> bytes) override;
    void controlCreated(const Element& widget, std::uintptr_t control) override;

    // The element with a behaviour under (x, y), client coordinates, as the page last reported
    // the boxes of such elements; null when none.
    Element behaviorElementAt(int x, int y) const;
    // The box of an element as the page last reported it (widgets and behaviour elements).
    std::optional<Rect> boxOf(const Element& element) const;
    // Called after the page reported new boxes (embedded pages follow their widgets).
    void setBoxesChanged(std::function<void()> callback) { boxesChanged_ = std::move(callback); }
    // True once the current page has loaded and the DOM is in step.
    bool isLoaded() const { return loaded_; }
    // Page loads finished so far (a reload after a crash counts).
    int loads() const { return loads_; }
    // Messages from the page's bridge, counted (tests wait on them).
    int pageMessages() const { return pageMessages_; }
    // Runs `script` in the page (our bridge's world) and hands its result (JSON) to `done`.
    void evaluate(const std::string& script, std::function<void(std::string result)> done);
    WebKitWebView* webView() const { return view_; }
    // A message of the bridge (JSON), from the script message handler.
    void pageMessage(const std::string& json);

private:
    struct Box {
        std::uint64_t serial = 0;
        Rect rect;
        bool behavior = false;
    };

    friend class WebKitPages;
    void serve(WebKitURISchemeRequest* request);
    void onLoadFinished();
    void onProcessGone();
    void loadPage();
    void send(std::string js);
    void flush();
    std::string markScript() const;
    Element bySerial(std::uint64_t serial) const;

    static void OnLoadChanged(WebKitWebView* view, int event, void* self);
    static void OnProcessTerminated(WebKitWebView* view, int reason, void* self);

    WebKitPages& pages_;
    platform::WindowId window_;
    HtmlView* htmlView_ = nullptr;
    WebKitWebView* view_ = nullptr;
    bool detached_ = false;
    bool loaded_ = false;
    bool dirty_ = false;  // changed while the page was loading
    int loads_ = 0;
    int pageSerial_ = 0;
    int pageMessages_ = 0;
    std::string pageName_;
    std::string pending_;  // patches not sent yet
    unsigned flushSource_ = 0;
    std::vector<Box> boxes_;
    std::function<void()> boxesChanged_;
    // The window's answer to the request being served.
    bool answered_ = false;
    std::string answer_;
};

}  // namespace tvl::ui
