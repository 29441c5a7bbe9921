// Windows on the GTK back end with the WebKit renderer, under a private X server. One binary so
// that every window shares one web process. Waits are on events, bounded; screenshots of the
// whole screen go to TVL_SCREENSHOT_DIR.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <json/json.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "client/ui/framework/window.h"
#include "client/ui/gtk/gtk_backend.h"
#include "client/ui/gtk/gtk_tray.h"
#include "tests/ui/test_support.h"
#include "tests/ui_gtk/display_support.h"
#include "tests/ui_gtk/private_display.h"

// After our headers: Xlib defines None and Status as macros (only its event structures are used).
#include <gdk/gdkx.h>
#include <gtk/gtkx.h>
#undef None
#undef Status

namespace tvl::ui::testing {
namespace {

// The tests lean on the numbers in this markup. "go" covers 100..220 by 100..140, so its middle is
// (160, 120) in the page. "web" starts at (400, 100) with 300 x 200, the first place the embedded
// view is expected at. "code" takes digits, four at most, so typing "1a2b345" leaves "1234". The
// !important on .hide is what lets that class beat the inline "display: block" of "web".
const char* const kPage = R"(<html><head><title>测试</title><style>
body { margin: 0; font: 16px "Noto Sans CJK SC", sans-serif; background: #f4f6fa; }
.strip { height: 40px; background: #2b6cd4; color: white; }
#close { position: absolute; right: 10px; top: 8px; color: white; }
#go { position: absolute; left: 100px; top: 100px; width: 120px; height: 40px; }
#code { position: absolute; left: 100px; top: 160px; }
.success { color: green; } .hide { display: none !important; }
</style></head><body>
<div class=strip>标题栏</div><a id=close href="#">x</a>
<button id=go>登录</button><input id=code filter="0~9" maxlength=4>
<p id=msg class="text_info hide">消息</p><ul id=list><li>一</li></ul><p id=gone>gone</p>
<span id=title>旧</span>
<widget id=web type=webbrowser style="position: absolute; left: 400px; top: 100px; width: 300px; height: 200px; display: block"></widget>
</body></html>)";

// FindWindowClass's result is dereferenced at once, so `cls` has to be a class name it knows. The
// pack is handed on as a pointer; the tests declare the pack before the window, so that the window
// is destroyed first even when an ASSERT leaves the test early.
class PageWindow : public Window {
public:
    PageWindow(WindowSystem& system, const CXMLDocument* pack, std::string_view cls)
        : Window(system, *FindWindowClass(cls), nullptr, pack) {}
    // One (target id, event, reason) entry per behaviour event, in order of arrival. Nothing here
    // clears it, so a test that indexes it from 0 counts from the creation of its window. A target
    // without an id is recorded with "".
    std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t>> events;

protected:
    // Returns false after recording, so this override claims nothing. The click test counts on a
    // single click coming through here twice for the same target, first as kButtonPressSinking and
    // then as kButtonPressHandled.
    bool OnBehavior(const Element&, const Element& target, std::uint32_t event,
                    std::uint32_t reason) override {
        events.emplace_back(target.attributeOr("id", ""), event, reason);
        return false;
    }
};

// Member order matters: the backend is built on the loop, the window system on the backend and the
// pack on `bytes`. Members are built from top to bottom and destroyed in reverse, so each one
// outlives what was made from it. Building it needs GTK to be initialised, which is why main
// creates it inside the callback that runs after gtk_init.
struct Shared {
    platform::MessageLoop loop;
    GtkWindowBackend backend{loop};
    WindowSystem system{backend};
    std::string bytes = BuildPack({{"index.html", kPage}, {"login.html", kPage}});
    CXMLDocument pack = CXMLDocument::FromBytes(Bytes(bytes));
};

// Points at main's local while RUN_ALL_TESTS runs and is null before and after. Tests and helpers
// use it unchecked, so it must not be touched from static initialisers or from code that runs
// outside a test.
Shared* shared = nullptr;

// The reader parses a begin/end pointer range, and newCharReader hands over ownership, hence the
// unique_ptr. The input here is what Eval returns, the JSON text of a page script's result.
Json::Value ParseJson(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    reader->parse(text.data(), text.data() + text.size(), &v, &errors);
    return v;
}

std::string Compact(const Json::Value& v) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, v);
}

// An HTTP server on 127.0.0.1 answering GETs with fixed pages (404 otherwise) on worker
// threads; it counts every connection, so a test can tell that nothing reached it.
class LoopbackServer {
public:
    explicit LoopbackServer(std::map<std::string, std::string> pages = {})
        : pages_(std::move(pages)) {
        // At most four connections are served at once, each on a pool thread. Accepting happens on
        // the main context, so a client gets an answer only while the test runs that context, as
        // WaitFor and SettlePaint do.
        service_ = G_THREADED_SOCKET_SERVICE(g_threaded_socket_service_new(4));
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        // Port 0 lets the system pick a free port, so parallel runs don't collide. The port really
        // taken comes back in `bound` and is what url() puts into its addresses.
        GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
        GSocketAddress* bound = nullptr;
        EXPECT_TRUE(g_socket_listener_add_address(G_SOCKET_LISTENER(service_), any,
                                                  G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP,
                                                  nullptr, &bound, nullptr));
        if (bound != nullptr) {
            port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
            g_object_unref(bound);
        }
        g_object_unref(any);
        g_object_unref(loopback);
        // The handler is connected before the service starts, so no connection can be accepted
        // without it. It gets `this` as plain data, which is why the destructor waits for running
        // handlers.
        g_signal_connect(service_, "run", G_CALLBACK(&LoopbackServer::Serve), this);
        g_socket_service_start(G_SOCKET_SERVICE(service_));
    }
    ~LoopbackServer() {
        // Accepting ends before the wait below, so that active_ can run down to 0 instead of being
        // pushed up by new clients. The wait itself is bounded at 10 s, longer than the 5 s after
        // which a silent connection's read gives up.
        g_socket_service_stop(G_SOCKET_SERVICE(service_));
        g_socket_listener_close(G_SOCKET_LISTENER(service_));
        // Connections still served hold `this`: wait for them (each read times out after 5 s).
        std::unique_lock lock(mutex_);
        done_.wait_for(lock, std::chrono::seconds(10), [this] { return active_ == 0; });
        lock.unlock();
        g_object_unref(service_);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int connections() const { return connections_; }
    // Returns a copy made under the mutex, because pool threads may append while the test looks at
    // the result.
    std::vector<std::string> paths() const {
        const std::lock_guard lock(mutex_);
        return paths_;
    }

private:
    // Runs on a pool thread, once per connection: read the request head, answer one request,
    // close. It must not use gtest assertions' results or GTK; what the test learns comes through
    // connections_ and paths_.
    static gboolean Serve(GThreadedSocketService*, GSocketConnection* connection, GObject*,
                          gpointer data) {
        auto* self = static_cast<LoopbackServer*>(data);
        {
            const std::lock_guard lock(self->mutex_);
            ++self->active_;
        }
        // Counted before anything is read, so a client that connects and sends nothing still shows
        // up in connections(). The test that expects no traffic depends on this.
        ++self->connections_;
        g_socket_set_timeout(g_socket_connection_get_socket(connection), 5);
        GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
        std::string head;
        char buffer[2048];
        // Searches the whole collected head each time, so an end marker split over two reads is
        // still found. The size is checked before a read, so the head can grow past 65536 by less
        // than one buffer. End of stream, an error or the 5 s time-out all give n <= 0 and end the
        // loop.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            const gssize n = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr);
            if (n <= 0) {
                break;
            }
            head.append(buffer, static_cast<std::size_t>(n));
        }
        // Takes the text between the first two spaces. For "GET /portal.html HTTP/1.1" these are
        // at 3 and 16, so substr(4, 12) gives "/portal.html". The path must match a key of pages_
        // exactly, query string included. With fewer than two spaces there is no answer and no
        // entry in paths_, just the close.
        const auto first = head.find(' ');
        const auto second = first == std::string::npos ? first : head.find(' ', first + 1);
        if (second != std::string::npos) {
            const std::string path = head.substr(first + 1, second - first - 1);
            const auto page = self->pages_.find(path);
            const bool found = page != self->pages_.end();
            const std::string body = found ? page->second : "";
            // Content-Length is the body's size in bytes, which is what HTTP wants for UTF-8 text
            // with Chinese characters. An unknown path gets a 404 with an empty body and a length
            // of 0. "Connection: close" fits the handler, which reads a single request per
            // connection.
            const std::string response =
                std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(connection)),
                                      response.data(), response.size(), nullptr, nullptr, nullptr);
            const std::lock_guard lock(self->mutex_);
            self->paths_.push_back(path);
        }
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
        {
            // The count changes under the same mutex the destructor's wait checks it with, so the
            // wait cannot check the old value and then miss the wake-up. This is also reached
            // after a failed read or a malformed request, so such a connection cannot keep active_
            // above 0.
            const std::lock_guard lock(self->mutex_);
            --self->active_;
        }
        self->done_.notify_all();
        // TRUE ends the emission of "run": the connection has been dealt with and no further
        // handler needs to see it.
        return TRUE;
    }

    // Const, so the pool threads can look pages up without taking the mutex.
    const std::map<std::string, std::string> pages_;
    GThreadedSocketService* service_ = nullptr;
    guint16 port_ = 0;
    std::atomic<int> connections_{0};
    // Guards active_ and paths_, which the pool threads change. It is mutable so that the const
    // paths() can lock it. connections_ is atomic instead and needs no lock.
    mutable std::mutex mutex_;
    std::condition_variable done_;
    int active_ = 0;
    std::vector<std::string> paths_;
};

