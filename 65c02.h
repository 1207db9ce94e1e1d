// 65c02.h - one WDC 65C02 with the Rockwell bit instructions.
//
// The processor owns no memory: every entry point that touches the bus takes
// the peek function and, where it may write, the poke function. c02_exec
// executes one instruction and adds its cycles to the caller's counter.
//
// The opcode tables below are the one description of the instruction set:
// the executor (65c02_core.h), the disassembler and the tests all read them.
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

// P and S after power-on.
constexpr uint8_t C02_P_POWERON = C02_FLAG_U | C02_FLAG_I;
constexpr uint8_t C02_S_POWERON = 0xFF;

// The stack is page 1; vectors are little-endian words at the top of memory.
constexpr uint16_t C02_STACK_PAGE = 0x0100;
constexpr uint16_t C02_VECTOR_NMI = 0xFFFA;
constexpr uint16_t C02_VECTOR_RESET = 0xFFFC;
constexpr uint16_t C02_VECTOR_IRQ = 0xFFFE;  // shared by BRK

// Opcodes with sequences of their own.
constexpr uint8_t C02_OP_BRK = 0x00;
constexpr uint8_t C02_OP_WAI = 0xCB;
constexpr uint8_t C02_OP_STP = 0xDB;

// Addressing-mode codes: the mode argument of c02_operand_address and the
// entries of c02_disasm_amlut.
constexpr int C02_AM_IMM = 0;    // #$nn
constexpr int C02_AM_ABS = 1;    // $nnnn
constexpr int C02_AM_ABX = 2;    // $nnnn,X
constexpr int C02_AM_ABY = 3;    // $nnnn,Y
constexpr int C02_AM_IND = 4;    // ($nnnn)
constexpr int C02_AM_IAX = 5;    // ($nnnn,X)
constexpr int C02_AM_ZP = 6;     // $nn
constexpr int C02_AM_ZPX = 7;    // $nn,X
constexpr int C02_AM_ZPY = 8;    // $nn,Y
constexpr int C02_AM_IZP = 9;    // ($nn)
constexpr int C02_AM_IZX = 10;   // ($nn,X)
constexpr int C02_AM_IZY = 11;   // ($nn),Y
constexpr int C02_AM_REL = 12;   // branch offset
// Shown by the disassembler only.
constexpr int C02_AM_NONE = -1;  // implied and accumulator forms
constexpr int C02_AM_UNDEF = -2; // undefined opcode
constexpr int C02_AM_ZPREL = -10;// BBR, BBS: zero-page byte, then offset

// Power-on state.
void c02_clear(void);
void c02_init(c02_peek_fn peek, c02_poke_fn poke);

// Arithmetic and flag helpers on A and P.
void c02_adc(uint8_t a);
void c02_sbc(uint8_t a);
uint32_t c02_bcd_add(uint32_t a, uint32_t b);
uint32_t c02_bcd_sub(uint32_t a, uint32_t b);
void c02_cmp(uint8_t r, uint8_t m);
void c02_bit(uint8_t a, int affect_v);
uint8_t c02_asl(uint8_t a);
uint8_t c02_lsr(uint8_t a);
uint8_t c02_rol(uint8_t a);
uint8_t c02_ror(uint8_t a);

// Execution. The counter is a wrapping 32-bit count: add to it and subtract
// readings of it only through uint32_t, never with signed overflow.
uint16_t c02_operand_address(c02_peek_fn peek, uint16_t addr, int mode);
void c02_exec(c02_peek_fn peek, c02_poke_fn poke, int32_t *timing);

// Break, interrupts and reset as sequences of their own; none of them
// charges cycles (c02_exec charges BRK's 7 with its opcode).
void c02_brk(c02_peek_fn peek, c02_poke_fn poke);
void c02_irq(c02_peek_fn peek, c02_poke_fn poke);
void c02_nmi(c02_peek_fn peek, c02_poke_fn poke);
void c02_reset(c02_peek_fn peek, c02_poke_fn poke);

