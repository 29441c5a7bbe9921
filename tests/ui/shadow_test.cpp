#include "client/ui/framework/wnd_shadow.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace tvl::ui {
namespace {

// The alpha bytes of a bitmap, row by row.
std::vector<std::vector<int>> Alphas(const ShadowBitmap& b) {
    std::vector<std::vector<int>> rows(static_cast<std::size_t>(b.height));
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x) {
            rows[static_cast<std::size_t>(y)].push_back(b.alpha(x, y));
        }
    }
    return rows;
}

// Darkness and colour keep the ShadowParams defaults, so the expected alphas built on 150 lean on
// the default darkness. The int arguments are narrowed: size and offsets must stay within
// -128..127 and sharpness within 0..255, or the value changes silently.
ShadowParams Params(int size, int sharpness, int offsetX = 0, int offsetY = 0) {
    ShadowParams p;
    p.size = static_cast<std::int8_t>(size);
    p.sharpness = static_cast<std::uint8_t>(sharpness);
    p.offsetX = static_cast<std::int8_t>(offsetX);
    p.offsetY = static_cast<std::int8_t>(offsetY);
    return p;
}

// Kernel values worked out by hand: alpha = (1 - d / (sharpness + 1)) * 150, truncated.

TEST(ComputeShadowTest, OnePixelWindowGetsTheKernelAroundAHole) {
    // size 2, sharpness 2: no erosion; d 1 -> 100, sqrt 2 -> 79, 2 -> 50, beyond 2 -> 0.
    const ShadowBitmap b = ComputeShadow(1, 1, FullSpans(1, 1), Params(2, 2));
    // The bitmap is the window plus size on both sides: 1 + 2 * 2 = 5.
    ASSERT_EQ(b.width, 5);
    ASSERT_EQ(b.height, 5);
    // The centre is 0 because pixels under the window are cut out, however dark the shadow would
    // be there. Pixel (1, 0) is sqrt 5 from the centre, beyond the radius of 2, so it stays empty
    // too.
    EXPECT_EQ(Alphas(b), (std::vector<std::vector<int>>{{0, 0, 50, 0, 0},
                                                        {0, 79, 100, 79, 0},
                                                        {50, 100, 0, 100, 50},
                                                        {0, 79, 100, 79, 0},
                                                        {0, 0, 50, 0, 0}}));
}

TEST(ComputeShadowTest, PixelsArePremultiplied) {
    // size 1, sharpness 1: d 1 -> 75, the diagonal is beyond the radius.
    ShadowParams p = Params(1, 1);
    // Three different channel values make a swapped byte order show up. A pixel holds alpha, red,
    // green and blue from the top byte down, so 75, 58, 29 and 14 read as 0x4B3A1D0E.
    p.red = 200;
    p.green = 100;
    p.blue = 50;
    const ShadowBitmap b = ComputeShadow(3, 1, FullSpans(3, 1), p);
    ASSERT_EQ(b.width, 5);
    ASSERT_EQ(b.height, 3);
    EXPECT_EQ(Alphas(b), (std::vector<std::vector<int>>{
                             {0, 75, 75, 75, 0}, {75, 0, 0, 0, 75}, {0, 75, 75, 75, 0}}));
    // 200*75/255 = 58, 100*75/255 = 29, 50*75/255 = 14.
    EXPECT_EQ(b.at(0, 1), 0x4B3A1D0Eu);
    // With alpha 0 the premultiplied colour is 0 as well, so an empty pixel is zero in all four
    // bytes.
    EXPECT_EQ(b.at(0, 0), 0u);
}