// A pack of the shipped style sheet and pictures with `pages` (name, markup) beside them.
std::string StyledPack(std::initializer_list<std::pair<std::string, std::string>> pages) {
    // Reads the real pack, so the tests show the style sheet and pictures that ship rather than
    // copies kept for testing. A file missing there fails the test by name and is left out, and
    // the remaining ones are still built into the new pack.
    const CXMLDocument shipped{std::filesystem::path(TVL_UI_PACK_FILE)};
    EXPECT_TRUE(shipped.isOpen());
    PackBuilder builder;
    // A page can use just these files and its own markup; another picture has to be added here
    // first. The tests that show the gallery page wait for 6 different pictures, the number of
    // images listed.
    for (const char* path :
         {"style.css", "images/icons/logo.png", "images/icons/close.png", "images/icons/min.png",
          "images/icons/menu.png", "images/icons/wifi.png", "images/icons/check.png"}) {
        const auto bytes = shipped.Lookup(path);
        EXPECT_TRUE(bytes.has_value()) << path;
        if (bytes.has_value()) {
            builder.addFile(path, Text(*bytes));
        }
    }
    for (const auto& [name, markup] : pages) {
        builder.addFile(name, markup);
    }
    return builder.build();
}

// Opened in binary mode, so the markup goes into the pack byte for byte. A file that cannot be
// opened gives an empty string here, not a failure; the test using the page has to notice.
std::string GalleryPage() {
    std::ifstream in(TVL_GALLERY_PAGE, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The web view of a window's embedded page: the overlay's last child.
GtkWidget* EmbeddedView(platform::WindowId window) {
    GtkWidget* overlay = gtk_bin_get_child(GTK_BIN(shared->backend.gtkWindow(window)));
    GtkWidget* view = nullptr;
    // The list belongs to the caller and is freed below, but the widgets in it stay the overlay's,
    // so the returned view is borrowed and must not be unreferenced. The embedded page has to
    // exist already: before Navigate has added one, the last child is some other widget, or null
    // if there is none.
    GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
    for (GList* c = children; c != nullptr; c = c->next) {
        if (c->next == nullptr) {
            view = GTK_WIDGET(c->data);
        }
    }
    g_list_free(children);
    return view;
}

// Each test gets a fresh 950 x 600 window, while the backend, the window system and the pack are
// shared by all of them. `renderer` is borrowed from the backend and is fetched once the window
// has been created.
struct DisplayTest : ::testing::Test {
    PageWindow main{shared->system, &shared->pack, "tvlMain"};
    WebKitRenderer* renderer = nullptr;

    void SetUp() override {
        ASSERT_TRUE(main.Create(0, Rect{60, 60, 1010, 660}));
        main.native()->show();
        renderer = shared->backend.rendererOf(main.id());
        ASSERT_NE(renderer, nullptr);
        ASSERT_TRUE(WaitFor([&] { return renderer->isLoaded(); }));
        // A loaded page is not enough: element boxes reach the engine through the bridge some time
        // later. Waiting for one box here lets the tests call screenPointOf straight away.
        ASSERT_TRUE(
            WaitFor([&] { return renderer->boxOf(main.view()->findById("go")).has_value(); }));
    }
    void TearDown() override { main.Destroy(); }

    // Adds the window's corner to the middle of the box: with the window at (60, 60), "go" ends up
    // at (60 + 160, 60 + 120) = (220, 180). The result is in logical pixels, and the tests here
    // hand it to xdotool unscaled, so it fits a display scale of 1.
    Point screenPointOf(const char* id) {
        const auto box = renderer->boxOf(main.view()->findById(id));
        EXPECT_TRUE(box.has_value()) << id;
        const Rect r = main.native()->rect();
        return Point{r.left + (box->left + box->right) / 2, r.top + (box->top + box->bottom) / 2};
    }
};

TEST_F(DisplayTest, MirrorEqualsTheEngineDomAfterMutations) {
    HtmlView& view = *main.view();
    struct Step {
        const char* what;
        std::function<void()> apply;
    };
    // The steps build on each other and cannot be reordered freely: "replace" needs the element
    // "two" that "append" brought in, and a leftover of an early step would show in all later
    // comparisons. The "<b>" in the first step has to stay text; taken as markup it would add an
    // element and so a row.
    const Step steps[] = {
        {"set text", [&] { view.findById("title").setText("新标题 <b>"); }},
        {"append",
         [&] {
             view.findById("list").setHtml("<li id=two>二</li><li>三</li>",
                                           InsertMode::AppendAfterLast);
         }},
        {"replace",
         [&] { view.findById("two").setHtml("<b>二二</b>", InsertMode::ReplaceContent); }},
        {"class", [&] { view.findById("msg").setClass("text_info success"); }},
        {"disable", [&] { view.findById("go").setState(kStateDisabled, 0); }},
        {"detach", [&] { view.findById("gone").detach(); }},
        {"value", [&] { view.findById("code").setValue("42"); }},
        {"style", [&] { view.findById("title").setAttribute("style", "color: red"); }},
        {"remove attribute", [&] { view.findById("msg").removeAttribute("class"); }},
    };
    // [serial, tag, class, leaf text, value, disabled] of every element under the body.
    const std::string walk = R"(
        const out = [];
        document.body.querySelectorAll('*').forEach((e) => out.push([
          +e.getAttribute('data-tvl-id'), e.tagName.toLowerCase(), e.getAttribute('class') || '',
          e.children.length === 0 ? e.textContent : '',
          e.tagName === 'INPUT' ? e.value : '', !!e.disabled]));
        return out;)";
    // After each step, both trees are written out as rows and compared whole. No wait stands
    // between the change and the script, so this also checks that a change reaches the page before
    // a script sent after it.
    for (const Step& step : steps) {
        step.apply();
        Json::Value expected(Json::arrayValue);
        VisitElements(view.document().body(), [&](const Element& e) {
            // The page's querySelectorAll leaves the body itself out, so the engine's side must
            // skip it too. Rows are compared in order, which means VisitElements has to go through
            // the elements in document order.
            if (e == view.document().body()) {
                return;
            }
            // The six fields must be appended in the same order as in the page script above. A new
            // field has to go into both, with the same rule for empty values.
            Json::Value row(Json::arrayValue);
            row.append(Json::UInt64(e.serial()));
            row.append(std::string(e.tag()));
            row.append(e.attributeOr("class", ""));
            row.append(e.children().empty() && !e.isFormControl() ? e.text() : "");
            row.append(e.tag() == "input" ? e.value() : "");
            row.append((e.state() & kStateDisabled) != 0);
            expected.append(row);
        });
        EXPECT_EQ(Compact(ParseJson(Eval(*renderer, walk))), Compact(expected)) << step.what;
    }
    Screenshot(*renderer, "mirror_after_mutations");
}

TEST_F(DisplayTest, AClickOnTheScreenReachesTheRightElement) {
    const Point go = screenPointOf("go");
    ASSERT_TRUE(
        Xdo({"mousemove", "--sync", std::to_string(go.x), std::to_string(go.y), "click", "1"}));
    // One click gives two events, so waiting for both keeps the indexing below within the vector.
    ASSERT_TRUE(WaitFor([&] { return main.events.size() >= 2; }));
    EXPECT_EQ(main.events[0], std::make_tuple(std::string("go"), kButtonPressSinking, 0u));
    EXPECT_EQ(main.events[1], std::make_tuple(std::string("go"), kButtonPressHandled, 0u));
}

TEST_F(DisplayTest, TypedTextIsFilteredAndWrittenBack) {
    // The position is measured by the page itself and rounded there, so that asInt gets whole
    // numbers. It is relative to the page, hence the window's corner added below.
    const Json::Value box = ParseJson(
        Eval(*renderer,
             "const r = document.getElementById('code').getBoundingClientRect();"
             "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];"));
    const Rect r = main.native()->rect();
    const unsigned long xid = XidOf(GTK_WIDGET(shared->backend.gtkWindow(main.id())));
    // xdotool sends its keys to the window that holds the X input focus, so the window is given it
    // explicitly. The click afterwards puts the focus inside the page on the input, and the test
    // waits until the engine knows that too.
    ASSERT_TRUE(Xdo({"windowfocus", "--sync", std::to_string(xid)}));
    ASSERT_TRUE(Xdo({"mousemove", "--sync", std::to_string(r.left + box[0].asInt()),
                     std::to_string(r.top + box[1].asInt()), "click", "1"}));
    const Element input = main.view()->findById("code");
    ASSERT_TRUE(WaitFor([&] { return main.view()->focus() == input; }));
    // One key at a time, as a person types: each reaches the engine and its filtered value is
    // written back before the next.
    for (const char c : std::string("1a2b345")) {
        // The count is taken before the key is sent, so a quick message cannot be missed. Each key
        // has to bring two messages, including those the filter or the length limit refuses.
        const int messages = renderer->pageMessages();
        ASSERT_TRUE(Xdo({"type", std::string(1, c)}));
        ASSERT_TRUE(WaitFor([&] { return renderer->pageMessages() >= messages + 2; }));
        // Handles what is already queued without blocking. The empty script that follows is a
        // round trip to the page: once it returns, the value written back before it has been
        // applied, so the next key meets the filtered text.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        Eval(*renderer, "return 0;");
    }
    // "1a2b345" loses its letters and becomes "12345", and maxlength=4 cuts that to "1234".
    // Checked in the page first and then in the engine's DOM; the page is looked at once more at
    // the end, since a late write-back must not change it.
    EXPECT_EQ(Eval(*renderer, "return document.getElementById('code').value;"), "\"1234\"");
    ASSERT_TRUE(WaitFor([&] { return input.value() == "1234"; }));
    ASSERT_TRUE(WaitFor([&] {
        return Eval(*renderer, "return document.getElementById('code').value;") == "\"1234\"";
    }));
}

// Each piece of this markup would leave a trace if it took effect: the inline ones set the title
// to "pwned", the ones with an address open a connection to the server. So the test checks the
// title, the page's location and the connection count.
TEST_F(DisplayTest, InjectedMarkupRunsNothing) {
    const LoopbackServer server;
    main.view()->findById("list").setHtml(
        "<li><script>document.title='pwned'</script>"
        "<img src=x onerror=\"document.title='pwned'\">"
        "<a id=js href=\"javascript:document.title='pwned'\">js</a>"
        "<iframe srcdoc=\"<script>parent.document.title='pwned'</script>\"></iframe>"
        "<img src='" +
            server.url("/x.png") +
            "'>"
            "<script src='" +
            server.url("/s.js") +
            "'></script>"
            "<link rel=stylesheet href='" +
            server.url("/s.css") +
            "'>"
            "<iframe src='" +
            server.url("/frame.html") +
            "'></iframe>"
            "<a id=far href='" +
            server.url("/away.html") + "'>away</a></li>",
        InsertMode::AppendAfterLast);
    SettlePaint(*renderer);
    // Links do nothing until they are followed, so both are clicked by script: one would run code,
    // the other would navigate away from the pack's page.
    Eval(*renderer,
         "document.getElementById('js').click(); document.getElementById('far').click(); "
         "return 0;");
    SettlePaint(*renderer);
    EXPECT_EQ(Eval(*renderer, "return document.title;"), "\"测试\"");
    EXPECT_EQ(Eval(*renderer, "return location.href.startsWith('hsf://pack/');"), "true");
    // Loads are asynchronous: give them the frames of a full second's worth of paints.
    for (int frame = 0; frame < 60; ++frame) {
        SettlePaint(*renderer);
    }
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(DisplayTest, TheStripMovesTheWindowButNotLeftOfIt) {
    const Rect start = main.native()->rect();
    // x 39: the page's (its click reaches the bridge), no move.
    const std::string y = std::to_string(start.top + 10);
    const int messages = renderer->pageMessages();
    // A whole drag from x 39 to x 99 in one command, starting just outside the area that moves the
    // window. The message shows that the page got the mouse, and the window's left edge must still
    // be where it was.
    ASSERT_TRUE(Xdo({"mousemove", "--sync", std::to_string(start.left + 39), y, "mousedown", "1",
                     "mousemove", "--sync", std::to_string(start.left + 99), y, "mouseup", "1"}));
    ASSERT_TRUE(WaitFor([&] { return renderer->pageMessages() > messages; }));
    EXPECT_EQ(main.native()->rect().left, start.left);
    // x 100: the strip; the window follows the pointer once the press started the move.
    const int drags = shared->backend.movesStarted();
    ASSERT_TRUE(
        Xdo({"mousemove", "--sync", std::to_string(start.left + 100), y, "mousedown", "1"}));
    // The press and the motion are sent separately, with this wait between them: the pointer may
    // only go on once the backend has started the move, otherwise the window would not follow the
    // whole way.
    ASSERT_TRUE(WaitFor([&] { return shared->backend.movesStarted() > drags; }));
    ASSERT_TRUE(Xdo({"mousemove", "--sync", std::to_string(start.left + 150),
                     std::to_string(start.top + 40), "mouseup", "1"}));
    ASSERT_TRUE(WaitFor([&] { return main.native()->rect().left != start.left; }, 10));
    SettlePaint(*renderer);
    // The pointer went from (100, 10) to (150, 40) relative to the window's old corner, so the
    // window must have moved by exactly 50 and 30. The wait above ends at the first change of the
    // left edge; settling the paint gives the last step time to arrive.
    EXPECT_EQ(main.native()->rect().left, start.left + 50);
    EXPECT_EQ(main.native()->rect().top, start.top + 30);
    Screenshot(*renderer, "strip_drag");
}

TEST_F(DisplayTest, AKilledWebProcessGivesThePageBackFromTheDom) {
    // The new text exists just in the engine's DOM, since the pack's markup has another title.
    // Finding it after the reload therefore shows that the page was rebuilt from the DOM and not
    // read from the pack again.
    main.view()->findById("title").setText("保留");
    EXPECT_EQ(Eval(*renderer, "return document.getElementById('title').textContent;"), "\"保留\"");
    const int loads = renderer->loads();
    webkit_web_view_terminate_web_process(renderer->webView());
    ASSERT_TRUE(WaitFor([&] { return renderer->loads() > loads; }));
    EXPECT_EQ(Eval(*renderer, "return document.getElementById('title').textContent;"), "\"保留\"");
    // The bridge is back too: boxes come again and a click still arrives.
    ASSERT_TRUE(WaitFor([&] { return renderer->boxOf(main.view()->findById("go")).has_value(); }));
    const Point go = screenPointOf("go");
    ASSERT_TRUE(
        Xdo({"mousemove", "--sync", std::to_string(go.x), std::to_string(go.y), "click", "1"}));
    ASSERT_TRUE(WaitFor([&] { return main.events.size() >= 2; }));
}

TEST_F(DisplayTest, TheEmbeddedPageFollowsItsWidget) {
    const Element web = main.view()->findById("web");
    // A file address is refused at the call itself, whereas the http address below is accepted
    // although nothing answers there. What matters for the rest of the test is that a view exists,
    // not what it shows.
    EXPECT_FALSE(main.Navigate(web, "file:///etc/passwd"));
    ASSERT_TRUE(main.Navigate(web, "http://127.0.0.1:9/"));  // refused: an error page is enough
    auto* page = main.webPageOf(web);
    ASSERT_NE(page, nullptr);
    GtkWidget* overlay = gtk_bin_get_child(GTK_BIN(shared->backend.gtkWindow(main.id())));
    // Returns visibility, position in the overlay and size, looked up afresh at each call. The
    // tests wait on it because a change in the DOM takes effect after the page has laid itself out
    // and reported the new box. In the first case it goes from the markup's style to (true, 400,
    // 100, 300, 200).
    auto allocation = [&] {
        GtkWidget* view = nullptr;
        GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
        for (GList* c = children; c != nullptr; c = c->next) {
            if (c->next == nullptr) {
                view = GTK_WIDGET(c->data);  // the overlay child, added last
            }
        }
        g_list_free(children);
        // Overlay children have windows of their own: their place is where 0,0 lands.
        int x = 0;
        int y = 0;
        gtk_widget_translate_coordinates(view, overlay, 0, 0, &x, &y);
        return std::make_tuple(gtk_widget_get_visible(view) != FALSE, x, y,
                               gtk_widget_get_allocated_width(view),
                               gtk_widget_get_allocated_height(view));
    };
    ASSERT_TRUE(WaitFor([&] { return allocation() == std::make_tuple(true, 400, 100, 300, 200); }));
    web.setAttribute("style",
                     "position: absolute; left: 300px; top: 150px; width: 320px; "
                     "height: 180px; display: block");
    ASSERT_TRUE(WaitFor([&] { return allocation() == std::make_tuple(true, 300, 150, 320, 180); }));
    web.setClass("hide");
    // Just the visibility is checked: a hidden view's place and size have no meaning here. The
    // widget's inline style still says "display: block" at this point, and the class hides it all
    // the same.
    ASSERT_TRUE(WaitFor([&] { return !std::get<0>(allocation()); }));
}

// The speed-test window: the common look around a "webbrowser" widget.
const char* const kSpeedTestPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8">
<title>网络测速</title><link rel="stylesheet" href="style.css"><style>
.body { padding: var(--s3) var(--s4); }
#speed { display: block; height: 240px; border: 1px solid var(--line);
         border-radius: var(--radius-card); overflow: hidden; }
</style></head><body>
<div class="caption"><h1>网络测速</h1>
  <div class="tools"><a id="close" class="iconbtn close icon-close" href="#"></a></div></div>
<div class="body"><widget id="speed" type="webbrowser"></widget>
<p class="text_info">测速页面由测速服务器提供。</p></div>
</body></html>)";

