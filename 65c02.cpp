// 65c02.cpp - the processor's registers, its entry points over function
// pointers, the entry sequences (BRK, IRQ, NMI, reset) and the trace dumps.
//
// The executor itself lives in 65c02_core.h; c02_exec runs it over the bus
// reached through the pointers it is handed, c02_exec_static over a bus fixed
// at compile time. The dumps read memory through the peek function they are
// given. Handed the bus itself they make real bus reads, and a dump of an
// instruction that points into the I/O page trips its soft switch; the
// machine's traces hand them a2_mmu_safe_read, which has no effect.
#include "65c02.h"

#include "65c02_core.h"

uint8_t C02_A, C02_X, C02_Y, C02_S, C02_P;
uint16_t C02_PC;

void c02_clear(void) {
    C02_A = C02_X = C02_Y = 0;
    C02_S = C02_S_POWERON;
    C02_P = C02_P_POWERON;
    C02_PC = 0;
}

// Power-on: no stack access, no cycles, the reset vector read low byte first.
void c02_init(c02_peek_fn peek, c02_poke_fn) {
    c02_clear();
    C02_PC = c02_detail::word(c02_bus_ptrs{peek, nullptr}, C02_VECTOR_RESET);
}

void c02_adc(uint8_t a) { c02_detail::alu_adc(c02_globals, a); }
void c02_sbc(uint8_t a) { c02_detail::alu_sbc(c02_globals, a); }
uint32_t c02_bcd_add(uint32_t a, uint32_t b) { return c02_detail::bcd_add(a, b); }
uint32_t c02_bcd_sub(uint32_t a, uint32_t b) { return c02_detail::bcd_sub(a, b); }
void c02_cmp(uint8_t r, uint8_t m) { c02_detail::alu_cmp(c02_globals, r, m); }
void c02_bit(uint8_t a, int affect_v) { c02_detail::alu_bit(c02_globals, a, affect_v); }
uint8_t c02_asl(uint8_t a) { return c02_detail::alu_asl(C02_P, a); }
uint8_t c02_lsr(uint8_t a) { return c02_detail::alu_lsr(C02_P, a); }
uint8_t c02_rol(uint8_t a) { return c02_detail::alu_rol(C02_P, a); }
uint8_t c02_ror(uint8_t a) { return c02_detail::alu_ror(C02_P, a); }

uint16_t c02_operand_address(c02_peek_fn peek, uint16_t addr, int mode) {
    using c02_detail::ea;
    const c02_bus_ptrs bus{peek, nullptr};
    switch (mode) {
    case C02_AM_IMM: return ea<C02_AM_IMM>(bus, addr);
    case C02_AM_ABS: return ea<C02_AM_ABS>(bus, addr);
    case C02_AM_ABX: return ea<C02_AM_ABX>(bus, addr);
    case C02_AM_ABY: return ea<C02_AM_ABY>(bus, addr);
    case C02_AM_IND: return ea<C02_AM_IND>(bus, addr);
    case C02_AM_IAX: return ea<C02_AM_IAX>(bus, addr);
    case C02_AM_ZP: return ea<C02_AM_ZP>(bus, addr);
    case C02_AM_ZPX: return ea<C02_AM_ZPX>(bus, addr);
    case C02_AM_ZPY: return ea<C02_AM_ZPY>(bus, addr);
    case C02_AM_IZP: return ea<C02_AM_IZP>(bus, addr);
    case C02_AM_IZX: return ea<C02_AM_IZX>(bus, addr);
    case C02_AM_IZY: return ea<C02_AM_IZY>(bus, addr);
    case C02_AM_REL: return ea<C02_AM_REL>(bus, addr);
    default: return 0;
    }
}

void c02_exec(c02_peek_fn peek, c02_poke_fn poke, int32_t *timing) {
    c02_bus_fn::peek = peek;
    c02_bus_fn::poke = poke;
    c02_bus_fn::timing = timing;
    c02_step(c02_bus_fn{});
}

// ---- Entry sequences: no cycles charged -----------------------------------

void c02_brk(c02_peek_fn peek, c02_poke_fn poke) { c02_detail::brk(c02_bus_ptrs{peek, poke}); }

void c02_irq(c02_peek_fn peek, c02_poke_fn poke) {
    if (C02_P & C02_FLAG_I) return;
    c02_detail::enter<c02_detail::c02_entry::irq>(c02_bus_ptrs{peek, poke}, C02_VECTOR_IRQ);
}

void c02_nmi(c02_peek_fn peek, c02_poke_fn poke) {
    c02_detail::enter<c02_detail::c02_entry::nmi>(c02_bus_ptrs{peek, poke}, C02_VECTOR_NMI);
}

