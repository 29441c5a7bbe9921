// Pixel tables: each control painted on a root of a known colour, read back pixel by pixel.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "controls/kiv_button.h"
#include "controls/kiv_win_button.h"
#include "controls/pv_button.h"
#include "controls/pv_check_box.h"
#include "fake_text_painter.h"

namespace tvl::controls {
namespace {

using testing::FakeTextPainter;

// The alpha byte is 0xFF because pixels are read back as full ARGB words. Scene gives the root
// just the lower 24 bits, and an untouched pixel then reads as exactly this value.
constexpr std::uint32_t kBg = 0xFF203040;
// Indexed by int(DrawState) in the TPvButton tests, which expect pressed at 1 and hover at 2. The
// TKivButton strip test uses the same colours by cell position, where hover is 1 and pressed is 2,
// so the index means something different there.
constexpr std::uint32_t kStrip[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};

// Owns the surface that the root is painted on. The root covers the whole surface, so a pixel no
// child has touched reads as kBg, and a second paint() starts again from the background.
struct Scene {
    Scene(int w = 120, int h = 40)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)) {
        root.setBounds({0, 0, w, h});
        root.setColor(Color::Rgb(kBg & 0xFFFFFF));
        root.setTextPainter(&painter);
    }
    ~Scene() { cairo_surface_destroy(surface); }
    void paint() {
        cairo_t* cr = cairo_create(surface);
        root.paint(cr);
        cairo_destroy(cr);
        // Cairo requires a flush before the pixel memory is read directly, which is what at()
        // does.
        cairo_surface_flush(surface);
    }
    std::uint32_t at(int x, int y) {
        // The stride is in bytes, so the row offset is added to the byte pointer before the cast,
        // and x then counts whole pixels. Coordinates are not checked against the surface size.
        return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface) +
                                                y * cairo_image_surface_get_stride(surface))[x];
    }
    Container root;
    FakeTextPainter painter;
    cairo_surface_t* surface;
};

// A w × h picture whose columns cycle through `colours`.
PngImage Columns(int w, int h, std::initializer_list<std::uint32_t> colours) {
    PngImage image = PngImage::Blank(w, h);
    const std::vector<std::uint32_t> c(colours);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Column x takes colour x modulo the list length, so the list must not be empty. With
            // eight colours and w = 8, columns 0 and 1 can share a colour to form a cell two
            // pixels wide.
            image.row(y)[x] = c[std::size_t(x) % c.size()];
        }
    }
    // The loop wrote through raw row pointers, so the image has to be told that its pixels changed
    // before cairo draws from it.
    image.markDirty();
    return image;
}

// A one-colour list makes x % 1 zero in each column. The value is premultiplied ARGB, so no colour
// channel may exceed the alpha byte.
PngImage Solid(int w, int h, std::uint32_t argb) {
    return Columns(w, h, {argb});
}

// Moves a control into a draw state the way input would.
struct StateAction {
    DrawState state;
    std::function<void(Control&)> apply;
};
// Each action expects a fresh, enabled control, which is why the loops build a new Scene per
// entry. Pressed is reached by mouseDown alone, without a preceding mouseEnter.
const StateAction kActions[] = {
    {DrawState::Normal, [](Control&) {}},
    {DrawState::Pressed, [](Control& c) { c.mouseDown(MouseButton::Left, 0, 0); }},
    {DrawState::Hover, [](Control& c) { c.mouseEnter(); }},
    {DrawState::Disabled, [](Control& c) { c.setEnabled(false); }},
};

