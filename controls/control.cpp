#include "controls/control.h"

#include <algorithm>

namespace tvl::controls {

Control::~Control() = default;

void Control::setBounds(Rect bounds) {
    if (bounds == bounds_) {
        return;
    }
    invalidate();
    bounds_ = bounds;
    invalidate();
}

Rect Control::rootRect() const {
    Rect r = bounds_;
    for (const Container* p = parent_; p != nullptr && p->parent_ != nullptr; p = p->parent_) {
        r.x += p->bounds_.x;
        r.y += p->bounds_.y;
    }
    return r;
}

void Control::setVisible(bool visible) {
    if (visible_ != visible) {
        visible_ = visible;
        damage(DamageKind::Invalidate);
    }
}

void Control::setEnabled(bool enabled) {
    if (enabled_ != enabled) {
        enabled_ = enabled;
        enabledChanged();
    }
}

bool Control::showing() const {
    for (const Control* c = this; c != nullptr; c = c->parent_) {
        if (!c->visible_) {
            return false;
        }
    }
    return true;
}

void Control::setCaption(std::string caption) {
    if (caption != caption_) {
        caption_ = std::move(caption);
        invalidate();
    }
}

void Control::setFont(Font font) {
    if (!(font == font_)) {
        font_ = std::move(font);
        invalidate();
    }
}

void Control::mouseEnter() {
    fire(onMouseEnter, *this);
}

void Control::mouseLeave() {
    fire(onMouseExit, *this);
}

void Control::mouseDown(MouseButton button, int x, int y) {
    fireMouseDown(button, x, y);
}

void Control::mouseMove(int x, int y) {
    fireMouseMove(x, y);
}

void Control::mouseUp(MouseButton button, int x, int y) {
    fireMouseUp(button, x, y);
}

void Control::click() {
    fire(onClick, *this);
}

void Control::dblClick() {
    fire(onDblClick, *this);
}

void Control::paint(cairo_t*) {}

void Control::repaint() {
    damage(DamageKind::Repaint);
}

void Control::invalidate() {
    damage(DamageKind::Invalidate);
}

void Control::damage(DamageKind kind) {
    Container* root = nullptr;
    for (Container* p = parent_; p != nullptr; p = p->parent_) {
        root = p;
    }
    if (root == nullptr && isContainer()) {
        root = static_cast<Container*>(this);
    }
    if (root != nullptr) {
        root->reportDamage(parent_ ? rootRect() : clientRect(), kind);
    }
}

TextPainter& Control::textPainter() const {
    for (const Control* c = this; c != nullptr; c = c->parent_) {
        if (c->isContainer()) {
            if (auto* painter = static_cast<const Container*>(c)->textPainter_) {
                return *painter;
            }
        }
    }
    return PangoTextPainter();
}

Container::~Container() {
    // Children go first, top of the z-order first, while the parent is still whole.
    while (!children_.empty()) {
        remove(*children_.back());
    }
}

void Container::adopt(std::unique_ptr<Control> control, Rect bounds) {
    control->parent_ = this;
    if (bounds.width == 0 && bounds.height == 0) {
        // Keep the control's own initial size.
        bounds.width = control->bounds_.width;
        bounds.height = control->bounds_.height;
    }
    control->bounds_ = bounds;
    children_.push_back(std::move(control));
    children_.back()->invalidate();
}

void Container::remove(Control& child) {
    const auto it = std::find_if(children_.begin(), children_.end(),
                                 [&](const auto& c) { return c.get() == &child; });
    if (it == children_.end()) {
        return;
    }
    child.invalidate();
    if (child.isContainer()) {
        auto& box = static_cast<Container&>(child);
        while (!box.children_.empty()) {
            box.remove(*box.children_.back());
        }
    }
    reportRemoval(child);
    std::unique_ptr<Control> owned = std::move(*it);
    children_.erase(it);
}

void Container::reportRemoval(Control& control) {
    Container* root = this;
    while (root->parent_ != nullptr) {
        root = root->parent_;
    }
    if (root->removalListener_) {
        root->removalListener_(control);
    }
}

void Container::reportDamage(const Rect& rootRect, DamageKind kind) {
    if (damageListener_) {
        damageListener_(rootRect, kind);
    }
}

void Container::setColor(Color color) {
    if (!(color == color_)) {
        color_ = color;
        invalidate();
    }
}

void Container::paintBackground(cairo_t* cr) {
    if (!parentBackground_) {
        FillRect(cr, clientRect(), color_);
    }
}

void Container::paint(cairo_t* cr) {
    paintBackground(cr);
    for (const auto& child : children_) {
        if (child->visible()) {
            paintChild(cr, *child);
        }
    }
}

void Container::paintChild(cairo_t* cr, Control& child) {
    const Rect& b = child.bounds();
    cairo_save(cr);
    cairo_translate(cr, b.x, b.y);
    cairo_rectangle(cr, 0, 0, b.width, b.height);
    cairo_clip(cr);
    child.paint(cr);
    cairo_restore(cr);
}

void FillRect(cairo_t* cr, const Rect& r, Color color) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, color.r / 255.0, color.g / 255.0, color.b / 255.0);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace tvl::controls