// Mnemonic of each opcode; "XXX" for the 44 undefined ones.
inline constexpr const char *c02_disasm_ilut[256] = {
    "BRK",  "ORA",  "XXX",  "XXX",  "TSB",  "ORA",  "ASL",  "RMB0", "PHP",  "ORA",  "ASL",  "XXX",  "TSB",  "ORA",  "ASL",  "BBR0",  // 0x
    "BPL",  "ORA",  "ORA",  "XXX",  "TRB",  "ORA",  "ASL",  "RMB1", "CLC",  "ORA",  "INC",  "XXX",  "TRB",  "ORA",  "ASL",  "BBR1",  // 1x
    "JSR",  "AND",  "XXX",  "XXX",  "BIT",  "AND",  "ROL",  "RMB2", "PLP",  "AND",  "ROL",  "XXX",  "BIT",  "AND",  "ROL",  "BBR2",  // 2x
    "BMI",  "AND",  "AND",  "XXX",  "BIT",  "AND",  "ROL",  "RMB3", "SEC",  "AND",  "DEC",  "XXX",  "BIT",  "AND",  "ROL",  "BBR3",  // 3x
    "RTI",  "EOR",  "XXX",  "XXX",  "XXX",  "EOR",  "LSR",  "RMB4", "PHA",  "EOR",  "LSR",  "XXX",  "JMP",  "EOR",  "LSR",  "BBR4",  // 4x
    "BVC",  "EOR",  "EOR",  "XXX",  "XXX",  "EOR",  "LSR",  "RMB5", "CLI",  "EOR",  "PHY",  "XXX",  "XXX",  "EOR",  "LSR",  "BBR5",  // 5x
    "RTS",  "ADC",  "XXX",  "XXX",  "STZ",  "ADC",  "ROR",  "RMB6", "PLA",  "ADC",  "ROR",  "XXX",  "JMP",  "ADC",  "ROR",  "BBR6",  // 6x
    "BVS",  "ADC",  "ADC",  "XXX",  "STZ",  "ADC",  "ROR",  "RMB7", "SEI",  "ADC",  "PLY",  "XXX",  "JMP",  "ADC",  "ROR",  "BBR7",  // 7x
    "BRA",  "STA",  "XXX",  "XXX",  "STY",  "STA",  "STX",  "SMB0", "DEY",  "BIT",  "TXA",  "XXX",  "STY",  "STA",  "STX",  "BBS0",  // 8x
    "BCC",  "STA",  "STA",  "XXX",  "STY",  "STA",  "STX",  "SMB1", "TYA",  "STA",  "TXS",  "XXX",  "STZ",  "STA",  "STZ",  "BBS1",  // 9x
    "LDY",  "LDA",  "LDX",  "XXX",  "LDY",  "LDA",  "LDX",  "SMB2", "TAY",  "LDA",  "TAX",  "XXX",  "LDY",  "LDA",  "LDX",  "BBS2",  // Ax
    "BCS",  "LDA",  "LDA",  "XXX",  "LDY",  "LDA",  "LDX",  "SMB3", "CLV",  "LDA",  "TSX",  "XXX",  "LDY",  "LDA",  "LDX",  "BBS3",  // Bx
    "CPY",  "CMP",  "XXX",  "XXX",  "CPY",  "CMP",  "DEC",  "SMB4", "INY",  "CMP",  "DEX",  "WAI",  "CPY",  "CMP",  "DEC",  "BBS4",  // Cx
    "BNE",  "CMP",  "CMP",  "XXX",  "XXX",  "CMP",  "DEC",  "SMB5", "CLD",  "CMP",  "PHX",  "STP",  "XXX",  "CMP",  "DEC",  "BBS5",  // Dx
    "CPX",  "SBC",  "XXX",  "XXX",  "CPX",  "SBC",  "INC",  "SMB6", "INX",  "SBC",  "NOP",  "XXX",  "CPX",  "SBC",  "INC",  "BBS6",  // Ex
    "BEQ",  "SBC",  "SBC",  "XXX",  "XXX",  "SBC",  "INC",  "SMB7", "SED",  "SBC",  "PLX",  "XXX",  "XXX",  "SBC",  "INC",  "BBS7",  // Fx
};

