// 65C02 execution checked against a second executor written straight from
// the instruction rules, opcode by opcode, with random registers, random
// memory and the counter near its wrap. Both run on a recording bus; every
// access (kind, address, value, counter at that moment), the registers and
// the cycles added must agree. The second executor is deliberately plain:
// one mnemonic test after another, nothing shared with the real one but the
// opcode tables.
//
// Kept as the real executor's deliberate choices: PHP and BRK push P with
// bits 4 and 5 set, and BIT # changes Z only.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "65c02.h"

namespace {

struct Access {
    char kind;  // 'R' or 'W'
    uint16_t addr;
    uint8_t value;
    uint8_t old;     // a write's previous byte, to undo it
    uint32_t clock;  // counter at the access
    bool same(const Access &o) const {
        return kind == o.kind && addr == o.addr && value == o.value && clock == o.clock;
    }
};

uint8_t mem[65536];
std::vector<Access> bus_log;
int32_t counter;

uint8_t rec_peek(uint16_t a) {
    bus_log.push_back({'R', a, mem[a], 0, static_cast<uint32_t>(counter)});
    return mem[a];
}

void rec_poke(uint16_t a, uint8_t v) {
    bus_log.push_back({'W', a, v, mem[a], static_cast<uint32_t>(counter)});
    mem[a] = v;
}

// Puts memory back as it was before the logged accesses.
void undo(const std::vector<Access> &log) {
    for (auto it = log.rbegin(); it != log.rend(); ++it)
        if (it->kind == 'W') mem[it->addr] = it->old;
}

std::string show(const std::vector<Access> &log) {
    std::string s;
    char buf[32];
    for (const Access &a : log) {
        std::snprintf(buf, sizeof buf, "%c%04X=%02X@%u ", a.kind, a.addr, a.value, a.clock);
        s += buf;
    }
    return s;
}

// ---- The second executor ---------------------------------------------------

struct Cpu {
    uint8_t a, x, y, s, p;
    uint16_t pc;
    bool operator==(const Cpu &o) const {
        return a == o.a && x == o.x && y == o.y && s == o.s && p == o.p && pc == o.pc;
    }
};

Cpu r;

void tick(uint32_t n) { counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + n); }
int sbyte(uint8_t b) { return b < 0x80 ? b : b - 256; }
void flag(uint8_t mask, bool on) { r.p = static_cast<uint8_t>(on ? (r.p | mask) : (r.p & ~mask)); }
void nzset(uint8_t v) {
    flag(0x80, v & 0x80);
    flag(0x02, v == 0);
}
bool is(const char *mn, const char *name) { return std::strcmp(mn, name) == 0; }
bool starts(const char *mn, const char *prefix) { return std::strncmp(mn, prefix, 3) == 0; }

// ---- Decimal mode, worked out another way ----------------------------------
//
// Operands whose digits are all 0-9 are taken as the decimal integers they
// stand for and added or subtracted as integers: the result's last two
// decimal digits become A, the hundreds the carry. Operands with a digit
// A-F have no decimal meaning; for them the digits are worked one at a time
// from the lowest, as the adder's correction does it: a digit whose operand
// digits sum above 9, or that ends above 9 with the carry or borrow from
// below, is corrected by 6, and what passes the digit goes on to the next.

bool decimal_digits(uint8_t v) { return (v & 0x0F) <= 9 && (v >> 4) <= 9; }
int decimal_value(uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); }
uint8_t packed(int n) { return static_cast<uint8_t>((n / 10) << 4 | (n % 10)); }

// A value of up to four digits, and whether a borrow passed its top digit.
struct Digits {
    uint32_t v;
    bool negative;
};

