// a2render.h - the whole IIe screen at full resolution, for the desktop
// window and the headless runner.
//
// 560 x 384 pixels: 560 dots across (80-column text and double resolution
// at one dot each, 40-column text and 280-dot graphics doubled), each of the
// 192 scan lines drawn twice. Pixels are 4 bytes, R G B A, row-major.
#pragma once

#include <cstdint>

constexpr int A2_RENDER_W = 560;
constexpr int A2_RENDER_H = 384;
constexpr int A2_RENDER_BYTES = A2_RENDER_W * A2_RENDER_H * 4;

// Renders the current screen (the mode a2_video_big_mode gives) with one of
// the seven palettes (any other number uses palette 0). flash_on selects the
// phase of flashing characters: 0 shows them normal, 1 inverse. Loads the
// built-in font first if no font has been loaded.
void a2_render_screen(uint8_t *rgba, int palette, int flash_on);

// Flash phase for a cycle count: flashing characters change every quarter
// second of emulated time at 1.0205 MHz, a flash of about 2 Hz.
int a2_render_flash_phase(int32_t clock);

// The RGBA bytes of colour index `index` (0-15) in `palette`, as the
// renderer writes them.
void a2_render_color(int palette, int index, uint8_t out[4]);