// A portal page whose first script fails and whose second one asks for a dialog.
const char* const kPortalPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8">
<title>portal</title><style>
body { margin: 0; height: 100vh; display: flex; flex-direction: column; align-items: center;
       justify-content: center; background: #e8f0fd; color: #1f2329;
       font: 16px "Noto Sans CJK SC", sans-serif; }
h2 { margin: 0 0 8px; color: #1f6fe5; font-size: 20px; }
</style></head><body><h2>测速服务器</h2><p id="state">等待脚本</p>
<script>notDefinedAnywhere();</script>
<script>alert('对话框'); document.getElementById('state').textContent =
  '下载 42.0 Mbps · 上传 12.5 Mbps'; document.title = 'running';</script>
</body></html>)";

TEST(EmbeddedPageTest, AScriptErrorStopsNothingAndThePagePaints) {
    // Declared first and so destroyed last: the window and its embedded page are gone before the
    // server closes.
    const LoopbackServer server(std::map<std::string, std::string>{{"/portal.html", kPortalPage}});
    const std::string bytes = StyledPack({{"cesu.html", kSpeedTestPage}});
    const CXMLDocument pack = CXMLDocument::FromBytes(Bytes(bytes));
    PageWindow speed(shared->system, &pack, "tvlCeSu");
    ASSERT_TRUE(speed.Create(0, Rect{60, 60, 680, 440}));
    speed.native()->show();
    WebKitRenderer* renderer = shared->backend.rendererOf(speed.id());
    ASSERT_TRUE(WaitFor([&] { return renderer->isLoaded(); }));
    const Element widget = speed.view()->findById("speed");
    ASSERT_TRUE(WaitFor([&] { return renderer->boxOf(widget).has_value(); }));
    ASSERT_TRUE(speed.Navigate(widget, server.url("/portal.html")));
    auto* view = WEBKIT_WEB_VIEW(EmbeddedView(speed.id()));
    // The script after the failing one ran, and its dialog neither showed nor blocked it.
    ASSERT_TRUE(
        WaitFor([&] { return g_strcmp0(webkit_web_view_get_title(view), "running") == 0; }));
    // Exact equality: the page was asked for once, and no other path was requested.
    EXPECT_EQ(server.paths(), std::vector<std::string>{"/portal.html"});
    ASSERT_TRUE(WaitFor([&] { return Eval(*renderer, kPicturesDecoded) != "-1"; }, 20));
    Screenshot(*renderer, "embedded_page");
    speed.Destroy();
}