Digits digit_add(Digits x, uint32_t y) {
    uint32_t out = 0, carry = 0;
    for (int i = 0; i < 4; i++) {
        const uint32_t xi = (x.v >> (4 * i)) & 0xF, yi = (y >> (4 * i)) & 0xF;
        uint32_t t = xi + yi + carry;
        if ((t & 0xF) > 9 || xi + yi > 9) t += 6;
        out |= (t & 0xF) << (4 * i);
        carry = t >> 4;
    }
    return {out + (carry << 16), false};
}

Digits digit_sub(Digits x, uint32_t y) {
    uint32_t out = 0;
    int borrow = 0;
    for (int i = 0; i < 4; i++) {
        const int xi = static_cast<int>((x.v >> (4 * i)) & 0xF), yi = static_cast<int>((y >> (4 * i)) & 0xF);
        int t = xi - yi - borrow;
        borrow = 0;
        if (t < 0) {
            t += 16;
            borrow = 1;
        }
        if (t > 9 || xi < yi) {
            t -= 6;
            if (t < 0) {
                t += 16;
                borrow++;
            }
        }
        out |= static_cast<uint32_t>(t) << (4 * i);
    }
    return {out, x.negative || borrow > 0};
}

// ADC with D set: A, and C, V as the system defines them (C the decimal
// carry, V set once the decimal sum passes $7F).
void decimal_adc(uint8_t a, uint8_t m, int c, uint8_t *ra, bool *rc, bool *rv) {
    if (decimal_digits(a) && decimal_digits(m)) {
        const int n = decimal_value(a) + decimal_value(m) + c;
        *ra = packed(n % 100);
        *rc = n > 99;
        *rv = n >= 80;
        return;
    }
    const Digits d = digit_add(digit_add({a, false}, m), static_cast<uint32_t>(c));
    *ra = static_cast<uint8_t>(d.v);
    *rc = d.v > 0xFF;
    *rv = d.v > 0x7F;
}

// SBC with D set: A and C (no borrow); V is the binary one.
void decimal_sbc(uint8_t a, uint8_t m, int borrow, uint8_t *ra, bool *rc) {
    if (decimal_digits(a) && decimal_digits(m)) {
        const int n = decimal_value(a) - decimal_value(m) - borrow;
        *ra = packed((n + 100) % 100);
        *rc = n >= 0;
        return;
    }
    const Digits d = digit_sub(digit_sub({a, false}, m), static_cast<uint32_t>(borrow));
    *ra = static_cast<uint8_t>(d.v);
    *rc = !d.negative;
}

void add_with_carry(uint8_t m) {
    const int c = r.p & 1;
    if (r.p & 0x08) {
        bool carry, over;
        decimal_adc(r.a, m, c, &r.a, &carry, &over);
        nzset(r.a);
        flag(0x01, carry);
        flag(0x40, over);
        return;
    }
    const int sum = r.a + m + c;
    const int ssum = sbyte(r.a) + sbyte(m) + c;
    r.a = static_cast<uint8_t>(sum & 0xFF);
    nzset(r.a);
    flag(0x01, sum > 255);
    flag(0x40, ssum < -128 || ssum > 127);
}

void subtract_with_borrow(uint8_t m) {
    const int borrow = 1 - (r.p & 1);
    const int ssum = sbyte(r.a) - sbyte(m) - borrow;
    bool carry;
    if (r.p & 0x08) {
        decimal_sbc(r.a, m, borrow, &r.a, &carry);
    } else {
        const int diff = r.a - m - borrow;
        r.a = static_cast<uint8_t>(diff & 0xFF);
        carry = diff >= 0;
    }
    nzset(r.a);
    flag(0x01, carry);
    flag(0x40, ssum < -128 || ssum > 127);
}

void compare(uint8_t reg, uint8_t m) {
    flag(0x01, reg >= m);
    nzset(static_cast<uint8_t>(reg - m));
}

uint16_t word_at(uint16_t a) {
    const uint8_t lo = rec_peek(a);
    const uint8_t hi = rec_peek(static_cast<uint16_t>(a + 1));
    return static_cast<uint16_t>(lo | hi << 8);
}

