/*
 * Shows an HtmlView's document in a WebKitGTK view and keeps the page in step with it. The
 * document is serialized and served over a private URI scheme; later mutations become small script
 * calls, gathered in pending_ and run once per turn of the main loop. A bridge script in the page
 * sends back clicks, keys, typed values, focus moves and element rectangles as JSON, with elements
 * named by serial number on both sides. Input is posted to the window, while rectangles are kept
 * in boxes_ for hit testing. A load runs from loadPage through serve to onLoadFinished, and
 * mutations in between only mark the page dirty.
 */
#include "client/ui/gtk/webkit_renderer.h"

#include <gtk/gtk.h>
#include <json/json.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstring>

#include "client/ui/engine/html_view.h"
#include "client/ui/framework/page_input.h"

namespace tvl::ui {

namespace {

// The policy text and the address test in DecidePolicy spell this scheme out again, so the three
// have to change together.
constexpr const char* kScheme = "hsf";
// The same name appears in the bridge as messageHandlers.tvl and in the constructor as the
// signal's detail. If one differs, page messages no longer arrive.
constexpr const char* kHandler = "tvl";
// Pack pages run no script of their own and load nothing from outside the pack. Style
// attributes are the windows' way to show and hide parts, so inline styles stay allowed.
constexpr const char* kPolicy =
    "default-src hsf: data:; script-src 'none'; object-src 'none'; frame-src 'none'; "
    "style-src hsf: data: 'unsafe-inline'";

// Our bridge: reports input as JSON messages and applies the C++ side's patches. It runs in
// the page's world, before any markup script could (and none can: markup scripts are off).
constexpr const char* kBridge = R"JS((() => {
  const post = (m) => window.webkit.messageHandlers.tvl.postMessage(JSON.stringify(m));
  const sidOf = (n) => {
    for (let e = n; e; e = e.parentNode) {
      if (e.nodeType === 1 && e.hasAttribute('data-tvl-id')) return +e.getAttribute('data-tvl-id');
    }
    return 0;
  };
  const byId = (s) => document.querySelector('[data-tvl-id="' + s + '"]');
  const pending = new Map();  // reports of typed values not answered yet, per element
  let boxTimer = 0;
  const sendBoxes = () => {
    boxTimer = 0;
    const b = [];
    document.querySelectorAll('[data-tvl-b],widget').forEach((e) => {
      const r = e.getBoundingClientRect();
      b.push([sidOf(e), Math.floor(r.left), Math.floor(r.top), Math.ceil(r.right),
              Math.ceil(r.bottom), e.hasAttribute('data-tvl-b') ? 1 : 0]);
    });
    post({k: 'boxes', b});
  };
  const boxesLater = () => { if (!boxTimer) boxTimer = requestAnimationFrame(sendBoxes); };
  const disabled = (s) => ((s & 0x80) !== 0);
  // The engine's keyboard focus (state bit 0x08) is the page's too: a window's default button
  // and the menus' Up/Down show the focus ring where the keys will act. Only the engine's own
  // moves are followed, never its echo of the page's (a state marked "user"): with two moves
  // of the page in flight (two quick Tabs, a click WebKit delivers after the next key), the
  // first one's echo would pull the focus back, and the two echoes would then pull it to and
  // fro for ever. A page without a focus of its own (just loaded) takes the engine's.
  let wanted = 0;  // the element the engine moved the focus to, until the page has it
  const engineFocus = () => {
    for (const e of document.querySelectorAll('[data-tvl-state]')) {
      if (+e.getAttribute('data-tvl-state') & 0x08) return e;
    }
    return null;
  };
  const followFocus = () => {
    const own = document.activeElement && document.activeElement !== document.body;
    const e = wanted ? byId(wanted) : (own ? null : engineFocus());
    if (e && document.activeElement !== e && e.focus) e.focus({preventScroll: true});
    if (!e || document.activeElement === e) wanted = 0;
  };
  window.tvl = {
    attr(s, n, v) {
      const e = byId(s); if (!e) return;
      if (v === null) e.removeAttribute(n); else e.setAttribute(n, v);
      // A window moved the focus (Window::FocusElement); the page's own moves are never echoed.
      if (n === 'data-tvl-focus' && v !== null && e.focus) e.focus();
      boxesLater();
    },
    html(s, h) { const e = byId(s); if (e) { e.innerHTML = h; boxesLater(); } },
    remove(s) { const e = byId(s); if (e) { e.remove(); boxesLater(); } },
    state(s, st, user) {
      const e = byId(s); if (!e) return;
      if (st) e.setAttribute('data-tvl-state', String(st)); else e.removeAttribute('data-tvl-state');
      if ('disabled' in e) e.disabled = disabled(st);
      if (e.hasAttribute('data-tvl-b')) e.setAttribute('aria-disabled', disabled(st) ? 'true' : 'false');
      if (st & 0x08) {
        wanted = user ? 0 : s;
        followFocus();
      } else if (s === wanted) {
        wanted = 0;
      }
    },
    // A value the engine answered to typing is written only when it answers the latest report
    // of that field: an older one would wipe what was typed since (typing faster than the
    // round trip lost characters).
    value(s, v, typed) {
      const e = byId(s); if (!e || !('value' in e)) return;
      if (typed) { const n = (pending.get(s) || 1) - 1; pending.set(s, n); if (n > 0) return; }
      else pending.delete(s);
      if (e.value !== v) e.value = v;
    },
    mark(list) {
      document.querySelectorAll('[data-tvl-b]').forEach((e) => e.removeAttribute('data-tvl-b'));
      for (const [s, kind, dis] of list) {
        const e = byId(s); if (!e) continue;
        e.setAttribute('data-tvl-b', kind);
        if (!e.hasAttribute('role')) e.setAttribute('role', kind === 'link' ? 'link' : 'button');
        if (!e.hasAttribute('tabindex') && !/^(A|BUTTON|INPUT|SELECT|TEXTAREA)$/.test(e.tagName)) e.setAttribute('tabindex', '0');
        e.setAttribute('aria-disabled', dis ? 'true' : 'false');
      }
      followFocus();  // the marks gave the focused element its tabindex
      boxesLater();
    },
  };
  document.addEventListener('click', (ev) => {
    if (ev.target.closest && ev.target.closest('a')) ev.preventDefault();
    if (ev.detail === 0) return;  // activation by key: the key itself is reported
    post({k: 'click', s: sidOf(ev.target)});
  }, true);
  document.addEventListener('keydown', (ev) => {
    if ((ev.key === 'Enter' || ev.key === ' ') && ev.target.hasAttribute && ev.target.hasAttribute('data-tvl-b')) ev.preventDefault();
    post({k: 'key', t: 0, c: ev.keyCode, m: (ev.shiftKey ? 1 : 0) | (ev.ctrlKey ? 2 : 0) | (ev.altKey ? 4 : 0)});
  }, true);
  document.addEventListener('keyup', (ev) => post({k: 'key', t: 1, c: ev.keyCode, m: 0}), true);
  document.addEventListener('input', (ev) => {
    const s = sidOf(ev.target);
    pending.set(s, (pending.get(s) || 0) + 1);
    post({k: 'value', s, v: String(ev.target.value)});
  }, true);
  document.addEventListener('focusin', (ev) => {
    const s = sidOf(ev.target);
    if (s !== wanted) wanted = 0;  // the user's move is newer than the engine's pending one
    post({k: 'focus', s});
  }, true);
  // The element a window gave the focus before the page was there (its first field).
  let asked = null;
  document.querySelectorAll('[data-tvl-focus]').forEach((e) => {
    if (!asked || +e.getAttribute('data-tvl-focus') > +asked.getAttribute('data-tvl-focus')) asked = e;
  });
  if (asked && asked.focus) asked.focus();
  window.addEventListener('resize', boxesLater);
  boxesLater();
})();)JS";

