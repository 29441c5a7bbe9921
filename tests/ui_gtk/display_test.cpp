// Windows on the GTK back end with the WebKit renderer, under a private X server. One binary so
// that every window shares one web process. Waits are on events, bounded; screenshots of the
// whole screen go to TVL_SCREENSHOT_DIR.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <json/json.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "client/ui/framework/window.h"
#include "client/ui/gtk/gtk_backend.h"
#include "client/ui/gtk/gtk_tray.h"
#include "tests/ui/test_support.h"
#include "tests/ui_gtk/display_support.h"
#include "tests/ui_gtk/private_display.h"

namespace tvl::ui::testing {
namespace {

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

class PageWindow : public Window {
public:
    PageWindow(WindowSystem& system, const CXMLDocument* pack, std::string_view cls)
        : Window(system, *FindWindowClass(cls), nullptr, pack) {}
    std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t>> events;

protected:
    bool OnBehavior(const Element&, const Element& target, std::uint32_t event,
                    std::uint32_t reason) override {
        events.emplace_back(target.attributeOr("id", ""), event, reason);
        return false;
    }
};

struct Shared {
    platform::MessageLoop loop;
    GtkWindowBackend backend{loop};
    WindowSystem system{backend};
    std::string bytes = BuildPack({{"index.html", kPage}, {"login.html", kPage}});
    CXMLDocument pack = CXMLDocument::FromBytes(Bytes(bytes));
};

Shared* shared = nullptr;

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

struct DisplayTest : ::testing::Test {
    PageWindow main{shared->system, &shared->pack, "tvlMain"};
    WebKitRenderer* renderer = nullptr;