TEST(ComputeShadowTest, ClientWindowOf100GetsA104BandFadingOutwards) {
    // The client's settings: size 2, sharpness 5, darkness 150, offsets 0. The core is the
    // window shrunk by 3 (rows and columns 5..98 of the bitmap); its edge is 4 pixels from
    // column 1 and 5 from column 0: (1 - 4/6) * 150 = 50 and (1 - 5/6) * 150 = 25.
    const ShadowBitmap b = ComputeShadow(100, 100, FullSpans(100, 100), Params(2, 5));
    ASSERT_EQ(b.width, 104);
    ASSERT_EQ(b.height, 104);
    // The window covers bitmap columns and rows 2..101, shifted by the size. ASSERT ends the test
    // at the first wrong pixel instead of reporting up to 10,000 of them.
    for (int y = 2; y < 102; ++y) {
        for (int x = 2; x < 102; ++x) {
            ASSERT_EQ(b.at(x, y), 0u) << x << "," << y;
        }
    }
    // Only along the core's own extent, 5..98, is the nearest core pixel straight across. Outside
    // it the distance is measured to a core corner and the alpha drops.
    for (int k = 5; k <= 98; ++k) {
        // The four sides alike: darkest next to the window, fading outwards.
        for (auto [inner, outer] :
             {std::pair{b.alpha(1, k), b.alpha(0, k)}, std::pair{b.alpha(102, k), b.alpha(103, k)},
              std::pair{b.alpha(k, 1), b.alpha(k, 0)},
              std::pair{b.alpha(k, 102), b.alpha(k, 103)}}) {
            ASSERT_EQ(inner, 50) << k;
            ASSERT_EQ(outer, 25) << k;
        }
    }
    // Rounded corners: the corner pixel is further than the radius from the core.
    EXPECT_EQ(b.alpha(0, 0), 0);
    EXPECT_EQ(b.alpha(1, 1), 0);
    // Row 3 lies above the core, so its nearest core pixel is the corner (5, 5): sqrt(4 * 4 + 2 *
    // 2) = 4.47, which gives 38 against the 50 of row 50.
    EXPECT_LT(b.alpha(1, 3), b.alpha(1, 50));
}

TEST(ComputeShadowTest, OffsetsMoveTheHoleNotTheShadow) {
    // Shadow 2 pixels to the right of the window: the window covers bitmap columns 0..99.
    const ShadowBitmap b = ComputeShadow(100, 100, FullSpans(100, 100), Params(2, 5, 2, 0));
    ASSERT_EQ(b.width, 104);
    // Without the offset this column would show 25; now the window lies over it.
    EXPECT_EQ(b.alpha(0, 50), 0);
    // One pixel from the core, this would be 125 if the hole had not moved left with the window.
    EXPECT_EQ(b.alpha(99, 50), 0);
    EXPECT_EQ(b.alpha(100, 50), 100);  // 2 from the core's edge at column 98
    EXPECT_EQ(b.alpha(101, 50), 75);
    EXPECT_EQ(b.alpha(103, 50), 25);
}

TEST(ComputeShadowTest, EmptyRowsOfARegionLetTheShadowIn) {
    // Two 20 x 10 bars with 6 empty rows between them (window rows 10..15, bitmap 12..17).
    const auto spans = SpansFromRegion(20, 26, {{0, 0, 20, 10}, {0, 16, 20, 26}});
    ASSERT_TRUE(spans[10].empty());
    ASSERT_TRUE(spans[15].empty());
    // With size equal to sharpness the bars are not shrunk, so distances count from their real
    // edges, bitmap rows 11 and 18.
    const ShadowBitmap b = ComputeShadow(20, 26, spans, Params(2, 2));
    const int x = 12;  // the middle of the bars
    std::vector<int> gap;
    for (int y = 11; y <= 18; ++y) {
        gap.push_back(b.alpha(x, y));
    }
    // Row 12 is 1 from the upper bar (100) and row 13 is 2 from it (50). Rows 14 and 15 are 3 from
    // the nearer bar, beyond the radius. The lower half mirrors this, and the bars themselves read
    // 0.
    EXPECT_EQ(gap, (std::vector<int>{0, 100, 50, 0, 0, 50, 100, 0}));
}

TEST(SpansFromRegionTest, RowsSpanFromLeftmostToRightmostIgnoringHoles) {
    const auto spans =
        SpansFromRegion(30, 4, {{0, 0, 5, 1}, {10, 0, 15, 1}, {3, 1, 8, 3}, {-5, 3, 100, 9}});
    ASSERT_EQ(spans.size(), 4u);
    // The right edge of a rectangle is exclusive, that of a span inclusive: the second rectangle
    // ends at 15, the span at 14. The gap at columns 5..9 is swallowed, since a row keeps one
    // span.
    EXPECT_EQ(spans[0].left, 0);
    EXPECT_EQ(spans[0].right, 14);
    EXPECT_EQ(spans[1].left, 3);
    EXPECT_EQ(spans[2].right, 7);
    EXPECT_EQ(spans[3].left, 0);  // clipped to the window
    EXPECT_EQ(spans[3].right, 29);
    // A rectangle wholly below the two-row window leaves its rows empty.
    EXPECT_TRUE(SpansFromRegion(10, 2, {{0, 5, 10, 9}})[1].empty());
}