uint16_t address(uint16_t at, int mode) {
    switch (mode) {
    case 0: return at;
    case 1: return word_at(at);
    case 2: return static_cast<uint16_t>(word_at(at) + r.x);
    case 3: return static_cast<uint16_t>(word_at(at) + r.y);
    case 4: return word_at(word_at(at));
    case 5: return word_at(static_cast<uint16_t>(word_at(at) + r.x));
    case 6: return rec_peek(at);
    case 7: return static_cast<uint8_t>(rec_peek(at) + r.x);
    case 8: return static_cast<uint8_t>(rec_peek(at) + r.y);
    case 9: return word_at(rec_peek(at));
    case 10: return word_at(static_cast<uint8_t>(rec_peek(at) + r.x));
    case 11: return static_cast<uint16_t>(word_at(rec_peek(at)) + r.y);
    case 12: {
        const uint8_t off = rec_peek(at);
        return static_cast<uint16_t>(r.pc + sbyte(off));
    }
    default: return 0;
    }
}

void push(uint8_t v) {
    rec_poke(static_cast<uint16_t>(0x0100 | r.s), v);
    r.s = static_cast<uint8_t>(r.s - 1);
}

uint8_t pull() {
    r.s = static_cast<uint8_t>(r.s + 1);
    return rec_peek(static_cast<uint16_t>(0x0100 | r.s));
}

// The undefined opcodes as the WDC part runs them: length and cycles.
void undefined_nop(uint8_t op, int *len, int *cycles) {
    *len = 1;
    *cycles = 1;
    if ((op & 0x0F) == 0x02) *len = *cycles = 2;
    if (op == 0x44) { *len = 2; *cycles = 3; }
    if (op == 0x54 || op == 0xD4 || op == 0xF4) { *len = 2; *cycles = 4; }
    if (op == 0x5C || op == 0xDC || op == 0xFC) { *len = 3; *cycles = 4; }
}

int length_of(uint8_t op) {
    const int mode = c02_disasm_amlut[op];
    if (mode == -10 || (mode >= 1 && mode <= 5)) return 3;
    return mode >= 0 ? 2 : 1;
}

// The base of an indexed mode (2 abs,X, 3 abs,Y, 11 (zp),Y), with the
// reads of its operand and pointer bytes.
uint16_t index_base(uint16_t at, int mode) {
    if (mode == 11) return word_at(rec_peek(at));
    return word_at(at);
}

// Taken branch: the offset read, then a cycle into another page.
void branch_to() {
    const uint16_t target = address(static_cast<uint16_t>(r.pc - 1), 12);
    if ((target >> 8) != (r.pc >> 8)) tick(1);
    r.pc = target;
}

void entry(uint16_t vector, uint8_t saved) {
    push(static_cast<uint8_t>(r.pc >> 8));
    push(static_cast<uint8_t>(r.pc));
    push(saved);
    r.p = static_cast<uint8_t>((r.p | 0x14) & ~0x08);
    r.pc = word_at(vector);
}

