#include "controls/forms/form.h"

#include <algorithm>

namespace tvl::controls::forms {

class Form::Scope {
public:
    explicit Scope(Form& form) : form_(form) { ++form_.handlerDepth_; }
    ~Scope() {
        --form_.handlerDepth_;
        form_.handlerReturned();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    Form& form_;
};

Form::Form(Display& display) : display_(display), router_(*this) {
    setBounds({0, 0, 320, 240});
    window_ = display.createWindow(*this);
    setDamageListener([this](const Rect& r, DamageKind kind) {
        if (window_) {
            window_->damage(r, kind);
        }
    });
    setRemovalListener([this](Control& c) {
        router_.forget(c);
        if (window_) {
            window_->controlRemoved(c);
        }
        if (escapeControl_ == &c) {
            escapeControl_ = nullptr;
        }
    });
    router_.onHoverChanged = [this](Control* c) {
        if (window_) {
            window_->setTooltip(c != nullptr && c->showHint() ? c->hint() : std::string());
        }
    };
    window_->setTitle(display.applicationTitle());
}

Form::~Form() {
    // Children go while the window and router still exist; then nothing reports to them.
    while (!children().empty()) {
        remove(*children().back());
    }
    setDamageListener(nullptr);
    setRemovalListener(nullptr);
}

void Form::setClientSize(int width, int height) {
    setBounds({0, 0, width, height});
}

void Form::setTitle(std::string title) {
    title_ = std::move(title);
    // The window manager shows the application's title, as the taskbar did.
    window_->setTitle(display_.applicationTitle().empty() ? title_ : display_.applicationTitle());
}

void Form::setAlwaysOnTop(bool on) {
    alwaysOnTop_ = on;
    window_->setKeepAbove(on);
}

void Form::show() {
    if (closed_) {
        return;
    }
    shown_ = true;
    window_->setVisible(true);
}

void Form::hide() {
    shown_ = false;
    window_->setVisible(false);
}

void Form::close() {
    if (closed_) {
        return;
    }
    hide();
    closed_ = true;
    router_.releaseCapture();
    if (onClose) {
        onClose(*this);
    }
    handlerReturned();
}

void Form::handlerReturned() {
    if (closed_ && handlerDepth_ == 0 && owner_ != nullptr) {
        owner_->destroyLater(*this);
    }
}

void Form::runHandler(const std::function<void()>& f) {
    Scope scope(*this);
    f();
}

bool Form::beginMoveDrag() {
    if (window_->maximized() || !router_.leftButtonHeld()) {
        return false;
    }
    router_.releaseCapture();
    window_->beginMoveDrag();
    return true;
}

void Form::paintForm(cairo_t* cr) {
    paint(cr);
    Control* focused = router_.focused();
    if (router_.focusVisible() && focused != nullptr && focused->showing()) {
        const Rect r = focused->rootRect();
        cairo_save(cr);
        const double dash[] = {1.0, 1.0};
        cairo_set_dash(cr, dash, 2, 0);
        cairo_set_line_width(cr, 1);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        cairo_rectangle(cr, r.x + 1.5, r.y + 1.5, r.width - 3, r.height - 3);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
}

void Form::pointerMotion(int x, int y) {
    if (!closed_) {
        Scope scope(*this);
        router_.pointerMotion(x, y);
    }
}

void Form::pointerLeft() {
    if (!closed_) {
        Scope scope(*this);
        router_.pointerLeft();
    }
}

void Form::buttonPress(MouseButton button, int x, int y, bool doubleClick) {
    if (!closed_) {
        Scope scope(*this);
        router_.buttonPress(button, x, y, doubleClick);
    }
}

void Form::buttonRelease(MouseButton button, int x, int y) {
    if (!closed_) {
        Scope scope(*this);
        router_.buttonRelease(button, x, y);
    }
}

void Form::keyPress(Key key) {
    if (closed_) {
        return;
    }
    Scope scope(*this);
    if (keyPreview_ && onKeyDown && onKeyDown(*this, key)) {
        return;
    }
    if (router_.keyPress(key)) {
        return;
    }
    if (key == Key::Escape && escapeControl_ != nullptr && escapeControl_->enabled()) {
        escapeControl_->click();
    }
}

FormSet::FormSet(Display& display)
    : display_(display), window_(display.loop().createWindow(this)) {}

FormSet::~FormSet() {
    display_.loop().destroyWindow(window_);
}

void FormSet::destroyLater(Form& form) {
    platform::PostMessage(window_, platform::kWmUser, reinterpret_cast<std::uintptr_t>(&form));
}

std::intptr_t FormSet::handleMessage(platform::Message& msg) {
    const auto it = std::find_if(forms_.begin(), forms_.end(), [&](const auto& f) {
        return reinterpret_cast<std::uintptr_t>(f.get()) == msg.wParam;
    });
    // A nested loop may take the message while a handler of the form still runs; the handler's
    // end posts it again.
    if (it != forms_.end() && (*it)->closed_ && (*it)->handlerDepth_ == 0) {
        forms_.erase(it);
    }
    return 0;
}

bool FormSet::run() {
    return display_.runUntil([this] { return forms_.empty(); });
}

}  // namespace tvl::controls::forms
