// The control tree shared by the image controls and the form layer: a control has bounds in its
// parent's client coordinates, a z-order place among its siblings, and entry points for input as
// the event router delivers it (see controls/forms/event_router.h for the delivery rules).
// Painting goes into an ARGB32 image surface; repaint/invalidate report damage up to the root,
// which hands it to whoever shows the tree.
//
// Not thread safe; the UI thread owns the tree.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/kiv_comm.h"
#include "controls/text_painter.h"

namespace tvl::controls {

class Container;
class Control;

using NotifyEvent = std::function<void(Control& sender)>;
using MouseEvent = std::function<void(Control& sender, MouseButton button, int x, int y)>;
using MouseMoveEvent = std::function<void(Control& sender, int x, int y)>;

// How a change asked to be shown: paint now (VCL Repaint) or at the next paint (Invalidate).
enum class DamageKind { Repaint, Invalidate };

class Control {
public:
    Control() = default;
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    Container* parent() const { return parent_; }
    const Rect& bounds() const { return bounds_; }
    void setBounds(Rect bounds);
    int width() const { return bounds_.width; }
    int height() const { return bounds_.height; }
    Rect clientRect() const { return {0, 0, bounds_.width, bounds_.height}; }
    // Bounds in the root's coordinates.
    Rect rootRect() const;

    bool visible() const { return visible_; }
    void setVisible(bool visible);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Visible here and in every parent up to the root.
    bool showing() const;

    const std::string& caption() const { return caption_; }
    void setCaption(std::string caption);
    const Font& font() const { return font_; }
    void setFont(Font font);
    const std::string& hint() const { return hint_; }
    void setHint(std::string hint) { hint_ = std::move(hint); }
    bool showHint() const { return showHint_; }
    void setShowHint(bool show) { showHint_ = show; }
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }

    NotifyEvent onClick;
    NotifyEvent onDblClick;
    MouseEvent onMouseDown;
    MouseEvent onMouseUp;
    MouseMoveEvent onMouseMove;
    NotifyEvent onMouseEnter;
    NotifyEvent onMouseExit;

    // Input as the router delivers it, in the control's own coordinates. The base versions do
    // what a plain VCL control does: fire the matching event.
    virtual void mouseEnter();
    virtual void mouseLeave();
    virtual void mouseDown(MouseButton button, int x, int y);
    virtual void mouseMove(int x, int y);
    virtual void mouseUp(MouseButton button, int x, int y);
    virtual void click();
    virtual void dblClick();

    // Paints the control into `cr`, whose origin is the control's top-left and whose clip is its
    // client area. The target behind `cr` is an ARGB32 image surface.
    virtual void paint(cairo_t* cr);
    // Whether keyboard focus may rest here (buttons and check boxes).
    virtual bool focusable() const { return false; }
    virtual bool isContainer() const { return false; }

    void repaint();
    void invalidate();

    // The painter for captions: the nearest one set on an ancestor, else pango.
    TextPainter& textPainter() const;

protected:
    virtual void enabledChanged() {}
    void fireMouseDown(MouseButton b, int x, int y) {
        if (onMouseDown) {
            onMouseDown(*this, b, x, y);
        }
    }
    void fireMouseUp(MouseButton b, int x, int y) {
        if (onMouseUp) {
            onMouseUp(*this, b, x, y);
        }
    }
    void fireMouseMove(int x, int y) {
        if (onMouseMove) {
            onMouseMove(*this, x, y);
        }
    }
    static void fire(const NotifyEvent& e, Control& self) {
        if (e) {
            e(self);
        }
    }

private:
    friend class Container;
    void damage(DamageKind kind);

    Container* parent_ = nullptr;
    Rect bounds_;
    bool visible_ = true;
    bool enabled_ = true;
    std::string caption_;
    Font font_;
    std::string hint_;
    bool showHint_ = false;
    long tag_ = 0;
};

// A control with children, painted after its own background in z-order (first child lowest).
// The root container (no parent) receives the damage of the whole tree.
class Container : public Control {
public:
    using DamageListener = std::function<void(const Rect& rootRect, DamageKind kind)>;
    using RemovalListener = std::function<void(Control& control)>;

    ~Container() override;

    // Takes ownership and puts the control on top of its siblings.
    template <class T, class... Args>
    T& add(Rect bounds, Args&&... args) {
        auto control = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *control;
        adopt(std::move(control), bounds);
        return ref;
    }
    // Destroys a child (and its subtree).
    void remove(Control& child);
    const std::vector<std::unique_ptr<Control>>& children() const { return children_; }

    Color color() const { return color_; }
    void setColor(Color color);
    bool parentBackground() const { return parentBackground_; }
    // Whether the background is left to the parent (a transparent container).
    void setParentBackground(bool v) { parentBackground_ = v; }

    void paint(cairo_t* cr) override;
    // The container's own background, before its children: the erase and paint handling that a
    // windowed child with a transparent picture shows through.
    virtual void paintBackground(cairo_t* cr);
    // Paints one child clipped to its bounds (translated into `cr`).
    void paintChild(cairo_t* cr, Control& child);
    bool isContainer() const override { return true; }

    // Root only.
    void setDamageListener(DamageListener listener) { damageListener_ = std::move(listener); }
    void setRemovalListener(RemovalListener listener) { removalListener_ = std::move(listener); }
    void setTextPainter(TextPainter* painter) { textPainter_ = painter; }
    TextPainter* ownTextPainter() const { return textPainter_; }

private:
    friend class Control;
    void adopt(std::unique_ptr<Control> control, Rect bounds);
    void reportDamage(const Rect& rootRect, DamageKind kind);
    void reportRemoval(Control& control);

    std::vector<std::unique_ptr<Control>> children_;
    Color color_ = Color::Rgb(0xF0F0F0);
    bool parentBackground_ = false;
    DamageListener damageListener_;
    RemovalListener removalListener_;
    TextPainter* textPainter_ = nullptr;
};

// Fills `r` of `cr` with an opaque colour.
void FillRect(cairo_t* cr, const Rect& r, Color color);

}  // namespace tvl::controls
