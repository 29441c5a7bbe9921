/*
 * Measures and draws text with Pango on cairo, building a new layout for each call and releasing
 * it before returning. Measuring and drawing share one helper, so font and text are set up alike;
 * measuring uses a context the painter owns, drawing one made from the caller's cairo context.
 * Colour and clip changes are undone by a save and restore pair.
 */
#include "controls/text_painter.h"

#include <pango/pangocairo.h>

#include <string>

namespace tvl::controls {
namespace {

class PangoPainter final : public TextPainter {
public:
    PangoPainter() : fontMap_(pango_cairo_font_map_new()) {
        context_ = pango_font_map_create_context(fontMap_);
    }
    ~PangoPainter() override {
        g_object_unref(context_);
        g_object_unref(fontMap_);
    }

    TextExtent measure(const Font& font, std::string_view text) override {
        PangoLayout* layout = makeLayout(nullptr, font, text);
        int w = 0;
        int h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        g_object_unref(layout);
        return {w, h};
    }

    void draw(cairo_t* cr, const Font& font, Color color, int x, int y,
              std::string_view text) override {
        PangoLayout* layout = makeLayout(cr, font, text);
        cairo_save(cr);
        setColor(cr, color);
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
        g_object_unref(layout);
    }

    void drawInRect(cairo_t* cr, const Font& font, Color color, Rect rect, std::string_view text,
                    bool centre) override {
        // Returning before the layout is made leaves nothing to release.
        if (rect.empty()) {
            return;
        }
        PangoLayout* layout = makeLayout(cr, font, text);
        // Pango counts in units of 1/1024, so a 200 pixel rectangle sets 204800. Centring and the
        // ellipsis both work against this width and would do nothing without it.
        pango_layout_set_width(layout, rect.width * PANGO_SCALE);
        if (centre) {
            pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
        } else {
            pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        }
        cairo_save(cr);
        cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
        // Clipping also clears the current path, so the move to the text origin has to follow it.
        cairo_clip(cr);
        setColor(cr, color);
        cairo_move_to(cr, rect.x, rect.y);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
        g_object_unref(layout);
    }

private:
    static void setColor(cairo_t* cr, Color c) {
        cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
    }

    // The caller owns the returned layout and must unref it.
    PangoLayout* makeLayout(cairo_t* cr, const Font& font, std::string_view text) {
        PangoLayout* layout = cr ? pango_cairo_create_layout(cr) : pango_layout_new(context_);
        PangoFontDescription* desc = pango_font_description_new();
        pango_font_description_set_family(desc, font.family.c_str());
        pango_font_description_set_absolute_size(desc, double(font.pixelSize) * PANGO_SCALE);
        pango_font_description_set_weight(desc,
                                          font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_layout_set_font_description(layout, desc);
        pango_font_description_free(desc);
        // The length is passed because a string_view need not end in NUL.
        pango_layout_set_text(layout, text.data(), int(text.size()));
        return layout;
    }

    PangoFontMap* fontMap_;
    PangoContext* context_;
};

}  // namespace

TextPainter& PangoTextPainter() {
    static PangoPainter painter;
    return painter;
}

}  // namespace tvl::controls
