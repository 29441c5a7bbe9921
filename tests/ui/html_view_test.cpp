/*
 * Drives an HtmlView that draws through a headless renderer and compares what comes out with exact
 * lists. The tests load a small page, then click, press keys, move the focus or type, and look at
 * what reached the recording handlers, the observers or the renderer's change log. The base
 * fixture owns the view and one attached handler; a derived fixture adds a pack built in memory
 * and a window that serves the view's resource requests from it. The last test checks how widget
 * elements are announced to a window and get their controls.
 */
#include "client/ui/engine/html_view.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "client/ui/engine/headless_renderer.h"
#include "tests/ui/test_support.h"

namespace tvl::ui {
namespace {

using testing::BuildPack;
using testing::Bytes;
using testing::PackServingWindow;
using Strings = std::vector<std::string>;

// One delivered event in a form that can be compared. The defaulted equality lets a test compare
// whole vectors, so a missing, extra or reordered event fails as well as a wrong field.
struct SeenEvent {
    std::uint32_t event;
    std::string target;  // id of the target
    std::uint32_t reason;
    // Whether the event's he was the view's root element at the moment of delivery.
    bool heIsRoot;
    bool operator==(const SeenEvent&) const = default;
};

// A window's event handler: records what reaches it and takes the events it is told to.
class RecordingHandler : public EventHandler {
public:
    explicit RecordingHandler(HtmlView& view) : view_(view) {}
    bool handleBehaviorEvent(const BehaviorEventParams& p) override {
        // The target is stored as its id, not as a handle, so the record stays readable after the
        // page changes; an element without an id is written as "?".
        behavior.push_back(
            {p.event, p.target.attributeOr("id", "?"), p.reason, p.he == view_.root()});
        return p.event == takeEvent;
    }
    bool handleKey(const KeyEventParams& p) override {
        keys.push_back({p.type, p.target.attributeOr("id", "?"), p.keyCode, p.he == view_.root()});
        // Keys are never taken, so a key event runs through both of its phases and leaves two
        // records.
        return false;
    }
    std::vector<SeenEvent> behavior;
    std::vector<SeenEvent> keys;  // event = type, reason = key code
    // With this default the handler takes none of the events the tests raise; a test sets it to
    // one event code to stop the event there.
    std::uint32_t takeEvent = 0xFFFFFFFF;

private:
    HtmlView& view_;
};

class HtmlViewTest : public ::testing::Test {
protected:
    // Attached without a group argument, the handler gets behaviour and key events alike.
    HtmlViewTest() : handler(view) { view.attachEventHandler(&handler); }
    // The cast is not checked at run time: it holds only as long as a default-constructed HtmlView
    // draws through a HeadlessRenderer.
    HeadlessRenderer& headless() { return static_cast<HeadlessRenderer&>(view.renderer()); }
    HtmlView view;
    RecordingHandler handler;
};

// Each element serves a case below. The style rule turns the two mydiv elements into buttons, and
// their inner span and paragraph test clicks on content. The panel around "3" is there to be
// disabled as a whole, "plain" has no behaviour, and the three inputs differ in filter and length
// limit, password type and readonly. Changing an id, a nesting level or an attribute here changes
// the expected lists.
constexpr const char* kPage = R"(<html><head><style>.mydiv { behavior: button }</style></head><body>
  <a id="close" href="#"><img id="closeimg" src="images/close.png"></a>
  <button id="ok">OK</button>
  <div id="sw" class="mydiv sw"><span id="swlabel">wireless</span></div>
  <div id="wifipanel"><div id="3" class="open mydiv"><p id="connect">connect</p></div></div>
  <p id="plain">x</p>
  <input id="name" filter="0~9" maxlength="11">
  <input id="password" type="password">
  <input id="readonly" readonly>
</body></html>)";

TEST_F(HtmlViewTest, HyperlinkClickSinksThenArrivesHandled) {
    view.loadHtml(kPage);
    // Clicking the picture inside the link fires the link's behaviour.
    EXPECT_FALSE(view.click(view.findById("closeimg")));
    // One click gives two events, first 0x8080 for the sinking phase and then the handled one.
    // Both name the link and not the picture that was clicked, and click() returned false because
    // no handler took either.
    EXPECT_EQ(handler.behavior,
              (std::vector<SeenEvent>{{0x8080, "close", kByMouse, true},
                                      {kHyperlinkClickHandled, "close", kByMouse, true}}));
}

// The id of the element clicked and the id of the element that should report the press.
struct ButtonCase {
    const char* clicked;
    const char* target;
};
// GoogleTest finds this by the argument's namespace, so it must stay beside ButtonCase. Without it
// the parameter would be printed as raw bytes, here pointer values that say nothing to a reader.
void PrintTo(const ButtonCase& c, std::ostream* os) {
    *os << c.clicked;
}

// Takes the parameter through WithParamInterface because HtmlViewTest already is a Test;
// TestWithParam would bring in that base a second time.
class ButtonPressTest : public HtmlViewTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(ButtonPressTest, ButtonPressSinksThenArrivesHandled) {
    view.loadHtml(kPage);
    view.click(view.findById(GetParam().clicked));
    const std::string target = GetParam().target;
    EXPECT_EQ(handler.behavior,
              (std::vector<SeenEvent>{{kButtonPressSinking, target, kByMouse, true},
                                      {kButtonPressHandled, target, kByMouse, true}}));
}

// "ok" is a real button and "sw" is one by style. "swlabel" and "connect" lie inside styled
// buttons, so their clicks must be reported by the ancestor that has the behaviour, "sw" and "3".
INSTANTIATE_TEST_SUITE_P(Buttons, ButtonPressTest,
                         ::testing::Values(ButtonCase{"ok", "ok"}, ButtonCase{"sw", "sw"},
                                           ButtonCase{"swlabel", "sw"},
                                           ButtonCase{"connect", "3"}));

TEST_F(HtmlViewTest, AHandlerTakingTheSinkingPhaseEndsTheEvent) {
    view.loadHtml(kPage);
    handler.takeEvent = kButtonPressSinking;
    // True means that a handler took the event. The list then holds one entry where an untaken
    // press leaves two, because the handled phase is no longer sent.
    EXPECT_TRUE(view.click(view.findById("connect")));
    EXPECT_EQ(handler.behavior,
              (std::vector<SeenEvent>{{kButtonPressSinking, "3", kByMouse, true}}));
}

TEST_F(HtmlViewTest, HandlersRunInOrderAndTheFirstTakerWins) {
    view.loadHtml(kPage);
    RecordingHandler second(view);
    view.attachEventHandler(&second);
    // Only the handled phase is taken, so the sinking phase still reaches both handlers: the first
    // ends with two records and the second with one.
    handler.takeEvent = kHyperlinkClickHandled;
    EXPECT_TRUE(view.click(view.findById("close")));
    EXPECT_EQ(handler.behavior.size(), 2u);
    // The second saw the sinking phase only: the first took the handled one.
    EXPECT_EQ(second.behavior, (std::vector<SeenEvent>{{0x8080, "close", kByMouse, true}}));
    // The second handler is a local that dies before the view, so it must be detached here. The
    // click after it shows that a detached handler gets nothing: its count stays at 1.
    view.detachEventHandler(&second);
    view.click(view.findById("close"));
    EXPECT_EQ(second.behavior.size(), 1u);
}

TEST_F(HtmlViewTest, ElementsWithoutBehaviourFireNothing) {
    view.loadHtml(kPage);
    EXPECT_FALSE(view.click(view.findById("plain")));
    EXPECT_FALSE(view.click(view.findById("name")));
    // An empty handle is accepted as a target and simply clicks nothing.
    EXPECT_FALSE(view.click(Element()));
    EXPECT_TRUE(handler.behavior.empty());
}

TEST_F(HtmlViewTest, DisabledElementsAndTheirContentFireNothing) {
    view.loadHtml(kPage);
    // The first argument of setState holds the bits to set, the second the bits to clear. The
    // state goes on the panel, not on "connect" or its button "3", so this shows that a disabled
    // ancestor silences what is inside it.
    view.findById("wifipanel").setState(kStateDisabled, 0);
    view.findById("ok").setState(kStateDisabled, 0);
    view.click(view.findById("connect"));
    view.click(view.findById("ok"));
    EXPECT_TRUE(handler.behavior.empty());
    view.findById("wifipanel").setState(0, kStateDisabled);
    view.click(view.findById("connect"));
    // One press is two records, sinking and handled; the two clicks made while disabled added
    // none.
    EXPECT_EQ(handler.behavior.size(), 2u);
}

TEST_F(HtmlViewTest, ElementsOfAnotherPageFireNothing) {
    view.loadHtml(kPage);
    Element old = view.findById("ok");
    HtmlView other;
    other.loadHtml(kPage);
    // The same id exists in both pages, so the refusal must come from the element belonging to
    // another view and not from a failed search by id.
    EXPECT_FALSE(view.click(other.findById("ok")));
    view.loadHtml(kPage);  // reloaded: the old handle is a detached element now
    EXPECT_FALSE(view.click(old));
    EXPECT_TRUE(handler.behavior.empty());
}

TEST_F(HtmlViewTest, HandlersGetOnlyTheGroupsTheyAskedFor) {
    view.loadHtml(kPage);
    // Attaching a handler again replaces its groups and does not add a second entry: afterwards
    // the click leaves no record, and the one key press leaves two (its sinking and its plain
    // phase) rather than four.
    view.attachEventHandler(&handler, kGroupKey);
    view.click(view.findById("ok"));
    EXPECT_TRUE(handler.behavior.empty());
    view.keyEvent(kKeyDown, 'A');
    EXPECT_EQ(handler.keys.size(), 2u);
}

TEST_F(HtmlViewTest, KeyEventsGoToTheFocusedElement) {
    view.loadHtml(kPage);
    ASSERT_TRUE(view.setFocus(view.findById("password")));
    EXPECT_EQ(view.findById("password").state(), kStateFocus);
    view.keyEvent(kKeyUp, kKeyEnter);
    // The sinking phase of a key event is its type with the kSinking bit added; the second phase
    // carries the bare type.
    EXPECT_EQ(handler.keys,
              (std::vector<SeenEvent>{{kKeyUp | kSinking, "password", kKeyEnter, true},
                                      {kKeyUp, "password", kKeyEnter, true}}));
    EXPECT_TRUE(handler.behavior.empty());  // Enter in a field clicks nothing
}

TEST_F(HtmlViewTest, EnterAndSpaceClickTheFocusedButtonOrLink) {
    view.loadHtml(kPage);
    view.setFocus(view.findById("close"));
    view.keyEvent(kKeyDown, kKeyEnter);
    view.keyEvent(kKeyDown, kKeySpace);  // not for links
    view.setFocus(view.findById("ok"));
    view.keyEvent(kKeyDown, kKeySpace);
    // Three key presses but only two clicks, four records in all. The reason is kByKey here, where
    // a click through the view gives kByMouse.
    EXPECT_EQ(handler.behavior,
              (std::vector<SeenEvent>{{0x8080, "close", kByKey, true},
                                      {kHyperlinkClickHandled, "close", kByKey, true},
                                      {kButtonPressSinking, "ok", kByKey, true},
                                      {kButtonPressHandled, "ok", kByKey, true}}));
    EXPECT_EQ(view.findById("close").state(), 0u);  // the focus moved on
}

// The renderer's page already has a focus the user moved there: its state changes say so, and
// only the window's own moves are for the page to follow.
TEST_F(HtmlViewTest, FocusTheUserMovedInThePageIsMarkedByUser) {
    // Notes each state change as "id newState", with " user" added when the mutation is marked
    // byUser.
    struct States : DomObserver {
        Strings seen;
        void onMutation(const Mutation& m) override {
            if (m.kind == Mutation::Kind::StateChanged) {
                seen.push_back(m.target.attributeOr("id", "?") + " " + std::to_string(m.newState) +
                               (m.byUser ? " user" : ""));
            }
        }
    } states;
    view.loadHtml(kPage);
    // Added after the page is loaded, so only later changes are seen. It must be removed before
    // the test ends, since the view outlives this local observer.
    view.document().addObserver(&states);
    EXPECT_TRUE(view.userFocus(view.findById("name")));
    EXPECT_TRUE(view.setFocus(view.findById("ok")));
    EXPECT_TRUE(view.userFocus(view.findById("ok")));  // where the focus is: no change
    view.document().removeObserver(&states);
    // The user's move to "name" gives it state 8, marked. The window's move to "ok" gives two
    // unmarked changes, first "name" back to 0 and then "ok" to 8. The last call succeeds but adds
    // no entry.
    EXPECT_EQ(states.seen, (Strings{"name 8 user", "name 0", "ok 8"}));
}

TEST_F(HtmlViewTest, FocusIsRefusedToDisabledElementsAndLostWithThePage) {
    view.loadHtml(kPage);
    view.findById("ok").setState(kStateDisabled, 0);
    EXPECT_FALSE(view.setFocus(view.findById("ok")));
    EXPECT_TRUE(view.setFocus(view.findById("name")));
    // Taking the focused element out of the page empties the focus instead of leaving it on a
    // detached element, so the next key has no focused target.
    view.findById("name").detach();
    EXPECT_FALSE(view.focus());
    view.keyEvent(kKeyDown, 'A');
    EXPECT_EQ(handler.keys.back().target, "?");  // the root (it has no id)
}

// The id of a control, the text given to it in one call, and the value it should hold afterwards.
struct InputCase {
    const char* control;
    const char* typed;
    const char* value;
};
void PrintTo(const InputCase& c, std::ostream* os) {
    *os << c.control << " " << c.typed;
}

class UserInputTest : public HtmlViewTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(UserInputTest, TypedValuesFollowTheControlsRules) {
    view.loadHtml(kPage);
    const InputCase& c = GetParam();
    // The result tells that the control accepts typing, not that characters were kept: "abc" in
    // the digits-only field also returns true and leaves it empty.
    EXPECT_TRUE(view.userInput(view.findById(c.control), c.typed));
    EXPECT_EQ(view.findById(c.control).value(), c.value);
}

// The filter works before the length limit. "138-0013 8000" has 13 characters; cut to 11 first it
// would keep nine digits, but all eleven are expected. The 16 digits of the second row do reach
// the limit and lose their last five. The password field has neither rule, so its space and
// non-ASCII letters stay.
INSTANTIATE_TEST_SUITE_P(Table, UserInputTest,
                         ::testing::Values(InputCase{"name", "138-0013 8000", "13800138000"},
                                           InputCase{"name", "1380013800012345",
                                                     "13800138000"},  // maxlength 11
                                           InputCase{"name", "abc", ""},
                                           InputCase{"password", "pässwörd 1", "pässwörd 1"}));

TEST_F(HtmlViewTest, UserInputIsRefusedWhereNothingCanBeTyped) {
    view.loadHtml(kPage);
    // Three different reasons for a refusal follow: a disabled field, a readonly one, and an
    // element that is no input at all.
    view.findById("password").setState(kStateDisabled, 0);
    EXPECT_FALSE(view.userInput(view.findById("password"), "x"));
    EXPECT_FALSE(view.userInput(view.findById("readonly"), "x"));
    EXPECT_FALSE(view.userInput(view.findById("plain"), "x"));
    EXPECT_EQ(view.findById("password").value(), "");
}

TEST_F(HtmlViewTest, TheHeadlessRendererRecordsChanges) {
    view.loadHtml(kPage);
    // Drops what loading the page recorded, so the list below holds just the six changes made
    // here.
    headless().clearChanges();
    view.findById("close").setClass("hide");
    view.findById("plain").setText("y");
    view.findById("wifipanel")
        .setHtml("<table id=\"wifitable\"></table>", InsertMode::AppendAfterLast);
    view.findById("wifitable").detach();
    view.findById("ok").setState(kStateDisabled, 0);
    view.userInput(view.findById("name"), "12");
    // One entry for each call, in call order. The panel had one child at index 0, so the appended
    // table is inserted "at 1", and "+1" is the one node added.
    EXPECT_EQ(headless().changes(),
              (Strings{"attr a#close class=\"hide\"", "content p#plain",
                       "insert div#wifipanel at 1 +1", "remove table#wifitable from div#wifipanel",
                       "state button#ok 0x0 -> 0x80", "input input#name \"12\""}));
    EXPECT_NE(headless().snapshot().find("<p id=\"plain\">y</p>"), std::string::npos);
}

// ---- load data from the pack ----

class LoadDataTest : public HtmlViewTest {
protected:
    // The page holds the awkward cases on purpose: one picture under two spellings, a sheet in a
    // subfolder that imports another, paths relative to a sheet, a picture the pack lacks, and an
    // icon link. The pack also has wifilogo1.png, which the page does not use until a test asks
    // for it.
    LoadDataTest()
        : packBytes(BuildPack({
              {"index.html", R"html(<html><head><link rel="stylesheet" href="style.css">
                  <link rel="stylesheet" href="css/extra.css"><link rel="icon" href="favicon.ico"></head>
                  <body><img id="logo" src="images/logo.png"><img src="./images/logo.png">
                  <img id="sig" src="images/wifilogo0.png"><div style="background: url(images/bg.png)"></div>
                  <a id="go" class="tab">go</a></body></html>)html"},
              {"style.css", ".tab { behavior: hyperlink; background: url(images/tab.png) }"},
              {"css/extra.css", "@import \"more.css\"; .x { background: url(../images/x.png) }"},
              {"css/more.css", "p { color: red }"},
              {"images/logo.png", "PNG-logo"},
              {"images/bg.png", "PNG-bg"},
              {"images/tab.png", "PNG-tab"},
              {"images/x.png", "PNG-x"},
              {"images/wifilogo1.png", "PNG-1"},
          })),
          pack(CXMLDocument::FromBytes(Bytes(packBytes))),
          window(view, pack) {}
    // The order of these members matters: they are initialised as declared, pack is made from
    // packBytes, and window from pack.
    std::string packBytes;
    CXMLDocument pack;
    PackServingWindow window;
};

TEST_F(LoadDataTest, PageResourcesAreAskedForAndServedFromThePack) {
    ASSERT_TRUE(window.loadPage("index.html"));
    // Linked sheets come first, then the page's pictures and inline background, then what the
    // sheets name. "./images/logo.png" counts as the logo already asked for. Paths in
    // css/extra.css are taken from its own folder, so "more.css" becomes css/more.css and
    // "../images/x.png" becomes images/x.png. The icon link is not asked for.
    EXPECT_EQ(window.requests,
              (Strings{"style.css", "css/extra.css", "images/logo.png", "images/wifilogo0.png",
                       "images/bg.png", "images/tab.png", "css/more.css", "images/x.png"}));
    const auto* logo = headless().resource("images/logo.png");
    ASSERT_NE(logo, nullptr);
    EXPECT_TRUE(logo->loaded);
    EXPECT_EQ(logo->size, std::string("PNG-logo").size());
    EXPECT_EQ(logo->kind, ResourceKind::Image);
    EXPECT_EQ(headless().resource("style.css")->kind, ResourceKind::StyleSheet);
    // Level 0 has no picture in the pack: asked for, not found.
    EXPECT_EQ(headless().failedResources(), Strings{"images/wifilogo0.png"});
}

TEST_F(LoadDataTest, StyleSheetsFromThePackGiveBehaviours) {
    ASSERT_TRUE(window.loadPage("index.html"));
    view.click(view.findById("go"));
    // "go" has no href, only the class tab, and the rule that makes tab a hyperlink stands in the
    // pack's style.css; so the event shows that the served sheet was applied.
    EXPECT_EQ(handler.behavior.back(), (SeenEvent{kHyperlinkClickHandled, "go", kByMouse, true}));
}

TEST_F(LoadDataTest, ChangedPicturesAreAskedForOnce) {
    ASSERT_TRUE(window.loadPage("index.html"));
    window.requests.clear();
    view.findById("sig").setAttribute("src", "images/wifilogo1.png");
    view.findById("logo").setAttribute("src", "images/logo.png?again");  // already loaded
    view.findById("go").setHtml(R"(<img src="images/wifilogo1.png"><img src="images/new.png">)",
                                InsertMode::AppendAfterLast);
    // wifilogo1.png is named twice, by the changed attribute and by the inserted markup, but asked
    // for once. The logo with "?again" is not asked for at all, as the query part does not make it
    // a new resource. new.png is requested although the pack has no such file.
    EXPECT_EQ(window.requests, (Strings{"images/wifilogo1.png", "images/new.png"}));
    EXPECT_TRUE(headless().resource("images/wifilogo1.png")->loaded);
}

TEST_F(LoadDataTest, AWindowThatAnswersNothingLeavesResourcesUnloaded) {
    view.setNotificationHandler(nullptr);
    view.loadHtml(R"(<link rel="stylesheet" href="style.css"><img src="images/logo.png">)");
    EXPECT_EQ(headless().failedResources(), (Strings{"style.css", "images/logo.png"}));
    view.setNotificationHandler(&window);
}

TEST_F(LoadDataTest, RequestDataTellsWhetherTheWindowAnswered) {
    EXPECT_TRUE(view.requestData("images/x.png", ResourceKind::Image));
    EXPECT_FALSE(view.requestData("images/none.png", ResourceKind::Image));
    // An absolute address is no entry of the pack, so the window leaves it unanswered.
    EXPECT_FALSE(view.requestData("http://www.example.com/a.png", ResourceKind::Image));
}

// ---- create control ----

class ControlWindow : public NotificationHandler {
public:
    int onCreateControl(CreateControlParams& params) override {
        seen.push_back(params.element.attributeOr("id", "?"));
        if (params.element.attribute("type") == "webbrowser") {
            // The test only compares this value and never uses it as a real control. For other
            // types the field is left alone, and such a widget ends with control 0.
            params.control = 0x42;
        }
        return 0;
    }
    Strings seen;
};

TEST_F(HtmlViewTest, WidgetsGetACreateControlNotification) {
    ControlWindow window;
    view.setNotificationHandler(&window);
    view.loadHtml(R"(<div><widget id="browser" type="webbrowser"></widget></div>
                     <widget id="other" type="calendar"></widget><div id="more"></div>)");
    EXPECT_EQ(window.seen, (Strings{"browser", "other"}));
    EXPECT_EQ(view.findById("browser").control(), 0x42u);
    EXPECT_EQ(view.findById("other").control(), 0u);
    // Only a widget that was given a control appears in the renderer's list; "other" was announced
    // but is not there.
    ASSERT_EQ(headless().controls().size(), 1u);
    EXPECT_EQ(headless().controls()[0].widget, view.findById("browser"));
    // A widget added later gets its notification too; the ones that have a control do not.
    view.findById("more").setHtml(R"(<widget id="late" type="webbrowser"></widget>)",
                                  InsertMode::ReplaceContent);
    // Only "late" is new. "other" is not announced again either, although it still has no control.
    EXPECT_EQ(window.seen, (Strings{"browser", "other", "late"}));
    EXPECT_EQ(view.findById("late").control(), 0x42u);
    // The window is a local that dies before the view, so the view must let go of it here.
    view.setNotificationHandler(nullptr);
}

}  // namespace
}  // namespace tvl::ui
