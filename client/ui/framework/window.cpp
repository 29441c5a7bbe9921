#include "client/ui/framework/window.h"

#include <algorithm>
#include <cctype>

#include "client/ui/framework/page_input.h"
#include "platform/log.h"

namespace tvl::ui {

namespace {

constexpr std::string_view kMainTitle = "TavrinWIFI助手";
constexpr std::string_view kChildTitle = "test";
constexpr std::uint32_t kKeyEscape = 27;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
               return std::tolower(static_cast<unsigned char>(t)) == p;
           });
}

// The page's <title>, whitespace collapsed; empty when it has none.
std::string PageTitle(const HtmlView& view) {
    std::string title;
    VisitElements(view.root(), [&](const Element& e) {
        if (title.empty() && e.tag() == "title") {
            title = e.text();
        }
    });
    std::string collapsed;
    bool space = false;
    for (char c : title) {
        if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            space = !collapsed.empty();
            continue;
        }
        if (space) {
            collapsed += ' ';
            space = false;
        }
        collapsed += c;
    }
    return collapsed;
}

}  // namespace

// ---- WindowSystem ----

WindowSystem::WindowSystem(WindowBackend& backend) : backend_(backend) {}

WindowSystem::~WindowSystem() = default;

Window* WindowSystem::modalChildOf(const Window& owner) const {
    for (auto it = runs_.rbegin(); it != runs_.rend(); ++it) {
        if ((*it)->owner == &owner && (*it)->child->isAlive()) {
            return (*it)->child;
        }
    }
    return nullptr;
}

void WindowSystem::endRun(Run& run) {
    if (run.recorded) {
        // The record goes back to what it was before this run (not always the main window).
        currentChild_ = run.previousChild;
        run.recorded = false;
    }
}

void WindowSystem::onClose(Window& window, const platform::Message& msg) {
    // Every active run is checked, not only the innermost: a worker or the owner-close rule may
    // close a window that has a modal child of its own.
    const std::vector<Run*> runs = runs_;
    for (Run* run : runs) {
        if (run->closed || run->ownerGone) {
            continue;
        }
        const bool forChild = run->child == &window;
        const bool forOwner =
            run->owner == &window && run->child->windowClass().kind == WindowKind::Menu;
        if (!forChild && !forOwner) {
            continue;
        }
        run->closed = true;
        run->wParam = msg.wParam;
        run->lParam = msg.lParam;
        endRun(*run);
        // Only (1, 0) means "close the owner too": the back links of the registration and
        // reset windows close with (1, 1) and must not end the client. The owner closes with
        // (1, 0) as well, so the request climbs a chain of dialogs up to the main window.
        if (forChild && msg.wParam == 1 && msg.lParam == 0 && run->owner->isAlive()) {
            run->owner->PostClose(1, 0);
        }
        if (forOwner && run->child->isAlive()) {
            run->child->Destroy();
        }
    }
}

void WindowSystem::onDestroying(Window& window) {
    // Children running over the window go first, innermost first.
    const std::vector<Run*> runs = runs_;
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        Run* run = *it;
        if (run->owner == &window) {
            run->ownerGone = true;
            endRun(*run);
            if (run->child->isAlive()) {
                run->child->Destroy();
            }
        }
    }
}

// ---- Window ----

Window::Window(WindowSystem& system, const WindowClass& cls, core::ClientContext* context,
               const CXMLDocument* pack)
    : context_(context), pack_(pack), system_(system), cls_(cls) {}

Window::~Window() {
    Destroy();
}

bool Window::Create(platform::WindowId owner, const Rect& rect) {
    if (id_ != 0) {
        return false;
    }
    WindowBackend& backend = system_.backend();
    id_ = backend.loop().createWindow(this);
    owner_ = owner;
    const bool isMain = cls_.kind == WindowKind::Main;
    NativeWindowParams params{&cls_, id_, owner, isMain ? kMainTitle : kChildTitle, rect};
    native_ = backend.createWindow(params, *this);
    if (!native_) {
        backend.loop().destroyWindow(id_);
        id_ = 0;
        owner_ = 0;
        return false;
    }
    if (isMain) {
        system_.main_ = id_;
        system_.currentChild_ = id_;
    }

    // 1. The shadow, its size and no offset.
    shadow_.Create(*this, backend.shadowDisplay());
    shadow_.SetSize(cls_.shadowSize);
    shadow_.SetPosition(0, 0);
    // 2. The notification handler, before the page loads.
    view_ = std::make_unique<HtmlView>(backend.createRenderer(*native_, id_));
    view_->setNotificationHandler(this);
    // 3. The page from the pack; a missing page leaves a blank window that still moves and closes.
    if (pack_ != nullptr) {
        if (auto page = pack_->Lookup(cls_.page)) {
            view_->loadHtml(
                std::string_view(reinterpret_cast<const char*>(page->data()), page->size()));
        }
    }
    // 4. The event handler for every group.
    view_->attachEventHandler(this, kGroupAll);
    if (!isMain) {
        const std::string title = PageTitle(*view_);
        if (!title.empty()) {
            native_->setTitle(title);
        }
    }
    // 5. The window's own elements.
    OnCreate();
    return true;
}