// A menu over its owner, in the common look (the title menu's four items).
const char* const kTitleMenuPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8">
<title>菜单</title><link rel="stylesheet" href="style.css"><style>
body { margin: 0; height: 142px; box-sizing: border-box; padding: var(--s1) 0;
       border: 1px solid var(--line); background: var(--bg); }
.item { display: flex; align-items: center; height: 32px; padding: 0 var(--s3);
        color: var(--text); text-decoration: none; }
.item:hover { background: var(--brand-tint); }
.check { width: 16px; height: 16px; margin-left: auto;
         background: url(images/icons/check.png) no-repeat center; background-size: 16px 16px; }
</style></head><body>
<a class="item" id="autorun" href="#">开机自动启动<span id="autoruncheck" class="check show"></span></a>
<a class="item" id="about" href="#">关于</a>
<a class="item" id="help" href="#">帮助</a>
<a class="item" id="changeuser" href="#">切换账号</a>
</body></html>)";

TEST(MenuTest, ATitleMenuOverItsOwner) {
    const std::string bytes =
        StyledPack({{"about.html", GalleryPage()}, {"titlemenu.html", kTitleMenuPage}});
    const CXMLDocument pack = CXMLDocument::FromBytes(Bytes(bytes));
    PageWindow owner(shared->system, &pack, "tvlAbout");
    ASSERT_TRUE(owner.Create(0, Rect{10, 10, 630, 390}));
    owner.native()->show();
    WebKitRenderer* ownerRenderer = shared->backend.rendererOf(owner.id());
    ASSERT_TRUE(WaitFor([&] { return ownerRenderer->isLoaded(); }));
    ASSERT_TRUE(WaitFor([&] { return Eval(*ownerRenderer, kPicturesDecoded) == "6"; }, 20));
    // Below the owner's menu button, as the title menu opens.
    PageWindow menu(shared->system, &pack, "tvlTitleMenu");
    // The rectangle is 180 x 142, and 142 is the height the menu page gives its body, so the menu
    // is neither cut off nor padded out. Its left and top put it inside the owner, whose window
    // covers 10..630 by 10..390.
    ASSERT_TRUE(menu.Create(owner.id(), Rect{440, 50, 620, 192}));
    menu.native()->show();
    WebKitRenderer* renderer = shared->backend.rendererOf(menu.id());
    ASSERT_TRUE(WaitFor([&] { return renderer->isLoaded(); }));
    // The check mark is the only background picture this page uses, hence 1, while the owner's
    // gallery page has 6.
    ASSERT_TRUE(WaitFor([&] { return Eval(*renderer, kPicturesDecoded) == "1"; }, 20));
    Screenshot(*renderer, "title_menu");
    // Showing the menu and taking the screenshot must not have closed it. It is destroyed before
    // its owner.
    EXPECT_TRUE(menu.isAlive());
    menu.Destroy();
    owner.Destroy();
}