std::string Json(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

// Turns text into a quoted script literal, since a JSON string can stand as a JavaScript one. For
// example, the four characters say" become "say\"" with the quote escaped, so markup and attribute
// values can't end the argument they are placed in.
std::string Quote(std::string_view text) {
    return Json(Json::Value(std::string(text)));
}

// Goes by the text after the last dot, compared case-sensitively: "a/logo.png" gives image/png,
// while "LOGO.PNG" or a name without a dot falls through to application/octet-stream.
const char* MimeOf(std::string_view path) {
    const auto dot = path.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? "" : path.substr(dot + 1);
    if (ext == "html" || ext == "htm")
        return "text/html";
    if (ext == "css")
        return "text/css";
    if (ext == "png")
        return "image/png";
    if (ext == "jpg" || ext == "jpeg")
        return "image/jpeg";
    if (ext == "gif")
        return "image/gif";
    if (ext == "svg")
        return "image/svg+xml";
    if (ext == "ico")
        return "image/x-icon";
    return "application/octet-stream";
}

// Derived from MimeOf so that the kind asked of the view and the type sent to WebKit agree. A page
// name counts as Other, like an unknown extension.
ResourceKind KindOf(std::string_view path) {
    const std::string_view mime = MimeOf(path);
    if (mime == "text/css")
        return ResourceKind::StyleSheet;
    if (mime.starts_with("image/"))
        return ResourceKind::Image;
    return ResourceKind::Other;
}

// Finishes the request, so it must be called exactly once for each. The caller's bytes may go away
// on return because g_bytes_new copies them. A status other than 200 carries the phrase "Not
// Found".
void Respond(WebKitURISchemeRequest* request, std::string bytes, const char* mime, int status) {
    GBytes* data = g_bytes_new(bytes.data(), bytes.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status),
                                          status == 200 ? "OK" : "Not Found");
    webkit_uri_scheme_response_set_content_type(response, mime);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The policy goes out with each answer, pages and resources alike, as this is the one place
    // where responses are built.
    soup_message_headers_append(headers, "Content-Security-Policy", kPolicy);
    // The response takes ownership of the headers here, which is why they have no unref below,
    // unlike the three other objects.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(data);
}