// The strip is four pixels wide, so a slice is 4 / 4 = 1 pixel, as wide as the button. A pressed
// button has state 1 and must show column 1, green, in both rows, while root pixel (3, 1), just
// right of the button, keeps the background.
TEST(PvButtonPaint, OneImageShowsTheSliceOfEachState) {
    for (const auto& action : kActions) {
        Scene scene;
        auto& button = scene.root.add<TPvButton>({2, 1, 1, 2});
        button.setButtonStyle(TKivButtonStyle::bsNoFrame);
        button.setImage(Columns(4, 2, {kStrip[0], kStrip[1], kStrip[2], kStrip[3]}));
        button.setOneImage(true);
        action.apply(button);
        // Stops here if the action did not reach its state, because the colour expected below is
        // chosen by that state.
        ASSERT_EQ(button.state(), action.state);
        scene.paint();
        EXPECT_EQ(scene.at(2, 1), kStrip[int(action.state)]) << int(action.state);
        EXPECT_EQ(scene.at(2, 2), kStrip[int(action.state)]) << int(action.state);
        EXPECT_EQ(scene.at(3, 1), kBg);
    }
}

// The slice is neither stretched nor repeated: a 4 × 2 strip gives one column of two rows, and the
// rest of the 3 × 3 button shows the parent.
TEST(PvButtonPaint, SliceFillsOnlyItsWidthOfAWiderButton) {
    Scene scene;
    auto& button = scene.root.add<TPvButton>({0, 0, 3, 3});
    button.setButtonStyle(TKivButtonStyle::bsFlat);
    button.setImage(Columns(4, 2, {kStrip[0], kStrip[1], kStrip[2], kStrip[3]}));
    button.setOneImage(true);
    scene.paint();
    EXPECT_EQ(scene.at(0, 0), kStrip[0]);
    EXPECT_EQ(scene.at(1, 0), kBg);  // beyond the one-pixel slice
    EXPECT_EQ(scene.at(0, 2), kBg);  // below the strip
}

// Without setOneImage each state has a picture of its own. The pictures fill the 2 × 2 button, so
// one pixel is enough to tell which of them was drawn.
TEST(PvButtonPaint, FourSinglePicturesOnePerState) {
    for (const auto& action : kActions) {
        Scene scene;
        auto& button = scene.root.add<TPvButton>({0, 0, 2, 2});
        button.setButtonStyle(TKivButtonStyle::bsNoFrame);
        button.setImageNormal(Solid(2, 2, kStrip[0]));
        button.setImageDown(Solid(2, 2, kStrip[1]));
        button.setImageOver(Solid(2, 2, kStrip[2]));
        button.setImageDisabled(Solid(2, 2, kStrip[3]));
        action.apply(button);
        scene.paint();
        EXPECT_EQ(scene.at(1, 1), kStrip[int(action.state)]);
    }
}

// TPvButton does not fall back to the normal picture when the disabled one is missing, unlike
// TKivButton further down. The caption "a" is 6 × 10 and starts at y = (20 - 10) / 2 = 5, so (10,
// 3) is clear of both caption and frame. The caption stays black although the button is disabled.
TEST(PvButtonPaint, DisabledWithoutAPictureShowsOnlyFrameAndCaption) {
    Scene scene;
    auto& button = scene.root.add<TPvButton>({0, 0, 30, 20});
    button.setImageNormal(Solid(30, 20, kStrip[0]));
    button.setShowCaption(true);
    button.setCaption("a");
    button.setEnabled(false);
    scene.paint();
    EXPECT_EQ(scene.at(5, 0), 0xFFFFFFFFu);  // frame
    EXPECT_EQ(scene.at(10, 3), kBg);         // no picture
    EXPECT_EQ(scene.at(1, 5), 0xFF000000u);  // caption block at (1, 5)
}

struct FrameCase {
    TKivButtonStyle style;
    bool frame;
};