// A StatusNotifierWatcher of our own on the private session bus: it takes registrations and says
// a host is there, as a desktop panel's would.
class TestWatcher {
public:
    TestWatcher() {
        info_ = g_dbus_node_info_new_for_xml(kXml, nullptr);
        // Asynchronous: both callbacks come later, while the default context runs. The bus
        // callback runs before the name is requested, so the object is already registered when
        // `owned` turns true, and whoever finds the name can call it at once.
        owner_ = g_bus_own_name(
            G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
            +[](GDBusConnection* bus, const gchar*, gpointer self) {
                auto* w = static_cast<TestWatcher*>(self);
                static const GDBusInterfaceVTable vtable{
                    &TestWatcher::Call, &TestWatcher::Get, nullptr, {}};
                w->object_ = g_dbus_connection_register_object(bus, "/StatusNotifierWatcher",
                                                               w->info_->interfaces[0], &vtable, w,
                                                               nullptr, nullptr);
            },
            +[](GDBusConnection*, const gchar*, gpointer self) {
                static_cast<TestWatcher*>(self)->owned = true;
            },
            nullptr, this, nullptr);
    }
    ~TestWatcher() {
        g_bus_unown_name(owner_);
        g_dbus_node_info_unref(info_);
    }
    bool owned = false;
    struct Item {
        std::string bus;  // the registering connection
        std::string path;
    };
    std::vector<Item> items;

private:
    static constexpr const char* kXml = R"(<node><interface name="org.kde.StatusNotifierWatcher">
        <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
        <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
        <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
        <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
        <property name="ProtocolVersion" type="i" access="read"/>
        </interface></node>)";
    static void Call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                     const gchar* method, GVariant* args, GDBusMethodInvocation* call,
                     gpointer self) {
        if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
            const gchar* item = nullptr;
            g_variant_get(args, "(&s)", &item);
            // An item names its object path, or its bus name when it uses the default path.
            const bool isPath = item[0] == '/';
            static_cast<TestWatcher*>(self)->items.push_back(
                {isPath ? sender : item, isPath ? item : "/StatusNotifierItem"});
        }
        // Each method gets an empty reply, the host registration included, since a caller without
        // one would wait until its call timed out.
        g_dbus_method_invocation_return_value(call, nullptr);
    }
    // The types returned must be those declared in kXml: a boolean, an int32 and, for the
    // remaining property, an array of strings, which stays empty even after items have registered.
    static GVariant* Get(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                         const gchar* name, GError**, gpointer) {
        if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) {
            return g_variant_new_boolean(TRUE);
        }
        if (g_strcmp0(name, "ProtocolVersion") == 0) {
            return g_variant_new_int32(0);
        }
        return g_variant_new_strv(nullptr, 0);
    }
    GDBusNodeInfo* info_ = nullptr;
    guint owner_ = 0;
    guint object_ = 0;
};

