/*
 * Pure conversions without shared state; VclFont combines the other three into a Font.
 */
#include "controls/forms/vcl_convert.h"

#include <cmath>

namespace tvl::controls::forms {

Color VclColor(std::uint32_t vcl) {
    // With the high bit set, the low byte selects a system colour: 0x8000000F has no case of its
    // own and falls to the default, 0xF0F0F0.
    if (vcl & 0x80000000u) {
        switch (vcl & 0xFF) {
            case 0x05:  // clWindow
                return Color::Rgb(0xFFFFFF);
            case 0x08:  // clWindowText
            case 0x12:  // clBtnText
                return Color::Rgb(0x000000);
            case 0x10:  // clBtnShadow
                return Color::Rgb(0xA0A0A0);
            case 0x14:  // clBtnHighlight
                return Color::Rgb(0xFFFFFF);
            default:  // clBtnFace and the rest of the face colours
                return Color::Rgb(0xF0F0F0);
        }
    }
    // The low byte is red: 0x00FF8000 gives red 0, green 0x80, blue 0xFF.
    return {static_cast<std::uint8_t>(vcl), static_cast<std::uint8_t>(vcl >> 8),
            static_cast<std::uint8_t>(vcl >> 16)};
}

int VclFontPixels(int height) {
    if (height < 0) {
        return -height;
    }
    // A cell height of 16 gives 14; 12 gives 10.5, which rounds up to 11.
    return int(std::lround(height * 7.0 / 8.0));
}

std::string VclFontFamily(std::string_view name) {
    // Names match exactly, case included: "simsun" would become "simsun,sans-serif".
    if (name == "微软雅黑" || name == "Microsoft YaHei" || name.empty()) {
        return "sans-serif";
    }
    if (name == "宋体" || name == "SimSun") {
        return "serif";
    }
    return std::string(name) + ",sans-serif";
}

Font VclFont(std::string_view name, int height, std::uint32_t colour, bool bold) {
    Font f;
    f.family = VclFontFamily(name);
    f.pixelSize = VclFontPixels(height);
    f.color = VclColor(colour);
    f.bold = bold;
    return f;
}

}  // namespace tvl::controls::forms
