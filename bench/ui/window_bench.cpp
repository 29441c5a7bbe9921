// Our windows against bare WebKitGTK views of the same pages, under an X server (bench/ui/run.sh):
//   tvl_ui_window_bench click ours|bare N      click → DOM update, N clicks: median and p95
//   tvl_ui_window_bench pss ours|related|unrelated [noaccel]
//                                              PSS of 3 windows (UI, web, network processes)
//   tvl_ui_window_bench idle ours|bare SECONDS CPU of all processes, page updated every second
//   tvl_ui_window_bench cycles ours|bare PAGE N [noaccel]
//                                              PSS after each of N open/close cycles of PAGE
//                                              (login.html, person.html) beside a main window
// "noaccel" as last argument turns hardware acceleration off in every view.
// Ours: GTK back end, engine, WebKit mirror; the window's own handler or timer changes the DOM.
// Bare: a WebKitWebView whose page script does the same (an in-page handler, setInterval).
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/ui/framework/window.h"
#include "client/ui/gtk/gtk_backend.h"
#include "client/ui/pack/hsf_writer.h"

// After our headers: Xlib defines None and Status as macros.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace {

namespace fs = std::filesystem;
using namespace tvl::ui;

// The button sits below the caption strip (y < 40), so a press on it never starts a drag.
constexpr const char* kPage = R"(<html><head><title>bench</title><style>
body { margin: 0; font: 16px sans-serif; background: #f4f6fa; }
#go { position: absolute; left: 100px; top: 200px; width: 160px; height: 40px; }
#out { position: absolute; left: 100px; top: 260px; }
</style></head><body><button id=go>go</button><span id=out>0</span>)";
constexpr const char* kBareScript = R"(<script>
let n = 0;
const out = document.getElementById('out');
const bump = () => { out.textContent = String(++n); };
document.getElementById('go').addEventListener('click', bump);
if (location.hash === '#tick') setInterval(bump, 1000);
</script>)";
constexpr const char* kObserve =
    "new MutationObserver(() => window.webkit.messageHandlers.bench.postMessage('m'))"
    ".observe(document.getElementById('out'), {childList: true, characterData: true, "
    "subtree: true}); 0";

bool noAccel = false;

void Iterate(const std::function<bool()>& done) {
    while (!done()) {
        g_main_context_iteration(nullptr, TRUE);
    }
}

void Pause(int ms) {
    bool over = false;
    g_timeout_add(
        static_cast<guint>(ms),
        +[](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &over);
    Iterate([&] { return over; });
}

void Eval(WebKitWebView* view, const std::string& script, std::string* result = nullptr) {
    struct Call {
        bool done = false;
        std::string text;
    } call;
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* res, gpointer data) {
            auto* c = static_cast<Call*>(data);
            if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source),
                                                                         res, nullptr)) {
                gchar* s = jsc_value_to_string(v);
                c->text = s;
                g_free(s);
                g_object_unref(v);
            }
            c->done = true;
        },
        &call);
    Iterate([&] { return call.done; });
    if (result != nullptr) {
        *result = call.text;
    }
}

void TwoFrames(WebKitWebView* view) {
    bool painted = false;
    webkit_web_view_call_async_javascript_function(
        view,
        "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); "
        "return 1;",
        -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject*, GAsyncResult*, gpointer flag) { *static_cast<bool*>(flag) = true; },
        &painted);
    Iterate([&] { return painted; });
}

