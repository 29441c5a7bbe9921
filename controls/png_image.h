// A PNG picture held as a cairo ARGB32 surface (premultiplied alpha, native-endian 32-bit pixels).
// Values copy deeply, so a control's image property owns its own pixels. An image that failed to
// decode, or was never set, is empty and draws nothing.
//
// HiDPI: an image may carry a companion at twice the size (the "name@2x" resource). All sizes and
// pixel access are those of the 1× image; copyRect carries the companion along, and draw() uses
// it on a context scaled by 2 or more. Writing 1× pixels by hand (markDirty) drops it.
//
// Not thread safe; the UI thread owns every image.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace tvl::controls {

class PngImage {
public:
    PngImage() = default;
    ~PngImage();
    PngImage(const PngImage& other);
    PngImage& operator=(const PngImage& other);
    PngImage(PngImage&& other) noexcept;
    PngImage& operator=(PngImage&& other) noexcept;

    // Decodes PNG bytes; a file that does not decode gives an empty image and one log line.
    static PngImage FromBytes(std::span<const std::uint8_t> bytes);
    // The embedded resource `name` (see resources.h); empty when there is none.
    static PngImage FromResource(std::string_view name);
    // A fully transparent image.
    static PngImage Blank(int width, int height);
    // `base` with `twice` as its 2× companion (ignored unless exactly twice the size).
    static PngImage WithHiRes(PngImage base, PngImage twice);
    const PngImage* hiRes() const { return hiRes_.get(); }

    bool empty() const { return surface_ == nullptr; }
    int width() const;
    int height() const;

    // Pixel row `y` (width() pixels, premultiplied ARGB). Writers call markDirty() afterwards.
    std::uint32_t* row(int y);
    const std::uint32_t* row(int y) const;
    std::uint32_t pixel(int x, int y) const { return row(y)[x]; }
    void setPixel(int x, int y, std::uint32_t argb);
    void markDirty();

    // Copies a `width` × `height` rectangle of `src` at (sx, sy) to (dx, dy), colour and alpha
    // alike, clipped to both images.
    void copyRect(const PngImage& src, int sx, int sy, int width, int height, int dx, int dy);
    // Draws the image with its alpha at (x, y) of `cr`'s user space.
    void draw(cairo_t* cr, double x, double y) const;

    cairo_surface_t* surface() const { return surface_; }

private:
    explicit PngImage(cairo_surface_t* surface) : surface_(surface) {}
    void copyPixels(const PngImage& src, int sx, int sy, int width, int height, int dx, int dy);

    cairo_surface_t* surface_ = nullptr;
    std::unique_ptr<PngImage> hiRes_;
};

}  // namespace tvl::controls
