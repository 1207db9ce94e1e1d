// Cycle counts of the WDC W65C02S as its data sheet gives them, written out
// by hand per instruction: the base count of each addressing mode, +1 where
// an indexed read (or ASL/LSR/ROL/ROR abs,X) carries into the next page,
// +1 for ADC and SBC with D set, and the undefined opcodes as the part runs
// them. Nothing here is taken from the executor's tables.
//
// Each row is run from the same state: X = Y = $20, the zero-page pointers
// $40 -> $20F0 and $42 -> $2010, code at $0800. An absolute base of $20F0
// with index $20 carries into the next page, $2010 does not; (zp),Y through
// $40 carries, through $42 it does not. The page column says which the row
// is, the decimal column whether D is set.
#pragma once

#include <cstdint>

namespace c02_datasheet {

struct Timing {
    const char *name;
    uint8_t op;
    uint8_t operand[2];
    bool page;     // the indexing carries into the next page
    bool decimal;  // D set
    uint32_t cycles;
};

constexpr uint8_t kIndex = 0x20;
constexpr uint16_t kCodeAt = 0x0800;
constexpr uint8_t kPointerCrossing = 0x40;  // -> $20F0
constexpr uint8_t kPointerWithin = 0x42;    // -> $2010

// Operand bytes: an absolute base that carries with index $20, one that does
// not, and the two zero-page pointers.
#define C02_ABS_X {0xF0, 0x20}
#define C02_ABS_IN {0x10, 0x20}
#define C02_IZY_X {kPointerCrossing, 0}
#define C02_IZY_IN {kPointerWithin, 0}

inline constexpr Timing kTimings[] = {
    // Reads, abs,X: 4, 5 across a page.
    {"ORA abs,X", 0x1D, C02_ABS_IN, false, false, 4},   {"ORA abs,X", 0x1D, C02_ABS_X, true, false, 5},
    {"AND abs,X", 0x3D, C02_ABS_IN, false, false, 4},   {"AND abs,X", 0x3D, C02_ABS_X, true, false, 5},
    {"EOR abs,X", 0x5D, C02_ABS_IN, false, false, 4},   {"EOR abs,X", 0x5D, C02_ABS_X, true, false, 5},
    {"ADC abs,X", 0x7D, C02_ABS_IN, false, false, 4},   {"ADC abs,X", 0x7D, C02_ABS_X, true, false, 5},
    {"LDA abs,X", 0xBD, C02_ABS_IN, false, false, 4},   {"LDA abs,X", 0xBD, C02_ABS_X, true, false, 5},
    {"LDY abs,X", 0xBC, C02_ABS_IN, false, false, 4},   {"LDY abs,X", 0xBC, C02_ABS_X, true, false, 5},
    {"CMP abs,X", 0xDD, C02_ABS_IN, false, false, 4},   {"CMP abs,X", 0xDD, C02_ABS_X, true, false, 5},
    {"SBC abs,X", 0xFD, C02_ABS_IN, false, false, 4},   {"SBC abs,X", 0xFD, C02_ABS_X, true, false, 5},
    {"BIT abs,X", 0x3C, C02_ABS_IN, false, false, 4},   {"BIT abs,X", 0x3C, C02_ABS_X, true, false, 5},
    // Reads, abs,Y.
    {"ORA abs,Y", 0x19, C02_ABS_IN, false, false, 4},   {"ORA abs,Y", 0x19, C02_ABS_X, true, false, 5},
    {"AND abs,Y", 0x39, C02_ABS_IN, false, false, 4},   {"AND abs,Y", 0x39, C02_ABS_X, true, false, 5},
    {"EOR abs,Y", 0x59, C02_ABS_IN, false, false, 4},   {"EOR abs,Y", 0x59, C02_ABS_X, true, false, 5},
    {"ADC abs,Y", 0x79, C02_ABS_IN, false, false, 4},   {"ADC abs,Y", 0x79, C02_ABS_X, true, false, 5},
    {"LDA abs,Y", 0xB9, C02_ABS_IN, false, false, 4},   {"LDA abs,Y", 0xB9, C02_ABS_X, true, false, 5},
    {"LDX abs,Y", 0xBE, C02_ABS_IN, false, false, 4},   {"LDX abs,Y", 0xBE, C02_ABS_X, true, false, 5},
    {"CMP abs,Y", 0xD9, C02_ABS_IN, false, false, 4},   {"CMP abs,Y", 0xD9, C02_ABS_X, true, false, 5},
    {"SBC abs,Y", 0xF9, C02_ABS_IN, false, false, 4},   {"SBC abs,Y", 0xF9, C02_ABS_X, true, false, 5},
    // Reads, (zp),Y: 5, 6 across a page.
    {"ORA (zp),Y", 0x11, C02_IZY_IN, false, false, 5},  {"ORA (zp),Y", 0x11, C02_IZY_X, true, false, 6},
    {"AND (zp),Y", 0x31, C02_IZY_IN, false, false, 5},  {"AND (zp),Y", 0x31, C02_IZY_X, true, false, 6},
    {"EOR (zp),Y", 0x51, C02_IZY_IN, false, false, 5},  {"EOR (zp),Y", 0x51, C02_IZY_X, true, false, 6},
    {"ADC (zp),Y", 0x71, C02_IZY_IN, false, false, 5},  {"ADC (zp),Y", 0x71, C02_IZY_X, true, false, 6},
    {"LDA (zp),Y", 0xB1, C02_IZY_IN, false, false, 5},  {"LDA (zp),Y", 0xB1, C02_IZY_X, true, false, 6},
    {"CMP (zp),Y", 0xD1, C02_IZY_IN, false, false, 5},  {"CMP (zp),Y", 0xD1, C02_IZY_X, true, false, 6},
    {"SBC (zp),Y", 0xF1, C02_IZY_IN, false, false, 5},  {"SBC (zp),Y", 0xF1, C02_IZY_X, true, false, 6},
    // Indexed stores: always the longer count.
    {"STA abs,X", 0x9D, C02_ABS_IN, false, false, 5},   {"STA abs,X", 0x9D, C02_ABS_X, true, false, 5},
    {"STA abs,Y", 0x99, C02_ABS_IN, false, false, 5},   {"STA abs,Y", 0x99, C02_ABS_X, true, false, 5},
    {"STZ abs,X", 0x9E, C02_ABS_IN, false, false, 5},   {"STZ abs,X", 0x9E, C02_ABS_X, true, false, 5},
    {"STA (zp),Y", 0x91, C02_IZY_IN, false, false, 6},  {"STA (zp),Y", 0x91, C02_IZY_X, true, false, 6},
    // Read-modify-write abs,X: the shifts 6, 7 across a page; INC, DEC 7.
    {"ASL abs,X", 0x1E, C02_ABS_IN, false, false, 6},   {"ASL abs,X", 0x1E, C02_ABS_X, true, false, 7},
    {"ROL abs,X", 0x3E, C02_ABS_IN, false, false, 6},   {"ROL abs,X", 0x3E, C02_ABS_X, true, false, 7},
    {"LSR abs,X", 0x5E, C02_ABS_IN, false, false, 6},   {"LSR abs,X", 0x5E, C02_ABS_X, true, false, 7},
    {"ROR abs,X", 0x7E, C02_ABS_IN, false, false, 6},   {"ROR abs,X", 0x7E, C02_ABS_X, true, false, 7},
    {"DEC abs,X", 0xDE, C02_ABS_IN, false, false, 7},   {"DEC abs,X", 0xDE, C02_ABS_X, true, false, 7},
    {"INC abs,X", 0xFE, C02_ABS_IN, false, false, 7},   {"INC abs,X", 0xFE, C02_ABS_X, true, false, 7},
    // Indexing that wraps in the zero page, and the pre-indexed pointer, pay
    // nothing: there is no carry into a high byte.
    {"LDA zp,X", 0xB5, {0xF0, 0}, false, false, 4},      {"LDA (zp,X)", 0xA1, {0xF0, 0}, false, false, 6},
    {"LDX zp,Y", 0xB6, {0xF0, 0}, false, false, 4},
    // ADC and SBC with D set: one more in every mode, on top of a crossing.
    {"ADC #", 0x69, {0x01, 0}, false, true, 3},          {"SBC #", 0xE9, {0x01, 0}, false, true, 3},
    {"ADC #", 0x69, {0x01, 0}, false, false, 2},         {"SBC #", 0xE9, {0x01, 0}, false, false, 2},
    {"ADC zp", 0x65, {0x80, 0}, false, true, 4},         {"SBC zp", 0xE5, {0x80, 0}, false, true, 4},
    {"ADC zp,X", 0x75, {0x80, 0}, false, true, 5},       {"SBC zp,X", 0xF5, {0x80, 0}, false, true, 5},
    {"ADC abs", 0x6D, C02_ABS_IN, false, true, 5},       {"SBC abs", 0xED, C02_ABS_IN, false, true, 5},
    {"ADC abs,X", 0x7D, C02_ABS_IN, false, true, 5},     {"SBC abs,X", 0xFD, C02_ABS_X, true, true, 6},
    {"ADC abs,Y", 0x79, C02_ABS_X, true, true, 6},       {"SBC abs,Y", 0xF9, C02_ABS_IN, false, true, 5},
    {"ADC (zp)", 0x72, C02_IZY_IN, false, true, 6},      {"SBC (zp)", 0xF2, C02_IZY_IN, false, true, 6},
    {"ADC (zp,X)", 0x61, {0x80, 0}, false, true, 7},     {"SBC (zp,X)", 0xE1, {0x80, 0}, false, true, 7},
    {"ADC (zp),Y", 0x71, C02_IZY_X, true, true, 7},      {"SBC (zp),Y", 0xF1, C02_IZY_IN, false, true, 6},
    // Decimal mode changes nothing for the other instructions.
    {"CMP # with D", 0xC9, {0x01, 0}, false, true, 2},   {"LDA abs,X with D", 0xBD, C02_ABS_X, true, true, 5},
    {"INC zp with D", 0xE6, {0x80, 0}, false, true, 5},
    // BRK and the indirect jumps.
    {"BRK", 0x00, {0x00, 0}, false, false, 7},           {"JMP (abs)", 0x6C, {0x00, 0x20}, false, false, 6},
    {"JMP (abs,X)", 0x7C, {0x00, 0x20}, false, false, 6}, {"JMP abs", 0x4C, {0x00, 0x20}, false, false, 3},
    // The undefined opcodes.
    {"NOP $02", 0x02, {0, 0}, false, false, 2},          {"NOP $22", 0x22, {0, 0}, false, false, 2},
    {"NOP $42", 0x42, {0, 0}, false, false, 2},          {"NOP $62", 0x62, {0, 0}, false, false, 2},
    {"NOP $82", 0x82, {0, 0}, false, false, 2},          {"NOP $C2", 0xC2, {0, 0}, false, false, 2},
    {"NOP $E2", 0xE2, {0, 0}, false, false, 2},          {"NOP $44", 0x44, {0, 0}, false, false, 3},
    {"NOP $54", 0x54, {0, 0}, false, false, 4},          {"NOP $D4", 0xD4, {0, 0}, false, false, 4},
    {"NOP $F4", 0xF4, {0, 0}, false, false, 4},          {"NOP $5C", 0x5C, {0, 0}, false, false, 4},
    {"NOP $DC", 0xDC, {0, 0}, false, false, 4},          {"NOP $FC", 0xFC, {0, 0}, false, false, 4},
    {"NOP $03", 0x03, {0, 0}, false, false, 1},          {"NOP $13", 0x13, {0, 0}, false, false, 1},
    {"NOP $B3", 0xB3, {0, 0}, false, false, 1},          {"NOP $F3", 0xF3, {0, 0}, false, false, 1},
    {"NOP $0B", 0x0B, {0, 0}, false, false, 1},          {"NOP $BB", 0xBB, {0, 0}, false, false, 1},
    {"NOP $EB", 0xEB, {0, 0}, false, false, 1},          {"NOP $FB", 0xFB, {0, 0}, false, false, 1},
    // The bit instructions: BBR/BBS 5 when not taken (bit 0 of $80 is
    // clear: BBS0 falls through), RMB/SMB 5.
    {"BBS0 not taken", 0x8F, {0x80, 0x10}, false, false, 5}, {"RMB0", 0x07, {0x80, 0}, false, false, 5},
};

#undef C02_ABS_X
#undef C02_ABS_IN
#undef C02_IZY_X
#undef C02_IZY_IN

// Where each row's operand bytes and pointers go: the code at $0800, the
// two zero-page pointers, and a zero BRK vector's target.
template <class Poke>
void set_up(const Timing &t, Poke poke) {
    poke(kCodeAt, t.op);
    poke(static_cast<uint16_t>(kCodeAt + 1), t.operand[0]);
    poke(static_cast<uint16_t>(kCodeAt + 2), t.operand[1]);
    poke(kPointerCrossing, 0xF0);
    poke(static_cast<uint16_t>(kPointerCrossing + 1), 0x20);
    poke(kPointerWithin, 0x10);
    poke(static_cast<uint16_t>(kPointerWithin + 1), 0x20);
}

}  // namespace c02_datasheet