    void SetUp() override {
        ASSERT_TRUE(main.Create(0, Rect{60, 60, 1010, 660}));
        main.native()->show();
        renderer = shared->backend.rendererOf(main.id());
        ASSERT_NE(renderer, nullptr);
        ASSERT_TRUE(WaitFor([&] { return renderer->isLoaded(); }));
        ASSERT_TRUE(
            WaitFor([&] { return renderer->boxOf(main.view()->findById("go")).has_value(); }));
    }
    void TearDown() override { main.Destroy(); }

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
    for (const Step& step : steps) {
        step.apply();
        Json::Value expected(Json::arrayValue);
        VisitElements(view.document().body(), [&](const Element& e) {
            if (e == view.document().body()) {
                return;
            }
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
    ASSERT_TRUE(WaitFor([&] { return main.events.size() >= 2; }));
    EXPECT_EQ(main.events[0], std::make_tuple(std::string("go"), kButtonPressSinking, 0u));
    EXPECT_EQ(main.events[1], std::make_tuple(std::string("go"), kButtonPressHandled, 0u));
}

TEST_F(DisplayTest, TypedTextIsFilteredAndWrittenBack) {
    const Json::Value box = ParseJson(
        Eval(*renderer,
             "const r = document.getElementById('code').getBoundingClientRect();"
             "return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];"));
    const Rect r = main.native()->rect();
    const unsigned long xid = XidOf(GTK_WIDGET(shared->backend.gtkWindow(main.id())));
    ASSERT_TRUE(Xdo({"windowfocus", "--sync", std::to_string(xid)}));
    ASSERT_TRUE(Xdo({"mousemove", "--sync", std::to_string(r.left + box[0].asInt()),
                     std::to_string(r.top + box[1].asInt()), "click", "1"}));
    const Element input = main.view()->findById("code");
    ASSERT_TRUE(WaitFor([&] { return main.view()->focus() == input; }));
    // One key at a time, as a person types: each reaches the engine and its filtered value is
    // written back before the next.
    for (const char c : std::string("1a2b345")) {
        const int messages = renderer->pageMessages();
        ASSERT_TRUE(Xdo({"type", std::string(1, c)}));
        ASSERT_TRUE(WaitFor([&] { return renderer->pageMessages() >= messages + 2; }));
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        Eval(*renderer, "return 0;");
    }
    EXPECT_EQ(Eval(*renderer, "return document.getElementById('code').value;"), "\"1234\"");
    ASSERT_TRUE(WaitFor([&] { return input.value() == "1234"; }));
    ASSERT_TRUE(WaitFor([&] {
        return Eval(*renderer, "return document.getElementById('code').value;") == "\"1234\"";
    }));
}

TEST_F(DisplayTest, InjectedMarkupRunsNothing) {
    main.view()->findById("list").setHtml(
        "<li><script>document.title='pwned'</script>"
        "<img src=x onerror=\"document.title='pwned'\">"
        "<a id=js href=\"javascript:document.title='pwned'\">js</a>"
        "<iframe srcdoc=\"<script>parent.document.title='pwned'</script>\"></iframe>"
        "<img src='http://127.0.0.1:9/x.png'></li>",
        InsertMode::AppendAfterLast);
    SettlePaint(*renderer);
    Eval(*renderer, "document.getElementById('js').click(); return 0;");
    SettlePaint(*renderer);
    EXPECT_EQ(Eval(*renderer, "return document.title;"), "\"测试\"");
    EXPECT_EQ(Eval(*renderer, "return location.href.startsWith('hsf://pack/');"), "true");
}

TEST_F(DisplayTest, TheStripMovesTheWindowButNotLeftOfIt) {
    const Rect start = main.native()->rect();
    // x 39: the page's (its click reaches the bridge), no move.
    const std::string y = std::to_string(start.top + 10);
    const int messages = renderer->pageMessages();
    ASSERT_TRUE(Xdo({"mousemove", "--sync", std::to_string(start.left + 39), y, "mousedown", "1",
                     "mousemove", "--sync", std::to_string(start.left + 99), y, "mouseup", "1"}));
    ASSERT_TRUE(WaitFor([&] { return renderer->pageMessages() > messages; }));
    EXPECT_EQ(main.native()->rect().left, start.left);
    // x 100: the strip; the window follows the pointer once the press started the move.
    const int drags = shared->backend.movesStarted();
    ASSERT_TRUE(
        Xdo({"mousemove", "--sync", std::to_string(start.left + 100), y, "mousedown", "1"}));
    ASSERT_TRUE(WaitFor([&] { return shared->backend.movesStarted() > drags; }));
    ASSERT_TRUE(Xdo({"mousemove", "--sync", std::to_string(start.left + 150),
                     std::to_string(start.top + 40), "mouseup", "1"}));
    ASSERT_TRUE(WaitFor([&] { return main.native()->rect().left != start.left; }, 10));
    SettlePaint(*renderer);
    EXPECT_EQ(main.native()->rect().left, start.left + 50);
    EXPECT_EQ(main.native()->rect().top, start.top + 30);
    Screenshot(*renderer, "strip_drag");
}

TEST_F(DisplayTest, AKilledWebProcessGivesThePageBackFromTheDom) {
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
    EXPECT_FALSE(main.Navigate(web, "file:///etc/passwd"));
    ASSERT_TRUE(main.Navigate(web, "http://127.0.0.1:9/"));  // refused: an error page is enough
    auto* page = main.webPageOf(web);
    ASSERT_NE(page, nullptr);
    GtkWidget* overlay = gtk_bin_get_child(GTK_BIN(shared->backend.gtkWindow(main.id())));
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
    ASSERT_TRUE(WaitFor([&] { return !std::get<0>(allocation()); }));
}

// A StatusNotifierWatcher of our own on the private session bus: it takes registrations and says
// a host is there, as a desktop panel's would.
class TestWatcher {
public:
    TestWatcher() {
        info_ = g_dbus_node_info_new_for_xml(kXml, nullptr);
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
    std::vector<std::string> items;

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
            static_cast<TestWatcher*>(self)->items.push_back(std::string(sender) + item);
        }
        g_dbus_method_invocation_return_value(call, nullptr);
    }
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

TEST(TrayTest, TheChooserFollowsTheWatcherOnTheSessionBus) {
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
    ASSERT_TRUE(WaitFor([&] { return watcher.owned; }));
    ASSERT_TRUE(StatusNotifierWatcherOnBus());
    {
        // A watcher: the AppIndicator registers with it and is then shown.
        auto tray = MakeTray(0, platform::kWmUser + 7, 101, TVL_TRAY_THEME_DIR);
        EXPECT_EQ(tray->kind(), TrayKind::AppIndicator);
        int shown = 0;
        tray->setMenu({{"显示主界面", [&] { ++shown; }}, {"退出", [] {}}}, 0);
        ASSERT_TRUE(WaitFor([&] { return tray->shown(); }, 10));
        ASSERT_EQ(watcher.items.size(), 1u);
        tray->setPicture(102);
        EXPECT_EQ(tray->picture(), 102);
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

// Runs frames of `renderer`'s window until `done` holds (bounded); the compositor is another
// process, so its picture catches up some frames later.
bool WaitForFrames(WebKitRenderer& renderer, const std::function<bool()>& done) {
    for (int frame = 0; frame < 600; ++frame) {
        if (done()) {
            return true;
        }
        SettlePaint(renderer);
    }
    return done();
}

int Brightness(int x, int y) {
    GdkPixbuf* pixel = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
    if (pixel == nullptr) {
        return -1;
    }
    const guchar* rgb = gdk_pixbuf_get_pixels(pixel);
    const int sum = rgb[0] + rgb[1] + rgb[2];
    g_object_unref(pixel);
    return sum / 3;
}

TEST(ShadowTest, UnderACompositorTheBandShowsBesideTheWindowAndClicksPassThrough) {
    ASSERT_NE(shared->backend.shadowDisplay(), nullptr);
    // A white backdrop over the whole screen that counts the presses reaching it.
    GtkWidget* backdrop = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_widget_set_app_paintable(backdrop, TRUE);
    gtk_widget_add_events(backdrop, GDK_BUTTON_PRESS_MASK);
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
    ASSERT_TRUE(WaitFor([&] { return gtk_widget_get_mapped(backdrop) != FALSE; }));

    GdkScreen* screen = gdk_screen_get_default();
    ASSERT_FALSE(gdk_screen_is_composited(screen));
    const pid_t compositor = StartProgram({"xcompmgr", "-n"});
    ASSERT_GT(compositor, 0);
    ASSERT_TRUE(WaitFor([&] { return gdk_screen_is_composited(screen) != FALSE; }));

    PageWindow login(shared->system, &shared->pack, "tvlLogin");
    ASSERT_TRUE(login.Create(0, Rect{200, 150, 700, 450}));
    login.native()->show();
    WebKitRenderer* renderer = shared->backend.rendererOf(login.id());
    ASSERT_TRUE(WaitFor([&] { return renderer->isLoaded(); }));
    EXPECT_NE(login.shadow().status() & CWndShadow::kShown, 0);
    // The band: the first columns right of the window darken; further out stays white.
    const int y = 300;
    EXPECT_TRUE(WaitForFrames(*renderer, [&] { return Brightness(700, y) < 230; }))
        << Brightness(700, y);
    EXPECT_GT(Brightness(720, y), 250);
    Screenshot(*renderer, "shadow_composited");
    // A click on the band reaches the backdrop underneath.
    ASSERT_TRUE(Xdo({"mousemove", "--sync", "700", std::to_string(y), "click", "1"}));
    EXPECT_TRUE(WaitFor([&] { return presses == 1; }, 10));

    // Without the compositor the shadow goes (its transparent pixels would be black).
    StopProgram(compositor);
    ASSERT_TRUE(WaitFor([&] { return gdk_screen_is_composited(screen) == FALSE; }));
    EXPECT_TRUE(WaitForFrames(*renderer, [&] { return Brightness(700, y) > 250; }))
        << Brightness(700, y);
    login.Destroy();
    gtk_widget_destroy(backdrop);
}

// The common look: the shipped style sheet and pictures on a page that shows every part of it.
// Run once at scale 1 and once with GDK_SCALE=2 (see CMakeLists.txt).
TEST(StyleGalleryTest, EveryPartOfTheCommonLookAtThisScale) {
    const CXMLDocument shipped{std::filesystem::path(TVL_UI_PACK_FILE)};
    ASSERT_TRUE(shipped.isOpen());
    PackBuilder builder;
    for (const char* path :
         {"style.css", "images/logo.png", "images/icons/close.png", "images/icons/min.png",
          "images/icons/menu.png", "images/icons/wifi.png", "images/icons/check.png"}) {
        const auto bytes = shipped.Lookup(path);
        ASSERT_TRUE(bytes.has_value()) << path;
        builder.addFile(path, Text(*bytes));
    }
    std::ifstream in(TVL_GALLERY_PAGE, std::ios::binary);
    builder.addFile("about.html", std::string(std::istreambuf_iterator<char>(in), {}));
    const std::string bytes = builder.build();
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
    const bool white = WaitForFrames(*renderer, [&] { return Brightness(x, y) > 200; });
    EXPECT_TRUE(white) << "the close button's picture never appeared";
    Screenshot(*renderer, "style_gallery_scale" + std::to_string(scale));
    gallery.Destroy();
}

}  // namespace
}  // namespace tvl::ui::testing

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    tvl::ui::testing::PrivateDisplay display;
    if (!display.ok()) {
        std::fprintf(stderr, "no private X server (Xvfb)\n");
        return 1;
    }
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    gtk_init(nullptr, nullptr);
    int rc = 0;
    {
        tvl::ui::testing::Shared shared;
        tvl::ui::testing::shared = &shared;
        rc = RUN_ALL_TESTS();
        tvl::ui::testing::shared = nullptr;
    }
    return rc;
}