void Window::Destroy() {
    if (id_ == 0 || destroying_) {
        return;
    }
    destroying_ = true;
    system_.onDestroying(*this);
    const platform::WindowId id = id_;
    const bool isMain = cls_.kind == WindowKind::Main;
    // The window (web pages inside it first), then the shadow surface. The view and the
    // handles stay until the object goes: a handler of this window may be on the stack.
    for (auto& slot : webSlots_) {
        slot->page.reset();
    }
    shadow_.OnDestroy();
    native_.reset();
    shadow_.OnNcDestroy();
    system_.backend().loop().destroyWindow(id);
    id_ = 0;
    destroying_ = false;
    if (isMain && system_.main_ == id) {
        system_.main_ = 0;
        system_.currentChild_ = 0;
        system_.backend().loop().postQuit(0);
    }
}

bool Window::PostClose(std::uintptr_t wParam, std::intptr_t lParam) const {
    return id_ != 0 && platform::PostMessage(id_, kWmClose, wParam, lParam);
}

void Window::Disable() {
    if (++disableCount_ == 1 && native_) {
        native_->setInputEnabled(false);
    }
}

void Window::Enable() {
    if (disableCount_ > 0 && --disableCount_ == 0 && native_) {
        native_->setInputEnabled(true);
    }
}

void Window::SetTimer(std::uintptr_t timerId, platform::Clock::Duration interval) {
    if (id_ != 0) {
        system_.backend().loop().setTimer(id_, timerId, interval);
    }
}

void Window::KillTimer(std::uintptr_t timerId) {
    if (id_ != 0) {
        system_.backend().loop().killTimer(id_, timerId);
    }
}

bool Window::FocusElement(const Element& element) {
    if (!view_ || !element || !view_->setFocus(element)) {
        return false;
    }
    // The renderer focuses the element whose "data-tvl-focus" changed (the latest at a load).
    element.setAttribute("data-tvl-focus", std::to_string(++focusRequests_));
    return true;
}

Element Window::Find(std::string_view id) const {
    return view_ ? view_->findById(id) : Element();
}

std::intptr_t Window::handleMessage(platform::Message& msg) {
    switch (msg.id) {
        case kWmClose:
            handleClose(msg);
            return 0;
        case kWmPageInput:
            handlePageInput(msg);
            return 0;
        case platform::kWmTimer:
            OnTimer(msg.wParam);
            return 0;
        default:
            return OnMessage(msg);
    }
}

void Window::handleClose(const platform::Message& msg) {
    system_.onClose(*this, msg);
    if (cls_.kind == WindowKind::Main && system_.trayRemover_) {
        system_.trayRemover_();
    }
    Destroy();
}

Element Window::elementBySerial(std::uint64_t serial) const {
    Element found;
    if (serial != 0 && view_) {
        VisitElements(view_->root(), [&](const Element& e) {
            if (!found && e.serial() == serial) {
                found = e;
            }
        });
    }
    return found;
}

void Window::handlePageInput(platform::Message& msg) {
    const auto* input = dynamic_cast<const PageInput*>(msg.payload.get());
    // Input queued before a modal child opened does not pass the gate.
    if (input == nullptr || !view_ || id_ == 0 || !isEnabled()) {
        return;
    }
    switch (input->kind) {
        case PageInput::Kind::Click:
            // A serial of another page (the page changed since) is dropped.
            if (Element target = elementBySerial(input->serial)) {
                view_->click(target, kByMouse);
            }
            break;
        case PageInput::Kind::Key: {
            const bool taken = view_->keyEvent(static_cast<KeyEventType>(input->keyType),
                                               input->keyCode, input->modifiers);
            // Escape closes a dialog or menu as its close link does.
            if (!taken && input->keyType == kKeyDown && input->keyCode == kKeyEscape &&
                cls_.kind != WindowKind::Main && id_ != 0) {
                PostClose(0, 0);
            }
            break;
        }
        case PageInput::Kind::Value:
            if (Element control = elementBySerial(input->serial)) {
                view_->userInput(control, input->text);
            }
            break;
        case PageInput::Kind::Focus:
            if (input->serial == 0) {
                view_->userFocus(Element());
            } else if (Element e = elementBySerial(input->serial)) {
                view_->userFocus(e);
            }
            break;
    }
}

bool Window::handleBehaviorEvent(const BehaviorEventParams& params) {
    return OnBehavior(params.he, params.target, params.event, params.reason);
}

bool Window::OnBehavior(const Element& /*he*/, const Element& /*target*/, std::uint32_t /*event*/,
                        std::uint32_t /*reason*/) {
    return false;
}

std::intptr_t Window::OnMessage(platform::Message& /*msg*/) {
    return 0;
}

int Window::onLoadData(LoadDataParams& params) {
    if (pack_ != nullptr && view_) {
        if (auto bytes = pack_->Lookup(params.uri)) {
            view_->dataReady(params.uri, *bytes);
        }
    }
    return 0;
}