gboolean NoContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                       gpointer) {
    // TRUE tells WebKit the signal is handled, so its own menu with entries such as Reload or Back
    // isn't shown.
    return TRUE;
}

// Only our own page loads; links, forms, new windows and redirects go nowhere.
gboolean DecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                      gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(nav);
        WebKitURIRequest* req = webkit_navigation_action_get_request(action);
        const char* uri = webkit_uri_request_get_uri(req);
        const bool ours =
            uri != nullptr && std::strncmp(uri, "hsf://pack/", 11) == 0 &&
            webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_OTHER;
        if (ours) {
            webkit_policy_decision_use(decision);
        } else {
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // What remains, such as decisions on responses, gets WebKit's default handling.
    return FALSE;
}

void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);

}  // namespace

// ---- WebKitPages ----

WebKitPages::WebKitPages() {
    // An ephemeral context keeps its website data in memory, so pages leave nothing on disk.
    context_ = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // One handler serves the views of this context. It gets the WebKitPages object as its data and
    // finds the right renderer from the view that made the request.
    webkit_web_context_register_uri_scheme(
        context_, kScheme,
        [](WebKitURISchemeRequest* request, gpointer self) { ServeScheme(request, self); }, this,
        nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    // As a secure scheme, the pack's resources aren't treated as insecure content; the CORS
    // registration below lets requests to the scheme take part in cross-origin checks.
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

// Renderers hold a reference to this object and erase themselves from renderers_ when destroyed,
// so they have to be gone before it is.
WebKitPages::~WebKitPages() {
    if (first_ != nullptr) {
        g_object_unref(first_);
    }
    g_object_unref(context_);
}

void WebKitPages::ServeScheme(WebKitURISchemeRequest* request, void* self) {
    auto* pages = static_cast<WebKitPages*>(self);
    // The key is the view's pointer, entered by the renderer's constructor and erased by its
    // destructor. A request from a view whose renderer is already gone gets a 404 instead of
    // reaching a dead object.
    auto it = pages->renderers_.find(webkit_uri_scheme_request_get_web_view(request));
    if (it == pages->renderers_.end()) {
        Respond(request, "", "text/plain", 404);
        return;
    }
    it->second->serve(request);
}

// ---- WebKitRenderer ----

namespace {

void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // The bridge posts the result of JSON.stringify, which is a string; a value of another type
    // didn't come from it and is dropped.
    if (!jsc_value_is_string(value)) {
        return;
    }
    // The text is a copy owned by this function. pageMessage takes a std::string, so g_free right
    // after the call leaves nothing dangling.
    gchar* text = jsc_value_to_string(value);
    static_cast<WebKitRenderer*>(self)->pageMessage(text);
    g_free(text);
}

}  // namespace

// Order matters: the message handler, bridge and settings are ready before the view is made, and
// the view is entered in renderers_ before a page can be loaded, since ServeScheme would otherwise
// answer 404.
WebKitRenderer::WebKitRenderer(WebKitPages& pages, platform::WindowId window)
    : pages_(pages), window_(window) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The signal is connected before the handler is registered, so no message can arrive with
    // nobody listening.
    g_signal_connect(content, "script-message-received::tvl", G_CALLBACK(OnScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler(content, kHandler);
    // Injected at the document's end because the bridge queries elements as it starts, such as
    // those with data-tvl-focus; any earlier they wouldn't exist yet. The top frame is enough, as
    // the policy forbids frames.
    WebKitUserScript* bridge =
        webkit_user_script_new(kBridge, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, bridge);
    webkit_user_script_unref(bridge);

    WebKitSettings* settings = webkit_settings_new();
    // This turns off scripts in the markup only. The injected bridge and the calls run by flush
    // and evaluate still work, whereas switching JavaScript off entirely would stop them too.
    webkit_settings_set_enable_javascript_markup(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    webkit_settings_set_default_charset(settings, "utf-8");

    // The first view is created in the shared context. Later ones are created as related to it,
    // which gives them the same context and lets them share its web process.
    if (pages_.first_ == nullptr) {
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", pages_.context_,
                                             "user-content-manager", content, "settings", settings,
                                             nullptr));
        // This reference belongs to WebKitPages, so the view stays usable as the related one after
        // its own renderer is destroyed.
        pages_.first_ = WEBKIT_WEB_VIEW(g_object_ref(view_));
    } else {
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", pages_.first_,
                                             "user-content-manager", content, "settings", settings,
                                             nullptr));
    }
    // The view holds its own references to the settings and the content manager, so the ones from
    // their creation are released.
    g_object_unref(settings);
    g_object_unref(content);
    // A new widget has a floating reference, which this turns into the renderer's own. For the
    // first view the count is then two: one for pages_.first_, and one released in the destructor.
    g_object_ref_sink(view_);
    pages_.renderers_[view_] = this;
    g_signal_connect(view_, "context-menu", G_CALLBACK(NoContextMenu), nullptr);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(DecidePolicy), nullptr);
    g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(OnProcessTerminated), this);
}

