// Text for pixel tables: every character is 6 × 10 pixels, drawn as a filled block, so a caption's
// place is a known rectangle whatever fonts the machine has.
#pragma once

#include <string>
#include <vector>

#include "controls/text_painter.h"

namespace tvl::controls::testing {

class FakeTextPainter : public TextPainter {
public:
    static constexpr int kCharWidth = 6;
    static constexpr int kHeight = 10;

    struct Call {
        Rect rect;  // the block filled
        Color color;
        std::string text;
        int pixelSize = 0;
    };

    TextExtent measure(const Font& font, std::string_view text) override;
    void draw(cairo_t* cr, const Font& font, Color color, int x, int y,
              std::string_view text) override;
    void drawInRect(cairo_t* cr, const Font& font, Color color, Rect rect, std::string_view text,
                    bool centre) override;

    std::vector<Call> calls;
};

}  // namespace tvl::controls::testing
