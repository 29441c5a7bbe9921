// The one seam through which the controls measure and draw text. Pango draws by default; tests
// pass a painter that fills a known rectangle, so pixel tables do not depend on fonts.
#pragma once

#include <string_view>

#include "controls/kiv_comm.h"

typedef struct _cairo cairo_t;

namespace tvl::controls {

struct TextExtent {
    int width = 0;
    int height = 0;
};

class TextPainter {
public:
    virtual ~TextPainter() = default;
    virtual TextExtent measure(const Font& font, std::string_view text) = 0;
    // Draws one line with its top-left corner at (x, y) of user space.
    virtual void draw(cairo_t* cr, const Font& font, Color color, int x, int y,
                      std::string_view text) = 0;
    // Draws one line from the top-left of `rect`, cut with an end ellipsis when wider, or centred
    // across the rectangle (top-aligned) with `centre`. Nothing outside `rect` is touched.
    virtual void drawInRect(cairo_t* cr, const Font& font, Color color, Rect rect,
                            std::string_view text, bool centre) = 0;
};

// The pango painter shared by every control that was not given another.
TextPainter& PangoTextPainter();

}  // namespace tvl::controls
