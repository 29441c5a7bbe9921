#include "controls/kiv_button.h"

namespace tvl::controls {

TKivButton::TKivButton() {
    setBounds({0, 0, 75, 25});
}

void TKivButton::setImage(const PngImage& image) {
    image_ = image;
    rebuildFromStrip();
    repaint();
}

void TKivButton::setOneImage(bool on) {
    oneImage_ = on;
    rebuildFromStrip();
    repaint();
}

void TKivButton::rebuildFromStrip() {
    if (!oneImage_ || image_.empty()) {
        return;
    }
    // Strip order here is normal, hover, pressed, disabled; cells are the button's width and the
    // top 24 rows only.
    const int w = width();
    const int h = height();
    setImageNormal(StripCell(image_, 0, w, kKivStripCellHeight, w, h));
    setImageOver(StripCell(image_, w, w, kKivStripCellHeight, w, h));
    setImageDown(StripCell(image_, 2 * w, w, kKivStripCellHeight, w, h));
    setImageDisabled(StripCell(image_, 3 * w, w, kKivStripCellHeight, w, h));
}

void TKivButton::setDown(bool down) {
    if (!enabled() || down == this->down()) {
        return;
    }
    if (groupId_ != 0) {
        releaseSiblings<TKivButton>([this](TKivButton& o) { return o.groupId_ == groupId_; });
    }
    setDownFlag(down);
    setState(down ? DrawState::Pressed : DrawState::Normal);
    repaint();
}

void TKivButton::mouseEnter() {
    Control::mouseEnter();  // the plain control's handling first: it fires OnMouseEnter
    if (enabled() && !latched()) {
        setState(DrawState::Hover);
        repaint();
    }
}

void TKivButton::mouseLeave() {
    Control::mouseLeave();
    if (enabled() && !latched()) {
        setState(DrawState::Normal);
        repaint();
    }
}

void TKivButton::mouseDown(MouseButton button, int x, int y) {
    if (button != MouseButton::Left || latched()) {
        return;
    }
    setState(DrawState::Pressed);
    releaseSiblings<TKivButton>([this](TKivButton& o) { return o.groupId_ == groupId_; });
    setDown(true);
    repaint();
    fireMouseDown(button, x, y);
}

void TKivButton::mouseMove(int x, int y) {
    if (enabled() && !latched() && state() != DrawState::Hover) {
        setState(DrawState::Hover);
        repaint();
    }
    fireMouseMove(x, y);
}

void TKivButton::paint(cairo_t* cr) {
    const PngImage& own = stateImage(state());
    (own.empty() ? imageNormal() : own).draw(cr, 0, 0);
    paintFrame(cr);
    if (showCaption() && !caption().empty()) {
        TextPainter& painter = textPainter();
        const TextExtent text = painter.measure(font(), caption());
        painter.draw(cr, font(), enabled() ? font().color : kKivDisabledText,
                     (width() - text.width) / 2, (height() - text.height) / 2, caption());
    }
}

}  // namespace tvl::controls
