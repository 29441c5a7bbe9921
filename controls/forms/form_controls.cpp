#include "controls/forms/form_controls.h"

#include <algorithm>

namespace tvl::controls::forms {

void TImage::setPicture(const PngImage& picture) {
    picture_ = picture;
    invalidate();
}

void TImage::paint(cairo_t* cr) {
    picture_.draw(cr, 0, 0);
}

void TLabel::setAlignment(TAlignment alignment) {
    alignment_ = alignment;
    invalidate();
}

void TLabel::setTransparent(bool on) {
    transparent_ = on;
    invalidate();
}

void TLabel::setColor(Color color) {
    color_ = color;
    invalidate();
}

void TLabel::paint(cairo_t* cr) {
    if (!transparent_) {
        FillRect(cr, clientRect(), color_);
    }
    TextPainter& painter = textPainter();
    const TextExtent text = painter.measure(font(), caption());
    int x = 0;
    if (alignment_ == TAlignment::taCenter) {
        x = (width() - text.width) / 2;
    } else if (alignment_ == TAlignment::taRightJustify) {
        x = width() - text.width;
    }
    painter.draw(cr, font(), font().color, x, 0, caption());
}

TTabSheet& TPageControl::addPage() {
    TTabSheet& sheet = add<TTabSheet>(clientRect());
    sheet.setVisible(pages_.empty());
    pages_.push_back(&sheet);
    if (active_ < 0) {
        active_ = 0;
    }
    return sheet;
}

void TPageControl::setActivePageIndex(int index) {
    if (index < 0 || index >= pageCount() || index == active_) {
        return;
    }
    for (int i = 0; i < pageCount(); ++i) {
        pages_[std::size_t(i)]->setVisible(i == index);
    }
    active_ = index;
}

void TProgressBar::setPercent(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent != percent_) {
        percent_ = percent;
        invalidate();
    }
}

void TProgressBar::paint(cairo_t* cr) {
    FillRect(cr, clientRect(), borderColor);
    const Rect inner{1, 1, width() - 2, height() - 2};
    FillRect(cr, inner, backColor);
    FillRect(cr, {1, 1, inner.width * percent_ / 100, inner.height}, barColor);
    if (showPercent) {
        const std::string text = std::to_string(percent_) + "%";
        TextPainter& painter = textPainter();
        const TextExtent e = painter.measure(font(), text);
        painter.draw(cr, font(), font().color, (width() - e.width) / 2, (height() - e.height) / 2,
                     text);
    }
}

void TMemo::addLine(std::string line) {
    lines_.push_back(std::move(line));
    invalidate();
}

void TMemo::clear() {
    lines_.clear();
    invalidate();
}

std::string TMemo::text() const {
    std::string all;
    for (const auto& line : lines_) {
        all += line;
        all += '\n';
    }
    return all;
}

void TMemo::paint(cairo_t* cr) {
    FillRect(cr, clientRect(), color);
    TextPainter& painter = textPainter();
    int y = 2;
    // The newest lines stay in view, as a memo scrolled to its end.
    const int lineHeight = std::max(1, painter.measure(font(), "Ag").height);
    const int fit = std::max(1, (height() - 4) / lineHeight);
    const std::size_t first = lines_.size() > std::size_t(fit) ? lines_.size() - fit : 0;
    for (std::size_t i = first; i < lines_.size(); ++i, y += lineHeight) {
        painter.draw(cr, font(), font().color, 3, y, lines_[i]);
    }
}

void TCheckBox::setChecked(bool checked) {
    if (checked != checked_) {
        checked_ = checked;
        invalidate();
    }
}

void TCheckBox::click() {
    setChecked(!checked_);
    Control::click();
}

void TCheckBox::paint(cairo_t* cr) {
    const int box = 13;
    const int top = (height() - box) / 2;
    FillRect(cr, {0, top, box, box}, Color::Rgb(0x333333));
    FillRect(cr, {1, top + 1, box - 2, box - 2},
             enabled() ? Color::Rgb(0xFFFFFF) : Color::Rgb(0xCCCCCC));
    if (checked_) {
        cairo_save(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, 3, top + 6.5);
        cairo_line_to(cr, 5.5, top + 9.5);
        cairo_line_to(cr, 10, top + 3.5);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    TextPainter& painter = textPainter();
    const TextExtent text = painter.measure(font(), caption());
    painter.draw(cr, font(), font().color, box + 4, (height() - text.height) / 2, caption());
}

void TEdit::setText(std::string text) {
    if (text != text_) {
        text_ = std::move(text);
        invalidate();
    }
}

void TEdit::paint(cairo_t* cr) {
    FillRect(cr, clientRect(), frameVisible ? frameColor : color);
    FillRect(cr, {1, 1, width() - 2, height() - 2}, color);
    TextPainter& painter = textPainter();
    const TextExtent e = painter.measure(font(), text_);
    painter.drawInRect(cr, font(), font().color,
                       {3, (height() - e.height) / 2, width() - 6, e.height}, text_, false);
}

}  // namespace tvl::controls::forms