TEST(ComputeShadowTest, SizeLargerThanSharpnessKeepsADarkBand) {
    // size 4, sharpness 1: radius 4, full darkness below distance 3, then 150 * (1 - 1/2).
    const ShadowBitmap b = ComputeShadow(10, 10, FullSpans(10, 10), Params(4, 1));
    ASSERT_EQ(b.width, 18);
    EXPECT_EQ(b.alpha(3, 8), 150);  // 1 from the window's edge
    EXPECT_EQ(b.alpha(1, 8), 150);  // 3 away: 150 * (1 - 0/2)
    EXPECT_EQ(b.alpha(0, 8), 75);   // 4 away
    EXPECT_EQ(b.alpha(5, 8), 0);    // under the window
}

// ---- CWndShadow ----

class FakeTarget : public ShadowTarget {
public:
    // The answers come straight from the public fields, so a test can change the window's state
    // between two notifications.
    ShadowRect windowRect() const override { return rect; }
    bool isVisible() const override { return visible; }
    bool isMinimized() const override { return minimized; }
    bool isMaximized() const override { return maximized; }
    std::optional<std::vector<ShadowRect>> region() const override { return regionRects; }
    // Left, top, right and bottom on the screen: a window of 100 x 100.
    ShadowRect rect{300, 200, 400, 300};
    bool visible = true;
    bool minimized = false;
    bool maximized = false;
    // Unset means that the window has no region and the shadow follows its full rectangle.
    std::optional<std::vector<ShadowRect>> regionRects;
};

// Holds one target, one display and one shadow per test. The shadow is declared last and so
// destroyed first, while the target and display it was given still exist.
class WndShadowTest : public ::testing::Test {
protected:
    // Initialize sets a display for the whole process. Resetting before and after keeps it from
    // leaking into the next test, where it would point at a display already destroyed.
    void SetUp() override { CWndShadow::ResetForTesting(); }
    void TearDown() override { CWndShadow::ResetForTesting(); }
    // Creates the shadow as a window's create handler does (size 2, offsets 0).
    void create() {
        shadow.Create(target, &display);
        shadow.SetSize(2);
        shadow.SetPosition(0, 0);
    }
    // at() throws if no surface was created, rather than reading past the end. The state stays
    // readable after the shadow is destroyed, which the alive check relies on.
    const HeadlessShadowDisplay::State& surface() const { return *display.surfaces().at(0); }

    FakeTarget target;
    HeadlessShadowDisplay display;
    CWndShadow shadow;
};

// The status of a shadow on screen. Hiding the target drops both kShown and kTargetVisible;
// maximizing or minimizing drops only kShown.
constexpr std::uint8_t kAll =
    CWndShadow::kEnabled | CWndShadow::kShown | CWndShadow::kTargetVisible;

TEST_F(WndShadowTest, AShownTargetGetsItsShadowPlacedAroundIt) {
    create();
    EXPECT_EQ(shadow.status(), kAll);
    EXPECT_TRUE(surface().visible);
    EXPECT_EQ(surface().bitmap.width, 104);
    EXPECT_EQ(surface().bitmap.height, 104);
    // The surface starts one size up and left of the window: 300 - 2 and 200 - 2.
    EXPECT_EQ(surface().x, 298);
    EXPECT_EQ(surface().y, 198);
    EXPECT_EQ(surface().updates, 3);  // shown, then redrawn after each parameter
}

TEST_F(WndShadowTest, NoDisplayMeansNoShadow) {
    // Without a display argument Create falls back on the process-wide one, which SetUp has
    // cleared. The shadow then stays at status 0 and the calls below must do nothing.
    shadow.Create(target);
    EXPECT_EQ(shadow.status(), 0);
    shadow.OnSize(CWndShadow::SizeKind::Restored, 100, 100);
    shadow.OnShowWindow(true);
    shadow.Update();
    EXPECT_EQ(shadow.status(), 0);
}