void Configure(WebKitWebView* view) {
    if (noAccel) {
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
}

// A page of our own under test: ours is a window of the framework, bare a plain view.
class Side {
public:
    virtual ~Side() = default;
    virtual WebKitWebView* view(int i) const = 0;
    virtual bool loaded(int i) const = 0;
    virtual int count() const = 0;
    void waitPainted() {
        for (int i = 0; i < count(); ++i) {
            Iterate([&] { return loaded(i); });
            TwoFrames(view(i));
        }
    }
};

class BenchWindow : public tvl::ui::Window {
public:
    BenchWindow(WindowSystem& system, const CXMLDocument* pack, const char* cls, bool tick)
        : tvl::ui::Window(system, *FindWindowClass(cls), nullptr, pack), tick_(tick) {}

protected:
    void OnCreate() override {
        out_ = Find("out");
        if (tick_) {
            SetTimer(1, std::chrono::seconds(1));
        }
    }
    bool OnBehavior(const Element&, const Element& target, std::uint32_t event,
                    std::uint32_t) override {
        if (event != kButtonPressHandled || target.attributeOr("id", "") != "go") {
            return false;
        }
        bump();
        return true;
    }
    void OnTimer(std::uintptr_t) override { bump(); }

private:
    void bump() {
        if (out_) {
            out_.setText(std::to_string(++n_));
        }
    }
    bool tick_;
    Element out_;
    int n_ = 0;
};

class Ours : public Side {
public:
    // A window of each class named over the pack, the first one owning the others.
    Ours(const std::string& packBytes, const std::vector<const char*>& classes, bool tick)
        : bytes_(packBytes),
          pack_(CXMLDocument::FromBytes(
              {reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()})) {
        int x = 0;
        for (const char* cls : classes) {
            auto w = std::make_unique<BenchWindow>(system_, &pack_, cls, tick);
            const tvl::platform::WindowId owner = windows_.empty() ? 0 : windows_[0]->id();
            if (!w->Create(owner, Rect{x, x, x + 700, x + 500})) {
                std::fprintf(stderr, "cannot create %s\n", cls);
                std::exit(1);
            }
            Configure(backend_.rendererOf(w->id())->webView());
            w->native()->show();
            windows_.push_back(std::move(w));
            x += 60;
        }
    }
    ~Ours() override {
        for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
            (*it)->Destroy();
        }
    }
    WebKitWebView* view(int i) const override { return renderer(i)->webView(); }
    bool loaded(int i) const override { return renderer(i)->isLoaded(); }
    int count() const override { return static_cast<int>(windows_.size()); }
    WindowSystem& system() { return system_; }
    GtkWindowBackend& backend() { return backend_; }
    const CXMLDocument* pack() const { return &pack_; }
    tvl::platform::WindowId firstId() const { return windows_[0]->id(); }

private:
    WebKitRenderer* renderer(int i) const { return backend_.rendererOf(windows_[i]->id()); }

    tvl::platform::MessageLoop loop_;
    GtkWindowBackend backend_{loop_};
    WindowSystem system_{backend_};
    std::string bytes_;
    CXMLDocument pack_;
    std::vector<std::unique_ptr<BenchWindow>> windows_;
};

class Bare : public Side {
public:
    // `related`: later views share the first one's web process, as ours do.
    Bare(const std::vector<std::string>& uris, bool related) {
        int x = 0;
        for (const std::string& uri : uris) {
            GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
            gtk_window_set_default_size(GTK_WINDOW(window), 700, 500);
            gtk_window_move(GTK_WINDOW(window), x, x);
            GtkWidget* view = nullptr;
            if (related && !views_.empty()) {
                view = webkit_web_view_new_with_related_view(views_[0]);
            } else {
                view = webkit_web_view_new_with_context(webkit_web_context_new_ephemeral());
            }
            Configure(WEBKIT_WEB_VIEW(view));
            g_signal_connect(view, "load-changed",
                             G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                                 if (event == WEBKIT_LOAD_FINISHED) {
                                     *static_cast<bool*>(flag) = true;
                                 }
                             }),
                             &loaded_[views_.size()]);
            gtk_container_add(GTK_CONTAINER(window), view);
            webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.c_str());
            gtk_widget_show_all(window);
            views_.push_back(WEBKIT_WEB_VIEW(view));
            x += 60;
        }
    }
    WebKitWebView* view(int i) const override { return views_[i]; }
    bool loaded(int i) const override { return loaded_[i]; }
    int count() const override { return static_cast<int>(views_.size()); }

private:
    std::vector<WebKitWebView*> views_;
    bool loaded_[8] = {};  // by view; the bench opens at most three
};

