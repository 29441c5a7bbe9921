// Shared vocabulary of the image controls: geometry, colours, fonts, the draw-state byte and the
// button enumerations.
#pragma once

#include <cstdint>
#include <string>

namespace tvl::controls {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    bool contains(int px, int py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
    bool operator==(const Rect&) const = default;
};

// An opaque RGB colour.
struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    static constexpr Color Rgb(std::uint32_t rgb) {
        return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                static_cast<std::uint8_t>(rgb)};
    }
    std::uint32_t rgb() const { return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b; }
    bool operator==(const Color&) const = default;
};

inline constexpr Color kWhite{255, 255, 255};
inline constexpr Color kBlack{0, 0, 0};

// A control's font: family as fontconfig knows it, em size in pixels.
struct Font {
    std::string family = "sans-serif";
    int pixelSize = 12;
    bool bold = false;
    Color color = kBlack;
    bool operator==(const Font&) const = default;
};

// One byte per control, the same meaning in every image control.
enum class DrawState : std::uint8_t { Normal = 0, Pressed = 1, Hover = 2, Disabled = 3 };

enum class TKivButtonLayout { blImage, blDownImage };
enum class TKivButtonStyle { bsDefault, bsFlat, bsNoFrame };

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

enum class MouseButton { Left, Right, Middle };

}  // namespace tvl::controls
