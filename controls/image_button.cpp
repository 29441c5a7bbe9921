/*
 * Mouse and enable events move one draw state between Normal, Hover, Pressed and Disabled, and
 * each change repaints. Nothing here enters Pressed: derived classes do that through setState,
 * while click and mouseUp act on it.
 */
#include "controls/image_button.h"

namespace tvl::controls {

void ImageButton::setSingle(DrawState s, const PngImage& image) {
    // The state's value is the index, so DrawState must keep the order the image getters assume:
    // Normal, Pressed, Hover, Disabled.
    images_[std::size_t(s)] = image;
    repaint();
}

void ImageButton::setButtonLayout(TKivButtonLayout layout) {
    layout_ = layout;
    repaint();
}

void ImageButton::setButtonStyle(TKivButtonStyle style) {
    style_ = style;
    repaint();
}

void ImageButton::setShowCaption(bool show) {
    if (show != showCaption_) {
        showCaption_ = show;
        invalidate();
    }
}

void ImageButton::enabledChanged() {
    // Enabling always returns to Normal, even under the pointer; Hover waits for the next
    // mouseEnter.
    state_ = enabled() ? DrawState::Normal : DrawState::Disabled;
    repaint();
}

void ImageButton::mouseEnter() {
    if (!enabled() || latched()) {
        return;
    }
    fire(onMouseEnter, *this);
    state_ = DrawState::Hover;
    repaint();
}

void ImageButton::mouseLeave() {
    if (!enabled() || latched()) {
        return;
    }
    fire(onMouseExit, *this);
    state_ = DrawState::Normal;
    repaint();
}

void ImageButton::click() {
    // blImage accepts a click in any state. The other layouts need Pressed, so click has to run
    // before mouseUp, which turns Pressed into Hover.
    if (layout_ == TKivButtonLayout::blImage) {
        state_ = DrawState::Hover;
    } else if (state_ != DrawState::Pressed) {
        return;
    }
    repaint();
    fire(onClick, *this);
}

void ImageButton::mouseUp(MouseButton button, int x, int y) {
    if (button == MouseButton::Left && !latched() && state_ == DrawState::Pressed) {
        state_ = DrawState::Hover;
        repaint();
    }
    // Reported for every button, even when the state did not change.
    fireMouseUp(button, x, y);
}

void ImageButton::paintFrame(cairo_t* cr) const {
    if (style_ != TKivButtonStyle::bsDefault || width() <= 0 || height() <= 0) {
        return;
    }
    const int w = width();
    const int h = height();
    // As a polyline pair would draw it: highlight up the left and along the top (the top-right
    // and bottom-left corners belong to the shadow), shadow down the right and along the bottom.
    FillRect(cr, {0, 0, 1, h - 1}, kButtonHighlight);
    FillRect(cr, {0, 0, w - 1, 1}, kButtonHighlight);
    // Painted after the highlight so that the shadow wins where they overlap, as in a button one
    // pixel wide.
    FillRect(cr, {w - 1, 0, 1, h}, kButtonShadow);
    FillRect(cr, {0, h - 1, w, 1}, kButtonShadow);
}

PngImage StripCell(const PngImage& strip, int x, int cellWidth, int cellHeight, int width,
                   int height) {
    PngImage cell = PngImage::Blank(width, height);
    cell.copyRect(strip, x, 0, cellWidth, cellHeight, 0, 0);
    return cell;
}

}  // namespace tvl::controls
