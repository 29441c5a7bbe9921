// The white glow behind a caption: the text is drawn into a bitmap filled with the glow colour,
// its pixels become a mask that is blurred three times, the mask blends the glow colour over the
// target's pixels, and the text is drawn again on top.
#pragma once

#include <string_view>

#include "controls/kiv_comm.h"
#include "controls/text_painter.h"

typedef struct _cairo cairo_t;

namespace tvl::controls {

inline constexpr Color kGlowColor = kWhite;
inline constexpr int kGlowPasses = 3;
inline constexpr int kGlowStrength = 160;

// Draws `text` in `color` from the top-left of `rect` (user space of `cr`, end ellipsis) with the
// glow. The target behind `cr` must be an opaque ARGB32 image surface; the rectangle is taken in
// device pixels, so a scaled `cr` glows at the device's resolution. A rectangle with no area, or
// a target that is not an image surface, draws nothing.
void DrawGlowText(cairo_t* cr, TextPainter& painter, const Font& font, Color color, Rect rect,
                  std::string_view text);

}  // namespace tvl::controls