// Addressing mode of each opcode (C02_AM_ codes): how it is shown, and, for
// every opcode that takes an effective address, how it is executed.
inline constexpr int c02_disasm_amlut[256] = {
    0,   10,  -2,  -2,  6,   6,   6,   6,   -1,  0,   -1,  -2,  1,   1,   1,   -10,  // 0x
    12,  11,  9,   -2,  6,   7,   7,   6,   -1,  3,   -1,  -2,  1,   2,   2,   -10,  // 1x
    1,   10,  -2,  -2,  6,   6,   6,   6,   -1,  0,   -1,  -2,  1,   1,   1,   -10,  // 2x
    12,  11,  9,   -2,  7,   7,   7,   6,   -1,  3,   -1,  -2,  2,   2,   2,   -10,  // 3x
    -1,  10,  -2,  -2,  -2,  6,   6,   6,   -1,  0,   -1,  -2,  1,   1,   1,   -10,  // 4x
    12,  11,  9,   -2,  -2,  7,   7,   6,   -1,  3,   -1,  -2,  -2,  2,   2,   -10,  // 5x
    -1,  10,  -2,  -2,  6,   6,   6,   6,   -1,  0,   -1,  -2,  4,   1,   1,   -10,  // 6x
    12,  11,  9,   -2,  7,   7,   7,   6,   -1,  3,   -1,  -2,  5,   2,   2,   -10,  // 7x
    12,  10,  -2,  -2,  6,   6,   6,   6,   -1,  0,   -1,  -2,  1,   1,   1,   -10,  // 8x
    12,  11,  9,   -2,  7,   7,   8,   6,   -1,  3,   -1,  -2,  1,   2,   2,   -10,  // 9x
    0,   10,  0,   -2,  6,   6,   6,   6,   -1,  0,   -1,  -2,  1,   1,   1,   -10,  // Ax
    12,  11,  9,   -2,  7,   7,   8,   6,   -1,  3,   -1,  -2,  2,   2,   3,   -10,  // Bx
    0,   10,  -2,  -2,  6,   6,   6,   6,   -1,  0,   -1,  -1,  1,   1,   1,   -10,  // Cx
    12,  11,  9,   -2,  -2,  7,   7,   6,   -1,  3,   -1,  -1,  -2,  2,   2,   -10,  // Dx
    0,   10,  -2,  -2,  6,   6,   6,   6,   -1,  0,   -1,  -2,  1,   1,   1,   -10,  // Ex
    12,  11,  9,   -2,  -2,  7,   7,   6,   -1,  3,   -1,  -2,  -2,  2,   2,   -10,  // Fx
};