int Window::onCreateControl(CreateControlParams& params) {
    if (params.element.attribute("type") != std::optional<std::string>("webbrowser")) {
        return 0;
    }
    auto slot = std::make_unique<WebSlot>();
    slot->widget = params.element;
    params.control = reinterpret_cast<std::uintptr_t>(slot.get());
    webSlots_.push_back(std::move(slot));
    return 0;
}

bool Window::Navigate(const Element& widget, std::string_view url) {
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://")) {
        return false;
    }
    auto it = std::find_if(webSlots_.begin(), webSlots_.end(),
                           [&](const auto& slot) { return slot->widget == widget; });
    if (it == webSlots_.end() || !native_) {
        return false;
    }
    WebSlot& slot = **it;
    if (!slot.page) {
        slot.page = system_.backend().createWebPage(*native_, widget);
        if (!slot.page) {
            platform::DebugLog("CreateErr");
            return false;
        }
    }
    slot.page->navigate(url);
    return true;
}

EmbeddedWebPage* Window::webPageOf(const Element& widget) const {
    for (const auto& slot : webSlots_) {
        if (slot->widget == widget) {
            return slot->page.get();
        }
    }
    return nullptr;
}

// ---- native window events ----

HitTest Window::hitTest(int x, int y, const Element& element) {
    const bool onBehavior = element && view_ && view_->behaviorOf(element) != Behavior::None;
    return StripHitTest(cls_, x, y, onBehavior);
}

void Window::onPressWhileDisabled() {
    // Bring the innermost modal child of the chain forward.
    Window* child = system_.modalChildOf(*this);
    while (child != nullptr) {
        Window* next = system_.modalChildOf(*child);
        if (next == nullptr) {
            break;
        }
        child = next;
    }
    if (child == nullptr) {
        return;
    }
    // A press outside an open menu closes it, as a focus loss does.
    if (child->cls_.kind == WindowKind::Menu) {
        child->PostClose(0, 0);
    } else if (child->native_) {
        child->native_->raise();
        child->native_->focus();
    }
}

void Window::onFocusLost() {
    if (cls_.kind == WindowKind::Menu) {
        PostClose(0, 0);
    }
}

bool Window::onMaximizeRequest() {
    return false;
}

void Window::onCloseRequest() {
    PostClose(0, 0);
}

void Window::onMoved() {
    shadow_.OnMove();
}

void Window::onShown(bool shown) {
    shadow_.OnShowWindow(shown);
}

void Window::onCompositionChanged() {
    shadow_.OnCompositionChanged();
}

Rect Window::windowRect() const {
    return native_ ? native_->rect() : Rect{};
}

bool Window::isVisible() const {
    return native_ && native_->isVisible();
}

// ---- modal run ----

ModalResult RunModal(Window& owner, Window& child, const Rect& rect, Placement placement) {
    WindowSystem& system = owner.system_;
    WindowBackend& backend = system.backend();
    const Point size{rect.width(), rect.height()};
    Rect placed = rect;
    if (placement == Placement::AsGiven) {
        placed = ClampInto(rect, backend.workArea());
    } else if (child.windowClass().kind == WindowKind::Menu) {
        placed = PlaceMenu(backend.cursorPosition(), size, backend.workArea());
    } else if (owner.native() && owner.native()->isVisible() && !owner.native()->isMinimized()) {
        placed = CentreOn(owner.native()->rect(), size);
    } else {
        // Over a hidden or minimised owner (the main window in the tray) the dialog would open
        // where nobody looks, or off screen.
        placed = CentreOn(backend.workArea(), size);
    }
    if (!child.Create(owner.id(), placed)) {
        return ModalResult{};
    }
    WindowSystem::Run run;
    run.owner = &owner;
    run.child = &child;
    system.runs_.push_back(&run);
    // The record follows the chain: a child of the main window, or of the window the record
    // holds (a message box over the personal center), becomes the current child.
    if (owner.isAlive() && owner.id() != 0 &&
        (owner.id() == system.main_ || owner.id() == system.currentChild_)) {
        run.previousChild = system.currentChild_;
        system.currentChild_ = child.id();
        run.recorded = true;
    }
    owner.Disable();
    child.native()->show();
    child.native()->raise();
    child.native()->focus();

    const auto done = [&] { return !child.isAlive() || run.closed || run.ownerGone; };
    const bool quit = !done() && !backend.iterateUntil(done);

    // The child goes before anything else, whatever ended the run.
    if (child.isAlive()) {
        child.Destroy();
    }
    system.endRun(run);
    system.runs_.erase(std::find(system.runs_.begin(), system.runs_.end(), &run));
    owner.Enable();
    if (owner.isAlive() && owner.native()) {
        owner.native()->raise();
        owner.native()->focus();
    }
    ModalResult result;
    if (run.closed) {
        result.end = ModalResult::End::Closed;
        result.wParam = run.wParam;
        result.lParam = run.lParam;
    } else if (run.ownerGone) {
        result.end = ModalResult::End::OwnerGone;
    } else if (quit) {
        result.end = ModalResult::End::Quit;
    } else {
        result.end = ModalResult::End::Closed;  // destroyed without a close message
    }
    return result;
}

}  // namespace tvl::ui