void step() {
    const uint8_t op = rec_peek(r.pc);
    const char *mn = c02_disasm_ilut[op];
    const int mode = c02_disasm_amlut[op];
    if (op == 0x00) {
        tick(7);
        r.pc = static_cast<uint16_t>(r.pc + 2);
        r.p |= 0x10;
        entry(0xFFFE, static_cast<uint8_t>(r.p | 0x20));
        return;
    }
    if (op == 0xCB) {
        tick(3);
        r.p |= 0x10;
        return;
    }
    if (op == 0xDB) {
        tick(3);
        return;
    }
    if (is(mn, "XXX")) {
        int len, cycles;
        undefined_nop(op, &len, &cycles);
        r.pc = static_cast<uint16_t>(r.pc + len);
        tick(static_cast<uint32_t>(cycles));
        return;
    }
    if (mode == 12) {
        const bool bra = is(mn, "BRA");
        r.pc = static_cast<uint16_t>(r.pc + 2);
        tick(bra ? 3 : 2);
        bool take = bra;
        if (is(mn, "BPL")) take = !(r.p & 0x80);
        if (is(mn, "BMI")) take = r.p & 0x80;
        if (is(mn, "BVC")) take = !(r.p & 0x40);
        if (is(mn, "BVS")) take = r.p & 0x40;
        if (is(mn, "BCC")) take = !(r.p & 0x01);
        if (is(mn, "BCS")) take = r.p & 0x01;
        if (is(mn, "BNE")) take = !(r.p & 0x02);
        if (is(mn, "BEQ")) take = r.p & 0x02;
        if (!take) return;
        if (!bra) tick(1);
        branch_to();
        return;
    }
    if (starts(mn, "BBR") || starts(mn, "BBS")) {
        r.pc = static_cast<uint16_t>(r.pc + 3);
        tick(5);
        const uint8_t zp = rec_peek(static_cast<uint16_t>(r.pc - 2));
        const uint8_t v = rec_peek(zp);
        const int n = (rec_peek(static_cast<uint16_t>(r.pc - 3)) & 0x70) >> 4;
        const bool set = (v >> n) & 1;
        if (set != (mn[2] == 'S')) return;
        tick(1);
        branch_to();
        return;
    }
    if (starts(mn, "RMB") || starts(mn, "SMB")) {
        r.pc = static_cast<uint16_t>(r.pc + 2);
        tick(5);
        const uint8_t zp = rec_peek(static_cast<uint16_t>(r.pc - 1));
        const uint8_t v = rec_peek(zp);
        const int n = (rec_peek(static_cast<uint16_t>(r.pc - 2)) & 0x70) >> 4;
        rec_poke(zp, static_cast<uint8_t>(mn[0] == 'S' ? (v | 1 << n) : (v & ~(1 << n))));
        return;
    }
    const int len = length_of(op);
    r.pc = static_cast<uint16_t>(r.pc + len);
    tick(c02_cycles[op]);
    const uint16_t at = static_cast<uint16_t>(r.pc - len + 1);
    uint16_t ea = 0;
    // An indexed read, or a shift abs,X, pays a cycle when the index
    // carries into the next page, after the operand bytes. A carry out of an
    // address in $C000-$CFFF reads that address, uncarried, first. ADC and
    // SBC pay one with D set, after the data read.
    uint32_t extra = 0;
    const bool decimal_cycle = (is(mn, "ADC") || is(mn, "SBC")) && (r.p & 0x08);
    if (mode == 2 || mode == 3 || mode == 11) {
        const uint16_t base = index_base(at, mode);
        const uint8_t index = mode == 2 ? r.x : r.y;
        ea = static_cast<uint16_t>(base + index);
        const bool carry = (base & 0xFF) + index > 0xFF;
        const bool always_long = is(mn, "STA") || is(mn, "STZ") || is(mn, "INC") || is(mn, "DEC");
        if (carry && !always_long) extra++;
        tick(extra);
        if (carry && base >= 0xC000 && base < 0xD000)
            rec_peek(static_cast<uint16_t>((base & 0xFF00) | ((base + index) & 0xFF)));
    } else if (mode >= 0) {
        ea = address(at, mode);
    }
    const bool on_a = mode < 0;

    if (is(mn, "LDA")) nzset(r.a = rec_peek(ea));
    else if (is(mn, "LDX")) nzset(r.x = rec_peek(ea));
    else if (is(mn, "LDY")) nzset(r.y = rec_peek(ea));
    else if (is(mn, "STA")) rec_poke(ea, r.a);
    else if (is(mn, "STX")) rec_poke(ea, r.x);
    else if (is(mn, "STY")) rec_poke(ea, r.y);
    else if (is(mn, "STZ")) rec_poke(ea, 0);
    else if (is(mn, "ORA")) nzset(r.a = static_cast<uint8_t>(r.a | rec_peek(ea)));
    else if (is(mn, "AND")) nzset(r.a = static_cast<uint8_t>(r.a & rec_peek(ea)));
    else if (is(mn, "EOR")) nzset(r.a = static_cast<uint8_t>(r.a ^ rec_peek(ea)));
    else if (is(mn, "ADC")) {
        const uint8_t m = rec_peek(ea);
        if (decimal_cycle) tick(1);
        add_with_carry(m);
    } else if (is(mn, "SBC")) {
        const uint8_t m = rec_peek(ea);
        if (decimal_cycle) tick(1);
        subtract_with_borrow(m);
    }
    else if (is(mn, "CMP")) compare(r.a, rec_peek(ea));
    else if (is(mn, "CPX")) compare(r.x, rec_peek(ea));
    else if (is(mn, "CPY")) compare(r.y, rec_peek(ea));
    else if (is(mn, "BIT")) {
        const uint8_t m = rec_peek(ea);
        flag(0x02, !(r.a & m));
        if (mode != 0) r.p = static_cast<uint8_t>((r.p & 0x3F) | (m & 0xC0));
    } else if (is(mn, "ASL") || is(mn, "LSR") || is(mn, "ROL") || is(mn, "ROR") || is(mn, "INC") ||
               is(mn, "DEC")) {
        // On memory: read, read the same address again, write; the result
        // comes from the first read (the 65C02's double read).
        const uint8_t m = on_a ? r.a : rec_peek(ea);
        if (!on_a) rec_peek(ea);
        const int c = r.p & 1;
        int v = m;
        if (is(mn, "ASL")) { flag(0x01, m & 0x80); v = m << 1; }
        if (is(mn, "LSR")) { flag(0x01, m & 0x01); v = m >> 1; }
        if (is(mn, "ROL")) { flag(0x01, m & 0x80); v = m << 1 | c; }
        if (is(mn, "ROR")) { flag(0x01, m & 0x01); v = m >> 1 | c << 7; }
        if (is(mn, "INC")) v = m + 1;
        if (is(mn, "DEC")) v = m - 1;
        const uint8_t res = static_cast<uint8_t>(v & 0xFF);
        if (on_a) r.a = res;
        else rec_poke(ea, res);
        nzset(res);
    } else if (is(mn, "TSB") || is(mn, "TRB")) {
        const uint8_t first = rec_peek(ea);
        const uint8_t second = rec_peek(ea);
        flag(0x02, !(r.a & first));
        rec_poke(ea, static_cast<uint8_t>(is(mn, "TSB") ? (second | r.a) : (second & ~r.a)));
    }
    else if (is(mn, "INX")) nzset(++r.x);
    else if (is(mn, "INY")) nzset(++r.y);
    else if (is(mn, "DEX")) nzset(--r.x);
    else if (is(mn, "DEY")) nzset(--r.y);
    else if (is(mn, "TAX")) nzset(r.x = r.a);
    else if (is(mn, "TAY")) nzset(r.y = r.a);
    else if (is(mn, "TXA")) nzset(r.a = r.x);
    else if (is(mn, "TYA")) nzset(r.a = r.y);
    else if (is(mn, "TSX")) nzset(r.x = r.s);
    else if (is(mn, "TXS")) r.s = r.x;
    else if (is(mn, "CLC")) flag(0x01, false);
    else if (is(mn, "SEC")) flag(0x01, true);
    else if (is(mn, "CLI")) flag(0x04, false);
    else if (is(mn, "SEI")) flag(0x04, true);
    else if (is(mn, "CLD")) flag(0x08, false);
    else if (is(mn, "SED")) flag(0x08, true);
    else if (is(mn, "CLV")) flag(0x40, false);
    else if (is(mn, "PHA")) push(r.a);
    else if (is(mn, "PHX")) push(r.x);
    else if (is(mn, "PHY")) push(r.y);
    else if (is(mn, "PHP")) push(static_cast<uint8_t>(r.p | 0x30));
    else if (is(mn, "PLA")) nzset(r.a = pull());
    else if (is(mn, "PLX")) nzset(r.x = pull());
    else if (is(mn, "PLY")) nzset(r.y = pull());
    else if (is(mn, "PLP")) r.p = pull();
    else if (is(mn, "JMP")) r.pc = ea;
    else if (is(mn, "JSR")) {
        const uint16_t last = static_cast<uint16_t>(r.pc - 1);
        push(static_cast<uint8_t>(last >> 8));
        push(static_cast<uint8_t>(last));
        r.pc = ea;
    } else if (is(mn, "RTS")) {
        const uint8_t lo = pull();
        const uint8_t hi = pull();
        r.pc = static_cast<uint16_t>((lo | hi << 8) + 1);
    } else if (is(mn, "RTI")) {
        r.p = pull();
        const uint8_t lo = pull();
        const uint8_t hi = pull();
        r.pc = static_cast<uint16_t>(lo | hi << 8);
    } else if (!is(mn, "NOP")) {
        ADD_FAILURE() << "no rule for " << mn;
    }
}