// The light colour runs along the top and left edges, the dark one along the right and bottom. The
// two corners where they meet, top-right and bottom-left, belong to the dark edges, so the order
// in which the edges are drawn matters.
TEST(PvButtonPaint, FrameOnlyUnderBsDefault) {
    for (const FrameCase c :
         {FrameCase{TKivButtonStyle::bsDefault, true}, FrameCase{TKivButtonStyle::bsFlat, false},
          FrameCase{TKivButtonStyle::bsNoFrame, false}}) {
        Scene scene;
        auto& button = scene.root.add<TPvButton>({1, 1, 4, 3});
        button.setButtonStyle(c.style);
        scene.paint();
        // Without a frame both edge colours become the background, so the same table of pixels
        // also proves that nothing was drawn.
        const std::uint32_t hi = c.frame ? 0xFFFFFFFF : kBg;
        const std::uint32_t lo = c.frame ? 0xFFA0A0A0 : kBg;
        // Button pixels (x, y) at root (x + 1, y + 1).
        EXPECT_EQ(scene.at(1, 1), hi);   // top-left corner
        EXPECT_EQ(scene.at(3, 1), hi);   // top edge
        EXPECT_EQ(scene.at(4, 1), lo);   // top-right corner
        EXPECT_EQ(scene.at(1, 2), hi);   // left edge
        EXPECT_EQ(scene.at(1, 3), lo);   // bottom-left corner
        EXPECT_EQ(scene.at(3, 3), lo);   // bottom edge
        EXPECT_EQ(scene.at(4, 2), lo);   // right edge
        EXPECT_EQ(scene.at(2, 2), kBg);  // inside
        EXPECT_EQ(scene.at(5, 2), kBg);  // outside
    }
}

TEST(PvButtonPaint, HalfTransparentPictureBlendsOverTheParent) {
    Scene scene;
    // Pure blue keeps the two sources apart: red in the result can come from the picture alone and
    // blue from the parent alone. Red is 128 and blue is 255 × (255 - 128) / 255 = 127, with one
    // step allowed for rounding.
    scene.root.setColor(Color::Rgb(0x0000FF));
    auto& button = scene.root.add<TPvButton>({0, 0, 2, 2});
    button.setButtonStyle(TKivButtonStyle::bsNoFrame);
    button.setImageNormal(Solid(2, 2, 0x80800000));  // red at 50 %, premultiplied
    scene.paint();
    const std::uint32_t p = scene.at(1, 1);
    EXPECT_NEAR(int((p >> 16) & 0xFF), 128, 1);
    EXPECT_EQ(int((p >> 8) & 0xFF), 0);
    EXPECT_NEAR(int(p & 0xFF), 127, 1);
}

// Zero is the boundary case: the number is switched on, yet neither badge nor text may appear. One
// and two digits check that the text is centred by its own width.
TEST(PvButtonPaint, BadgeAndNumberOnlyFromOne) {
    for (int number : {0, 1, 12}) {
        Scene scene;
        auto& button = scene.root.add<TPvButton>({0, 0, 60, 25});
        button.setButtonStyle(TKivButtonStyle::bsNoFrame);
        button.setShowNumber(true);
        button.setNumber(number);
        scene.paint();
        const bool shown = number >= 1;
        // The badge sits at (W - 18 - 10, 1) = (32, 1), 18 × 18.
        EXPECT_EQ(scene.at(32, 1) == 0xFFFF0000u, shown) << number;
        EXPECT_EQ(scene.at(49, 1) == 0xFFFF0000u || scene.at(49, 1) == 0xFFFFFFFFu, shown);
        EXPECT_EQ(scene.at(31, 1), kBg);
        EXPECT_EQ(scene.at(50, 1), kBg);
        EXPECT_EQ(scene.at(32, 0), kBg);
        if (shown) {
            // No caption is switched on, so the number is the one text the painter may receive.
            ASSERT_EQ(scene.painter.calls.size(), 1u);
            const auto& call = scene.painter.calls[0];
            EXPECT_EQ(call.text, std::to_string(number));
            EXPECT_EQ(call.color, kWhite);
            EXPECT_EQ(call.pixelSize, kBadgeFontPixels);
            // For 12 the text is 2 × 6 = 12 wide and starts at 32 + (18 - 12) / 2 = 35; for 1 it
            // is 6 wide and starts at 38. It is centred across the badge but stays at the top, y =
            // 1.
            const int w = int(call.text.size()) * FakeTextPainter::kCharWidth;
            EXPECT_EQ(call.rect, (Rect{32 + (18 - w) / 2, 1, w, 10}));  // centred, top
        } else {
            EXPECT_TRUE(scene.painter.calls.empty());
        }
    }
}