// The view can outlive the renderer, because WebKitPages keeps the first one. So each path that
// carries `this` is cut before the reference is dropped: the queued flush, the map entry, and the
// signals of the view and its content manager.
WebKitRenderer::~WebKitRenderer() {
    if (flushSource_ != 0) {
        g_source_remove(flushSource_);
    }
    pages_.renderers_.erase(view_);
    g_signal_handlers_disconnect_by_data(view_, this);
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
    g_signal_handlers_disconnect_by_data(content, this);
    g_object_unref(view_);
}

GtkWidget* WebKitRenderer::widget() const {
    return GTK_WIDGET(view_);
}

// From here on, loads, mutations and queued patches do nothing. A flush already scheduled may
// still run, but finds pending_ empty. The box callback is dropped so that a late message doesn't
// call it.
void WebKitRenderer::detachWidget() {
    detached_ = true;
    pending_.clear();
    boxesChanged_ = nullptr;
}

// Only the address is kept, so the view must outlive its use here. Until it is set, requests get a
// 404 and mutations are ignored.
void WebKitRenderer::attach(HtmlView& view) {
    htmlView_ = &view;
}

void WebKitRenderer::controlCreated(const Element& /*widget*/, std::uintptr_t /*control*/) {}

// Answers the requestData call made in serve. The bytes are copied into answer_, as the span
// needn't outlive this call. The separate flag tells an empty resource, served with 200, from one
// that wasn't found.
void WebKitRenderer::dataReady(std::string_view /*uri*/, ResourceKind /*kind*/,
                               std::span<const std::uint8_t> bytes) {
    answered_ = true;
    answer_.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Two things are served: the current page, written out from the DOM at this moment, and resources,
// fetched through the view. The view has to call dataReady before requestData returns; an answer
// after that comes too late for the request.
void WebKitRenderer::serve(WebKitURISchemeRequest* request) {
    const char* rawPath = webkit_uri_scheme_request_get_path(request);
    // Resource names can contain escapes, so "/my%20icon.png" becomes "my icon.png" once the slash
    // is removed too. The result is null for an invalid escape, and the path is then empty.
    gchar* decoded = g_uri_unescape_string(rawPath != nullptr ? rawPath : "", nullptr);
    std::string path = decoded != nullptr ? decoded : "";
    g_free(decoded);
    if (path.starts_with("/")) {
        path.erase(0, 1);
    }
    if (htmlView_ == nullptr) {
        Respond(request, "", "text/plain", 404);
        return;
    }
    if (path == pageName_) {
        // Cleared right before the DOM is written out, so a mutation that comes later sets it
        // again and onLoadFinished knows the served page is out of date.
        dirty_ = false;
        Respond(request, htmlView_->document().serialize({.mirror = true}), "text/html", 200);
        return;
    }
    answered_ = false;
    answer_.clear();
    htmlView_->requestData(path, KindOf(path));
    if (answered_) {
        Respond(request, std::move(answer_), MimeOf(path), 200);
    } else {
        Respond(request, "", "text/plain", 404);
    }
    answered_ = false;
}

// Patches and boxes of the old page are dropped, as the new one is built from the DOM as it is
// now. With loaded_ false, onMutation queues nothing until the load has finished.
void WebKitRenderer::loadPage() {
    if (detached_) {
        return;
    }
    loaded_ = false;
    pending_.clear();
    boxes_.clear();
    // Each load gets a name of its own, page-1.html, then page-2.html and so on, so it is a new
    // address for WebKit. serve compares requests with the latest name only.
    pageName_ = "page-" + std::to_string(++pageSerial_) + ".html";
    const std::string uri = std::string(kScheme) + "://pack/" + pageName_;
    webkit_web_view_load_uri(view_, uri.c_str());
}

// Earlier stages of a load are ignored: patches need the bridge, which is in place only once the
// document has ended.
void WebKitRenderer::OnLoadChanged(WebKitWebView* /*view*/, int event, void* self) {
    if (event == WEBKIT_LOAD_FINISHED) {
        static_cast<WebKitRenderer*>(self)->onLoadFinished();
    }
}

void WebKitRenderer::OnProcessTerminated(WebKitWebView* /*view*/, int /*reason*/, void* self) {
    static_cast<WebKitRenderer*>(self)->onProcessGone();
}

void WebKitRenderer::onLoadFinished() {
    if (detached_ || htmlView_ == nullptr) {
        return;
    }
    if (dirty_) {
        // The DOM changed after the page was served: the body again, whole.
        const Element body = htmlView_->document().body();
        send("tvl.html(" + std::to_string(body.serial()) + "," +
             Quote(body.innerHtml({.mirror = true})) + ");");
        dirty_ = false;
    }
    // Sent for every load, since the marks are attributes set by script. It has to follow the body
    // above, because replacing the content discards the marked elements.
    send(markScript());
    loaded_ = true;
    loads_++;
}

void WebKitRenderer::onProcessGone() {
    // A crashed or killed web process: the page comes back from the DOM.
    loadPage();
}

// Lists the elements that act as links or buttons, as serial, kind and disabled flag. A link with
// serial 12 gives tvl.mark([[12,"link",false]]);. The list is always complete, because the bridge
// first removes the old marks. Callers check htmlView_ beforehand.
std::string WebKitRenderer::markScript() const {
    Json::Value list(Json::arrayValue);
    VisitElements(htmlView_->root(), [&](const Element& e) {
        const Behavior b = htmlView_->behaviorOf(e);
        if (b != Behavior::None) {
            Json::Value item(Json::arrayValue);
            item.append(Json::UInt64(e.serial()));
            item.append(b == Behavior::Hyperlink ? "link" : "button");
            item.append(e.isDisabled());
            list.append(item);
        }
    });
    return "tvl.mark(" + Json(list) + ");";
}

void WebKitRenderer::onMutation(const Mutation& m) {
    if (detached_ || htmlView_ == nullptr) {
        return;
    }
    // Handled ahead of the loaded_ test: a new document needs a new load even while the previous
    // one is still running.
    if (m.kind == Mutation::Kind::DocumentLoaded) {
        loadPage();
        return;
    }
    // Without a finished page there is nothing to patch. Single changes aren't remembered, since
    // onLoadFinished sends the body again whole.
    if (!loaded_) {
        dirty_ = true;
        return;
    }
    const std::string s = std::to_string(m.target.serial());
    switch (m.kind) {
        case Mutation::Kind::DocumentLoaded:
            break;
        case Mutation::Kind::AttributeChanged:
            // A missing value becomes a bare null, on which the bridge removes the attribute; an
            // empty one becomes "" and sets it.
            send("tvl.attr(" + s + "," + Quote(m.name) + "," +
                 (m.value ? Quote(*m.value) : std::string("null")) + ");");
            break;
        case Mutation::Kind::ContentReplaced:
        // An insertion is sent as the target's entire content too, so the bridge needs no notion
        // of a position.
        case Mutation::Kind::ContentInserted:
            send("tvl.html(" + s + "," + Quote(m.target.innerHtml({.mirror = true})) + ");");
            break;
        case Mutation::Kind::Removed:
            send("tvl.remove(" + s + ");");
            break;
        case Mutation::Kind::StateChanged:
            // The third argument is left out for the engine's own changes. The bridge then sees it
            // as undefined and moves the page's focus along; with true it leaves the focus where
            // the user put it.
            send("tvl.state(" + s + "," + std::to_string(m.newState) + (m.byUser ? ",true" : "") +
                 ");");
            break;
        case Mutation::Kind::ValueChanged:
            // The flag marks an answer to typing. If "a" and "ab" are reported before the first
            // answer, that answer lowers the field's count from 2 to 1 and is skipped; the second
            // lowers it to 0 and is written.
            send("tvl.value(" + s + "," + Quote(m.value.value_or("")) + "," +
                 (m.byUser ? "true" : "false") + ");");
            return;  // values change no behaviour
    }
    // A change of attributes, content or state can alter which elements have a behaviour or are
    // disabled, so the marks are worked out again after it.
    send(markScript());
}

// Nothing runs in the page yet; the text waits for flush. The marks go last because content
// replaced after them would lose them.
void WebKitRenderer::send(std::string js) {
    if (detached_) {
        return;
    }
    // Patches of one turn of the loop go together; "mark" is kept once, last.
    if (js.starts_with("tvl.mark(")) {
        const auto at = pending_.find("tvl.mark(");
        if (at != std::string::npos) {
            pending_.erase(at, pending_.find(");", at) + 2 - at);
        }
    }
    pending_ += js;
    if (flushSource_ == 0) {
        flushSource_ = g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer self) -> gboolean {
                auto* r = static_cast<WebKitRenderer*>(self);
                // The source ends with this call, so its id is cleared first. A later send can
                // then schedule a new one, and the destructor won't remove an id that no longer
                // exists.
                r->flushSource_ = 0;
                r->flush();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    }
}

void WebKitRenderer::flush() {
    if (pending_.empty() || detached_) {
        return;
    }
    std::string script;
    // The swap empties pending_ before the script is handed over, so patches sent from now on
    // start a new batch.
    script.swap(pending_);
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Runs the script as a function body and passes its result on as JSON: "return 1+1;" gives "2",
// and a returned string keeps its quotes. Without a returned value the result is empty. A failure
// gives text that starts with "error: ".
void WebKitRenderer::evaluate(const std::string& script,
                              std::function<void(std::string result)> done) {
    // Patches still waiting go first, so the script sees the page with the changes made so far.
    // The scheduled flush then finds nothing left to do.
    flush();
    // The call finishes later, so the function is moved to the heap. The completion callback takes
    // it into a unique_ptr, which frees it on success and on failure.
    auto* callback = new std::function<void(std::string)>(std::move(done));
    const std::string wrapped = "JSON.stringify((() => { " + script + " })())";
    webkit_web_view_evaluate_javascript(
        view_, wrapped.c_str(), static_cast<gssize>(wrapped.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            std::unique_ptr<std::function<void(std::string)>> cb(
                static_cast<std::function<void(std::string)>*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error);
            std::string text;
            if (value != nullptr) {
                if (jsc_value_is_string(value)) {
                    gchar* s = jsc_value_to_string(value);
                    text = s;
                    g_free(s);
                }
                g_object_unref(value);
            } else {
                text = std::string("error: ") + (error != nullptr ? error->message : "");
                g_clear_error(&error);
            }
            (*cb)(text);
        },
        callback);
}

// Gives an empty Element for serial 0, which the bridge reports when no numbered element encloses
// the target, and for an element removed in the meantime.
Element WebKitRenderer::bySerial(std::uint64_t serial) const {
    Element found;
    if (htmlView_ != nullptr && serial != 0) {
        VisitElements(htmlView_->root(), [&](const Element& e) {
            if (!found && e.serial() == serial) {
                found = e;
            }
        });
    }
    return found;
}

Element WebKitRenderer::behaviorElementAt(int x, int y) const {
    // The innermost box wins: later boxes in document order are nested or on top.
    for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it) {
        const Rect& r = it->rect;
        // Right and bottom edges are outside: a box from 10 to 20 contains x = 19 but not 20, so
        // adjoining boxes don't both match. Boxes reported only for being a widget have no
        // behaviour and are passed over.
        if (it->behavior && x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            return bySerial(it->serial);
        }
    }
    return Element();
}

// Knows only what the page last reported, namely elements with a behaviour and widgets. Other
// elements have no box, and after loadPage none has one until the next report.
std::optional<Rect> WebKitRenderer::boxOf(const Element& element) const {
    for (const Box& box : boxes_) {
        if (box.serial == element.serial()) {
            return box.rect;
        }
    }
    return std::nullopt;
}

void WebKitRenderer::pageMessage(const std::string& json) {
    Json::Value m;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // Text that doesn't parse, or isn't an object, is dropped before it is counted or changes
    // anything.
    if (!reader->parse(json.data(), json.data() + json.size(), &m, &errors) || !m.isObject()) {
        return;
    }
    pageMessages_++;
    const std::string kind = m.get("k", "").asString();
    if (kind == "boxes") {
        // Each report lists all boxes, so it replaces the old list. An entry holds serial, left,
        // top, right, bottom and the behaviour flag; the page rounds outwards, so 10.4 to 19.2
        // arrives as 10 to 20.
        boxes_.clear();
        for (const Json::Value& b : m["b"]) {
            if (b.isArray() && b.size() == 6) {
                boxes_.push_back(Box{b[0].asUInt64(),
                                     Rect{b[1].asInt(), b[2].asInt(), b[3].asInt(), b[4].asInt()},
                                     b[5].asInt() != 0});
            }
        }
        if (boxesChanged_) {
            boxesChanged_();
        }
        return;
    }
    // Input is posted to the window and applied when its loop dispatches it.
    auto input = std::make_unique<PageInput>();
    // Key messages carry no serial and so get 0.
    input->serial = m.get("s", 0).asUInt64();
    if (kind == "click") {
        input->kind = PageInput::Kind::Click;
    } else if (kind == "key") {
        input->kind = PageInput::Kind::Key;
        // The type is 0 for a press and 1 for a release. The modifiers add up 1 for Shift, 2 for
        // Ctrl and 4 for Alt, so Ctrl+Shift is 3; a release reports none.
        input->keyType = m.get("t", 0).asUInt();
        input->keyCode = m.get("c", 0).asUInt();
        input->modifiers = m.get("m", 0).asUInt();
    } else if (kind == "value") {
        input->kind = PageInput::Kind::Value;
        input->text = m.get("v", "").asString();
    } else if (kind == "focus") {
        input->kind = PageInput::Kind::Focus;
    } else {
        return;
    }
    // Ownership of the input passes on here. Posting keeps handlers from running inside WebKit's
    // signal, where they could change the page or destroy this renderer.
    PostPageInput(window_, std::move(input));
}

}  // namespace tvl::ui
