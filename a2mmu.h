// a2mmu.h - the IIe bus: memory map, memory soft switches, language card.
#pragma once

unsigned char a2_mmu_peek(unsigned short addr);
void a2_mmu_poke(unsigned short addr, unsigned char ch);
void a2_mmu_reset(void);
void a2_clear_memory(void);
void a2_dump_memory(const char *fn);
void a2_dump_switches(const char *fn);
