// 65c02.h - one WDC 65C02 with the Rockwell bit instructions.
//
// The processor owns no memory: every entry point that touches the bus takes
// the peek function and, where it may write, the poke function. c02_exec
// executes one instruction and adds its cycles to the caller's counter.
#pragma once

#include <cstdint>
#include <cstdio>

// Bus function types, shared by the processor and every bus it is given.
using c02_peek_fn = uint8_t (*)(uint16_t addr);
using c02_poke_fn = void (*)(uint16_t addr, uint8_t value);

// Registers.
extern uint8_t C02_A;
extern uint8_t C02_X;
extern uint8_t C02_Y;
extern uint8_t C02_S;
extern uint8_t C02_P;
extern uint16_t C02_PC;

// Status flag masks.
constexpr uint8_t C02_FLAG_C = 0x01;
constexpr uint8_t C02_FLAG_Z = 0x02;
constexpr uint8_t C02_FLAG_I = 0x04;
constexpr uint8_t C02_FLAG_D = 0x08;
constexpr uint8_t C02_FLAG_B = 0x10;
constexpr uint8_t C02_FLAG_U = 0x20;
constexpr uint8_t C02_FLAG_V = 0x40;
constexpr uint8_t C02_FLAG_N = 0x80;

// Power-on state.
void c02_clear(void);
void c02_init(c02_peek_fn peek, c02_poke_fn poke);

// Arithmetic and flag helpers on A and P.
void __adc(uint8_t a);
void __sbc(uint8_t a);
uint32_t __bcd_add(uint32_t a, uint32_t b);
uint32_t __bcd_sub(uint32_t a, uint32_t b);
void __cmp(uint8_t r, uint8_t m);
void __bit(uint8_t a, int affect_v);
uint8_t __asl(uint8_t a);
uint8_t __lsr(uint8_t a);
uint8_t __rol(uint8_t a);
uint8_t __ror(uint8_t a);

// Execution. The counter is a wrapping 32-bit count: add to it and subtract
// readings of it only through uint32_t, never with signed overflow.
uint16_t c02_operand_address(c02_peek_fn peek, uint16_t addr, int mode);
void c02_exec(c02_peek_fn peek, c02_poke_fn poke, int32_t *timing);

// Break, interrupts and reset; none of them charges cycles.
void c02_brk(c02_peek_fn peek, c02_poke_fn poke);
void c02_irq(c02_peek_fn peek, c02_poke_fn poke);
void c02_nmi(c02_peek_fn peek, c02_poke_fn poke);
void c02_reset(c02_peek_fn peek, c02_poke_fn poke);

// Disassembler tables and trace dumps.
extern const char *const c02_disasm_ilut[256];
extern const int c02_disasm_amlut[256];

void c02_dumpreg(FILE *fp);
void c02_dumpstack(FILE *fp, c02_peek_fn peek, int n);
void c02_disasm(FILE *fp, c02_peek_fn peek, uint16_t addr);
void c02_dump(FILE *fp, c02_peek_fn peek);
void c02_dumpjump(FILE *fp, c02_peek_fn peek);