TEST_F(WndShadowTest, InitializeOnceForTheProcess) {
    // A refused null does not use up the single chance: the next call still succeeds.
    EXPECT_FALSE(CWndShadow::Initialize(nullptr));
    EXPECT_TRUE(CWndShadow::Initialize(&display));
    EXPECT_FALSE(CWndShadow::Initialize(&display));
    shadow.Create(target);  // the process-wide display
    EXPECT_EQ(display.surfaces().size(), 1u);
    EXPECT_EQ(shadow.status(), kAll);
}

TEST_F(WndShadowTest, AHiddenTargetStartsWithAHiddenShadow) {
    target.visible = false;
    create();
    EXPECT_EQ(shadow.status(), CWndShadow::kEnabled);
    EXPECT_FALSE(surface().visible);
    // The setters in create() ran as well, yet nothing was drawn for a hidden target.
    EXPECT_EQ(surface().updates, 0);
    target.visible = true;
    shadow.OnShowWindow(true);
    EXPECT_EQ(shadow.status(), kAll);
    EXPECT_TRUE(surface().visible);
    EXPECT_FALSE(shadow.updatePending());
}

struct SizeKindCase {
    const char* name;
    CWndShadow::SizeKind kind;
    // Pointer to the FakeTarget field that goes with this kind, so one test body serves both
    // cases.
    bool FakeTarget::*flag;
};
void PrintTo(const SizeKindCase& c, std::ostream* os) {
    *os << c.name;
}

class MinMaxTest : public WndShadowTest, public ::testing::WithParamInterface<SizeKindCase> {};