// Cycles c02_exec adds for each opcode: the WDC W65C02S's counts, before
// the extras of c02_cycle_extras and a taken branch's. The indexed stores
// and INC/DEC abs,X always take the longer count; the undefined opcodes take
// the cycles the WDC part runs them in.
inline constexpr uint8_t c02_cycles[256] = {
    7, 6, 2, 1, 5, 3, 5, 5, 3, 2, 2, 1, 6, 4, 6, 5,  // 0x
    2, 5, 5, 1, 5, 4, 6, 5, 2, 4, 2, 1, 6, 4, 6, 5,  // 1x
    6, 6, 2, 1, 3, 3, 5, 5, 4, 2, 2, 1, 4, 4, 6, 5,  // 2x
    2, 5, 5, 1, 4, 4, 6, 5, 2, 4, 2, 1, 4, 4, 6, 5,  // 3x
    6, 6, 2, 1, 3, 3, 5, 5, 3, 2, 2, 1, 3, 4, 6, 5,  // 4x
    2, 5, 5, 1, 4, 4, 6, 5, 2, 4, 3, 1, 4, 4, 6, 5,  // 5x
    6, 6, 2, 1, 3, 3, 5, 5, 4, 2, 2, 1, 6, 4, 6, 5,  // 6x
    2, 5, 5, 1, 4, 4, 6, 5, 2, 4, 4, 1, 6, 4, 6, 5,  // 7x
    3, 6, 2, 1, 3, 3, 3, 5, 2, 2, 2, 1, 4, 4, 4, 5,  // 8x
    2, 6, 5, 1, 4, 4, 4, 5, 2, 5, 2, 1, 4, 5, 5, 5,  // 9x
    2, 6, 2, 1, 3, 3, 3, 5, 2, 2, 2, 1, 4, 4, 4, 5,  // Ax
    2, 5, 5, 1, 4, 4, 4, 5, 2, 4, 2, 1, 4, 4, 4, 5,  // Bx
    2, 6, 2, 1, 3, 3, 5, 5, 2, 2, 2, 3, 4, 4, 6, 5,  // Cx
    2, 5, 5, 1, 4, 4, 6, 5, 2, 4, 3, 3, 4, 4, 7, 5,  // Dx
    2, 6, 2, 1, 3, 3, 5, 5, 2, 2, 2, 1, 4, 4, 6, 5,  // Ex
    2, 5, 5, 1, 4, 4, 6, 5, 2, 4, 4, 1, 4, 4, 7, 5,  // Fx
};

namespace c02_table_detail {
constexpr bool same(const char *a, const char *b) {
    while (*a && *a == *b) { ++a; ++b; }
    return *a == *b;
}
}  // namespace c02_table_detail

// Bytes an undefined opcode occupies: the WDC part runs each as a
// no-operation that steps over one or two operand bytes in column 2 and at
// $44, $54, $D4, $F4 (two bytes) and $5C, $DC, $FC (three); the rest, in
// columns 3 and B, are one byte.
constexpr int c02_undefined_length(uint8_t op) {
    if ((op & 0x0F) == 0x02 || op == 0x44 || op == 0x54 || op == 0xD4 || op == 0xF4) return 2;
    if (op == 0x5C || op == 0xDC || op == 0xFC) return 3;
    return 1;
}

// Bytes an instruction occupies: opcode, then its operand bytes.
constexpr int c02_instruction_length(uint8_t op) {
    const int mode = c02_disasm_amlut[op];
    if (mode == C02_AM_UNDEF) return c02_undefined_length(op);
    if (mode == C02_AM_ZPREL) return 3;
    if (mode >= C02_AM_ABS && mode <= C02_AM_IAX) return 3;
    if (mode >= C02_AM_IMM) return 2;
    return 1;
}

// The cycles an instruction adds beyond its count, by rule: one when its
// indexing (abs,X, abs,Y, (zp),Y) carries into the next page, for every
// read and for ASL, LSR, ROL and ROR abs,X (the stores and INC/DEC abs,X
// always take the longer count); one for ADC and SBC with D set.
constexpr uint8_t C02_EXTRA_PAGE = 0x01;
constexpr uint8_t C02_EXTRA_DECIMAL = 0x02;
constexpr uint8_t c02_cycle_extras(uint8_t op) {
    using c02_table_detail::same;
    const char *m = c02_disasm_ilut[op];
    const int mode = c02_disasm_amlut[op];
    uint8_t e = 0;
    const bool long_always = same(m, "STA") || same(m, "STZ") || same(m, "INC") || same(m, "DEC");
    if ((mode == C02_AM_ABX || mode == C02_AM_ABY || mode == C02_AM_IZY) && !long_always) e |= C02_EXTRA_PAGE;
    if (same(m, "ADC") || same(m, "SBC")) e |= C02_EXTRA_DECIMAL;
    return e;
}