// A D-Bus call answered by this process itself (the tray's item lives on this thread's
// context): asynchronous, waited for while the context runs. Null on failure.
GVariant* CallOnBus(const TestWatcher::Item& item, const char* interface, const char* method,
                    GVariant* args) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    struct Reply {
        GVariant* value = nullptr;
        bool done = false;
    } reply;
    // A blocking call would hold up the very thread that has to answer it. The callback writes
    // into the local `reply`, so this function must not return before it has run: the call gives
    // up after 5 s, inside the 10 s wait. A floating `args` is consumed by the call; the caller
    // owns the returned value and has to unreference it.
    g_dbus_connection_call(
        bus, item.bus.c_str(), item.path.c_str(), interface, method, args, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* r = static_cast<Reply*>(data);
            r->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            r->done = true;
        },
        &reply);
    EXPECT_TRUE(WaitFor([&] { return reply.done; }, 10));  // the call's 5 s bound comes first
    g_object_unref(bus);
    return reply.value;
}

// A string property of the StatusNotifierItem as a panel reads it ("" when missing).
std::string ItemProperty(const TestWatcher::Item& item, const char* name) {
    GVariant* reply = CallOnBus(item, "org.freedesktop.DBus.Properties", "Get",
                                g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (reply == nullptr) {
        return "";
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::string text;
    // The menu's address is an object path and not a plain string, so both types are accepted.
    // g_variant_get_string would reject other types, hence the check; they give "" like a missing
    // property.
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
        g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) {
        text = g_variant_get_string(value, nullptr);
    }
    g_variant_unref(value);
    g_variant_unref(reply);
    return text;
}

// The labels of an exported menu layout node "(ia{sv}av)" and of everything below it.
void CollectLabels(GVariant* node, std::vector<std::string>& labels) {
    gint32 id = 0;
    GVariant* properties = nullptr;
    GVariant* children = nullptr;
    g_variant_get(node, "(i@a{sv}@av)", &id, &properties, &children);
    const gchar* label = nullptr;
    if (g_variant_lookup(properties, "label", "&s", &label)) {
        labels.emplace_back(label);
    }
    GVariantIter it;
    g_variant_iter_init(&it, children);
    // Each child is wrapped in a variant, as the "av" in the layout's type says, so it has to be
    // unwrapped before it can be read as a node. Both the wrapper and its content are references
    // of our own and are released in turn.
    while (GVariant* child = g_variant_iter_next_value(&it)) {
        GVariant* inner = g_variant_get_variant(child);
        CollectLabels(inner, labels);
        g_variant_unref(inner);
        g_variant_unref(child);
    }
    g_variant_unref(properties);
    g_variant_unref(children);
}

// The labels of the item's menu as the panel gets them over the bus.
std::vector<std::string> MenuLabels(const TestWatcher::Item& item) {
    const TestWatcher::Item menu{item.bus, ItemProperty(item, "Menu")};
    std::vector<std::string> labels;
    if (menu.path.empty()) {
        return labels;
    }
    // Asks for the layout below item 0, the root, with -1 for all levels and an empty list for all
    // properties. The menu object lives on the same connection as the item, at the path its "Menu"
    // property gives.
    GVariant* reply = CallOnBus(menu, "com.canonical.dbusmenu", "GetLayout",
                                g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (reply == nullptr) {
        return labels;
    }
    guint32 revision = 0;
    GVariant* layout = nullptr;
    g_variant_get(reply, "(u@(ia{sv}av))", &revision, &layout);
    CollectLabels(layout, labels);
    g_variant_unref(layout);
    g_variant_unref(reply);
    return labels;
}

TEST(TrayTest, TheChooserFollowsTheWatcherOnTheSessionBus) {
    // Clears an override inherited from the environment, which would decide the kind of tray
    // before the watcher is even looked for. The first part also needs a session bus without a
    // watcher, hence the assertion that follows.
    unsetenv(kTrayOverrideVariable);
    ASSERT_FALSE(StatusNotifierWatcherOnBus());
    {
        // No watcher: a status icon on X11, not shown while the screen has no notification area.
        auto tray = MakeTray(0, platform::kWmUser + 7, 101, TVL_TRAY_THEME_DIR);
        EXPECT_EQ(tray->kind(), TrayKind::StatusIcon);
        EXPECT_FALSE(tray->shown());
        tray->setPicture(103);
        EXPECT_EQ(tray->picture(), 103);
    }
    TestWatcher watcher;
    // Taking the name is asynchronous; a tray made earlier could still find no watcher and become
    // a status icon.
    ASSERT_TRUE(WaitFor([&] { return watcher.owned; }));
    ASSERT_TRUE(StatusNotifierWatcherOnBus());
    {
        // A watcher: the AppIndicator registers with it and is then shown.
        auto tray = MakeTray(0, platform::kWmUser + 7, 101, TVL_TRAY_THEME_DIR);
        EXPECT_EQ(tray->kind(), TrayKind::AppIndicator);
        int shown = 0;
        // Registration with the watcher runs over the bus, so the tray counts as shown only some
        // time later. The first entry's action counts its runs: the secondary activation below
        // must raise `shown` from 0 to 1.
        tray->setMenu({{"显示主界面", [&] { ++shown; }}, {"退出", [] {}}}, 0);
        ASSERT_TRUE(WaitFor([&] { return tray->shown(); }, 10));
        ASSERT_EQ(watcher.items.size(), 1u);
        const TestWatcher::Item item = watcher.items[0];
        // What the panel reads: the picture's icon from our theme, the menu's items.
        EXPECT_EQ(ItemProperty(item, "IconName"), "tavrinwifi-101");
        EXPECT_EQ(ItemProperty(item, "IconThemePath"), TVL_TRAY_THEME_DIR);
        EXPECT_EQ(MenuLabels(item), (std::vector<std::string>{"显示主界面", "退出"}));
        tray->setPicture(102);
        EXPECT_EQ(tray->picture(), 102);
        // The icon's name ends in the picture's number, so changing 101 to 102 must show in the
        // property the panel reads, not merely in picture().
        EXPECT_EQ(ItemProperty(item, "IconName"), "tavrinwifi-102");
        // A middle click on the icon: the panel asks for the secondary activation.
        GVariant* done = CallOnBus(item, "org.kde.StatusNotifierItem", "SecondaryActivate",
                                   g_variant_new("(ii)", 0, 0));
        ASSERT_NE(done, nullptr);
        g_variant_unref(done);
        EXPECT_TRUE(WaitFor([&] { return shown == 1; }, 10));
        tray->remove();
        EXPECT_FALSE(tray->shown());
    }
    // The override wins over the watcher.
    for (const auto& [value, kind] :
         {std::pair{"none", TrayKind::None}, std::pair{"statusicon", TrayKind::StatusIcon}}) {
        setenv(kTrayOverrideVariable, value, 1);
        EXPECT_EQ(MakeTray(0, platform::kWmUser + 7, 101, TVL_TRAY_THEME_DIR)->kind(), kind)
            << value;
    }
    unsetenv(kTrayOverrideVariable);
}

// A notification area of the test's own (the system tray protocol over XEmbed): it owns the tray
// selection of screen 0 and docks every icon that asks into the socket of a small window.
class TestTrayManager {
public:
    TestTrayManager() {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window_), 48, 48);
        gtk_window_move(GTK_WINDOW(window_), 1200, 720);
        socket_ = gtk_socket_new();
        gtk_container_add(GTK_CONTAINER(window_), socket_);
        // Showing realises the window and the socket: the GdkWindow used below exists only from
        // then on, and the socket can take in an icon's window.
        gtk_widget_show_all(window_);
        GdkWindow* own = gtk_widget_get_window(window_);
        opcode_ = gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(own),
                                                        "_NET_SYSTEM_TRAY_OPCODE");
        // The filter is in place before the selection is taken, since an icon may send its request
        // as soon as there is an owner. The test creates this object before the tray, so the icon
        // finds the owner when it looks.
        gdk_window_add_filter(own, &TestTrayManager::Filter, this);
        owned = gdk_selection_owner_set(own, gdk_atom_intern("_NET_SYSTEM_TRAY_S0", FALSE),
                                        GDK_CURRENT_TIME, TRUE) != FALSE;
    }
    ~TestTrayManager() {
        // Removed while the GdkWindow still exists; destroying the widget takes that window with
        // it.
        gdk_window_remove_filter(gtk_widget_get_window(window_), &TestTrayManager::Filter, this);
        gtk_widget_destroy(window_);
    }
    TestTrayManager(const TestTrayManager&) = delete;
    TestTrayManager& operator=(const TestTrayManager&) = delete;

    bool owned = false;
    int docks = 0;
    // True once the docked icon's window is on the screen with a size.
    bool iconShown() const {
        GdkWindow* plug = gtk_socket_get_plug_window(GTK_SOCKET(socket_));
        // A plug that is still 1 pixel wide has not been given its real size yet, and a click
        // aimed at it could miss the icon.
        return plug != nullptr && gdk_window_is_viewable(plug) && gdk_window_get_width(plug) > 1;
    }
    // The middle of the docked icon, on the screen.
    Point iconCentre() const {
        // Half the socket's size is added to its place on the screen. A 48 x 48 socket at (1200,
        // 720) gives (1224, 744).
        int x = 0;
        int y = 0;
        gdk_window_get_origin(gtk_widget_get_window(socket_), &x, &y);
        return Point{x + gtk_widget_get_allocated_width(socket_) / 2,
                     y + gtk_widget_get_allocated_height(socket_) / 2};
    }

