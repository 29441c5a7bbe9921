/*
 * Keeps windows purely in memory: what the program asks of a window is written to its
 * `WindowRecord`, and methods such as `press` and `drag` play the user. `windows_` holds the live
 * windows with their events, view and element boxes, while `records_` shares the same records and
 * keeps them after a window is gone. `stack_` orders the windows from bottom to top, and `focus_`
 * is the focused one or 0. `createWindow` must come before `createRenderer`, whose renderer fills
 * in the view when it is attached.
 */
#include "client/ui/framework/headless_host.h"

#include <algorithm>

#include "client/ui/engine/headless_renderer.h"
#include "client/ui/engine/html_view.h"
#include "client/ui/framework/page_input.h"

namespace tvl::ui {

// Holds only the id and looks its entry up with `at`, which throws when there is none. The entry
// therefore has to exist for the object's whole life: `createWindow` adds it first and the
// destructor here removes it.
class HeadlessWindowBackend::Native : public NativeWindow {
public:
    Native(HeadlessWindowBackend& backend, platform::WindowId id) : backend_(backend), id_(id) {}
    ~Native() override {
        // The record is fetched and updated before the entry is erased, since `rec()` goes through
        // `windows_`; the share in `records_` keeps it alive afterwards. `focus_` is reset
        // directly, not by `setFocus`, so a window being destroyed gets no `onFocusLost`.
        WindowRecord& r = rec();
        r.alive = false;
        r.visible = false;
        backend_.destroyed_.push_back(id_);
        backend_.windows_.erase(id_);
        std::erase(backend_.stack_, id_);
        if (backend_.focus_ == id_) {
            backend_.focus_ = 0;
        }
    }
    void setTitle(std::string_view title) override { rec().title = title; }
    Rect rect() const override { return rec().rect; }
    // Moves the top left corner and keeps the size: {10, 10, 110, 60} moved to (0, 5) becomes {0,
    // 5, 100, 55}.
    void move(int x, int y) override {
        Rect& r = rec().rect;
        r = Rect{x, y, x + r.width(), y + r.height()};
        backend_.windows_.at(id_).events->onMoved();
    }
    // Counts each call and ends a minimised state, but reports `onShown` only when the window was
    // hidden before.
    void show() override {
        WindowRecord& r = rec();
        r.shows++;
        r.minimized = false;
        if (!r.visible) {
            r.visible = true;
            backend_.windows_.at(id_).events->onShown(true);
        }
    }
    void hide() override {
        WindowRecord& r = rec();
        if (r.visible) {
            r.visible = false;
            backend_.windows_.at(id_).events->onShown(false);
        }
    }
    bool isVisible() const override { return rec().visible; }
    bool isMinimized() const override { return rec().minimized; }
    void setInputEnabled(bool enabled) override { rec().inputEnabled = enabled; }
    void raise() override {
        rec().raises++;
        backend_.raise(id_);
    }
    void focus() override { backend_.setFocus(id_); }
    void minimize() override { rec().minimized = true; }
    void setStartupId(std::string_view id) override { rec().startupId = id; }

private:
    WindowRecord& rec() const { return *backend_.windows_.at(id_).record; }
    HeadlessWindowBackend& backend_;
    platform::WindowId id_;
};

namespace {

// The headless renderer, telling the back end which view it draws (presses find their elements).
class BoxRenderer : public HeadlessRenderer {
public:
    // The slot is the `view` field of the window's entry, so that entry must stay at its address
    // until `attach` writes to it.
    explicit BoxRenderer(HtmlView** slot) : slot_(slot) {}
    void attach(HtmlView& view) override {
        *slot_ = &view;
        HeadlessRenderer::attach(view);
    }

private:
    HtmlView** slot_;
};

class HeadlessWebPage : public EmbeddedWebPage {
public:
    explicit HeadlessWebPage(std::shared_ptr<HeadlessWindowBackend::WebPageRecord> record)
        : record_(std::move(record)) {}
    // The record is shared with `webPages_`, so the visited URLs can still be read after the page
    // is destroyed.
    ~HeadlessWebPage() override { record_->alive = false; }
    void navigate(std::string_view url) override { record_->urls.emplace_back(url); }
    void setBox(const Rect& box) override { record_->box = box; }
    void setVisible(bool visible) override { record_->visible = visible; }

private:
    std::shared_ptr<HeadlessWindowBackend::WebPageRecord> record_;
};

// The right and bottom edges lie outside, so boxes that touch never both contain a point: a box
// from 0 to 10 holds 9 but not 10.
bool Inside(const Rect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

HeadlessWindowBackend::HeadlessWindowBackend(platform::MessageLoop& loop) : loop_(loop) {}

HeadlessWindowBackend::~HeadlessWindowBackend() = default;

std::unique_ptr<NativeWindow> HeadlessWindowBackend::createWindow(const NativeWindowParams& params,
                                                                  NativeWindowEvents& events) {
    Entry entry;
    entry.record = std::make_shared<WindowRecord>();
    entry.record->className = params.cls != nullptr ? std::string(params.cls->name) : "";
    entry.record->title = params.title;
    entry.record->rect = params.rect;
    entry.record->owner = params.owner;
    // Only the address is kept, so `events` must outlive the window's entry.
    entry.events = &events;
    // Shared with `records_` before the entry is moved away. Using an id again replaces the record
    // of the earlier window.
    records_[params.id] = entry.record;
    windows_[params.id] = std::move(entry);
    stack_.push_back(params.id);
    return std::make_unique<Native>(*this, params.id);
}

std::unique_ptr<Renderer> HeadlessWindowBackend::createRenderer(NativeWindow& /*native*/,
                                                                platform::WindowId window) {
    return std::make_unique<BoxRenderer>(&windows_.at(window).view);
}

std::unique_ptr<EmbeddedWebPage> HeadlessWindowBackend::createWebPage(NativeWindow& /*native*/,
                                                                      const Element& widget) {
    if (webPagesFail_) {
        return nullptr;
    }
    auto record = std::make_shared<WebPageRecord>();
    // The widget does not say which window it is in, so each view is asked for the widget's id and
    // the answer compared with the widget itself; two pages may use the same id.
    for (const auto& [id, entry] : windows_) {
        if (entry.view != nullptr && widget.isAttached() &&
            entry.view->findById(widget.attributeOr("id", "")) == widget) {
            record->window = id;
        }
    }
    record->widget = widget.serial();
    webPages_.push_back(record);
    return std::make_unique<HeadlessWebPage>(record);
}

bool HeadlessWindowBackend::iterateUntil(const std::function<bool()>& done) {
    return loop_.runUntil(done);
}

void HeadlessWindowBackend::setElementBox(platform::WindowId window, std::string elementId,
                                          const Rect& box) {
    if (Entry* e = live(window)) {
        e->boxes[std::move(elementId)] = box;
    }
}

// Also finds destroyed windows, with `alive` false; null means that no window had this id.
const HeadlessWindowBackend::WindowRecord* HeadlessWindowBackend::record(
    platform::WindowId window) const {
    auto it = records_.find(window);
    return it == records_.end() ? nullptr : it->second.get();
}

// Bottom window first, because `raise` moves a window to the end of the stack. Minimising leaves
// `visible` alone, so a minimised window stays in the list.
std::vector<platform::WindowId> HeadlessWindowBackend::zOrder() const {
    std::vector<platform::WindowId> order;
    for (platform::WindowId id : stack_) {
        if (windows_.at(id).record->visible) {
            order.push_back(id);
        }
    }
    return order;
}

HeadlessWindowBackend::Entry* HeadlessWindowBackend::live(platform::WindowId window) {
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : &it->second;
}

void HeadlessWindowBackend::raise(platform::WindowId window) {
    std::erase(stack_, window);
    stack_.push_back(window);
}

void HeadlessWindowBackend::setFocus(platform::WindowId window) {
    if (focus_ == window) {
        return;
    }
    const platform::WindowId previous = focus_;
    // Set before the old window is told, so its `onFocusLost` sees the new state. The previous
    // window may be gone or 0, hence the lookup.
    focus_ = window;
    if (Entry* e = live(previous)) {
        e->events->onFocusLost();
    }
}

// True only when the press took hold of the caption, which is what `drag` needs to know. The focus
// moves before the enabled test, so a press on a disabled window still focuses it and then reports
// `onPressWhileDisabled`.
bool HeadlessWindowBackend::pressAt(platform::WindowId window, int x, int y) {
    Entry* e = live(window);
    if (e == nullptr) {
        return false;
    }
    setFocus(window);
    if (!e->record->inputEnabled) {
        e->events->onPressWhileDisabled();
        return false;
    }
    Element element;
    if (e->view != nullptr) {
        // Where boxes overlap, the last one visited decides the element.
        for (const auto& [id, box] : e->boxes) {
            if (Inside(box, x, y)) {
                element = e->view->findById(id);
            }
        }
    }
    if (e->events->hitTest(x, y, element) == HitTest::Caption) {
        e->record->drags++;
        return true;
    }
    if (element) {
        e->record->pageClicks++;
        // The click is posted with the element's serial number instead of calling the view from
        // here.
        auto input = std::make_unique<PageInput>();
        input->kind = PageInput::Kind::Click;
        input->serial = element.serial();
        PostPageInput(window, std::move(input));
    }
    return false;
}

void HeadlessWindowBackend::press(platform::WindowId window, int x, int y) {
    pressAt(window, x, y);
}

void HeadlessWindowBackend::drag(platform::WindowId window, int x, int y, int dx, int dy) {
    // A press off the caption remains an ordinary press and moves nothing. Otherwise all four
    // edges shift: {10, 10, 110, 60} dragged by (5, -3) becomes {15, 7, 115, 57}.
    if (pressAt(window, x, y)) {
        Entry* e = live(window);
        const Rect r = e->record->rect;
        e->record->rect = Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
        e->events->onMoved();
    }
}

void HeadlessWindowBackend::doubleClick(platform::WindowId window, int x, int y) {
    Entry* e = live(window);
    if (e == nullptr || !e->record->inputEnabled) {
        return;
    }
    // A double-click on a caption maximises on most desktops; the window decides.
    if (e->events->hitTest(x, y, Element()) == HitTest::Caption) {
        requestMaximize(window);
    }
}

// Does nothing unless this window has the focus, so another window's focus is not taken away.
void HeadlessWindowBackend::dropFocus(platform::WindowId window) {
    if (focus_ == window) {
        setFocus(0);
    }
}

void HeadlessWindowBackend::requestMaximize(platform::WindowId window) {
    if (Entry* e = live(window)) {
        // Counts only the requests the window accepted; the recorded rectangle is left as it is.
        if (e->events->onMaximizeRequest()) {
            e->record->maximized++;
        }
    }
}

void HeadlessWindowBackend::minimize(platform::WindowId window) {
    if (live(window) != nullptr) {
        records_.at(window)->minimized = true;
    }
}

// Only passes on the wish to close; the window lives until its `NativeWindow` is destroyed.
void HeadlessWindowBackend::requestClose(platform::WindowId window) {
    if (Entry* e = live(window)) {
        e->events->onCloseRequest();
    }
}

void HeadlessWindowBackend::changeComposited(bool composited) {
    composited_ = composited;
    // The receivers are gathered first because a handler may create or destroy windows, which
    // would change `windows_` under the loop. `composited_` is already set, so they see the new
    // value.
    std::vector<NativeWindowEvents*> events;
    for (auto& [id, entry] : windows_) {
        events.push_back(entry.events);
    }
    for (NativeWindowEvents* e : events) {
        e->onCompositionChanged();
    }
}

}  // namespace tvl::ui