namespace c02_table_check {
using c02_table_detail::same;
constexpr int length(const char *s) {
    int n = 0;
    while (s[n]) ++n;
    return n;
}
// Undefined opcodes are named "XXX" and shown as undefined; as no-operations
// of one byte they take 1 cycle, of two or three bytes 2 to 4; 212 opcodes
// remain.
constexpr int defined_opcodes() {
    int n = 0;
    for (int op = 0; op < 256; ++op) {
        const bool undef = same(c02_disasm_ilut[op], "XXX");
        if (undef != (c02_disasm_amlut[op] == C02_AM_UNDEF)) return -1;
        if (undef && c02_undefined_length(static_cast<uint8_t>(op)) == 1 && c02_cycles[op] != 1) return -1;
        if (undef && c02_undefined_length(static_cast<uint8_t>(op)) > 1 &&
            (c02_cycles[op] < 2 || c02_cycles[op] > 4))
            return -1;
        if (!undef) ++n;
    }
    return n;
}
// The bit instructions fill column 7 (RMB, SMB) and column F (BBR, BBS),
// four letters with the bit number last, bit n in opcode bits 4-6.
constexpr bool bit_ops_ok() {
    for (int op = 0x07; op < 256; op += 0x10) {
        const char *m = c02_disasm_ilut[op];
        const char *b = c02_disasm_ilut[op + 8];
        const char n = static_cast<char>('0' + ((op >> 4) & 7));
        if (length(m) != 4 || m[3] != n || m[0] != (op < 0x80 ? 'R' : 'S') || m[1] != 'M' || m[2] != 'B')
            return false;
        if (length(b) != 4 || b[3] != n || b[0] != 'B' || b[1] != 'B' || b[2] != (op < 0x80 ? 'R' : 'S')) return false;
        if (c02_disasm_amlut[op] != C02_AM_ZP || c02_disasm_amlut[op + 8] != C02_AM_ZPREL) return false;
        if (c02_cycles[op] != 5 || c02_cycles[op + 8] != 5) return false;
    }
    return true;
}
constexpr bool modes_in_range() {
    for (int op = 0; op < 256; ++op) {
        const int m = c02_disasm_amlut[op];
        if (!(m == C02_AM_NONE || m == C02_AM_UNDEF || m == C02_AM_ZPREL || (m >= C02_AM_IMM && m <= C02_AM_REL)))
            return false;
    }
    return true;
}
}  // namespace c02_table_check

static_assert(sizeof(c02_disasm_ilut) / sizeof(c02_disasm_ilut[0]) == 256, "one mnemonic per opcode");
static_assert(sizeof(c02_disasm_amlut) / sizeof(c02_disasm_amlut[0]) == 256, "one mode per opcode");
static_assert(sizeof(c02_cycles) / sizeof(c02_cycles[0]) == 256, "one cycle count per opcode");
static_assert(c02_table_check::defined_opcodes() == 212, "212 defined opcodes, 44 undefined");
static_assert(c02_table_check::bit_ops_ok(), "RMB/SMB/BBR/BBS columns");
static_assert(c02_table_check::modes_in_range(), "known mode codes only");
static_assert(c02_cycles[C02_OP_BRK] == 7 && c02_cycles[C02_OP_WAI] == 3 && c02_cycles[C02_OP_STP] == 3,
              "BRK takes 7, WAI and STP idle at 3 cycles a call");
// Every opcode takes a cycle at least: a run bounded in cycles is bounded in
// instructions.
constexpr bool every_opcode_takes_a_cycle() {
    for (int op = 0; op < 256; ++op)
        if (c02_cycles[op] == 0) return false;
    return true;
}
static_assert(every_opcode_takes_a_cycle(), "no opcode is free");
static_assert(c02_table_check::same(c02_disasm_ilut[C02_OP_WAI], "WAI") &&
              c02_table_check::same(c02_disasm_ilut[C02_OP_STP], "STP"), "idle opcodes");

// Trace dumps. They read memory only through peek: give them a read with
// no effect (the machine's a2_mmu_safe_read) so that tracing trips nothing.
void c02_dumpreg(FILE *fp);
void c02_dumpstack(FILE *fp, c02_peek_fn peek, int n);
void c02_disasm(FILE *fp, c02_peek_fn peek, uint16_t addr);
void c02_dump(FILE *fp, c02_peek_fn peek);
void c02_dumpjump(FILE *fp, c02_peek_fn peek);