private:
    static GdkFilterReturn Filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
        auto* m = static_cast<TestTrayManager*>(self);
        const auto* e = static_cast<const XEvent*>(xevent);
        constexpr long kRequestDock = 0;
        // The event type is checked first, because the client message fields of the union are
        // valid for that type alone. In a dock request, l[1] holds the opcode 0 and l[2] the
        // icon's X window, which the socket then embeds. ::Window is Xlib's type, not the
        // framework's class. A dock request ends here; other events go on to GTK.
        if (e->type == ClientMessage && e->xclient.message_type == m->opcode_ &&
            e->xclient.data.l[1] == kRequestDock) {
            gtk_socket_add_id(GTK_SOCKET(m->socket_), static_cast<::Window>(e->xclient.data.l[2]));
            ++m->docks;
            return GDK_FILTER_REMOVE;
        }
        return GDK_FILTER_CONTINUE;
    }

    GtkWidget* window_ = nullptr;
    GtkWidget* socket_ = nullptr;
    Atom opcode_ = 0;
};

// A window that records the messages the framework passes on (the tray's callback message).
class RecordingWindow : public PageWindow {
public:
    using PageWindow::PageWindow;
    std::vector<std::tuple<std::uint32_t, std::uintptr_t, std::intptr_t>> messages;

protected:
    // Records the message and returns 0 without calling the base class, so nothing of the base's
    // own handling takes place in such a window.
    std::intptr_t OnMessage(platform::Message& msg) override {
        messages.emplace_back(msg.id, msg.wParam, msg.lParam);
        return 0;
    }
};

TEST(TrayTest, AStatusIconInANotificationAreaPostsTheCallbackMessage) {
    TestTrayManager area;
    ASSERT_TRUE(area.owned);
    RecordingWindow owner(shared->system, &shared->pack, "tvlAbout");
    ASSERT_TRUE(owner.Create(0, Rect{100, 100, 400, 300}));
    // Set just around MakeTray, which makes the choice, so that it cannot leak into later tests. A
    // failure further down then needs no cleaning up either.
    setenv(kTrayOverrideVariable, "statusicon", 1);
    auto tray = MakeTray(owner.id(), platform::kWmUser + 7, 101, TVL_TRAY_THEME_DIR);
    unsetenv(kTrayOverrideVariable);
    ASSERT_EQ(tray->kind(), TrayKind::StatusIcon);
    // It docks, and then says it is shown.
    ASSERT_TRUE(WaitFor([&] { return tray->shown(); }, 10));
    EXPECT_EQ(area.docks, 1);
    ASSERT_TRUE(WaitFor([&] { return area.iconShown(); }, 10));
    const Point at = area.iconCentre();
    const std::string x = std::to_string(at.x);
    const std::string y = std::to_string(at.y);
    using Posted = std::tuple<std::uint32_t, std::uintptr_t, std::intptr_t>;
    // A left double-click (its first press alone posts nothing), then a right press. The
    // pointer stays put for the second command ("mousemove --sync" to where it is waits).
    ASSERT_TRUE(Xdo({"mousemove", "--sync", x, y, "click", "--repeat", "2", "--delay", "80", "1"}));
    // The double-click's message has to be there before the right button is pressed, which fixes
    // the order the comparison below expects.
    ASSERT_TRUE(WaitFor([&] { return !owner.messages.empty(); }, 10));
    ASSERT_TRUE(Xdo({"click", "3"}));
    ASSERT_TRUE(WaitFor([&] { return owner.messages.size() >= 2; }, 10));
    // The whole list is compared, so an extra message, for example from the first press of the
    // double-click, would fail the test. The id is the one given to MakeTray; 515 comes from the
    // double-click and 516 from the right press.
    EXPECT_EQ(owner.messages, (std::vector<Posted>{{platform::kWmUser + 7, 1, 515},
                                                   {platform::kWmUser + 7, 1, 516}}));
    tray->remove();
    EXPECT_FALSE(tray->shown());
    owner.Destroy();
}

