// a2mmu.cpp - placeholder until the machine core lands.
#include "a2mmu.h"

unsigned char a2_mmu_peek(unsigned short) { return 0; }
void a2_mmu_poke(unsigned short, unsigned char) {}
void a2_mmu_reset(void) {}
void a2_clear_memory(void) {}
void a2_dump_memory(const char *) {}
void a2_dump_switches(const char *) {}
