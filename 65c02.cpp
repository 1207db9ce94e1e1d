// 65c02.cpp - placeholder until the processor lands.
#include "65c02.h"

uint8_t C02_A, C02_X, C02_Y, C02_S, C02_P;
uint16_t C02_PC;

void c02_clear(void) {}
void c02_init(c02_peek_fn, c02_poke_fn) {}
void __adc(uint8_t) {}
void __sbc(uint8_t) {}
uint32_t __bcd_add(uint32_t a, uint32_t b) { return a + b; }
uint32_t __bcd_sub(uint32_t a, uint32_t b) { return a - b; }
void __cmp(uint8_t, uint8_t) {}
void __bit(uint8_t, int) {}
uint8_t __asl(uint8_t a) { return a; }
uint8_t __lsr(uint8_t a) { return a; }
uint8_t __rol(uint8_t a) { return a; }
uint8_t __ror(uint8_t a) { return a; }
uint16_t c02_operand_address(c02_peek_fn, uint16_t, int) { return 0; }
void c02_exec(c02_peek_fn, c02_poke_fn, int32_t *) {}
void c02_brk(c02_peek_fn, c02_poke_fn) {}
void c02_irq(c02_peek_fn, c02_poke_fn) {}
void c02_nmi(c02_peek_fn, c02_poke_fn) {}
void c02_reset(c02_peek_fn, c02_poke_fn) {}
const char *const c02_disasm_ilut[256] = {};
const int c02_disasm_amlut[256] = {};
void c02_dumpreg(FILE *) {}
void c02_dumpstack(FILE *, c02_peek_fn, int) {}
void c02_disasm(FILE *, c02_peek_fn, uint16_t) {}
void c02_dump(FILE *, c02_peek_fn) {}
void c02_dumpjump(FILE *, c02_peek_fn) {}
