#include "controls/glow.h"

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace tvl::controls {
namespace {

constexpr std::uint32_t kRgbMask = 0x00FFFFFF;

// A w × h ARGB32 bitmap with a cairo context on it (the memory context of the effect).
struct Bitmap {
    Bitmap(int w, int h) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {}
    ~Bitmap() { cairo_surface_destroy(surface); }
    bool ok() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
    std::uint32_t* row(int y) {
        return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                y * cairo_image_surface_get_stride(surface));
    }
    cairo_surface_t* surface;
};

void DrawText(Bitmap& bitmap, double scale, TextPainter& painter, const Font& font, Color color,
              Rect logical, std::string_view text) {
    cairo_t* cr = cairo_create(bitmap.surface);
    cairo_scale(cr, scale, scale);
    painter.drawInRect(cr, font, color, logical, text, false);
    cairo_destroy(cr);
    cairo_surface_flush(bitmap.surface);
}

}  // namespace

void DrawGlowText(cairo_t* cr, TextPainter& painter, const Font& font, Color color, Rect rect,
                  std::string_view text) {
    if (rect.empty()) {
        return;
    }
    cairo_surface_t* target = cairo_get_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32) {
        return;
    }
    // Device rectangle of the text (translation and scale of the context).
    double x0 = rect.x;
    double y0 = rect.y;
    double x1 = rect.x + rect.width;
    double y1 = rect.y + rect.height;
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    const int dx = int(std::lround(x0));
    const int dy = int(std::lround(y0));
    const int w = int(std::lround(x1)) - dx;
    const int h = int(std::lround(y1)) - dy;
    if (w <= 0 || h <= 0) {
        return;
    }
    const double scale = double(w) / rect.width;
    const Rect logical{0, 0, rect.width, rect.height};

    // 1-2: the bitmap, filled with the glow colour, with the text in the caption's colour.
    Bitmap bitmap(w, h);
    if (!bitmap.ok()) {
        return;
    }
    const std::uint32_t glow = 0xFF000000u | kGlowColor.rgb();
    for (int y = 0; y < h; ++y) {
        std::fill_n(bitmap.row(y), w, glow);
    }
    cairo_surface_mark_dirty(bitmap.surface);
    DrawText(bitmap, scale, painter, font, color, logical, text);

    // 3-4: the mask has a one-cell border; each pass marks the text's pixels and then blurs the
    // interior in place, row by row, so a cell already sees its updated upper and left neighbours.
    const int mw = w + 2;
    std::vector<std::uint8_t> mask(std::size_t(mw) * (h + 2), 0);
    for (int pass = 0; pass < kGlowPasses; ++pass) {
        for (int y = 0; y < h; ++y) {
            const std::uint32_t* px = bitmap.row(y);
            for (int x = 0; x < w; ++x) {
                if ((px[x] & kRgbMask) != (glow & kRgbMask)) {
                    mask[std::size_t(y + 1) * mw + x + 1] = 255;
                }
            }
        }
        for (int y = 1; y <= h; ++y) {
            for (int x = 1; x <= w; ++x) {
                const std::size_t at = std::size_t(y) * mw + x;
                mask[at] = std::uint8_t(
                    (unsigned(mask[at - mw]) + mask[at + mw] + mask[at - 1] + mask[at + 1]) >> 2);
            }
        }
    }

    // 5: the target's pixels under the text rectangle (left as glow colour outside the target).
    cairo_surface_flush(target);
    const int tw = cairo_image_surface_get_width(target);
    const int th = cairo_image_surface_get_height(target);
    const int tstride = cairo_image_surface_get_stride(target);
    unsigned char* tdata = cairo_image_surface_get_data(target);
    for (int y = 0; y < h; ++y) {
        const int ty = dy + y;
        if (ty < 0 || ty >= th) {
            continue;
        }
        const auto* trow = reinterpret_cast<const std::uint32_t*>(tdata + ty * tstride);
        std::uint32_t* brow = bitmap.row(y);
        for (int x = 0; x < w; ++x) {
            const int tx = dx + x;
            if (tx >= 0 && tx < tw) {
                brow[x] = trow[tx];
            }
        }
    }

    // 6: blend the glow colour by the mask; the target is opaque, so the result is too.
    for (int y = 0; y < h; ++y) {
        std::uint32_t* brow = bitmap.row(y);
        for (int x = 0; x < w; ++x) {
            const unsigned a =
                (unsigned(mask[std::size_t(y + 1) * mw + x + 1]) * kGlowStrength) >> 8;
            const std::uint32_t p = brow[x];
            const auto mix = [a](unsigned channel, unsigned glowChannel) {
                return ((255 - a) * channel + a * glowChannel) >> 8;
            };
            brow[x] = 0xFF000000u | (mix((p >> 16) & 0xFF, kGlowColor.r) << 16) |
                      (mix((p >> 8) & 0xFF, kGlowColor.g) << 8) | mix(p & 0xFF, kGlowColor.b);
        }
    }
    cairo_surface_mark_dirty(bitmap.surface);

    // 7: the text again, then the bitmap replaces the target's rectangle.
    DrawText(bitmap, scale, painter, font, color, logical, text);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, bitmap.surface, dx, dy);
    cairo_rectangle(cr, dx, dy, w, h);
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace tvl::controls