// A folder with the bare variant of the bench page and copies of the shipped pages.
struct Stage {
    fs::path dir;
    // `standIns`: the login and about pages replaced by the main page (three equal windows).
    explicit Stage(bool standIns) {
        char tmpl[] = "/tmp/tvl-ui-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        fs::copy(TVL_UI_STAGE_DIR, dir, fs::copy_options::recursive);
        std::ofstream(dir / "bench-bare.html") << kPage << kBareScript << "</body></html>";
        if (standIns) {
            for (const char* page : {"login.html", "about.html"}) {
                fs::copy_file(dir / "index.html", dir / page, fs::copy_options::overwrite_existing);
            }
        }
    }
    ~Stage() { fs::remove_all(dir); }
    std::string uri(const std::string& page) const { return "file://" + (dir / page).string(); }
};

std::string BenchPack() {
    PackBuilder builder;
    builder.addFile("index.html", std::string(kPage) + "</body></html>");
    return builder.build();
}

// Messages of the observer, counted.
int observed = 0;

void Watch(WebKitWebView* view) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    webkit_user_content_manager_register_script_message_handler(content, "bench");
    g_signal_connect(
        content, "script-message-received::bench",
        G_CALLBACK(+[](WebKitUserContentManager*, JSCValue*, gpointer) { ++observed; }), nullptr);
}

int Click(Side& side, int clicks) {
    WebKitWebView* view = side.view(0);
    Watch(view);
    side.waitPainted();
    Eval(view, kObserve);
    // Alternating points further apart than the double-click distance: every press a single
    // click for GTK and WebKit alike.
    g_object_set(gtk_settings_get_default(), "gtk-double-click-time", 1, nullptr);
    gdk_display_set_double_click_time(gdk_display_get_default(), 1);
    int ox = 0;
    int oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view)), &ox, &oy);
    Display* x = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    std::vector<double> ms;
    const int warmup = 5;
    for (int i = 0; i < clicks + warmup; ++i) {
        XTestFakeMotionEvent(x, -1, ox + 120 + (i % 2) * 40, oy + 220, CurrentTime);
        XFlush(x);
        Pause(40);
        const int before = observed;
        const gint64 t0 = g_get_monotonic_time();
        XTestFakeButtonEvent(x, 1, True, CurrentTime);
        XTestFakeButtonEvent(x, 1, False, CurrentTime);
        XFlush(x);
        Iterate([&] { return observed > before || g_get_monotonic_time() - t0 > 5'000'000; });
        if (observed == before) {
            std::fprintf(stderr, "click %d: no DOM update\n", i);
            return 1;
        }
        if (i >= warmup) {
            ms.push_back(static_cast<double>(g_get_monotonic_time() - t0) / 1000.0);
        }
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double p95 = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    std::printf("click median_ms %.3f p95_ms %.3f clicks %zu\n", median, p95, ms.size());
    return 0;
}

// The process itself and everything it started, by kind.
std::map<std::string, std::vector<pid_t>> Tree() {
    std::map<pid_t, pid_t> parent;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        parent[std::stoi(name)] = ppid;
    }
    std::map<std::string, std::vector<pid_t>> kinds;
    for (const auto& [pid, ppid] : parent) {
        pid_t p = pid;
        while (p > 1 && p != getpid()) {
            p = parent.count(p) != 0 ? parent[p] : 0;
        }
        if (p != getpid()) {
            continue;
        }
        std::string comm;
        std::ifstream(fs::path("/proc") / std::to_string(pid) / "comm") >> comm;
        const std::string kind = pid == getpid()                               ? "ui"
                                 : comm.find("WebProces") != std::string::npos ? "web"
                                 : comm.find("NetworkPr") != std::string::npos ? "network"
                                                                               : "other";
        kinds[kind].push_back(pid);
    }
    return kinds;
}

long PssKb(pid_t pid) {
    std::ifstream rollup(fs::path("/proc") / std::to_string(pid) / "smaps_rollup");
    std::string key;
    long value = 0;
    while (rollup >> key) {
        if (key == "Pss:") {
            rollup >> value;
            return value;
        }
    }
    return 0;
}

long Ticks(pid_t pid) {
    std::ifstream stat(fs::path("/proc") / std::to_string(pid) / "stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; i <= 15; ++i) {
        rest >> field;
        if (i == 14) {
            utime = std::stol(field);
        } else if (i == 15) {
            stime = std::stol(field);
        }
    }
    return utime + stime;
}