TEST_P(MinMaxTest, HidesTheShadowUntilRestored) {
    create();
    target.*GetParam().flag = true;
    shadow.OnSize(GetParam().kind, 1000, 700);
    EXPECT_FALSE(surface().visible);
    // The window itself still counts as visible, so kTargetVisible survives.
    EXPECT_EQ(shadow.status(), CWndShadow::kEnabled | CWndShadow::kTargetVisible);
    target.*GetParam().flag = false;
    const int before = surface().updates;
    shadow.OnSize(CWndShadow::SizeKind::Restored, 100, 100);
    EXPECT_TRUE(surface().visible);
    EXPECT_EQ(shadow.status(), kAll);
    // Coming back redraws exactly once and does not wait for OnExitSizeMove.
    EXPECT_EQ(surface().updates, before + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MinMaxTest,
    ::testing::Values(
        SizeKindCase{"Maximized", CWndShadow::SizeKind::Maximized, &FakeTarget::maximized},
        SizeKindCase{"Minimized", CWndShadow::SizeKind::Minimized, &FakeTarget::minimized}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(WndShadowTest, GrowingWaitsForTheEndOfSizingShrinkingRedrawsAtOnce) {
    create();
    int updates = surface().updates;
    // The first size seen is larger than nothing: it waits.
    shadow.OnSize(CWndShadow::SizeKind::Restored, 100, 100);
    EXPECT_EQ(shadow.lastWidth(), 100);
    EXPECT_EQ(shadow.lastHeight(), 100);
    EXPECT_TRUE(shadow.updatePending());
    EXPECT_EQ(surface().updates, updates);
    shadow.OnSize(CWndShadow::SizeKind::Restored, 100, 100);  // same size: redrawn at once
    EXPECT_EQ(surface().updates, ++updates);
    EXPECT_FALSE(shadow.updatePending());

    // The rectangle is kept in step with the size sent: 450 - 300 = 150 and 320 - 200 = 120.
    target.rect = {300, 200, 450, 320};
    shadow.OnSize(CWndShadow::SizeKind::Restored, 150, 120);
    EXPECT_TRUE(shadow.updatePending());
    EXPECT_EQ(surface().updates, updates);
    EXPECT_EQ(shadow.lastWidth(), 150);
    // The end of sizing carries out the redraw that growth had put off.
    shadow.OnExitSizeMove();
    EXPECT_FALSE(shadow.updatePending());
    EXPECT_EQ(surface().updates, ++updates);
    EXPECT_EQ(surface().bitmap.width, 154);

    target.rect = {300, 200, 440, 320};
    shadow.OnSize(CWndShadow::SizeKind::Restored, 140, 120);  // narrower
    EXPECT_EQ(surface().updates, ++updates);
    EXPECT_EQ(surface().bitmap.width, 144);

    // Against the last 140 x 120 the width shrinks, but growth in height alone is enough to wait.
    shadow.OnSize(CWndShadow::SizeKind::Restored, 139, 121);  // taller: grows
    EXPECT_TRUE(shadow.updatePending());
    EXPECT_EQ(surface().updates, updates);
}

TEST_F(WndShadowTest, MovingOnlyMovesTheShadowWindow) {
    create();
    const int updates = surface().updates;
    target.rect = {50, 60, 150, 160};
    // The bitmap does not depend on the position, so a move reuses it. Placing the surface at
    // creation is not counted in moves.
    shadow.OnMove();
    EXPECT_EQ(surface().x, 48);
    EXPECT_EQ(surface().y, 58);
    EXPECT_EQ(surface().moves, 1);
    EXPECT_EQ(surface().updates, updates);
}

TEST_F(WndShadowTest, HidingToTheTrayHidesTheShadowAndShowingRedrawsIt) {
    create();
    target.visible = false;
    shadow.OnShowWindow(false);
    EXPECT_FALSE(surface().visible);
    EXPECT_EQ(shadow.status(), CWndShadow::kEnabled);
    shadow.OnMove();  // not shown: nothing moves
    EXPECT_EQ(surface().moves, 0);
    const int updates = surface().updates;
    target.visible = true;
    shadow.OnShowWindow(true);
    EXPECT_TRUE(surface().visible);
    EXPECT_EQ(shadow.status(), kAll);
    EXPECT_EQ(surface().updates, updates + 1);
}

TEST_F(WndShadowTest, TheShadowFollowsTheTargetsRegion) {
    // Region rectangles are relative to the window's corner, not to the screen: the window is at
    // (300, 200), yet its region starts at (0, 0).
    target.regionRects = std::vector<ShadowRect>{{0, 0, 100, 40}, {0, 60, 100, 100}};
    create();
    // The 2 added to the rows below is the size, turning window rows into bitmap rows. The upper
    // part covers bitmap rows 2..41 and shrinks by 3 to 5..38, so row 42 is 4 away: (1 - 4/6) *
    // 150 = 50.
    const ShadowBitmap& b = surface().bitmap;
    // Rows 40..59 of the window are outside its region: the shadow shows in the gap.
    EXPECT_EQ(b.alpha(50, 2 + 40), 50);  // 4 from the eroded top part
    EXPECT_EQ(b.alpha(50, 2 + 50), 0);   // too far from both parts
    EXPECT_EQ(b.alpha(50, 2 + 20), 0);   // under the window
}

TEST_F(WndShadowTest, DestroyEndsTheShadowWindow) {
    create();
    shadow.OnDestroy();
    EXPECT_FALSE(surface().alive);
    EXPECT_EQ(shadow.status(), 0);
    // Late notifications must be harmless after the end, and none may create a second surface.
    shadow.OnMove();
    shadow.OnSize(CWndShadow::SizeKind::Restored, 10, 10);
    shadow.OnShowWindow(true);
    shadow.OnExitSizeMove();
    shadow.OnCompositionChanged();
    shadow.OnNcDestroy();
    EXPECT_EQ(display.surfaces().size(), 1u);
}

TEST_F(WndShadowTest, ParameterChangesRedrawOnlyWhileShown) {
    target.visible = false;
    create();
    shadow.SetDarkness(200);
    shadow.SetSharpness(3);
    shadow.SetColor(10, 20, 30);
    // Parameters set while hidden are stored without drawing; the single redraw in Show() then
    // covers them all.
    EXPECT_EQ(surface().updates, 0);
    EXPECT_EQ(shadow.params().darkness, 200);
    EXPECT_EQ(shadow.params().sharpness, 3);
    target.visible = true;
    shadow.Show();
    EXPECT_EQ(surface().updates, 1);
    shadow.SetDarkness(100);
    EXPECT_EQ(surface().updates, 2);
}

}  // namespace
}  // namespace tvl::ui
