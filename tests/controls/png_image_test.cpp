/*
 * Exercises a premultiplied ARGB picture, from decoding bytes and embedded resources through
 * clipped copying to drawing at two scales. Most inputs are built pixel by pixel, and Encode turns
 * one into PNG bytes through cairo, so decoding needs no file on disk. The copy cases number their
 * source pixels, which makes the result show where each one landed. The later tests add a
 * companion picture of twice the width and height; DrawAt renders at a given scale and returns raw
 * pixels, so they show which of the two was used.
 */
#include "controls/png_image.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <vector>

#include "controls/resources.h"

namespace tvl::controls {
namespace {

// Cairo may deliver the PNG in several pieces, so each call appends to the vector that Encode
// passes as the closure. A status other than success would stop the writing.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

std::vector<std::uint8_t> Encode(const PngImage& image) {
    std::vector<std::uint8_t> bytes;
    cairo_surface_write_to_png_stream(image.surface(), &Append, &bytes);
    return bytes;
}

// PNG stores straight alpha, so the half-transparent green is written as full green with alpha
// 0x80 and multiplied again on reading: 255 × 128 / 255 = 128, which is 0x80 once more.
TEST(PngImage, RoundTripsPixelsThroughPngBytes) {
    PngImage image = PngImage::Blank(3, 2);
    image.setPixel(0, 0, 0xFFFF0000);
    image.setPixel(2, 1, 0x80008000);  // premultiplied half-transparent green
    const PngImage back = PngImage::FromBytes(Encode(image));
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.width(), 3);
    EXPECT_EQ(back.height(), 2);
    EXPECT_EQ(back.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(back.pixel(1, 0), 0u);
    EXPECT_EQ(back.pixel(2, 1), 0x80008000u);
}

// A failed decode is reported as an empty image, not by an exception. The junk starts like a PNG
// signature but breaks off after four bytes, and an empty buffer and an unknown resource name end
// the same way.
TEST(PngImage, BytesThatDoNotDecodeGiveAnEmptyImage) {
    const std::vector<std::uint8_t> junk = {0x89, 'P', 'N', 'G', 1, 2, 3};
    EXPECT_TRUE(PngImage::FromBytes(junk).empty());
    EXPECT_TRUE(PngImage::FromBytes({}).empty());
    EXPECT_TRUE(PngImage::FromResource("no such resource").empty());
}

TEST(PngImage, EmbeddedBadgeIsAnEighteenPixelRedSquare) {
    const PngImage badge = PngImage::FromResource("PV_Btn_Number");
    ASSERT_FALSE(badge.empty());
    EXPECT_EQ(badge.width(), 18);
    EXPECT_EQ(badge.height(), 18);
    EXPECT_EQ(badge.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(badge.pixel(17, 17), 0xFFFF0000u);
}

// The copy is taken before the edit. If both images shared one cairo surface, the blue pixel would
// show up in the copy too.
TEST(PngImage, CopiesAreDeep) {
    PngImage a = PngImage::Blank(1, 1);
    PngImage b = a;
    a.setPixel(0, 0, 0xFF0000FF);
    EXPECT_EQ(b.pixel(0, 0), 0u);
}

struct CopyCase {
    const char* name;
    int sx, sy, w, h, dx, dy;
    std::vector<std::uint32_t> expected;  // the 3 × 2 destination, row by row
};

class CopyRect : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyRect, ClipsToBothImages) {
    // Source 2 × 2: 1 2 / 3 4 (as alpha-only marks).
    PngImage src = PngImage::Blank(2, 2);
    src.setPixel(0, 0, 1);
    src.setPixel(1, 0, 2);
    src.setPixel(0, 1, 3);
    src.setPixel(1, 1, 4);
    PngImage dst = PngImage::Blank(3, 2);
    const auto& c = GetParam();
    dst.copyRect(src, c.sx, c.sy, c.w, c.h, c.dx, c.dy);
    std::vector<std::uint32_t> got;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            got.push_back(dst.pixel(x, y));
        }
    }
    EXPECT_EQ(got, c.expected);
}