// One row of the layout table. The expected rectangle is what captionRect must return and, without
// a shadow, also what the text painter must be given.
struct CaptionCase {
    const char* name;
    TAlignment alignment;
    bool shadow;
    bool badge;
    Rect expected;
};

class CaptionLayout : public ::testing::TestWithParam<CaptionCase> {};

// Caption "ab" is 12 × 10 with the fake painter, on a 75 × 25 button.
TEST_P(CaptionLayout, OriginOrRectangle) {
    const auto& c = GetParam();
    Scene scene(100, 30);
    // An empty rectangle leaves the button at its default size. The expected rectangles are worked
    // out for 75 × 25, so the size is asserted before anything else.
    auto& button = scene.root.add<TPvButton>({});
    ASSERT_EQ(button.bounds(), (Rect{0, 0, 75, 25}));
    button.setCaption("ab");
    button.setShowCaption(true);
    button.setAlignment(c.alignment);
    button.setTextShadow(c.shadow);
    button.setShowNumber(c.badge);
    button.setNumber(c.badge ? 5 : 0);
    EXPECT_EQ(button.captionRect({12, 10}), c.expected);
    scene.paint();
    ASSERT_FALSE(scene.painter.calls.empty());
    if (!c.shadow) {
        // With a badge the number is painted as well, so index 0 also requires the caption to be
        // drawn before the number.
        EXPECT_EQ(scene.painter.calls[0].rect, c.expected);
    } else {
        // The glow draws into its own bitmap of the rectangle's size; the caption's pixels land
        // at the rectangle's top-left.
        EXPECT_EQ(scene.at(c.expected.x, c.expected.y), 0xFF000000u);
        // The first column past the 12-pixel caption. For ShadowRight it is 62 + 12 = 74, the last
        // column of the button.
        EXPECT_NE(scene.at(c.expected.x + 12, c.expected.y), 0xFF000000u);
    }
}

// Plain captions sit at y = (25 - 10) / 2 = 7, with x = 1 on the left, 75 - 12 - 1 = 62 on the
// right and (75 - 12) / 2 = 31 in the centre. A badge moves just the centred caption, ten pixels
// left to 21. With a shadow the rectangle reaches to the button's right and bottom edges, as in 75
// - 31 = 44 by 25 - 7 = 18. The row names become test name suffixes, so they must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptionLayout,
    ::testing::Values(
        CaptionCase{"Left", TAlignment::taLeftJustify, false, false, {1, 7, 12, 10}},
        CaptionCase{"LeftBadge", TAlignment::taLeftJustify, false, true, {1, 7, 12, 10}},
        CaptionCase{"Right", TAlignment::taRightJustify, false, false, {62, 7, 12, 10}},
        CaptionCase{"RightBadge", TAlignment::taRightJustify, false, true, {62, 7, 12, 10}},
        CaptionCase{"Centre", TAlignment::taCenter, false, false, {31, 7, 12, 10}},
        CaptionCase{"CentreBadge", TAlignment::taCenter, false, true, {21, 7, 12, 10}},
        CaptionCase{"ShadowLeft", TAlignment::taLeftJustify, true, false, {0, 0, 75, 25}},
        CaptionCase{"ShadowLeftBadge", TAlignment::taLeftJustify, true, true, {0, 0, 75, 25}},
        CaptionCase{"ShadowRight", TAlignment::taRightJustify, true, false, {62, 0, 13, 25}},
        CaptionCase{"ShadowCentre", TAlignment::taCenter, true, false, {31, 7, 44, 18}},
        CaptionCase{"ShadowCentreBadge", TAlignment::taCenter, true, true, {21, 7, 54, 18}}),
    [](const auto& row) { return row.param.name; });