Cpu regs() { return {C02_A, C02_X, C02_Y, C02_S, C02_P, C02_PC}; }
void load(const Cpu &c) {
    C02_A = c.a;
    C02_X = c.x;
    C02_Y = c.y;
    C02_S = c.s;
    C02_P = c.p;
    C02_PC = c.pc;
}

// Runs one case on both executors from the same state and memory; returns
// a description of the first difference, or an empty string.
template <class Real, class Second>
std::string run_both(const Cpu &start, int32_t clock, Real real, Second second) {
    bus_log.clear();
    counter = clock;
    r = start;
    second();
    const std::vector<Access> want = bus_log;
    const Cpu want_regs = r;
    const int32_t want_clock = counter;
    undo(want);

    bus_log.clear();
    counter = clock;
    load(start);
    real();
    const std::vector<Access> got = bus_log;
    undo(got);

    bool same = got.size() == want.size() && regs() == want_regs && counter == want_clock;
    for (size_t i = 0; same && i < got.size(); i++) same = got[i].same(want[i]);
    if (same) return {};
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "PC=%04X A=%02X X=%02X Y=%02X S=%02X P=%02X: got P=%02X PC=%04X +%u, want P=%02X PC=%04X +%u",
                  start.pc, start.a, start.x, start.y, start.s, start.p, C02_P, C02_PC,
                  static_cast<uint32_t>(counter) - static_cast<uint32_t>(clock), want_regs.p, want_regs.pc,
                  static_cast<uint32_t>(want_clock) - static_cast<uint32_t>(clock));
    return std::string(buf) + "\n  got  " + show(got) + "\n  want " + show(want);
}

