#include "controls/pv_button.h"

#include <string>

#include "controls/glow.h"

namespace tvl::controls {

TPvButton::TPvButton() : badge_(PngImage::FromResource(kBadgeResource)) {
    setBounds({0, 0, 75, 25});
}

void TPvButton::setImage(const PngImage& image) {
    image_ = image;
    repaint();
}

void TPvButton::setOneImage(bool on) {
    oneImage_ = on;
    repaint();
}

void TPvButton::setAlignment(TAlignment alignment) {
    if (alignment != alignment_) {
        alignment_ = alignment;
        invalidate();
    }
}

void TPvButton::setTextShadow(bool on) {
    if (on != textShadow_) {
        textShadow_ = on;
        invalidate();
    }
}

void TPvButton::setNumber(int number) {
    if (number != number_) {
        number_ = number;
        invalidate();
    }
}

void TPvButton::setShowNumber(bool show) {
    if (show != showNumber_) {
        showNumber_ = show;
        invalidate();
    }
}

void TPvButton::setDown(bool down) {
    if (!enabled() || down == this->down()) {
        return;
    }
    if (groupId_ != 0) {
        releaseSiblings<TPvButton>([this](TPvButton& o) { return o.groupId_ == groupId_; });
    }
    setDownFlag(down);
    setState(down ? DrawState::Pressed : DrawState::Normal);
    repaint();
}

void TPvButton::mouseDown(MouseButton button, int x, int y) {
    if (button != MouseButton::Left || latched()) {
        return;
    }
    setState(DrawState::Pressed);
    releaseSiblings<TPvButton>([this](TPvButton& o) { return o.groupId_ == groupId_; });
    repaint();
    fireMouseDown(button, x, y);
}

Rect TPvButton::captionRect(TextExtent text) const {
    const int w = width();
    const int h = height();
    const int shift = badgeShown() ? 10 : 0;
    if (!textShadow_) {
        switch (alignment_) {
            case TAlignment::taLeftJustify:
                return {1, (h - text.height) / 2, text.width, text.height};
            case TAlignment::taRightJustify:
                return {w - text.width - 1, (h - text.height) / 2, text.width, text.height};
            case TAlignment::taCenter:
                return {(w - text.width) / 2 - shift, (h - text.height) / 2, text.width,
                        text.height};
        }
    }
    Rect r = clientRect();
    const auto setLeft = [&r](int left) {
        r.width -= left - r.x;
        r.x = left;
    };
    if (alignment_ == TAlignment::taRightJustify) {
        setLeft(w - text.width - 1);
    } else if (alignment_ == TAlignment::taCenter) {
        setLeft((w - text.width) / 2 - shift);
        const int top = (h - text.height) / 2;
        r.height -= top - r.y;
        r.y = top;
    }
    return r;
}

void TPvButton::paint(cairo_t* cr) {
    const int w = width();
    const int h = height();
    if (oneImage_) {
        if (!image_.empty()) {
            const int slice = image_.width() / 4;
            PngImage face = PngImage::Blank(w, h);
            face.copyRect(image_, slice * int(state()), 0, std::min(slice, w), h, 0, 0);
            face.draw(cr, 0, 0);
        }
    } else {
        stateImage(state()).draw(cr, 0, 0);
    }
    paintFrame(cr);
    TextPainter& painter = textPainter();
    if (showCaption() && !caption().empty()) {
        const TextExtent text = painter.measure(font(), caption());
        const Rect r = captionRect(text);
        if (textShadow_) {
            DrawGlowText(cr, painter, font(), font().color, r, caption());
        } else {
            painter.draw(cr, font(), font().color, r.x, r.y, caption());
        }
    }
    if (badgeShown()) {
        const int bx = w - badge_.width() - 10;
        badge_.draw(cr, bx, 1);
        Font small = font();
        small.pixelSize = kBadgeFontPixels;
        painter.drawInRect(cr, small, kWhite, {bx, 1, 18, 18}, std::to_string(number_), true);
    }
}

}  // namespace tvl::controls
