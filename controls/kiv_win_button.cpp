#include "controls/kiv_win_button.h"

#include <cmath>

namespace tvl::controls {

TKivWinButton::TKivWinButton() {
    setBounds({0, 0, 75, 25});
}

void TKivWinButton::setDown(bool down) {
    if (!enabled() || down == this->down()) {
        return;
    }
    setDownFlag(down);
    setState(down ? DrawState::Pressed : DrawState::Normal);
    repaint();
}

void TKivWinButton::mouseDown(MouseButton button, int x, int y) {
    if (button != MouseButton::Left || !enabled() || latched()) {
        return;
    }
    releaseSiblings<TKivWinButton>([](TKivWinButton&) { return true; });
    setDown(true);
    setState(DrawState::Pressed);
    repaint();
    fireMouseDown(button, x, y);
}

void TKivWinButton::mouseMove(int x, int y) {
    if (enabled() && !latched()) {
        fire(onMouseEnter, *this);
        setState(DrawState::Hover);
        repaint();
    }
    fireMouseMove(x, y);
}

void TKivWinButton::click() {
    if (enabled()) {
        ImageButton::click();
    }
}

void TKivWinButton::mouseUp(MouseButton button, int x, int y) {
    if (enabled()) {
        ImageButton::mouseUp(button, x, y);
    }
}

void TKivWinButton::paint(cairo_t* cr) {
    // The off-screen surface is in device pixels, so a scaled window stays sharp.
    double sx = 1;
    double sy = 1;
    cairo_user_to_device_distance(cr, &sx, &sy);
    const int w = int(std::lround(width() * sx));
    const int h = int(std::lround(height() * sy));
    if (w <= 0 || h <= 0) {
        return;
    }
    cairo_surface_t* off = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* oc = cairo_create(off);
    cairo_scale(oc, sx, sy);
    if (buttonStyle() == TKivButtonStyle::bsDefault) {
        FillRect(oc, clientRect(), kButtonFace);
    } else if (parent() != nullptr) {
        // The parent's own background, origin moved by the button's position, clipped to the
        // parent's client area.
        cairo_save(oc);
        cairo_translate(oc, -bounds().x, -bounds().y);
        cairo_rectangle(oc, 0, 0, parent()->width(), parent()->height());
        cairo_clip(oc);
        parent()->paintBackground(oc);
        cairo_restore(oc);
    }
    stateImage(state()).draw(oc, 0, 0);
    paintFrame(oc);
    if (showCaption() && !caption().empty()) {
        TextPainter& painter = textPainter();
        const TextExtent text = painter.measure(font(), caption());
        painter.draw(oc, font(), font().color, (width() - text.width) / 2,
                     (height() - text.height) / 2, caption());
    }
    cairo_destroy(oc);
    cairo_surface_mark_dirty(off);
    cairo_save(cr);
    cairo_scale(cr, 1 / sx, 1 / sy);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, off, 0, 0);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(off);
}

}  // namespace tvl::controls