// Clipping drops pixels without moving the rest. With sx = -1 and w = 2 the request covers source
// columns -1 and 0, so pixel 1 lands at column 1 and column 0 stays blank. The 9 × 9 request is
// cut to the 2 × 2 source, and from (1, 1) the destination has room for just its first row.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyRect,
    ::testing::Values(CopyCase{"Whole", 0, 0, 2, 2, 0, 0, {1, 2, 0, 3, 4, 0}},
                      CopyCase{"PastTheRightEdge", 0, 0, 2, 2, 2, 0, {0, 0, 1, 0, 0, 3}},
                      CopyCase{"TooLargeARequest", 0, 0, 9, 9, 1, 1, {0, 0, 0, 0, 1, 2}},
                      CopyCase{"NegativeSource", -1, 0, 2, 1, 0, 0, {0, 1, 0, 0, 0, 0}},
                      CopyCase{"OutsideTheSource", 2, 0, 2, 2, 0, 0, {0, 0, 0, 0, 0, 0}}),
    [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace tvl::controls

namespace tvl::controls {
namespace {

// 1 × 1 red with a 2 × 2 companion of four colours.
PngImage WithCompanion() {
    // The base colour does not occur in the companion, so a drawn pixel tells which picture it
    // came from.
    PngImage base = PngImage::Blank(1, 1);
    base.setPixel(0, 0, 0xFFFF0000);
    PngImage twice = PngImage::Blank(2, 2);
    twice.setPixel(0, 0, 0xFF000001);
    twice.setPixel(1, 0, 0xFF000002);
    twice.setPixel(0, 1, 0xFF000003);
    twice.setPixel(1, 1, 0xFF000004);
    return PngImage::WithHiRes(std::move(base), std::move(twice));
}

std::vector<std::uint32_t> DrawAt(const PngImage& image, int scale) {
    // The surface is two logical pixels wide and the image is drawn at x = 1, so the left half
    // must stay zero. At scale 2 this gives 4 × 2 device pixels with the companion in columns 2
    // and 3.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2 * scale, scale);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    image.draw(cr, 1, 0);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    std::vector<std::uint32_t> px;
    for (int y = 0; y < scale; ++y) {
        for (int x = 0; x < 2 * scale; ++x) {
            px.push_back(reinterpret_cast<std::uint32_t*>(
                cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x]);
        }
    }
    cairo_surface_destroy(s);
    return px;
}

TEST(PngImageHiRes, ScaledContextDrawsTheCompanion) {
    const PngImage image = WithCompanion();
    ASSERT_NE(image.hiRes(), nullptr);
    EXPECT_EQ(DrawAt(image, 1), (std::vector<std::uint32_t>{0, 0xFFFF0000}));
    EXPECT_EQ(DrawAt(image, 2), (std::vector<std::uint32_t>{0, 0, 0xFF000001, 0xFF000002, 0, 0,
                                                            0xFF000003, 0xFF000004}));
}

TEST(PngImageHiRes, CopiesCarryTheCompanionAndHandEditsDropIt) {
    PngImage cell = PngImage::Blank(2, 1);
    // The cell has no companion beforehand and gains one of 4 × 2. Copying to (1, 0) puts the
    // companion's pixels at (2, 0), so its (0, 1) arrives at (2, 1), and the uncovered part stays
    // transparent.
    cell.copyRect(WithCompanion(), 0, 0, 1, 1, 1, 0);
    ASSERT_NE(cell.hiRes(), nullptr);
    EXPECT_EQ(cell.hiRes()->pixel(2, 1), 0xFF000003u);
    EXPECT_EQ(cell.hiRes()->pixel(0, 0), 0u);
    const PngImage copy = cell;
    EXPECT_NE(copy.hiRes(), nullptr);
    // Editing one base pixel would leave the companion showing the old picture, so it is dropped.
    // Finish the base before attaching a companion.
    cell.setPixel(0, 0, 0xFF00FF00);
    EXPECT_EQ(cell.hiRes(), nullptr);
    // A companion of the wrong size is ignored.
    EXPECT_EQ(PngImage::WithHiRes(PngImage::Blank(1, 1), PngImage::Blank(3, 2)).hiRes(), nullptr);
}

TEST(PngImageHiRes, EmbeddedSvgComesWithItsTwiceResource) {
    const PngImage badge = PngImage::FromResource("PV_Btn_Number");
    ASSERT_NE(badge.hiRes(), nullptr);
    EXPECT_EQ(badge.hiRes()->width(), 36);
    EXPECT_EQ(badge.hiRes()->pixel(35, 35), 0xFFFF0000u);
}

}  // namespace
}  // namespace tvl::controls