// PSS of the program's processes by kind, each line led by `label`; the total in kB.
long ReportPss(const std::string& label) {
    long total = 0;
    for (const auto& [kind, pids] : Tree()) {
        long kb = 0;
        for (pid_t pid : pids) {
            kb += PssKb(pid);
        }
        total += kb;
        std::printf("%s %s processes %zu kb %ld\n", label.c_str(), kind.c_str(), pids.size(), kb);
    }
    std::printf("%s total kb %ld\n", label.c_str(), total);
    return total;
}

int Pss(Side& side) {
    side.waitPainted();
    Pause(3000);  // let the processes settle after the loads
    ReportPss("pss");
    return 0;
}

// One page opened beside a main window that stays, painted, closed, again and again.
class Cycler {
public:
    virtual ~Cycler() = default;
    virtual void open() = 0;  // returns once the page is painted
    virtual void close() = 0;
};

class OursCycler : public Cycler {
public:
    OursCycler(const std::string& packBytes, const char* cls, int width, int height)
        : main_(packBytes, {"tvlMain"}, false), cls_(cls), width_(width), height_(height) {
        main_.waitPainted();
    }
    void open() override {
        window_ = std::make_unique<BenchWindow>(main_.system(), main_.pack(), cls_, false);
        if (!window_->Create(main_.firstId(), Rect{60, 60, 60 + width_, 60 + height_})) {
            std::fprintf(stderr, "cannot create %s\n", cls_);
            std::exit(1);
        }
        WebKitRenderer* renderer = main_.backend().rendererOf(window_->id());
        Configure(renderer->webView());
        window_->native()->show();
        Iterate([&] { return renderer->isLoaded(); });
        TwoFrames(renderer->webView());
    }
    void close() override {
        window_->Destroy();
        window_.reset();
    }

private:
    Ours main_;
    const char* cls_;
    int width_;
    int height_;
    std::unique_ptr<BenchWindow> window_;
};

class BareCycler : public Cycler {
public:
    BareCycler(const std::string& mainUri, std::string uri, int width, int height)
        : main_({mainUri}, true), uri_(std::move(uri)), width_(width), height_(height) {
        main_.waitPainted();
    }
    void open() override {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window_), width_, height_);
        gtk_window_move(GTK_WINDOW(window_), 60, 60);
        GtkWidget* view = webkit_web_view_new_with_related_view(main_.view(0));
        Configure(WEBKIT_WEB_VIEW(view));
        bool loaded = false;
        const gulong handler =
            g_signal_connect(view, "load-changed",
                             G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                                 if (event == WEBKIT_LOAD_FINISHED) {
                                     *static_cast<bool*>(flag) = true;
                                 }
                             }),
                             &loaded);
        gtk_container_add(GTK_CONTAINER(window_), view);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri_.c_str());
        gtk_widget_show_all(window_);
        Iterate([&] { return loaded; });
        g_signal_handler_disconnect(view, handler);
        TwoFrames(WEBKIT_WEB_VIEW(view));
    }
    void close() override {
        gtk_widget_destroy(window_);
        window_ = nullptr;
    }

private:
    Bare main_;
    std::string uri_;
    int width_;
    int height_;
    GtkWidget* window_ = nullptr;
};

// PSS with the page open (painted) and after it closed (settled), at cycle 1 and cycle N.
int Cycles(Cycler& cycler, int n) {
    for (int i = 1; i <= n; ++i) {
        cycler.open();
        const bool measured = i == 1 || i == n;
        if (measured) {
            Pause(2000);
            ReportPss("cycle " + std::to_string(i) + " open");
        }
        cycler.close();
        if (measured) {
            Pause(3000);
            ReportPss("cycle " + std::to_string(i) + " closed");
        }
    }
    return 0;
}