TEST(PvCheckBoxPaint, CellOfEachStateAtThreePixelsDown) {
    const std::uint32_t cells[4] = {0xFF110000, 0xFF220000, 0xFF330000, 0xFF440000};
    PngImage strip = PngImage::Blank(88, 20);
    for (int i = 0; i < 4; ++i) {
        strip.copyRect(Solid(22, 20, cells[i]), 0, 0, 22, 20, 22 * i, 0);
    }
    // Strip order: normal, hover, pressed, disabled.
    const struct {
        DrawState state;
        int cell;
    } order[] = {{DrawState::Normal, 0},
                 {DrawState::Hover, 1},
                 {DrawState::Pressed, 2},
                 {DrawState::Disabled, 3}};
    for (const auto& action : kActions) {
        for (bool checked : {false, true}) {
            Scene scene;
            auto& box = scene.root.add<TPvCheckBox>({});
            EXPECT_EQ(box.bounds(), (Rect{0, 0, 100, 24}));
            box.setChecked(checked);
            // Just the picture for the current checked value is filled and the other is empty, so
            // choosing the wrong one would leave no cell colour to find.
            box.setCheckImage(checked ? strip : PngImage());
            box.setUnCheckImage(checked ? PngImage() : strip);
            action.apply(box);
            scene.paint();
            // The cell has to be looked up because the strip order differs from DrawState: hover
            // is cell 1 here, while its state value is 2.
            int cell = 0;
            for (const auto& o : order) {
                if (o.state == action.state) {
                    cell = o.cell;
                }
            }
            // Two opposite corners of the cell, followed by the pixels just above, right of and
            // below it. Together they pin down both position and size.
            EXPECT_EQ(scene.at(0, 3), cells[cell]);
            EXPECT_EQ(scene.at(21, 22), cells[cell]);
            EXPECT_EQ(scene.at(0, 2), kBg);
            EXPECT_EQ(scene.at(22, 3), kBg);
            EXPECT_EQ(scene.at(0, 23), kBg);
        }
    }
}

// The text starts two pixels past the 22-pixel cell, at x = 24, and is centred vertically in the
// default height: (24 - 10) / 2 = 7.
TEST(PvCheckBoxPaint, CaptionBesideTheCell) {
    Scene scene;
    auto& box = scene.root.add<TPvCheckBox>({});
    box.setCaption("ok");
    scene.paint();
    ASSERT_EQ(scene.painter.calls.size(), 1u);
    EXPECT_EQ(scene.painter.calls[0].rect, (Rect{24, 7, 12, 10}));
}

TEST(KivButtonPaint, StripIsCutIntoFourPicturesFromTheTop24Rows) {
    Scene scene;
    auto& button = scene.root.add<TKivButton>({0, 0, 2, 30});
    button.setButtonStyle(TKivButtonStyle::bsNoFrame);
    // 8 × 30 strip: cells of width 2 (normal, hover, pressed, disabled); rows from 24 down are
    // a colour of their own that must not show.
    PngImage strip = Columns(
        8, 30,
        {kStrip[0], kStrip[0], kStrip[1], kStrip[1], kStrip[2], kStrip[2], kStrip[3], kStrip[3]});
    strip.copyRect(Solid(8, 6, 0xFF777777), 0, 0, 8, 6, 0, 24);
    button.setImage(strip);
    button.setOneImage(true);
    // The second cell belongs to the hover picture and the third to the pressed one, so the
    // colours here follow the strip and not the DrawState values.
    const std::pair<const PngImage*, std::uint32_t> cells[] = {
        {&button.imageNormal(), kStrip[0]},
        {&button.imageOver(), kStrip[1]},
        {&button.imageDown(), kStrip[2]},
        {&button.imageDisabled(), kStrip[3]}};
    for (const auto& [image, colour] : cells) {
        // Sizes are asserted first because the pixel reads below depend on them. A cut picture
        // keeps the strip's height of 30, but just rows 0..23 are filled; the rest stay
        // transparent, and the parent shows through at row 25.
        ASSERT_EQ(image->width(), 2);
        ASSERT_EQ(image->height(), 30);
        EXPECT_EQ(image->pixel(1, 23), colour);
        EXPECT_EQ(image->pixel(1, 24), 0u);
        EXPECT_EQ(image->pixel(0, 29), 0u);
    }
    scene.paint();
    EXPECT_EQ(scene.at(0, 0), kStrip[0]);
    EXPECT_EQ(scene.at(0, 25), kBg);
    button.mouseEnter();
    scene.paint();
    EXPECT_EQ(scene.at(1, 10), kStrip[1]);
}