TEST(ShadowTest, UnderACompositorTheBandShowsBesideTheWindowAndClicksPassThrough) {
    ASSERT_NE(shared->backend.shadowDisplay(), nullptr);
    // A white backdrop over the whole screen that counts the presses reaching it.
    GtkWidget* backdrop = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_widget_set_app_paintable(backdrop, TRUE);
    gtk_widget_add_events(backdrop, GDK_BUTTON_PRESS_MASK);
    // Returning TRUE ends the drawing here, so no theme background is painted over the white that
    // the brightness checks rely on.
    g_signal_connect(backdrop, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) {
                         cairo_set_source_rgb(cr, 1, 1, 1);
                         cairo_paint(cr);
                         return TRUE;
                     }),
                     nullptr);
    int presses = 0;
    g_signal_connect_swapped(backdrop, "button-press-event", G_CALLBACK(+[](int* count) {
                                 ++*count;
                                 return TRUE;
                             }),
                             &presses);
    GdkWindow* root = gdk_get_default_root_window();
    gtk_window_move(GTK_WINDOW(backdrop), 0, 0);
    gtk_window_resize(GTK_WINDOW(backdrop), gdk_window_get_width(root),
                      gdk_window_get_height(root));
    gtk_widget_show(backdrop);
    // The backdrop is on the screen before the login window is created, so the window comes to lie
    // above it and its shadow falls on white.
    ASSERT_TRUE(WaitFor([&] { return gtk_widget_get_mapped(backdrop) != FALSE; }));

    GdkScreen* screen = gdk_screen_get_default();
    // Starting without a compositor makes the wait below meaningful: the change to composited then
    // comes from the program started here.
    ASSERT_FALSE(gdk_screen_is_composited(screen));
    const pid_t compositor = StartProgram({"xcompmgr", "-n"});
    ASSERT_GT(compositor, 0);
    ASSERT_TRUE(WaitFor([&] { return gdk_screen_is_composited(screen) != FALSE; }));

    const std::string bytes = StyledPack({{"login.html", GalleryPage()}});
    const CXMLDocument pack = CXMLDocument::FromBytes(Bytes(bytes));
    PageWindow login(shared->system, &pack, "tvlLogin");
    // The window covers x 200..819 and y 150..529, so column 820 is the first one to its right,
    // and y 300 is well away from the corners.
    ASSERT_TRUE(login.Create(0, Rect{200, 150, 820, 530}));
    login.native()->show();
    WebKitRenderer* renderer = shared->backend.rendererOf(login.id());
    ASSERT_TRUE(WaitFor([&] { return renderer->isLoaded(); }));
    EXPECT_NE(login.shadow().status() & CWndShadow::kShown, 0);
    // The band: the first columns right of the window darken; further out stays white.
    const int y = 300;
    // White reads as 255, so below 230 means that the shadow has darkened the backdrop. The
    // compositor draws in its own time, hence the repeated frames. Column 840, 20 pixels further
    // right, must still be white, which bounds the band's width.
    EXPECT_TRUE(WaitForFrames(*renderer, [&] { return Brightness(820, y) < 230; }))
        << Brightness(820, y);
    EXPECT_GT(Brightness(840, y), 250);
    Screenshot(*renderer, "shadow_composited");
    // A click on the band reaches the backdrop underneath.
    ASSERT_TRUE(Xdo({"mousemove", "--sync", "820", std::to_string(y), "click", "1"}));
    // The pointer is at (820, 300), where the shadow has just been seen, so a press counted by the
    // backdrop has gone through the shadow's window.
    EXPECT_TRUE(WaitFor([&] { return presses == 1; }, 10));

    // Without the compositor the shadow goes (its transparent pixels would be black).
    StopProgram(compositor);
    ASSERT_TRUE(WaitFor([&] { return gdk_screen_is_composited(screen) == FALSE; }));
    EXPECT_TRUE(WaitForFrames(*renderer, [&] { return Brightness(820, y) > 250; }))
        << Brightness(820, y);
    login.Destroy();
    gtk_widget_destroy(backdrop);
}

// The common look: the shipped style sheet and pictures on a page that shows every part of it.
// Run once at scale 1 and once with GDK_SCALE=2 (see CMakeLists.txt).
TEST(StyleGalleryTest, EveryPartOfTheCommonLookAtThisScale) {
    const std::string bytes = StyledPack({{"about.html", GalleryPage()}});
    const CXMLDocument pack = CXMLDocument::FromBytes(Bytes(bytes));

    PageWindow gallery(shared->system, &pack, "tvlAbout");
    // The screen is 640 x 400 logical pixels at scale 2: the window fits at both scales.
    ASSERT_TRUE(gallery.Create(0, Rect{10, 10, 630, 390}));
    gallery.native()->show();
    WebKitRenderer* renderer = shared->backend.rendererOf(gallery.id());
    ASSERT_TRUE(WaitFor([&] { return renderer->isLoaded(); }));
    EXPECT_EQ(Eval(*renderer, "return document.fonts.check('14px \"Noto Sans CJK SC\"');"), "true");
    // Every picture of the page arrived and decoded: 6 different ones.
    ASSERT_TRUE(WaitFor([&] { return Eval(*renderer, kPicturesDecoded) == "6"; }, 20))
        << Eval(*renderer, kPicturesDecoded);
    SettlePaint(*renderer);
    // The pictures reach the screen a few frames after they decoded: wait, frame by frame, for
    // the white cross of the close button.
    const int scale =
        gtk_widget_get_scale_factor(GTK_WIDGET(shared->backend.gtkWindow(gallery.id())));
    // The close button's box comes with the bridge's first report after the engine marked the
    // behaviour elements; the pictures can decode before that report.
    const Element close = gallery.view()->findById("close");
    ASSERT_TRUE(WaitFor([&] { return renderer->boxOf(close).has_value(); }));
    const auto box = renderer->boxOf(close);
    const Rect at = gallery.native()->rect();
    const int x = at.left + (box->left + box->right) / 2;  // logical: GDK scales the capture
    const int y = at.top + (box->top + box->bottom) / 2;
    // The middle of the button lies on the cross, so a bright pixel there means that the picture
    // itself has been painted. Decoding alone, which was checked above, doesn't show that.
    const bool white = WaitForFrames(*renderer, [&] { return Brightness(x, y) > 200; });
    EXPECT_TRUE(white) << "the close button's picture never appeared";
    Screenshot(*renderer, "style_gallery_scale" + std::to_string(scale));
    gallery.Destroy();
}

}  // namespace
}  // namespace tvl::ui::testing

// The callback runs once the private X server is up and GTK is initialised, and `Shared` is a
// local inside it, so the backend is built and destroyed while the display exists. The pointer is
// cleared before that destruction. With GDK_SCALE=2 the 1280 x 800 screen gives the 640 x 400
// logical pixels that the gallery window is sized for.
int main(int argc, char** argv) {
    return tvl::ui::testing::RunOnPrivateDisplay(argc, argv, "1280x800x24", [] {
        tvl::ui::testing::Shared shared;
        tvl::ui::testing::shared = &shared;
        const int rc = RUN_ALL_TESTS();
        tvl::ui::testing::shared = nullptr;
        return rc;
    });
}