int Idle(Side& side, int seconds) {
    side.waitPainted();
    Pause(2000);
    std::string first;
    std::string last;
    Eval(side.view(0), "document.getElementById('out').textContent", &first);
    auto kinds = Tree();
    std::map<pid_t, long> start;
    for (const auto& [kind, pids] : kinds) {
        for (pid_t pid : pids) {
            start[pid] = Ticks(pid);
        }
    }
    const gint64 t0 = g_get_monotonic_time();
    Pause(seconds * 1000);
    const double wall = static_cast<double>(g_get_monotonic_time() - t0) / 1e6;
    Eval(side.view(0), "document.getElementById('out').textContent", &last);
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    double total = 0;
    for (const auto& [kind, pids] : kinds) {
        long used = 0;
        for (pid_t pid : pids) {
            used += Ticks(pid) - start[pid];
        }
        const double percent = 100.0 * static_cast<double>(used) / tick / wall;
        total += percent;
        std::printf("idle %s cpu_percent %.3f\n", kind.c_str(), percent);
    }
    std::printf("idle total cpu_percent %.3f updates %d\n", total,
                std::atoi(last.c_str()) - std::atoi(first.c_str()));
    return 0;
}

int Usage() {
    std::fprintf(
        stderr,
        "usage: tvl_ui_window_bench click ours|bare N [noaccel]\n"
        "       tvl_ui_window_bench pss ours|related|unrelated [noaccel]\n"
        "       tvl_ui_window_bench idle ours|bare SECONDS [noaccel]\n"
        "       tvl_ui_window_bench cycles ours|bare login.html|person.html N [noaccel]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // "noaccel" last: every view with hardware acceleration off.
    if (argc > 3 && std::strcmp(argv[argc - 1], "noaccel") == 0) {
        noAccel = true;
        --argc;
    }
    if (argc < 4 && !(argc == 3 && std::strcmp(argv[1], "pss") == 0)) {
        return Usage();
    }
    const std::string mode = argv[1];
    const std::string side = argv[2];
    gtk_init(nullptr, nullptr);
    const Stage stage(mode == "pss");
    if (mode == "click" || mode == "idle") {
        const bool tick = mode == "idle";
        std::unique_ptr<Side> s;
        if (side == "ours") {
            s = std::make_unique<Ours>(BenchPack(), std::vector<const char*>{"tvlMain"}, tick);
        } else if (side == "bare") {
            s = std::make_unique<Bare>(std::vector<std::string>{stage.uri(
                                           tick ? "bench-bare.html#tick" : "bench-bare.html")},
                                       false);
        } else {
            return Usage();
        }
        const int n = std::atoi(argv[3]);
        return tick ? Idle(*s, n) : Click(*s, n);
    }
    if (mode == "pss") {
        std::unique_ptr<Side> s;
        if (side == "ours") {
            s = std::make_unique<Ours>(BuildPackFromFolder(stage.dir),
                                       std::vector<const char*>{"tvlMain", "tvlLogin", "tvlAbout"},
                                       false);
        } else if (side == "related" || side == "unrelated") {
            s = std::make_unique<Bare>(
                std::vector<std::string>{stage.uri("index.html"), stage.uri("login.html"),
                                         stage.uri("about.html")},
                side == "related");
        } else {
            return Usage();
        }
        return Pss(*s);
    }
    if (mode == "cycles" && argc == 5) {
        // The account pages in windows of their class at their size.
        struct PageOf {
            const char* page;
            const char* windowClass;
            int width;
            int height;
        };
        constexpr PageOf kPages[] = {{"login.html", "tvlLogin", 670, 500},
                                     {"person.html", "tvlUser", 924, 619}};
        const PageOf* page = nullptr;
        for (const PageOf& p : kPages) {
            if (argv[3] == std::string(p.page)) {
                page = &p;
            }
        }
        const int n = std::atoi(argv[4]);
        if (page == nullptr || n < 1) {
            return Usage();
        }
        std::unique_ptr<Cycler> c;
        if (side == "ours") {
            c = std::make_unique<OursCycler>(BuildPackFromFolder(stage.dir), page->windowClass,
                                             page->width, page->height);
        } else if (side == "bare") {
            c = std::make_unique<BareCycler>(stage.uri("index.html"), stage.uri(page->page),
                                             page->width, page->height);
        } else {
            return Usage();
        }
        return Cycles(*c, n);
    }
    return Usage();
}
