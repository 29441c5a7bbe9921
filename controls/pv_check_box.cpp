#include "controls/pv_check_box.h"

namespace tvl::controls {

TPvCheckBox::TPvCheckBox() {
    setBounds({0, 0, 100, 24});
}

int TPvCheckBox::CellX(DrawState s) {
    switch (s) {
        case DrawState::Normal:
            return 0;
        case DrawState::Hover:
            return kCheckCellWidth;
        case DrawState::Pressed:
            return 2 * kCheckCellWidth;
        case DrawState::Disabled:
            return 3 * kCheckCellWidth;
    }
    return 0;
}

void TPvCheckBox::setChecked(bool checked) {
    if (enabled() && checked != checked_) {
        checked_ = checked;
        repaint();
    }
}

void TPvCheckBox::setCheckImage(const PngImage& image) {
    checkImage_ = image;
    repaint();
}

void TPvCheckBox::setUnCheckImage(const PngImage& image) {
    unCheckImage_ = image;
    repaint();
}

void TPvCheckBox::enabledChanged() {
    state_ = enabled() ? DrawState::Normal : DrawState::Disabled;
    repaint();
}

void TPvCheckBox::mouseEnter() {
    if (enabled()) {
        fire(onMouseEnter, *this);
        state_ = DrawState::Hover;
        repaint();
    }
}

void TPvCheckBox::mouseLeave() {
    if (enabled()) {
        fire(onMouseExit, *this);
        state_ = DrawState::Normal;
        repaint();
    }
}

void TPvCheckBox::mouseDown(MouseButton button, int x, int y) {
    if (button != MouseButton::Left) {
        return;
    }
    state_ = DrawState::Pressed;
    repaint();
    fireMouseDown(button, x, y);
}

void TPvCheckBox::mouseUp(MouseButton button, int x, int y) {
    if (state_ == DrawState::Pressed) {
        state_ = DrawState::Hover;
        repaint();
    }
    fireMouseUp(button, x, y);
}

void TPvCheckBox::click() {
    fire(onClick, *this);
    checked_ = !checked_;
    repaint();
}

void TPvCheckBox::dblClick() {
    fire(onDblClick, *this);
    checked_ = !checked_;
    repaint();
}

void TPvCheckBox::paint(cairo_t* cr) {
    const PngImage& strip = checked_ ? checkImage_ : unCheckImage_;
    if (!strip.empty()) {
        PngImage cell = PngImage::Blank(kCheckCellWidth, kCheckCellHeight);
        cell.copyRect(strip, CellX(state_), 0, kCheckCellWidth, kCheckCellHeight, 0, 0);
        cell.draw(cr, 0, 3);
    }
    if (!caption().empty()) {
        TextPainter& painter = textPainter();
        const TextExtent text = painter.measure(font(), caption());
        painter.draw(cr, font(), font().color, 24, (height() - text.height) / 2, caption());
    }
}

}  // namespace tvl::controls