// A, X and Y survive; the frame is really written, so S ends 3 lower.
void c02_reset(c02_peek_fn peek, c02_poke_fn poke) {
    c02_detail::enter<c02_detail::c02_entry::reset>(c02_bus_ptrs{peek, poke}, C02_VECTOR_RESET);
}

// ---- Trace dumps ------------------------------------------------------------

void c02_dumpreg(FILE *fp) {
    fprintf(fp, "A=%02X X=%02X Y=%02X S=%02X P=%02X    %04X- ", C02_A, C02_X, C02_Y, C02_S, C02_P, C02_PC);
}

// Slots from $01FF downwards; a slot at or below S is free and not read.
void c02_dumpstack(FILE *fp, c02_peek_fn peek, int n) {
    for (int i = 0; i < n; ++i) {
        const uint16_t a = static_cast<uint16_t>(0x01FF - i);
        if ((a & 0xFF) > C02_S)
            fprintf(fp, "%02X ", peek(a));
        else
            fputs("   ", fp);
    }
    fputs("   ", fp);
}

void c02_disasm(FILE *fp, c02_peek_fn peek, uint16_t addr) {
    const uint16_t a1 = static_cast<uint16_t>(addr + 1);
    const uint16_t a2 = static_cast<uint16_t>(addr + 2);
    const uint8_t i = peek(addr);
    const char *mnemonic = c02_disasm_ilut[i];
    const int code = c02_disasm_amlut[i];

    // Byte column, twelve characters: the bytes the processor steps over,
    // an undefined opcode's operands too.
    uint8_t j = 0, k = 0;
    const int length = c02_instruction_length(i);
    if (length == 3) {
        j = peek(a1);
        k = peek(a2);
        fprintf(fp, "%02X %02X %02X    ", i, j, k);
    } else if (length == 2) {
        j = peek(a1);
        fprintf(fp, "%02X %02X       ", i, j);
    } else {
        fprintf(fp, "%02X          ", i);
    }

    // Instruction text.
    switch (code) {
    case C02_AM_UNDEF: fputs("???\n", fp); return;
    case C02_AM_NONE: fprintf(fp, "%s\n", mnemonic); return;
    case C02_AM_IMM: fprintf(fp, "%s #$%02X\n", mnemonic, peek(a1)); return;
    case C02_AM_REL: {
        const uint16_t target = static_cast<uint16_t>(addr + 2 + c02_detail::sext(peek(a1)));
        fprintf(fp, "%s $%04X\n", mnemonic, target);
        return;
    }
    case C02_AM_ZPREL: {
        const uint8_t off = peek(a2);
        const uint8_t zp = peek(a1);
        const uint16_t target = static_cast<uint16_t>(addr + 3 + c02_detail::sext(off));
        fprintf(fp, "%s #$%02X,$%04X\n", mnemonic, zp, target);
        return;
    }
    default: break;
    }
    fprintf(fp, "%s ", mnemonic);
    const unsigned value = j + 256u * k;
    const unsigned ea = c02_operand_address(peek, a1, code);
    switch (code) {
    case C02_AM_ABS: fprintf(fp, "$%04X", value); break;
    case C02_AM_ABX: fprintf(fp, "$%04X,X    {$%04X}", value, ea); break;
    case C02_AM_ABY: fprintf(fp, "$%04X,Y    {$%04X}", value, ea); break;
    case C02_AM_IND: fprintf(fp, "($%04X)    {$%04X}", value, ea); break;
    case C02_AM_IAX: fprintf(fp, "($%04X,X)  {$%04X}", value, ea); break;
    case C02_AM_ZP: fprintf(fp, "$%02X", value); break;
    case C02_AM_ZPX: fprintf(fp, "$%02X,X      {$%04X}", value, ea); break;
    case C02_AM_ZPY: fprintf(fp, "$%02X,Y      {$%04X}", value, ea); break;
    case C02_AM_IZP: fprintf(fp, "($%02X)      {$%04X}", value, ea); break;
    case C02_AM_IZX: fprintf(fp, "($%02X,X)    {$%04X}", value, ea); break;
    case C02_AM_IZY: fprintf(fp, "($%02X),Y    {$%04X}", value, ea); break;
    default: break;
    }
    fputs("\n", fp);
}

void c02_dump(FILE *fp, c02_peek_fn peek) {
    c02_dumpstack(fp, peek, 8);
    c02_dumpreg(fp);
    c02_disasm(fp, peek, C02_PC);
}

// Jumps and calls only: JMP in every mode and JSR.
void c02_dumpjump(FILE *fp, c02_peek_fn peek) {
    if (c02_disasm_ilut[peek(C02_PC)][0] == 'J') c02_dump(fp, peek);
}
