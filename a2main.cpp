// a2main.cpp - placeholder until the machine core lands.
#include "a2main.h"

void a2_init(int) {}
void a2_cycle(void) {}
void a2_read_rom(const char *) {}
void a2_read_periph_rom(const char *, int) {}
void a2_read_periph_xrom(const char *, int) {}
void a2_clear_periph_rom(void) {}