class SecondExecutor : public ::testing::Test {
protected:
    std::mt19937 rng{20261222};
    uint8_t byte() { return static_cast<uint8_t>(rng()); }
    void fill_memory() {
        for (auto &b : mem) b = byte();
    }
    // PC anywhere, often at a page end or at the top of memory; X and Y
    // often $FF so that indexing wraps; the counter just below its wrap.
    Cpu random_state(int i) {
        Cpu c{byte(), byte(), byte(), byte(), byte(), static_cast<uint16_t>(rng())};
        if (i % 8 == 0) c.pc = static_cast<uint16_t>(0xFFFD + rng() % 3);
        if (i % 8 == 1) c.pc = static_cast<uint16_t>((c.pc & 0xFF00) | (0xFD + rng() % 3));
        if (i % 4 == 2) c.x = c.y = 0xFF;
        return c;
    }
    int32_t random_clock() { return static_cast<int32_t>(0x7FFFFFF8u + rng() % 16); }
};

TEST_F(SecondExecutor, EveryOpcodeAgrees) {
    constexpr int kCases = 300;
    for (int op = 0; op < 256; op++) {
        fill_memory();
        int failures = 0;
        for (int i = 0; i < kCases && failures < 3; i++) {
            const Cpu start = random_state(i);
            mem[start.pc] = static_cast<uint8_t>(op);
            const std::string diff =
                run_both(start, random_clock(), [] { c02_exec(rec_peek, rec_poke, &counter); }, [] { step(); });
            if (!diff.empty()) {
                ++failures;
                ADD_FAILURE() << "opcode $" << std::hex << op << " " << c02_disasm_ilut[op] << " " << diff;
            }
        }
    }
}

