#include "controls/png_image.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "controls/resources.h"
#include "platform/log.h"

namespace tvl::controls {
namespace {

struct ReadCursor {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* cursor = static_cast<ReadCursor*>(closure);
    if (cursor->bytes.size() - cursor->at < length) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(data, cursor->bytes.data() + cursor->at, length);
    cursor->at += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_surface_t* CopySurface(cairo_surface_t* src) {
    if (src == nullptr) {
        return nullptr;
    }
    cairo_surface_flush(src);
    const int w = cairo_image_surface_get_width(src);
    const int h = cairo_image_surface_get_height(src);
    cairo_surface_t* dst = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    const int srcStride = cairo_image_surface_get_stride(src);
    const int dstStride = cairo_image_surface_get_stride(dst);
    for (int y = 0; y < h; ++y) {
        std::memcpy(cairo_image_surface_get_data(dst) + y * dstStride,
                    cairo_image_surface_get_data(src) + y * srcStride, std::size_t(w) * 4);
    }
    cairo_surface_mark_dirty(dst);
    return dst;
}

}  // namespace

PngImage::~PngImage() {
    if (surface_ != nullptr) {
        cairo_surface_destroy(surface_);
    }
}

PngImage::PngImage(const PngImage& other)
    : surface_(CopySurface(other.surface_)),
      hiRes_(other.hiRes_ ? std::make_unique<PngImage>(*other.hiRes_) : nullptr) {}

PngImage& PngImage::operator=(const PngImage& other) {
    if (this != &other) {
        PngImage copy(other);
        std::swap(surface_, copy.surface_);
        std::swap(hiRes_, copy.hiRes_);
    }
    return *this;
}

PngImage::PngImage(PngImage&& other) noexcept
    : surface_(std::exchange(other.surface_, nullptr)), hiRes_(std::move(other.hiRes_)) {}

PngImage& PngImage::operator=(PngImage&& other) noexcept {
    std::swap(surface_, other.surface_);
    std::swap(hiRes_, other.hiRes_);
    return *this;
}

PngImage PngImage::WithHiRes(PngImage base, PngImage twice) {
    if (!base.empty() && twice.width() == 2 * base.width() && twice.height() == 2 * base.height()) {
        twice.hiRes_.reset();
        base.hiRes_ = std::make_unique<PngImage>(std::move(twice));
    }
    return base;
}

PngImage PngImage::FromBytes(std::span<const std::uint8_t> bytes) {
    ReadCursor cursor{bytes};
    cairo_surface_t* loaded = cairo_image_surface_create_from_png_stream(&ReadBytes, &cursor);
    if (cairo_surface_status(loaded) != CAIRO_STATUS_SUCCESS) {
        platform::DebugLogF("PngImage: %zu bytes do not decode as PNG (%s)", bytes.size(),
                            cairo_status_to_string(cairo_surface_status(loaded)));
        cairo_surface_destroy(loaded);
        return {};
    }
    if (cairo_image_surface_get_format(loaded) == CAIRO_FORMAT_ARGB32) {
        return PngImage(loaded);
    }
    // Opaque PNGs decode as RGB24; every image here is ARGB32 so pixel rows mean one thing.
    PngImage image =
        Blank(cairo_image_surface_get_width(loaded), cairo_image_surface_get_height(loaded));
    cairo_t* cr = cairo_create(image.surface_);
    cairo_set_source_surface(cr, loaded, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(loaded);
    return image;
}

PngImage PngImage::FromResource(std::string_view name) {
    const auto bytes = FindResource(name);
    if (bytes.empty()) {
        platform::DebugLogF("PngImage: no resource %.*s", int(name.size()), name.data());
        return {};
    }
    const auto twice = FindResource(std::string(name) + "@2x");
    if (twice.empty()) {
        return FromBytes(bytes);
    }
    return WithHiRes(FromBytes(bytes), FromBytes(twice));
}

PngImage PngImage::Blank(int width, int height) {
    if (width <= 0 || height <= 0) {
        return {};
    }
    // A new image surface is cleared to transparent black.
    return PngImage(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
}

int PngImage::width() const {
    return surface_ ? cairo_image_surface_get_width(surface_) : 0;
}

int PngImage::height() const {
    return surface_ ? cairo_image_surface_get_height(surface_) : 0;
}

std::uint32_t* PngImage::row(int y) {
    cairo_surface_flush(surface_);
    return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface_) +
                                            y * cairo_image_surface_get_stride(surface_));
}

const std::uint32_t* PngImage::row(int y) const {
    return const_cast<PngImage*>(this)->row(y);
}

void PngImage::setPixel(int x, int y, std::uint32_t argb) {
    row(y)[x] = argb;
    markDirty();
}

void PngImage::markDirty() {
    if (surface_ != nullptr) {
        cairo_surface_mark_dirty(surface_);
    }
    hiRes_.reset();  // the 1× pixels were changed by hand; the companion no longer matches
}

void PngImage::copyRect(const PngImage& src, int sx, int sy, int width, int height, int dx,
                        int dy) {
    if (empty() || src.empty()) {
        return;
    }
    if (src.hiRes_ != nullptr) {
        if (hiRes_ == nullptr) {
            // Only a fresh image can gain a companion without guessing its 2× pixels.
            bool blank = true;
            for (int y = 0; y < this->height() && blank; ++y) {
                const std::uint32_t* r = row(y);
                blank = std::all_of(r, r + this->width(), [](std::uint32_t p) { return p == 0; });
            }
            if (blank) {
                hiRes_ = std::make_unique<PngImage>(Blank(2 * this->width(), 2 * this->height()));
            }
        }
        if (hiRes_ != nullptr) {
            hiRes_->copyPixels(*src.hiRes_, 2 * sx, 2 * sy, 2 * width, 2 * height, 2 * dx, 2 * dy);
        }
    } else {
        hiRes_.reset();
    }
    copyPixels(src, sx, sy, width, height, dx, dy);
}

void PngImage::copyPixels(const PngImage& src, int sx, int sy, int width, int height, int dx,
                          int dy) {
    // Clip the source rectangle to the source, then the destination to this image.
    if (sx < 0) {
        width += sx, dx -= sx, sx = 0;
    }
    if (sy < 0) {
        height += sy, dy -= sy, sy = 0;
    }
    if (dx < 0) {
        width += dx, sx -= dx, dx = 0;
    }
    if (dy < 0) {
        height += dy, sy -= dy, dy = 0;
    }
    width = std::min({width, src.width() - sx, this->width() - dx});
    height = std::min({height, src.height() - sy, this->height() - dy});
    if (width <= 0 || height <= 0) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        std::memmove(row(dy + y) + dx, src.row(sy + y) + sx, std::size_t(width) * 4);
    }
    cairo_surface_mark_dirty(surface_);
}

void PngImage::draw(cairo_t* cr, double x, double y) const {
    if (empty()) {
        return;
    }
    double sx = 1;
    double sy = 0;
    cairo_user_to_device_distance(cr, &sx, &sy);
    cairo_save(cr);
    if (hiRes_ != nullptr && std::hypot(sx, sy) >= 1.5) {
        cairo_translate(cr, x, y);
        cairo_scale(cr, 0.5, 0.5);
        cairo_set_source_surface(cr, hiRes_->surface_, 0, 0);
    } else {
        cairo_set_source_surface(cr, surface_, x, y);
    }
    cairo_paint(cr);
    cairo_restore(cr);
}

}  // namespace tvl::controls
