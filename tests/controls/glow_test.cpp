#include "controls/glow.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include "controls/control.h"
#include "fake_text_painter.h"

namespace tvl::controls {
namespace {

// Draws a one-pixel glyph at (1, 1) of the text rectangle.
struct DotPainter : testing::FakeTextPainter {
    void drawInRect(cairo_t* cr, const Font&, Color color, Rect rect, std::string_view,
                    bool) override {
        FillRect(cr, {rect.x + 1, rect.y + 1, 1, 1}, color);
        ++draws;
    }
    int draws = 0;
};

struct Target {
    explicit Target(Color bg) : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 5, 5)) {
        cr = cairo_create(surface);
        FillRect(cr, {0, 0, 5, 5}, bg);
    }
    ~Target() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    Color at(int x, int y) {
        cairo_surface_flush(surface);
        const std::uint32_t p = reinterpret_cast<std::uint32_t*>(
            cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface))[x];
        EXPECT_EQ(p >> 24, 0xFFu);
        return Color::Rgb(p & 0xFFFFFF);
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

constexpr Color kBackground{40, 80, 120};

// The mask after three passes over a 3 × 3 rectangle (5 × 5 with its border) whose only text
// pixel is the centre. Pass one, by hand, row by row with the updated neighbours:
//    0  63  15        (1,2) = 255 / 4; (1,3) = 63 / 4; (2,1) = 255 / 4;
//   63  31  11        (2,2) = (63 + 63) / 4; (2,3) = (15 + 31) / 4; ...
//   15  11   5
// Passes two and three set the centre to 255 again before blurring:
//   37  78  23
//   78  47  19
//   23  19   9
// Each pixel: a = mask × 160 >> 8, channel = ((255 - a) × channel + a × 255) >> 8.
TEST(Glow, ThreeByThreeWithOneDotMatchesTheHandWorkedValues) {
    Target target(kBackground);
    DotPainter painter;
    cairo_translate(target.cr, 1, 1);
    DrawGlowText(target.cr, painter, Font{}, kBlack, {0, 0, 3, 3}, "x");
    EXPECT_EQ(painter.draws, 2);  // once for the mask, once on top
    const Color expected[3][3] = {
        {{59, 95, 131}, {80, 112, 144}, {51, 89, 126}},
        {{80, 112, 144}, kBlack, {49, 87, 125}},
        {{51, 89, 126}, {49, 87, 125}, {44, 83, 122}},
    };
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(target.at(1 + x, 1 + y), expected[y][x]) << x << "," << y;
        }
    }
    // Outside the rectangle nothing changed.
    EXPECT_EQ(target.at(0, 0), kBackground);
    EXPECT_EQ(target.at(4, 4), kBackground);
    EXPECT_EQ(target.at(4, 1), kBackground);
}

TEST(Glow, TextInTheGlowColourLeavesNoGlow) {
    Target target(kBackground);
    DotPainter painter;
    DrawGlowText(target.cr, painter, Font{}, kWhite, {0, 0, 3, 3}, "x");
    // The mask stays zero, so each channel is only scaled by 255 / 256.
    const Color scaled{(255 * 40) >> 8, (255 * 80) >> 8, (255 * 120) >> 8};
    EXPECT_EQ(target.at(0, 0), scaled);
    EXPECT_EQ(target.at(2, 0), scaled);
    EXPECT_EQ(target.at(1, 1), kWhite);
}

TEST(Glow, EmptyRectangleDrawsNothing) {
    for (const Rect r : {Rect{0, 0, 0, 3}, Rect{1, 1, 3, 0}, Rect{2, 2, -1, 4}}) {
        Target target(kBackground);
        DotPainter painter;
        DrawGlowText(target.cr, painter, Font{}, kBlack, r, "x");
        EXPECT_EQ(painter.draws, 0);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(target.at(i, i), kBackground);
        }
    }
}

}  // namespace
}  // namespace tvl::controls