TEST_F(SecondExecutor, EntrySequencesAgree) {
    fill_memory();
    for (int i = 0; i < 2000; i++) {
        const Cpu start = random_state(i);
        const int32_t clock = random_clock();
        std::string d = run_both(start, clock, [] { c02_brk(rec_peek, rec_poke); }, [] {
            r.pc = static_cast<uint16_t>(r.pc + 2);
            r.p |= 0x10;
            entry(0xFFFE, static_cast<uint8_t>(r.p | 0x20));
        });
        EXPECT_TRUE(d.empty()) << "BRK " << d;
        d = run_both(start, clock, [] { c02_irq(rec_peek, rec_poke); }, [] {
            if (r.p & 0x04) return;
            r.p &= 0xEF;
            entry(0xFFFE, r.p);
        });
        EXPECT_TRUE(d.empty()) << "IRQ " << d;
        d = run_both(start, clock, [] { c02_nmi(rec_peek, rec_poke); },
                     [] { entry(0xFFFA, static_cast<uint8_t>(r.p & 0xEF)); });
        EXPECT_TRUE(d.empty()) << "NMI " << d;
        d = run_both(start, clock, [] { c02_reset(rec_peek, rec_poke); }, [] { entry(0xFFFC, r.p); });
        EXPECT_TRUE(d.empty()) << "reset " << d;
    }
}

// Every decimal ADC and SBC, both carries: the processor against the
// decimal working above.
TEST(DecimalMode, EveryOperandPair) {
    int failures = 0;
    for (int c = 0; c < 2 && failures < 5; c++)
        for (int a = 0; a < 256 && failures < 5; a++)
            for (int m = 0; m < 256 && failures < 5; m++) {
                uint8_t want_a;
                bool want_c, want_v;
                decimal_adc(static_cast<uint8_t>(a), static_cast<uint8_t>(m), c, &want_a, &want_c, &want_v);
                C02_A = static_cast<uint8_t>(a);
                C02_P = static_cast<uint8_t>(C02_FLAG_D | c);
                c02_adc(static_cast<uint8_t>(m));
                if (C02_A != want_a || !!(C02_P & C02_FLAG_C) != want_c || !!(C02_P & C02_FLAG_V) != want_v) {
                    ++failures;
                    ADD_FAILURE() << std::hex << "ADC " << a << "+" << m << "+" << c << ": got A=" << int(C02_A)
                                  << " P=" << int(C02_P) << ", want A=" << int(want_a) << " C=" << want_c
                                  << " V=" << want_v;
                }
                decimal_sbc(static_cast<uint8_t>(a), static_cast<uint8_t>(m), 1 - c, &want_a, &want_c);
                C02_A = static_cast<uint8_t>(a);
                C02_P = static_cast<uint8_t>(C02_FLAG_D | c);
                c02_sbc(static_cast<uint8_t>(m));
                if (C02_A != want_a || !!(C02_P & C02_FLAG_C) != want_c) {
                    ++failures;
                    ADD_FAILURE() << std::hex << "SBC " << a << "-" << m << " C=" << c << ": got A=" << int(C02_A)
                                  << " P=" << int(C02_P) << ", want A=" << int(want_a) << " C=" << want_c;
                }
            }
}

}  // namespace
