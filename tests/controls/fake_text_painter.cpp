#include "fake_text_painter.h"

#include <algorithm>

#include "controls/control.h"

namespace tvl::controls::testing {

TextExtent FakeTextPainter::measure(const Font&, std::string_view text) {
    return {int(text.size()) * kCharWidth, kHeight};
}

void FakeTextPainter::draw(cairo_t* cr, const Font& font, Color color, int x, int y,
                           std::string_view text) {
    const Rect block{x, y, int(text.size()) * kCharWidth, kHeight};
    FillRect(cr, block, color);
    calls.push_back({block, color, std::string(text), font.pixelSize});
}

void FakeTextPainter::drawInRect(cairo_t* cr, const Font& font, Color color, Rect rect,
                                 std::string_view text, bool centre) {
    const int w = std::min(int(text.size()) * kCharWidth, rect.width);
    const int x = centre ? rect.x + (rect.width - w) / 2 : rect.x;
    const Rect block{x, rect.y, w, std::min(kHeight, rect.height)};
    FillRect(cr, block, color);
    calls.push_back({block, color, std::string(text), font.pixelSize});
}

}  // namespace tvl::controls::testing
