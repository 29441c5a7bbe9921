/*
 * Turns the renderer's input and the page's changes into calls on the window's handlers. Clicks
 * and keys pass through `offer`, which asks the attached handlers in turn until one takes the
 * event; typed text is filtered, stored in the node and announced as a mutation. Resources go the
 * other way: `requestData` notes the request in `pending_` and asks the window, whose `dataReady`
 * call marks it answered and feeds `rules_` and the renderer. Many of these calls can come back
 * into the view while they run, so the code works on copies and checks again before it acts.
 */
#include "client/ui/engine/html_view.h"

#include <algorithm>
#include <functional>

#include "client/ui/engine/dom_node.h"
#include "client/ui/engine/headless_renderer.h"
#include "client/ui/pack/text_util.h"

namespace tvl::ui {
namespace {

// Judges by what follows the last dot, lower-cased: "img/A.PNG" is an Image, while "a.css?v=1" has
// the extension "css?v=1" and is Other.
ResourceKind KindFromUri(std::string_view uri) {
    const std::size_t dot = uri.rfind('.');
    const std::string ext =
        dot == std::string_view::npos ? std::string() : AsciiLower(uri.substr(dot + 1));
    if (ext == "css") {
        return ResourceKind::StyleSheet;
    }
    if (ext == "png" || ext == "gif" || ext == "jpg" || ext == "jpeg" || ext == "bmp" ||
        ext == "ico" || ext == "svg" || ext == "webp") {
        return ResourceKind::Image;
    }
    return ResourceKind::Other;
}

// One item of a "filter" attribute: a code point range.
struct CharRange {
    char32_t low;
    char32_t high;
};

// Reads "0~9,a" as the ranges 0 to 9 and a to a. The ends may come in either order, so "9~0" gives
// the same range as "0~9". A "~" without a character on both sides stands for itself: "a~" allows
// "a" and "~".
std::vector<CharRange> ParseFilter(std::string_view filter) {
    std::vector<CharRange> ranges;
    const std::u32string points = DecodeUtf8(filter);
    std::size_t i = 0;
    while (i < points.size()) {
        if (points[i] == U',') {
            ++i;
            continue;
        }
        if (i + 2 < points.size() && points[i + 1] == U'~') {
            ranges.push_back(
                {std::min(points[i], points[i + 2]), std::max(points[i], points[i + 2])});
            i += 3;
        } else {
            ranges.push_back({points[i], points[i]});
            ++i;
        }
    }
    return ranges;
}

// Works on code points, not bytes, so a multi-byte character counts once. The filter runs before
// the cut, so dropped characters use up no length: with filter "0~9" and maxlength "3", "1a2b34"
// becomes "1234" and then "123".
std::string ApplyInputRules(const Element& control, std::string_view text) {
    std::u32string points = DecodeUtf8(text);
    if (auto filter = control.attribute("filter")) {
        const std::vector<CharRange> ranges = ParseFilter(*filter);
        // A filter that lists nothing, such as ",", restricts nothing. Without this test no
        // character would match a range and the whole text would be erased.
        if (!ranges.empty()) {
            std::erase_if(points, [&](char32_t c) {
                return std::none_of(ranges.begin(), ranges.end(),
                                    [c](const CharRange& r) { return c >= r.low && c <= r.high; });
            });
        }
    }
    if (auto maxLength = control.attribute("maxlength")) {
        const std::string_view digits = TrimAsciiSpace(*maxLength);
        if (!digits.empty() && std::all_of(digits.begin(), digits.end(),
                                           [](char c) { return c >= '0' && c <= '9'; })) {
            // A limit of ten or more digits means no cut, which also keeps `std::stoul` from
            // throwing on a number out of range.
            const std::size_t limit =
                digits.size() > 9 ? points.size() : std::stoul(std::string(digits));
            if (points.size() > limit) {
                points.resize(limit);
            }
        }
    }
    return EncodeUtf8(points);
}

}  // namespace

HtmlView::HtmlView(std::unique_ptr<Renderer> renderer) : renderer_(std::move(renderer)) {
    if (!renderer_) {
        renderer_ = std::make_unique<HeadlessRenderer>();
    }
    // The renderer sees a change before the view reacts to it (controls for new widgets).
    document_.addObserver(renderer_.get());
    document_.addObserver(this);
    renderer_->attach(*this);
}

// Both observers are removed while `renderer_` still exists. Members are destroyed in reverse
// order, the renderer before the document, so the document would otherwise be left with a pointer
// to a destroyed observer.
HtmlView::~HtmlView() {
    document_.removeObserver(this);
    document_.removeObserver(renderer_.get());
}

void HtmlView::setNotificationHandler(NotificationHandler* handler) {
    notifications_ = handler;
}

void HtmlView::loadHtml(std::string_view html) {
    // The focus goes first, while its element still belongs to the loaded page. The rules must be
    // cleared before `load`, because clearing them later would lose the linked sheets added during
    // it.
    setFocus(Element());
    rules_.clear();
    document_.load(html);
    // Style elements of the page; linked sheets arrive through dataReady while loading.
    VisitElements(root(), [this](const Element& e) {
        if (e.tag() == "style") {
            rules_.addStyleSheet(e.text());
        }
    });
    createControls({root()});
}

void HtmlView::dataReady(std::string_view uri, std::span<const std::uint8_t> bytes) {
    ResourceKind kind = KindFromUri(uri);
    // Searches from the newest request back, so that with nested requests for one URI the
    // innermost unanswered one is marked. The kind it asked for overrides the extension:
    // "theme.dat" requested as a StyleSheet is parsed as one. Data that matches no open request
    // keeps the kind from its URI.
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
        if (!it->answered && it->uri == uri) {
            it->answered = true;
            kind = it->kind;
            break;
        }
    }
    if (kind == ResourceKind::StyleSheet) {
        rules_.addStyleSheet(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    renderer_->dataReady(uri, kind, bytes);
}

void HtmlView::attachEventHandler(EventHandler* handler, std::uint32_t groups) {
    if (handler == nullptr) {
        return;
    }
    // Attaching a handler again only replaces its groups; it keeps its place in the order and is
    // not called twice.
    for (Attached& a : handlers_) {
        if (a.handler == handler) {
            a.groups = groups;
            return;
        }
    }
    handlers_.push_back({handler, groups});
}

void HtmlView::detachEventHandler(EventHandler* handler) {
    std::erase_if(handlers_, [handler](const Attached& a) { return a.handler == handler; });
}

Behavior HtmlView::behaviorOf(const Element& element) const {
    return BehaviorOf(element, rules_);
}

bool HtmlView::inThisDocument(const Element& element) const {
    return element && detail::OwnerDocument(*element.node()) == &document_;
}

// A handler attached during the loop is not in the copy and first hears the next offer. The groups
// are read from the current list, so a change made by an earlier handler counts at once.
bool HtmlView::offer(std::uint32_t group, const std::function<bool(EventHandler&)>& call) {
    // Handlers may attach or detach handlers while they run; each is called only while it is
    // still attached for the group.
    const std::vector<Attached> handlers = handlers_;
    for (const Attached& a : handlers) {
        const bool attached =
            std::any_of(handlers_.begin(), handlers_.end(), [&](const Attached& now) {
                return now.handler == a.handler && (now.groups & group) != 0;
            });
        if (attached && call(*a.handler)) {
            return true;
        }
    }
    return false;
}

// Offers the event in two rounds: first with `kSinking` to all handlers of the group, then with
// `kHandled`. A handler that takes the sinking form ends it, and nobody sees the second round.
bool HtmlView::dispatchBehavior(const Element& target, std::uint32_t code, std::uint32_t reason) {
    BehaviorEventParams params{root(), target, code | kSinking, reason};
    auto call = [&params](EventHandler& h) { return h.handleBehaviorEvent(params); };
    if (offer(kGroupBehavior, call)) {
        return true;
    }
    params.event = code | kHandled;
    return offer(kGroupBehavior, call);
}

bool HtmlView::click(const Element& target, ClickReason reason) {
    if (!inThisDocument(target)) {
        return false;
    }
    for (Element e = target; e; e = e.parent()) {
        const Behavior behavior = behaviorOf(e);
        if (behavior == Behavior::None) {
            continue;
        }
        // The nearest element with a behaviour decides, even when disabled: a click on a disabled
        // button inside a link does not climb on to fire the link.
        if (e.isDisabled()) {
            return false;
        }
        return dispatchBehavior(e, behavior == Behavior::Button ? kButtonPress : kHyperlinkClick,
                                reason);
    }
    return false;
}

bool HtmlView::keyEvent(KeyEventType type, std::uint32_t keyCode, std::uint32_t modifiers) {
    const Element focused = focus();
    KeyEventParams params{root(), focused ? focused : root(), type | kSinking, keyCode, modifiers};
    auto call = [&params](EventHandler& h) { return h.handleKey(params); };
    if (offer(kGroupKey, call)) {
        return true;
    }
    params.type = type;
    if (offer(kGroupKey, call)) {
        return true;
    }
    // The default action comes last, after both rounds were declined. `focused` was read before
    // the handlers ran, so they may have removed or disabled it since; `click` checks both again.
    if (type == kKeyDown && focused && modifiers == 0) {
        const Behavior behavior = behaviorOf(focused);
        if ((keyCode == kKeyEnter && behavior != Behavior::None) ||
            (keyCode == kKeySpace && behavior == Behavior::Button)) {
            return click(focused, kByKey);
        }
    }
    return false;
}

bool HtmlView::setFocus(const Element& element) {
    return moveFocus(element, false);
}

bool HtmlView::userFocus(const Element& element) {
    return moveFocus(element, true);
}

bool HtmlView::moveFocus(const Element& element, bool byUser) {
    if (element && (!inThisDocument(element) || element.isDisabled())) {
        return false;
    }
    if (focus_ == element) {
        return true;
    }
    Element previous = focus_;
    // `focus_` changes before either state change is made, so code that reacts to one of them
    // already gets the new element from `focus()`.
    focus_ = element;
    previous.setState(0, kStateFocus, byUser);
    focus_.setState(kStateFocus, 0, byUser);
    return true;
}

// Gives a null element as soon as the focused one has left the page, even before `onMutation` has
// cleared `focus_`.
Element HtmlView::focus() const {
    return inThisDocument(focus_) ? focus_ : Element();
}

bool HtmlView::userInput(const Element& control, std::string_view text) {
    if (!inThisDocument(control) || !control.isFormControl() || control.isDisabled() ||
        control.attribute("readonly")) {
        return false;
    }
    if (control.tag() == "input") {
        const std::string type = AsciiLower(control.attributeOr("type", "text"));
        if (type == "checkbox" || type == "radio") {
            control.setValue(text);
            return true;
        }
    }
    std::string value = ApplyInputRules(control, text);
    // The value is written straight into the node and the mutation built by hand, so that it
    // carries `byUser` and the text left after the input rules.
    control.node()->controlValue = value;
    Mutation m;
    m.kind = Mutation::Kind::ValueChanged;
    m.target = control;
    m.value = std::move(value);
    m.byUser = true;
    document_.notify(m);
    return true;
}

bool HtmlView::requestData(std::string_view uri, ResourceKind kind) {
    // The entry must be in place before the window is notified, since `dataReady` looks for it
    // during that call. Nested requests push and pop their own entries, so `back()` is this
    // request again afterwards.
    pending_.push_back({std::string(uri), kind, false});
    if (notifications_ != nullptr) {
        LoadDataParams params{std::string(uri), kind};
        notifications_->onLoadData(params);
    }
    const bool answered = pending_.back().answered;
    pending_.pop_back();
    return answered;
}

void HtmlView::onMutation(const Mutation& mutation) {
    using Kind = Mutation::Kind;
    if (mutation.kind == Kind::ContentReplaced || mutation.kind == Kind::ContentInserted) {
        std::vector<Element> added = mutation.target.children();
        if (mutation.kind == Kind::ContentInserted) {
            // Only the new children: those whose index lies in the inserted range.
            std::vector<Element> fresh;
            const auto& kids = mutation.target.node()->children;
            // `first` and `count` index the raw node list, which also holds nodes that are not
            // elements: with first 1 and count 2, kids 1 and 2 are looked at and only elements
            // kept.
            for (std::size_t i = mutation.first;
                 i < mutation.first + mutation.count && i < kids.size(); ++i) {
                if (kids[i]->kind == detail::NodeKind::Element) {
                    fresh.emplace_back(kids[i]);
                }
            }
            added = std::move(fresh);
        }
        createControls(added);
    }
    if (focus_ && !inThisDocument(focus_)) {
        focus_.setState(0, kStateFocus);
        focus_ = Element();
    }
}

// Collects the widgets before notifying, because `onCreateControl` may change the tree that
// `VisitElements` would still be walking. For the same reason each widget, and the handler itself,
// is checked again before its turn.
void HtmlView::createControls(const std::vector<Element>& roots) {
    std::vector<Element> widgets;
    for (const Element& top : roots) {
        VisitElements(top, [&widgets](const Element& e) {
            if (e.tag() == "widget" && e.control() == 0) {
                widgets.push_back(e);
            }
        });
    }
    for (const Element& widget : widgets) {
        if (notifications_ == nullptr || !inThisDocument(widget)) {
            continue;
        }
        CreateControlParams params{widget, 0};
        notifications_->onCreateControl(params);
        // Zero means the window made no control; the widget stays at 0 and is asked for again when
        // a later pass meets it.
        if (params.control != 0) {
            widget.node()->control = params.control;
            renderer_->controlCreated(widget, params.control);
        }
    }
}

}  // namespace tvl::ui
