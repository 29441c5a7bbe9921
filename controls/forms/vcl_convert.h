// The one place where the VCL's form values become ours: colour numbers (blue in the high byte),
// font heights (negative: the em in pixels; positive: the cell height) and font names (the two
// Chinese system faces become fontconfig's generic families, so CJK fallback finds a face).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "controls/kiv_comm.h"

namespace tvl::controls::forms {

// 0x00BBGGRR → RGB. System colours (high bit set) map to their usual light-theme values.
Color VclColor(std::uint32_t vcl);
inline constexpr std::uint32_t kClBtnFace = 0x8000000F;
inline constexpr std::uint32_t kClWindow = 0x80000005;
inline constexpr std::uint32_t kClWindowText = 0x80000008;

// Em size in pixels; a positive (cell) height loses its internal leading (about 1/8).
int VclFontPixels(int height);
// "微软雅黑" → "sans-serif", "宋体" → "serif"; any other name is kept, with "sans-serif" after
// it as the fallback.
std::string VclFontFamily(std::string_view name);
Font VclFont(std::string_view name, int height, std::uint32_t colour, bool bold = false);

}  // namespace tvl::controls::forms