// With no disabled picture set, the normal one is drawn. The caption is centred without setting an
// alignment, at (40 - 12) / 2 = 14 and (20 - 10) / 2 = 5, and turns grey while the button is
// disabled.
TEST(KivButtonPaint, MissingPictureFallsBackToNormalAndDisabledCaptionIsGrey) {
    Scene scene;
    auto& button = scene.root.add<TKivButton>({0, 0, 40, 20});
    button.setButtonStyle(TKivButtonStyle::bsNoFrame);
    button.setImageNormal(Solid(40, 20, kStrip[0]));
    button.setShowCaption(true);
    button.setCaption("ab");
    button.setEnabled(false);
    scene.paint();
    EXPECT_EQ(scene.at(0, 0), kStrip[0]);
    ASSERT_EQ(scene.painter.calls.size(), 1u);
    EXPECT_EQ(scene.painter.calls[0].rect, (Rect{14, 5, 12, 10}));
    EXPECT_EQ(scene.painter.calls[0].color, Color::Rgb(0x838383));
    button.setEnabled(true);
    // The painter keeps adding to its list across paints, so without clearing it index 0 would
    // still be the grey caption.
    scene.painter.calls.clear();
    scene.paint();
    EXPECT_EQ(scene.painter.calls[0].color, button.font().color);
}

// The root and the panel have different colours, so the test shows that the background comes from
// the direct parent. The button lies at root (13, 7) and covers x 13..24 and y 7..12. Under
// bsDefault the picture blends over the button face instead.
TEST(KivWinButtonPaint, BackgroundIsTheParentsOrTheButtonFace) {
    for (auto style :
         {TKivButtonStyle::bsDefault, TKivButtonStyle::bsFlat, TKivButtonStyle::bsNoFrame}) {
        Scene scene;
        auto& panel = scene.root.add<Container>({10, 5, 50, 30});
        panel.setColor(Color::Rgb(0x00FF00));
        auto& button = panel.add<TKivWinButton>({3, 2, 12, 6});
        button.setButtonStyle(style);
        button.setImageNormal(Solid(12, 6, 0x80800000));
        button.setShowCaption(true);
        button.setCaption("x");
        scene.paint();
        const std::uint32_t p = scene.at(10 + 3 + 11, 5 + 2 + 3);  // right of the caption
        if (style == TKivButtonStyle::bsDefault) {
            EXPECT_EQ(p, 0xFFA0A0A0u);  // frame at the right edge
            const std::uint32_t inside = scene.at(10 + 3 + 1, 5 + 2 + 1);
            // Half of 0xF0 is 120, so red is 128 + 120 = 248, and green, which the picture lacks,
            // is 120. The pixel at button (1, 1) lies inside the frame and left of the caption.
            EXPECT_NEAR(int((inside >> 16) & 0xFF), 0x80 + 0xF0 / 2, 1);  // red over #F0F0F0
            EXPECT_NEAR(int((inside >> 8) & 0xFF), 0xF0 / 2, 1);
        } else {
            EXPECT_NEAR(int((p >> 16) & 0xFF), 0x80, 1);  // red over the panel's green
            EXPECT_NEAR(int((p >> 8) & 0xFF), 0x7F, 1);
            EXPECT_EQ(int(p & 0xFF), 0);
        }
        // The rectangle is in the button's own coordinates. The text is taller than the button, so
        // y = (6 - 10) / 2 = -2: the position is not clamped to zero.
        EXPECT_EQ(scene.painter.calls.at(0).rect, (Rect{3, -2, 6, 10}));  // centred
    }
}

}  // namespace
}  // namespace tvl::controls
