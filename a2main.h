// a2main.h - machine start-up, the one-instruction step and the ROM loaders.
#pragma once

void a2_init(int initFiles);
void a2_cycle(void);
// Loaders read at most their region's size; a missing file leaves the
// region as it was. Slot loaders take card 0-7 and ignore any other.
void a2_read_rom(const char *fn);
void a2_read_periph_rom(const char *fn, int card);
void a2_read_periph_xrom(const char *fn, int card);
void a2_clear_periph_rom(void);
