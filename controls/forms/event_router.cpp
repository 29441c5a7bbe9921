#include "controls/forms/event_router.h"

#include <algorithm>

namespace tvl::controls::forms {
namespace {

bool Contains(const Control& c, Control* maybeInside) {
    for (const Control* p = maybeInside; p != nullptr; p = p->parent()) {
        if (p == &c) {
            return true;
        }
    }
    return false;
}

void CollectFocusable(Container& box, std::vector<Control*>& out) {
    for (const auto& child : box.children()) {
        if (!child->visible() || !child->enabled()) {
            continue;
        }
        if (child->focusable()) {
            out.push_back(child.get());
        }
        if (child->isContainer()) {
            CollectFocusable(static_cast<Container&>(*child), out);
        }
    }
}

}  // namespace

Control* EventRouter::HitTest(Container& root, int x, int y, bool enabledOnly) {
    const auto& children = root.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Control& c = **it;
        if (!c.visible() || !c.bounds().contains(x, y)) {
            continue;
        }
        if (enabledOnly && !c.enabled()) {
            continue;
        }
        if (c.isContainer()) {
            if (Control* inside = HitTest(static_cast<Container&>(c), x - c.bounds().x,
                                          y - c.bounds().y, enabledOnly)) {
                return inside;
            }
        }
        return &c;
    }
    return nullptr;
}

std::vector<Control*> EventRouter::FocusOrder(Container& root) {
    std::vector<Control*> order;
    CollectFocusable(root, order);
    std::stable_sort(order.begin(), order.end(), [](Control* a, Control* b) {
        const Rect ra = a->rootRect();
        const Rect rb = b->rootRect();
        return ra.y != rb.y ? ra.y < rb.y : ra.x < rb.x;
    });
    return order;
}

void EventRouter::setHovered(Control* control) {
    if (control == hovered_) {
        return;
    }
    Control* old = hovered_;
    hovered_ = control;
    if (old != nullptr) {
        old->mouseLeave();
    }
    // The leave handler may have removed the new control.
    if (hovered_ == control && control != nullptr) {
        control->mouseEnter();
    }
    if (onHoverChanged) {
        onHoverChanged(hovered_);
    }
}

void EventRouter::deliverMove(int x, int y) {
    Control* target = captured_ ? captured_ : HitTest(root_, x, y, true);
    if (target != nullptr && target->enabled()) {
        const Rect r = target->rootRect();
        target->mouseMove(x - r.x, y - r.y);
    }
}

void EventRouter::pointerMotion(int x, int y) {
    setHovered(HitTest(root_, x, y, false));
    deliverMove(x, y);
}

void EventRouter::pointerLeft() {
    if (captured_ == nullptr) {
        setHovered(nullptr);
    }
}

void EventRouter::buttonPress(MouseButton button, int x, int y, bool doubleClick) {
    setHovered(HitTest(root_, x, y, false));
    Control* target = captured_ ? captured_ : HitTest(root_, x, y, true);
    ++buttonsHeld_;
    if (button == MouseButton::Left) {
        leftHeld_ = true;
    }
    if (target == nullptr) {
        return;
    }
    captured_ = target;
    if (button == MouseButton::Left) {
        clickArmed_ = !doubleClick;
    }
    if (focused_ != nullptr && focused_ != target && focusVisible_) {
        focused_->invalidate();
    }
    focusVisible_ = false;
    if (target->focusable()) {
        focused_ = target;
    }
    const Rect r = target->rootRect();
    if (doubleClick && button == MouseButton::Left) {
        target->dblClick();
        if (captured_ != target) {
            return;  // gone inside the handler
        }
    }
    target->mouseDown(button, x - r.x, y - r.y);
}

void EventRouter::buttonRelease(MouseButton button, int x, int y) {
    buttonsHeld_ = std::max(0, buttonsHeld_ - 1);
    if (button == MouseButton::Left) {
        leftHeld_ = false;
    }
    Control* target = captured_;
    if (buttonsHeld_ == 0) {
        captured_ = nullptr;
    }
    if (target == nullptr) {
        setHovered(HitTest(root_, x, y, false));
        return;
    }
    // Keep the target known while its handlers run: forget() clears this if it goes away.
    captured_ = target;
    const Rect r = target->rootRect();
    const bool inside = r.contains(x, y);
    if (button == MouseButton::Left && clickArmed_) {
        clickArmed_ = false;
        if (inside && target->enabled()) {
            target->click();
        }
    }
    // Mouse-up reaches a disabled control too (a click handler may have disabled it); the
    // controls that care check Enabled.
    if (captured_ == target) {
        target->mouseUp(button, x - r.x, y - r.y);
    }
    if (buttonsHeld_ == 0) {
        captured_ = nullptr;
    }
    setHovered(HitTest(root_, x, y, false));
}

bool EventRouter::keyPress(Key key) {
    if (key == Key::Tab || key == Key::BackTab) {
        const auto order = FocusOrder(root_);
        if (order.empty()) {
            return false;
        }
        auto it = std::find(order.begin(), order.end(), focused_);
        std::size_t next = 0;
        if (it != order.end()) {
            const std::size_t at = std::size_t(it - order.begin());
            next =
                key == Key::Tab ? (at + 1) % order.size() : (at + order.size() - 1) % order.size();
        } else if (key == Key::BackTab) {
            next = order.size() - 1;
        }
        if (focused_ != nullptr) {
            focused_->invalidate();
        }
        focused_ = order[next];
        focusVisible_ = true;
        focused_->invalidate();
        return true;
    }
    if ((key == Key::Space || key == Key::Return) && focused_ != nullptr && focused_->enabled() &&
        focused_->showing()) {
        focusVisible_ = true;
        focused_->click();
        return true;
    }
    return false;
}

void EventRouter::forget(Control& control) {
    if (Contains(control, hovered_)) {
        hovered_ = nullptr;
    }
    if (Contains(control, captured_)) {
        captured_ = nullptr;
        clickArmed_ = false;
    }
    if (Contains(control, focused_)) {
        focused_ = nullptr;
    }
}

void EventRouter::releaseCapture() {
    captured_ = nullptr;
    clickArmed_ = false;
    buttonsHeld_ = 0;
    leftHeld_ = false;
}

}  // namespace tvl::controls::forms
