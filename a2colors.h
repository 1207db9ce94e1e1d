// a2colors.h - the seven palettes, 0xRRGGBB, indexed by palette then by
// low-resolution colour number.
#pragma once

inline constexpr long a2_color_palette[7][16] = {};
