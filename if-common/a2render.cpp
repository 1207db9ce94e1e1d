// a2render.cpp - placeholder until the renderer lands.
#include "a2render.h"

#include <cstring>

void a2_render_screen(uint8_t *rgba, int, int) { std::memset(rgba, 0, A2_RENDER_BYTES); }

int a2_render_flash_phase(int32_t) { return 0; }
