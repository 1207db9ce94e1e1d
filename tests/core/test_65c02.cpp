// 65C02 execution: bus accesses in order, cycle counts, branch and bit
// instruction rules, the entry sequences, and c02_exec against
// c02_exec_static. A recording bus logs every access with the counter's value
// at that moment, so the tests see exactly what a soft switch would see.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "65c02.h"
#include "65c02_core.h"
#include "core/c02_datasheet_timing.h"

namespace {

// Covers the whole 16-bit address range, so mem can be indexed with a uint16_t address without a
// bounds check.
constexpr uint32_t kMemSize = 65536;

// One bus access as the executor made it. The stamp is relative to the start of the test, so the
// same expected text holds whatever value the counter began at. Equality compares all four fields,
// so two runs that touch the same bytes at different cycles count as different.
struct Access {
    char kind;  // 'R' or 'W'
    uint16_t addr;
    uint8_t value;
    uint32_t clock;  // counter at the access, relative to the start
    bool operator==(const Access &o) const {
        return kind == o.kind && addr == o.addr && value == o.value && clock == o.clock;
    }
};

// Turns a log into the text form used in the expectation tables, for example "R0800=A9@0
// R0801=41@2". An entry takes at most 20 characters with its trailing space, which fits the
// buffer. An empty log gives an empty string, which is what the masked IRQ row expects.
std::string show(const std::vector<Access> &log) {
    std::string s;
    char buf[32];
    for (const Access &a : log) {
        std::snprintf(buf, sizeof buf, "%c%04X=%02X@%u ", a.kind, a.addr, a.value, a.clock);
        s += buf;
    }
    // Each entry ends in a space. The last one has to go, or no comparison with a table string
    // would match.
    if (!s.empty()) s.pop_back();
    return s;
}

// The 64K that both recording callbacks and the flip callbacks work on. It is shared by the tests
// of this file, so a test calls reset_bus before placing its bytes, or it would see what the one
// before left behind.
uint8_t mem[kMemSize];
std::vector<Access> bus_log;
int32_t clock_now;     // the counter handed to c02_exec
int32_t clock_origin;  // its value when the test started
bool logging = true;

// Both values are converted before the subtraction, so a counter that wrapped past INT32_MAX still
// gives the true distance. From $7FFFFFFE to $80000002 the result is 4, where signed arithmetic
// would overflow.
uint32_t since_origin() { return static_cast<uint32_t>(clock_now) - static_cast<uint32_t>(clock_origin); }

// The stamp is taken from clock_now during the call. It therefore shows how many cycles the
// executor had already added through its counter pointer when it made this read.
uint8_t rec_peek(uint16_t a) {
    if (logging) bus_log.push_back({'R', a, mem[a], since_origin()});
    return mem[a];
}

// Logs the byte being written, not the one it replaces. Writes are stored at once, so a later read
// in the same instruction sees them.
void rec_poke(uint16_t a, uint8_t v) {
    if (logging) bus_log.push_back({'W', a, v, since_origin()});
    mem[a] = v;
}

// Field order matters: the tables fill this by position as A, X, Y, S, P. PC is kept apart because
// many rows share registers but start at different addresses.
struct Regs {
    uint8_t a, x, y, s, p;
};

// The registers are globals of the executor, not part of a CPU object. A test that runs code loads
// them here first, or it would continue from the state the previous test ended in.
void set_regs(const Regs &r, uint16_t pc) {
    C02_A = r.a;
    C02_X = r.x;
    C02_Y = r.y;
    C02_S = r.s;
    C02_P = r.p;
    C02_PC = pc;
}

// Call this before placing code or data, because it zeroes all of memory. It leaves the registers
// alone, so set_regs is still needed. A non-zero origin starts the counter elsewhere without
// changing the stamps in the log, which are differences from that origin.
void reset_bus(int32_t origin = 0) {
    std::memset(mem, 0, sizeof mem);
    bus_log.clear();
    clock_now = clock_origin = origin;
    logging = true;
}

// "R0800=A9@0 W01FF=30@6": kind, address, value, counter at the access.
std::string expect_text(const std::string &s) {
    // Splits on any run of white space and joins with single spaces, so a table row may be spaced
    // or aligned freely and still match the output of show.
    std::istringstream in(s);
    std::string tok, out;
    while (in >> tok) out += (out.empty() ? "" : " ") + tok;
    return out;
}

// ---- One instruction, every access ------------------------------------------

struct Case {
    const char *name;
    Regs regs;
    uint16_t pc;
    std::vector<uint8_t> code;                           // at pc
    // Placed before the code bytes, so where the two overlap the code wins. Bytes named in neither
    // list are zero, which is why some rows expect reads of 00 from addresses they do not set up.
    std::vector<std::pair<uint16_t, uint8_t>> memory;    // other bytes
    // The opcode is fetched at 0, and the base count is charged before the operands are read. LDA
    // abs,X with X=$12 and base $40F0 reads its operands at 4. The sum $4102 lies in the next
    // page, so one more cycle is charged before the data read, stamped 5.
    const char *accesses;                                // expected log
    // Checked apart from the log, since a cycle charged after the last access leaves no stamp. ADC
    // # with D set reads its operand at 2 but ends at 3, and BNE to another page reads its offset
    // at 3 and ends at 4.
    uint32_t cycles;
    // For WAI and STP this is the address of the instruction itself: they hold PC in place instead
    // of stepping past the opcode.
    uint16_t next_pc;
};

constexpr Regs R0{0x00, 0x00, 0x00, 0xFF, 0x24};

// This helper and the four after it take the register set by value and return the changed copy, so
// they nest: with_a(0x77, with_s(0xF0)) changes A and S and keeps the rest of R0.
Regs with_a(uint8_t a, Regs r = R0) { r.a = a; return r; }
Regs with_x(uint8_t x, Regs r = R0) { r.x = x; return r; }
Regs with_y(uint8_t y, Regs r = R0) { r.y = y; return r; }
Regs with_p(uint8_t p, Regs r = R0) { r.p = p; return r; }
Regs with_s(uint8_t s, Regs r = R0) { r.s = s; return r; }

// Built on the first call and then shared, so the pointer bus and the compile-time bus are held to
// exactly the same expectations. A row added here is run through both.
const std::vector<Case> &cases() {
    // Three rules explain most of the longer logs. An index that carries out of a page in the I/O
    // or slot space first reads the address without the carry: $C0F0 plus $20 reads $C010, then
    // $C110. Read-modify-write instructions read the target twice before writing. Bit instructions
    // fetch their opcode again after the zero-page read. Such reads matter because a soft switch
    // reacts to being read.
    static const std::vector<Case> c = {
        // Addressing modes, through loads and ALU reads.
        {"LDA #", R0, 0x0800, {0xA9, 0x41}, {}, "R0800=A9@0 R0801=41@2", 2, 0x0802},
        {"LDA zp", R0, 0x0800, {0xA5, 0x40}, {{0x40, 0x12}}, "R0800=A5@0 R0801=40@3 R0040=12@3", 3, 0x0802},
        {"LDA zp,X wraps in page 0", with_x(0x20), 0x0800, {0xB5, 0xF0}, {{0x10, 0x33}},
         "R0800=B5@0 R0801=F0@4 R0010=33@4", 4, 0x0802},
        {"LDX zp,Y", with_y(0x05), 0x0800, {0xB6, 0x40}, {{0x45, 0x77}}, "R0800=B6@0 R0801=40@4 R0045=77@4", 4,
         0x0802},
        {"LDA abs", R0, 0x0800, {0xAD, 0x34, 0x12}, {{0x1234, 0x99}},
         "R0800=AD@0 R0801=34@4 R0802=12@4 R1234=99@4", 4, 0x0803},
        {"LDA abs,X across a page pays its cycle after the operands", with_x(0x12), 0x0800, {0xBD, 0xF0, 0x40},
         {{0x4102, 0x01}}, "R0800=BD@0 R0801=F0@4 R0802=40@4 R4102=01@5", 5, 0x0803},
        {"ORA abs,Y wraps at 64K, a page crossing", with_y(0x20), 0x0800, {0x19, 0xF0, 0xFF}, {{0x0010, 0x80}},
         "R0800=19@0 R0801=F0@4 R0802=FF@4 R0010=80@5", 5, 0x0803},
        {"LDA (zp),Y across a page", with_y(0x20), 0x0800, {0xB1, 0x40}, {{0x40, 0xF0}, {0x41, 0x20}, {0x2110, 0x07}},
         "R0800=B1@0 R0801=40@5 R0040=F0@5 R0041=20@5 R2110=07@6", 6, 0x0802},

        // An indexed access that carries into the next page from the I/O or
        // slot space reads the address before the carry first.
        {"LDA $C0F0,X across a page reads $C010, then $C110", with_x(0x20), 0x0800, {0xBD, 0xF0, 0xC0},
         {{0xC010, 0x91}, {0xC110, 0x22}}, "R0800=BD@0 R0801=F0@4 R0802=C0@4 RC010=91@5 RC110=22@5", 5, 0x0803},
        {"STA $C0FF,Y across a page reads $C000, then writes $C100", with_y(0x01, with_a(0x33)), 0x0800,
         {0x99, 0xFF, 0xC0}, {}, "R0800=99@0 R0801=FF@5 R0802=C0@5 RC000=00@5 WC100=33@5", 5, 0x0803},
        {"LDA (zp),Y across a page in the slot space", with_y(0x10), 0x0800, {0xB1, 0x40},
         {{0x40, 0xF8}, {0x41, 0xC6}}, "R0800=B1@0 R0801=40@5 R0040=F8@5 R0041=C6@5 RC608=00@6 RC708=00@6", 6,
         0x0802},
        {"ROL $C0FE,X across a page: the read before the carry, then read, read, write", with_x(0x05), 0x0800,
         {0x3E, 0xFE, 0xC0}, {{0xC103, 0x40}},
         "R0800=3E@0 R0801=FE@6 R0802=C0@6 RC003=00@7 RC103=40@7 RC103=40@7 WC103=80@7", 7, 0x0803},
        {"LDA $C010,X within its page reads once", with_x(0x20), 0x0800, {0xBD, 0x10, 0xC0}, {},
         "R0800=BD@0 R0801=10@4 R0802=C0@4 RC030=00@4", 4, 0x0803},
        {"STA abs,X across a page in memory makes no extra read", with_x(0x20, with_a(0x44)), 0x0800,
         {0x9D, 0xF0, 0x20}, {}, "R0800=9D@0 R0801=F0@5 R0802=20@5 W2110=44@5", 5, 0x0803},
        {"AND (zp)", with_a(0xFF), 0x0800, {0x32, 0x40}, {{0x40, 0x00}, {0x41, 0x20}, {0x2000, 0x0F}},
         "R0800=32@0 R0801=40@5 R0040=00@5 R0041=20@5 R2000=0F@5", 5, 0x0802},
        {"EOR (zp,X)", with_x(0x04), 0x0800, {0x41, 0x40}, {{0x44, 0x10}, {0x45, 0x30}, {0x3010, 0xFF}},
         "R0800=41@0 R0801=40@6 R0044=10@6 R0045=30@6 R3010=FF@6", 6, 0x0802},
        {"EOR (zp,X) pointer at $FF takes its high byte from $0100", with_x(0x0F), 0x0800, {0x41, 0xF0},
         {{0xFF, 0x10}, {0x100, 0x30}},
         "R0800=41@0 R0801=F0@6 R00FF=10@6 R0100=30@6 R3010=00@6", 6, 0x0802},
        {"LDA (zp),Y pointer at $FF", with_y(0x10), 0x0800, {0xB1, 0xFF}, {{0xFF, 0x00}, {0x100, 0x20}},
         "R0800=B1@0 R0801=FF@5 R00FF=00@5 R0100=20@5 R2010=00@5", 5, 0x0802},
        {"an instruction at $FFFF reads its operand at $0000", R0, 0xFFFF, {0xAD}, {{0x0000, 0x34}, {0x0001, 0x12}},
         "RFFFF=AD@0 R0000=34@4 R0001=12@4 R1234=00@4", 4, 0x0002},

        // Stores: one write, no read of the target.
        {"STA abs,X", with_x(0x01, with_a(0x5A)), 0x0800, {0x9D, 0x00, 0x20}, {},
         "R0800=9D@0 R0801=00@5 R0802=20@5 W2001=5A@5", 5, 0x0803},
        {"STZ zp", R0, 0x0800, {0x64, 0x40}, {{0x40, 0xEE}}, "R0800=64@0 R0801=40@3 W0040=00@3", 3, 0x0802},
        {"STA (zp),Y", with_y(0x01, with_a(0x11)), 0x0800, {0x91, 0x40}, {{0x40, 0xFF}, {0x41, 0x20}},
         "R0800=91@0 R0801=40@6 R0040=FF@6 R0041=20@6 W2100=11@6", 6, 0x0802},

        // Read-modify-write: read, read again, write (the rule of the 65C02's
        // double read; the cycles are those of the opcode map).
        {"INC abs reads twice, then writes", R0, 0x0800, {0xEE, 0x83, 0xC0}, {{0xC083, 0x41}},
         "R0800=EE@0 R0801=83@6 R0802=C0@6 RC083=41@6 RC083=41@6 WC083=42@6", 6, 0x0803},
        {"ASL abs,X", with_x(0x01), 0x0800, {0x1E, 0x00, 0x30}, {{0x3001, 0x81}},
         "R0800=1E@0 R0801=00@6 R0802=30@6 R3001=81@6 R3001=81@6 W3001=02@6", 6, 0x0803},
        {"INC abs,X within its page still takes 7", with_x(0x01), 0x0800, {0xFE, 0x00, 0x30}, {{0x3001, 0x81}},
         "R0800=FE@0 R0801=00@7 R0802=30@7 R3001=81@7 R3001=81@7 W3001=82@7", 7, 0x0803},
        {"DEC zp,X", with_x(0x01), 0x0800, {0xD6, 0x40}, {{0x41, 0x00}},
         "R0800=D6@0 R0801=40@6 R0041=00@6 R0041=00@6 W0041=FF@6", 6, 0x0802},
        {"ROR zp", with_p(0x25), 0x0800, {0x66, 0x40}, {{0x40, 0x02}},
         "R0800=66@0 R0801=40@5 R0040=02@5 R0040=02@5 W0040=81@5", 5, 0x0802},

        // Test and set / reset: two reads, one write.
        {"TSB zp", with_a(0x01), 0x0800, {0x04, 0x80}, {{0x80, 0x02}},
         "R0800=04@0 R0801=80@5 R0080=02@5 R0080=02@5 W0080=03@5", 5, 0x0802},
        {"TRB abs", with_a(0x01), 0x0800, {0x1C, 0x00, 0x20}, {{0x2000, 0x03}},
         "R0800=1C@0 R0801=00@6 R0802=20@6 R2000=03@6 R2000=03@6 W2000=02@6", 6, 0x0803},

        // Implied and accumulator forms touch nothing but the opcode.
        {"INX", R0, 0x0800, {0xE8}, {}, "R0800=E8@0", 2, 0x0801},
        {"ASL A", with_a(0x40), 0x0800, {0x0A}, {}, "R0800=0A@0", 2, 0x0801},
        // Undefined opcodes: no-operations that read nothing but the opcode.
        {"undefined $5C is three bytes, 4 cycles", R0, 0x0800, {0x5C, 0x34, 0x12}, {}, "R0800=5C@0", 4, 0x0803},
        {"undefined $03 is one byte, 1 cycle", R0, 0x0800, {0x03}, {}, "R0800=03@0", 1, 0x0801},
        {"undefined $02 is two bytes, 2 cycles", R0, 0x0800, {0x02, 0x30}, {}, "R0800=02@0", 2, 0x0802},
        {"undefined $44 is two bytes, 3 cycles", R0, 0x0800, {0x44, 0x30}, {}, "R0800=44@0", 3, 0x0802},
        {"NOP", R0, 0x0800, {0xEA}, {}, "R0800=EA@0", 2, 0x0801},

        // Stack.
        {"PHA", with_a(0x77, with_s(0xF0)), 0x0800, {0x48}, {}, "R0800=48@0 W01F0=77@3", 3, 0x0801},
        {"PLA", with_s(0xF0), 0x0800, {0x68}, {{0x1F1, 0x80}}, "R0800=68@0 R01F1=80@4", 4, 0x0801},
        {"PLP", with_s(0xFF), 0x0800, {0x28}, {{0x100, 0x00}}, "R0800=28@0 R0100=00@4", 4, 0x0801},
        {"PHX at S=0 wraps in page 1", with_x(0x12, with_s(0x00)), 0x0800, {0xDA}, {},
         "R0800=DA@0 W0100=12@3", 3, 0x0801},
        {"JSR", with_s(0xF0), 0x3000, {0x20, 0x00, 0x40}, {},
         "R3000=20@0 R3001=00@6 R3002=40@6 W01F0=30@6 W01EF=02@6", 6, 0x4000},
        {"RTS", with_s(0xEE), 0x4000, {0x60}, {{0x1EF, 0x02}, {0x1F0, 0x30}},
         "R4000=60@0 R01EF=02@6 R01F0=30@6", 6, 0x3003},
        {"RTI", with_s(0xFC), 0x4000, {0x40}, {{0x1FD, 0xC3}, {0x1FE, 0x02}, {0x1FF, 0x30}},
         "R4000=40@0 R01FD=C3@6 R01FE=02@6 R01FF=30@6", 6, 0x3002},

        // Jumps.
        {"JMP abs", R0, 0x0800, {0x4C, 0x00, 0x20}, {}, "R0800=4C@0 R0801=00@3 R0802=20@3", 3, 0x2000},
        {"JMP (abs) across a page", R0, 0x0800, {0x6C, 0xFF, 0x10}, {{0x10FF, 0x34}, {0x1100, 0x12}},
         "R0800=6C@0 R0801=FF@6 R0802=10@6 R10FF=34@6 R1100=12@6", 6, 0x1234},
        {"JMP (abs,X)", with_x(0xFF), 0x0800, {0x7C, 0x00, 0x10}, {{0x10FF, 0x34}, {0x1100, 0x12}},
         "R0800=7C@0 R0801=00@6 R0802=10@6 R10FF=34@6 R1100=12@6", 6, 0x1234},

        // Branches: the offset is read only when taken, a cycle later.
        {"BNE not taken", with_p(0x26), 0x0800, {0xD0, 0x10}, {}, "R0800=D0@0", 2, 0x0802},
        {"BNE taken, same page", with_p(0x24), 0x0800, {0xD0, 0x10}, {}, "R0800=D0@0 R0801=10@3", 3, 0x0812},
        {"BNE taken, other page", with_p(0x24), 0x0800, {0xD0, 0xFC}, {}, "R0800=D0@0 R0801=FC@3", 4, 0x07FE},
        {"BEQ page compared with the next instruction", with_p(0x26), 0x08FE, {0xF0, 0x00}, {},
         "R08FE=F0@0 R08FF=00@3", 3, 0x0900},
        {"BCC into the next page", with_p(0x24), 0x08FD, {0x90, 0x01}, {}, "R08FD=90@0 R08FE=01@3", 4, 0x0900},
        {"BMI taken backwards", with_p(0xA4), 0x0810, {0x30, 0xF0}, {}, "R0810=30@0 R0811=F0@3", 3, 0x0802},
        {"BVS not taken", with_p(0x24), 0x0800, {0x70, 0x10}, {}, "R0800=70@0", 2, 0x0802},
        {"BRA", R0, 0x0800, {0x80, 0x10}, {}, "R0800=80@0 R0801=10@3", 3, 0x0812},
        {"BRA across a page", R0, 0x0800, {0x80, 0x80}, {}, "R0800=80@0 R0801=80@3", 4, 0x0782},

        // Bit instructions read their opcode a second time.
        {"BBR0 with the bit set falls through", R0, 0x0800, {0x0F, 0x80, 0x10}, {{0x80, 0x01}},
         "R0800=0F@0 R0801=80@5 R0080=01@5 R0800=0F@5", 5, 0x0803},
        {"BBR0 with the bit clear branches", R0, 0x0800, {0x0F, 0x80, 0x10}, {{0x80, 0xFE}},
         "R0800=0F@0 R0801=80@5 R0080=FE@5 R0800=0F@5 R0802=10@6", 6, 0x0813},
        {"BBS7 across a page", R0, 0x08F0, {0xFF, 0x80, 0x20}, {{0x80, 0x80}},
         "R08F0=FF@0 R08F1=80@5 R0080=80@5 R08F0=FF@5 R08F2=20@6", 7, 0x0913},
        {"BBS3 with the bit clear", R0, 0x0800, {0xBF, 0x80, 0x20}, {{0x80, 0xF7}},
         "R0800=BF@0 R0801=80@5 R0080=F7@5 R0800=BF@5", 5, 0x0803},
        {"SMB3", R0, 0x0800, {0xB7, 0x80}, {{0x80, 0x00}},
         "R0800=B7@0 R0801=80@5 R0080=00@5 R0800=B7@5 W0080=08@5", 5, 0x0802},
        {"RMB6", R0, 0x0800, {0x67, 0x80}, {{0x80, 0xFF}},
         "R0800=67@0 R0801=80@5 R0080=FF@5 R0800=67@5 W0080=BF@5", 5, 0x0802},

        // Decimal mode costs ADC and SBC a cycle, after the data read.
        {"ADC # with D set", with_p(0x2C, with_a(0x09)), 0x0800, {0x69, 0x01}, {}, "R0800=69@0 R0801=01@2", 3, 0x0802},
        {"SBC abs with D set", with_p(0x2D, with_a(0x10)), 0x0800, {0xED, 0x00, 0x20}, {{0x2000, 0x01}},
         "R0800=ED@0 R0801=00@4 R0802=20@4 R2000=01@4", 5, 0x0803},
        {"ADC abs,Y with D set, across a page", with_p(0x2C, with_y(0x20)), 0x0800, {0x79, 0xF0, 0x20}, {},
         "R0800=79@0 R0801=F0@4 R0802=20@4 R2110=00@5", 6, 0x0803},
        {"BIT zp,X", with_x(0x01), 0x0800, {0x34, 0x40}, {{0x41, 0xC0}}, "R0800=34@0 R0801=40@4 R0041=C0@4", 4,
         0x0802},
        {"CPY abs", R0, 0x0800, {0xCC, 0x00, 0x20}, {}, "R0800=CC@0 R0801=00@4 R0802=20@4 R2000=00@4", 4, 0x0803},

        // Idle states and BRK.
        {"WAI stays put", R0, 0x0800, {0xCB}, {}, "R0800=CB@0", 3, 0x0800},
        {"STP stays put", R0, 0x0800, {0xDB}, {}, "R0800=DB@0", 3, 0x0800},
        {"BRK takes 7", with_p(0x2C), 0x3000, {0x00, 0x42}, {{0xFFFE, 0x00}, {0xFFFF, 0xF0}},
         "R3000=00@0 W01FF=30@7 W01FE=02@7 W01FD=3C@7 RFFFE=00@7 RFFFF=F0@7", 7, 0xF000},
    };
    return c;
}

// Runs one row from a fresh bus and compares log, cycle count and final PC. The parameter picks
// how the bus is bound: callbacks as template arguments, or as function pointers passed at run
// time.
template <bool Static>
void run_case(const Case &c) {
    // Starting at 1000 instead of 0 shows that the executor adds to the counter it is given and
    // does not set it.
    reset_bus(1000);
    for (const auto &m : c.memory) mem[m.first] = m.second;
    // The cast wraps the address at 64K, so code that starts near $FFFF continues at $0000 and
    // does not run past the end of mem.
    for (size_t i = 0; i < c.code.size(); ++i) mem[static_cast<uint16_t>(c.pc + i)] = c.code[i];
    set_regs(c.regs, c.pc);
    if (Static)
        c02_exec_static<rec_peek, rec_poke>(&clock_now);
    else
        c02_exec(rec_peek, rec_poke, &clock_now);
    // Expectations rather than assertions, so one failing row reports its log, count and PC
    // together and the remaining rows still run.
    EXPECT_EQ(show(bus_log), expect_text(c.accesses)) << c.name;
    EXPECT_EQ(since_origin(), c.cycles) << c.name;
    EXPECT_EQ(C02_PC, c.next_pc) << c.name;
}

// Bus callbacks passed as function pointers on each call.
TEST(Exec, AccessesAndCyclesThroughPointers) {
    for (const Case &c : cases()) run_case<false>(c);
}

// The same rows with the callbacks fixed at compile time; a row that fails in only one of the two
// tests points at the binding, not at the instruction.
TEST(Exec, AccessesAndCyclesThroughStaticBus) {
    for (const Case &c : cases()) run_case<true>(c);
}

// ---- Results of single instructions -----------------------------------------

// Runs the bytes at $0800 for one instruction with the given registers.
void exec_at_0800(const std::vector<uint8_t> &code, const Regs &r) {
    reset_bus();
    for (size_t i = 0; i < code.size(); ++i) mem[0x0800 + i] = code[i];
    set_regs(r, 0x0800);
    c02_exec(rec_peek, rec_poke, &clock_now);
}

// Z reports whether A AND the old memory byte is zero, not whether the written byte is. With A=$01
// and memory $02 the AND is zero, so Z is set although $03 is written. With memory $03 the AND is
// $01 and Z stays clear.
TEST(Exec, TsbAndTrbSetZFromTheFirstRead) {
    reset_bus();
    mem[0x0800] = 0x04;  // TSB zp
    mem[0x0801] = 0x80;
    mem[0x80] = 0x02;
    set_regs(with_a(0x01), 0x0800);
    c02_exec(rec_peek, rec_poke, &clock_now);
    EXPECT_EQ(mem[0x80], 0x03);
    EXPECT_TRUE(C02_P & C02_FLAG_Z);

    reset_bus();
    mem[0x0800] = 0x04;
    mem[0x0801] = 0x80;
    mem[0x80] = 0x03;
    // P starts as $E5, with N, V and C set, so the check below can tell that TSB leaves those
    // three alone. Starting from clear flags could not show it.
    set_regs(with_p(0xE5, with_a(0x01)), 0x0800);
    c02_exec(rec_peek, rec_poke, &clock_now);
    EXPECT_EQ(mem[0x80], 0x03);
    EXPECT_FALSE(C02_P & C02_FLAG_Z);
    EXPECT_EQ(C02_P & ~C02_FLAG_Z, 0xE5) << "N, V and C unchanged";

    reset_bus();
    // TRB clears the bits that are set in A: $0F with A=$03 leaves $0C. The AND of the two is $03,
    // so Z is clear.
    mem[0x0800] = 0x14;  // TRB zp
    mem[0x0801] = 0x80;
    mem[0x80] = 0x0F;
    set_regs(with_a(0x03), 0x0800);
    c02_exec(rec_peek, rec_poke, &clock_now);
    EXPECT_EQ(mem[0x80], 0x0C);
    EXPECT_FALSE(C02_P & C02_FLAG_Z);
}

// A soft switch that changes between the two reads: Z comes from the first,
// the written value from the second.
uint8_t flip_peek(uint16_t a) {
    const uint8_t v = mem[a];
    // The byte is changed only after the value to return has been taken. The first read of $C0F0
    // therefore gives what the test stored there, and a second read gives $F0.
    if (a == 0xC0F0) mem[a] = 0xF0;
    return v;
}
void flip_poke(uint16_t a, uint8_t v) { mem[a] = v; }

// With A=$01 the first read returns $00, so the AND is zero and Z is set. The second read returns
// $F0, and $F0 OR $01 gives the $F1 that is written. Had the first read supplied the written
// value, the cell would hold $01.
TEST(Exec, TsbWritesTheSecondRead) {
    reset_bus();
    mem[0x0800] = 0x0C;  // TSB $C0F0
    mem[0x0801] = 0xF0;
    mem[0x0802] = 0xC0;
    mem[0xC0F0] = 0x00;
    set_regs(with_a(0x01), 0x0800);
    c02_exec(flip_peek, flip_poke, &clock_now);
    EXPECT_TRUE(C02_P & C02_FLAG_Z);
    EXPECT_EQ(mem[0xC0F0], 0xF1);
}

// Every memory mode of the eight read-modify-write instructions: the
// operand bytes, then read, read again and write of the same address, all
// at the opcode map's count (the 65C02's double read), with no page
// crossing.
TEST(Exec, ReadModifyWriteReadsTwiceInEveryMode) {
    struct Row {
        const char *name;
        uint8_t op;
        // Doubles as the number of operand bytes: it decides whether a high address byte is
        // stored, and PC must end at $0801 plus this value.
        int operands;    // 1: zero page, 2: absolute
        bool indexed;    // X = 5 added
        uint8_t cycles;  // from the instruction set's published table
        uint8_t in, out; // A = $0F, C clear before
    };
    // The input $81 has both end bits set, so a shift either way drops a one: left gives $02 and
    // right gives $40, with carry clear on entry for the rotates. With A=$0F, TSB gives $81 OR $0F
    // = $8F and TRB gives $81 with the low four bits cleared, $80.
    const Row rows[] = {
        {"ASL zp", 0x06, 1, false, 5, 0x81, 0x02},   {"ASL zp,X", 0x16, 1, true, 6, 0x81, 0x02},
        {"ASL abs", 0x0E, 2, false, 6, 0x81, 0x02},  {"ASL abs,X", 0x1E, 2, true, 6, 0x81, 0x02},
        {"LSR zp", 0x46, 1, false, 5, 0x81, 0x40},   {"LSR zp,X", 0x56, 1, true, 6, 0x81, 0x40},
        {"LSR abs", 0x4E, 2, false, 6, 0x81, 0x40},  {"LSR abs,X", 0x5E, 2, true, 6, 0x81, 0x40},
        {"ROL zp", 0x26, 1, false, 5, 0x81, 0x02},   {"ROL zp,X", 0x36, 1, true, 6, 0x81, 0x02},
        {"ROL abs", 0x2E, 2, false, 6, 0x81, 0x02},  {"ROL abs,X", 0x3E, 2, true, 6, 0x81, 0x02},
        {"ROR zp", 0x66, 1, false, 5, 0x81, 0x40},   {"ROR zp,X", 0x76, 1, true, 6, 0x81, 0x40},
        {"ROR abs", 0x6E, 2, false, 6, 0x81, 0x40},  {"ROR abs,X", 0x7E, 2, true, 6, 0x81, 0x40},
        {"INC zp", 0xE6, 1, false, 5, 0x81, 0x82},   {"INC zp,X", 0xF6, 1, true, 6, 0x81, 0x82},
        {"INC abs", 0xEE, 2, false, 6, 0x81, 0x82},  {"INC abs,X", 0xFE, 2, true, 7, 0x81, 0x82},
        {"DEC zp", 0xC6, 1, false, 5, 0x81, 0x80},   {"DEC zp,X", 0xD6, 1, true, 6, 0x81, 0x80},
        {"DEC abs", 0xCE, 2, false, 6, 0x81, 0x80},  {"DEC abs,X", 0xDE, 2, true, 7, 0x81, 0x80},
        {"TSB zp", 0x04, 1, false, 5, 0x81, 0x8F},   {"TSB abs", 0x0C, 2, false, 6, 0x81, 0x8F},
        {"TRB zp", 0x14, 1, false, 5, 0x81, 0x80},   {"TRB abs", 0x1C, 2, false, 6, 0x81, 0x80},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        for (bool is_static : {false, true}) {
            reset_bus();
            // The absolute rows aim at $C083, in the I/O space. Adding 5 gives $C088 in the same
            // page, so neither the extra cycle of a crossing nor the read before the carry appears
            // in the log.
            const uint16_t base = r.operands == 1 ? 0x0040 : 0xC083;
            const uint16_t ea = static_cast<uint16_t>(base + (r.indexed ? 5 : 0));
            mem[0x0800] = r.op;
            // The cast keeps the low byte only. For $C083 this stores $83 here and $C0 goes to the
            // next address, low byte first as the 6502 family reads it.
            mem[0x0801] = static_cast<uint8_t>(base);
            if (r.operands == 2) mem[0x0802] = static_cast<uint8_t>(base >> 8);
            mem[ea] = r.in;
            // X is 5 for the unindexed rows as well, so an opcode that wrongly added the index
            // would touch another address and fail the log comparison.
            set_regs(with_x(0x05, with_a(0x0F)), 0x0800);
            if (is_static)
                c02_exec_static<rec_peek, rec_poke>(&clock_now);
            else
                c02_exec(rec_peek, rec_poke, &clock_now);
            // The expected log is built from the row instead of being typed out. Everything after
            // the opcode fetch carries the full count, because these rows have no later surcharge.
            // For INC abs,X the stamps are 0 for the opcode, then 7 throughout.
            char want[160];
            const unsigned c = r.cycles;
            if (r.operands == 1)
                std::snprintf(want, sizeof want, "R0800=%02X@0 R0801=%02X@%u R%04X=%02X@%u R%04X=%02X@%u W%04X=%02X@%u",
                              r.op, base, c, ea, r.in, c, ea, r.in, c, ea, r.out, c);
            else
                std::snprintf(want, sizeof want,
                              "R0800=%02X@0 R0801=%02X@%u R0802=%02X@%u R%04X=%02X@%u R%04X=%02X@%u W%04X=%02X@%u",
                              r.op, base & 0xFF, c, base >> 8, c, ea, r.in, c, ea, r.in, c, ea, r.out, c);
            EXPECT_EQ(show(bus_log), want) << (is_static ? "static bus" : "pointer bus");
            EXPECT_EQ(since_origin(), c);
            EXPECT_EQ(C02_PC, 0x0801 + r.operands);
        }
    }
}

// The result comes from the first read; the second only touches the
// address (a soft switch that changes under it does not change the result).
TEST(Exec, ReadModifyWriteWritesFromTheFirstRead) {
    reset_bus();
    mem[0x0800] = 0xEE;  // INC $C0F0
    mem[0x0801] = 0xF0;
    mem[0x0802] = 0xC0;
    mem[0xC0F0] = 0x00;
    set_regs(R0, 0x0800);
    c02_exec(flip_peek, flip_poke, &clock_now);
    // The first read returns $00 and the cell then flips to $F0. A result taken from the second
    // read would end as $F1, so $01 proves which read was used. TSB and TRB differ here: their
    // written value comes from the second read.
    EXPECT_EQ(mem[0xC0F0], 0x01);
    EXPECT_FALSE(C02_P & C02_FLAG_Z);
}

// JSR pushes the address of its own last byte, $3002, and RTS adds one to what it pulls, which
// gives $3003. The two pushes take S from $F0 to $EE, and the return must bring it back.
TEST(Exec, JsrThenRtsReturnsPastTheCall) {
    reset_bus();
    mem[0x3000] = 0x20;  // JSR $4000
    mem[0x3001] = 0x00;
    mem[0x3002] = 0x40;
    mem[0x4000] = 0x60;  // RTS
    set_regs(with_s(0xF0), 0x3000);
    c02_exec(rec_peek, rec_poke, &clock_now);
    EXPECT_EQ(C02_S, 0xEE);
    EXPECT_EQ(C02_PC, 0x4000);
    c02_exec(rec_peek, rec_poke, &clock_now);
    EXPECT_EQ(C02_PC, 0x3003);
    EXPECT_EQ(C02_S, 0xF0);
}

// Neither pull forces bits 4 and 5. PLP of $00 leaves P at $00, and RTI of $CF leaves it at $CF,
// with both bits clear. RTI also takes the pulled PC as it is, $1234, without the increment RTS
// makes.
TEST(Exec, PullsLoadAllEightBitsOfP) {
    reset_bus();
    mem[0x0800] = 0x28;  // PLP
    mem[0x01FF] = 0x00;
    set_regs(with_s(0xFE), 0x0800);
    c02_exec(rec_peek, rec_poke, &clock_now);
    EXPECT_EQ(C02_P, 0x00);

    reset_bus();
    mem[0x0800] = 0x40;  // RTI
    mem[0x01FD] = 0xCF;
    mem[0x01FE] = 0x34;
    mem[0x01FF] = 0x12;
    set_regs(with_s(0xFC), 0x0800);
    c02_exec(rec_peek, rec_poke, &clock_now);
    EXPECT_EQ(C02_P, 0xCF);
    EXPECT_EQ(C02_PC, 0x1234);
    EXPECT_EQ(C02_S, 0xFF);
}

// PHP pushes bits 4 and 5 set whatever P holds, as the chip does and as the
// public test programs check; P itself keeps its byte.
TEST(Exec, PhpPushesBreakAndBit5Set) {
    const struct {
        uint8_t p, pushed;
    } rows[] = {{0x24, 0x34}, {0x00, 0x30}, {0xCF, 0xFF}, {0x30, 0x30}};
    for (const auto &r : rows) {
        reset_bus();
        mem[0x0800] = 0x08;
        set_regs(with_p(r.p), 0x0800);
        c02_exec(rec_peek, rec_poke, &clock_now);
        // S starts at $FF, so the pushed byte lands at $01FF. The conversion to int makes a
        // failure print the value as a number instead of as a character.
        EXPECT_EQ(mem[0x01FF], r.pushed) << "P=" << int(r.p);
        EXPECT_EQ(C02_P, r.p);
    }
}

TEST(Exec, FlagsOfLoadsTransfersAndSteps) {
    struct Row {
        const char *name;
        std::vector<uint8_t> code;
        Regs in;
        uint8_t a, x, y, s, p;
    };
    const Row rows[] = {
        {"LDA #0 sets Z, keeps others", {0xA9, 0x00}, with_p(0xE5), 0x00, 0, 0, 0xFF, 0x67},
        {"LDX #$80 sets N", {0xA2, 0x80}, R0, 0, 0x80, 0, 0xFF, 0xA4},
        {"DEY from 0 wraps", {0x88}, R0, 0, 0, 0xFF, 0xFF, 0xA4},
        {"INC A from $FF", {0x1A}, with_a(0xFF), 0x00, 0, 0, 0xFF, 0x26},
        {"TSX copies S with flags", {0xBA}, with_s(0x80), 0, 0x80, 0, 0x80, 0xA4},
        {"TXS sets no flags", {0x9A}, with_x(0x00), 0, 0, 0, 0x00, 0x24},
        {"ROL A through carry", {0x2A}, with_p(0x25, with_a(0x80)), 0x01, 0, 0, 0xFF, 0x25},
        {"LSR A", {0x4A}, with_a(0x01), 0x00, 0, 0, 0xFF, 0x27},
        {"CLV", {0xB8}, with_p(0x64), 0, 0, 0, 0xFF, 0x24},
        {"SED", {0xF8}, R0, 0, 0, 0, 0xFF, 0x2C},
        {"CLI", {0x58}, R0, 0, 0, 0, 0xFF, 0x20},
        {"CPX #: X < m", {0xE0, 0x20}, with_x(0x10), 0, 0x10, 0, 0xFF, 0xA4},
        {"CMP #: equal", {0xC9, 0x20}, with_a(0x20), 0x20, 0, 0, 0xFF, 0x27},
        {"BIT # changes Z only", {0x89, 0x80}, with_p(0x64), 0x00, 0, 0, 0xFF, 0x66},
        {"WAI sets B", {0xCB}, R0, 0, 0, 0, 0xFF, 0x34},
        {"STP leaves P", {0xDB}, R0, 0, 0, 0, 0xFF, 0x24},
    };
    for (const Row &r : rows) {
        exec_at_0800(r.code, r.in);
        EXPECT_EQ(C02_A, r.a) << r.name;
        EXPECT_EQ(C02_X, r.x) << r.name;
        EXPECT_EQ(C02_Y, r.y) << r.name;
        EXPECT_EQ(C02_S, r.s) << r.name;
        EXPECT_EQ(C02_P, r.p) << r.name;
    }
}

// Each call on WAI or STP charges 3 cycles and leaves PC where it is, so three calls add up to 9.
// Reset then loads PC from $FFFC/$FFFD, here $0900, and the INX placed there shows that execution
// goes on.
TEST(Exec, WaiAndStpIdleUntilReset) {
    for (uint8_t op : {C02_OP_WAI, C02_OP_STP}) {
        reset_bus();
        mem[0x0800] = op;
        mem[0xFFFC] = 0x00;
        mem[0xFFFD] = 0x09;
        mem[0x0900] = 0xE8;  // INX
        set_regs(R0, 0x0800);
        for (int i = 0; i < 3; ++i) c02_exec(rec_peek, rec_poke, &clock_now);
        EXPECT_EQ(C02_PC, 0x0800);
        EXPECT_EQ(since_origin(), 9u);
        c02_reset(rec_peek, rec_poke);
        EXPECT_EQ(C02_PC, 0x0900);
        c02_exec(rec_peek, rec_poke, &clock_now);
        EXPECT_EQ(C02_X, 1);
        EXPECT_EQ(C02_PC, 0x0901);
    }
}

// The counter wraps through uint32_t; UBSan would catch a signed overflow.
TEST(Exec, CounterWraps) {
    // The counter starts one below the largest int32_t value. Four cycles take it over the top:
    // INT32_MAX, INT32_MIN, INT32_MIN + 1, INT32_MIN + 2. The elapsed count must still read 4.
    reset_bus(INT32_MAX - 1);
    mem[0x0800] = 0xAD;  // LDA abs: 4 cycles
    set_regs(R0, 0x0800);
    c02_exec(rec_peek, rec_poke, &clock_now);
    EXPECT_EQ(clock_now, INT32_MIN + 2);
    EXPECT_EQ(since_origin(), 4u);
}

// ---- Every opcode once: cycles, length, accesses ----------------------------

// The opcode map as the instruction set documents it: mnemonic and mode of
// each opcode, row by row ("-" undefined; no mode for implied forms; BRK
// shows its signature byte as an immediate operand).
const char *const kOpcodeRows[16] = {
    "BRK #|ORA (zp,X)|-|-|TSB zp|ORA zp|ASL zp|RMB0 zp|PHP|ORA #|ASL A|-|TSB abs|ORA abs|ASL abs|BBR0 zp,rel",
    "BPL rel|ORA (zp),Y|ORA (zp)|-|TRB zp|ORA zp,X|ASL zp,X|RMB1 zp|CLC|ORA abs,Y|INC A|-|TRB abs|ORA abs,X|ASL abs,X|BBR1 zp,rel",
    "JSR abs|AND (zp,X)|-|-|BIT zp|AND zp|ROL zp|RMB2 zp|PLP|AND #|ROL A|-|BIT abs|AND abs|ROL abs|BBR2 zp,rel",
    "BMI rel|AND (zp),Y|AND (zp)|-|BIT zp,X|AND zp,X|ROL zp,X|RMB3 zp|SEC|AND abs,Y|DEC A|-|BIT abs,X|AND abs,X|ROL abs,X|BBR3 zp,rel",
    "RTI|EOR (zp,X)|-|-|-|EOR zp|LSR zp|RMB4 zp|PHA|EOR #|LSR A|-|JMP abs|EOR abs|LSR abs|BBR4 zp,rel",
    "BVC rel|EOR (zp),Y|EOR (zp)|-|-|EOR zp,X|LSR zp,X|RMB5 zp|CLI|EOR abs,Y|PHY|-|-|EOR abs,X|LSR abs,X|BBR5 zp,rel",
    "RTS|ADC (zp,X)|-|-|STZ zp|ADC zp|ROR zp|RMB6 zp|PLA|ADC #|ROR A|-|JMP (abs)|ADC abs|ROR abs|BBR6 zp,rel",
    "BVS rel|ADC (zp),Y|ADC (zp)|-|STZ zp,X|ADC zp,X|ROR zp,X|RMB7 zp|SEI|ADC abs,Y|PLY|-|JMP (abs,X)|ADC abs,X|ROR abs,X|BBR7 zp,rel",
    "BRA rel|STA (zp,X)|-|-|STY zp|STA zp|STX zp|SMB0 zp|DEY|BIT #|TXA|-|STY abs|STA abs|STX abs|BBS0 zp,rel",
    "BCC rel|STA (zp),Y|STA (zp)|-|STY zp,X|STA zp,X|STX zp,Y|SMB1 zp|TYA|STA abs,Y|TXS|-|STZ abs|STA abs,X|STZ abs,X|BBS1 zp,rel",
    "LDY #|LDA (zp,X)|LDX #|-|LDY zp|LDA zp|LDX zp|SMB2 zp|TAY|LDA #|TAX|-|LDY abs|LDA abs|LDX abs|BBS2 zp,rel",
    "BCS rel|LDA (zp),Y|LDA (zp)|-|LDY zp,X|LDA zp,X|LDX zp,Y|SMB3 zp|CLV|LDA abs,Y|TSX|-|LDY abs,X|LDA abs,X|LDX abs,Y|BBS3 zp,rel",
    "CPY #|CMP (zp,X)|-|-|CPY zp|CMP zp|DEC zp|SMB4 zp|INY|CMP #|DEX|WAI|CPY abs|CMP abs|DEC abs|BBS4 zp,rel",
    "BNE rel|CMP (zp),Y|CMP (zp)|-|-|CMP zp,X|DEC zp,X|SMB5 zp|CLD|CMP abs,Y|PHX|STP|-|CMP abs,X|DEC abs,X|BBS5 zp,rel",
    "CPX #|SBC (zp,X)|-|-|CPX zp|SBC zp|INC zp|SMB6 zp|INX|SBC #|NOP|-|CPX abs|SBC abs|INC abs|BBS6 zp,rel",
    "BEQ rel|SBC (zp),Y|SBC (zp)|-|-|SBC zp,X|INC zp,X|SMB7 zp|SED|SBC abs,Y|PLX|-|-|SBC abs,X|INC abs,X|BBS7 zp,rel",
};

// One cell of the map, split in two. An undefined opcode has the mnemonic "-", and an instruction
// without an operand has an empty mode.
struct Documented {
    std::string mnemonic, mode;
};

// The high four bits of the opcode choose the row and the low four the cell. Opcode $1E takes row
// 1, skips 14 cells and finds "ASL abs,X", which splits into "ASL" and "abs,X". Each row needs its
// full 16 cells, since a missing one would shift the cells behind it onto the wrong opcodes.
Documented documented(int op) {
    std::string row = kOpcodeRows[op >> 4];
    for (int k = 0; k < (op & 15); ++k) row = row.substr(row.find('|') + 1);
    const std::string cell = row.substr(0, row.find('|'));
    const size_t sp = cell.find(' ');
    if (sp == std::string::npos) return {cell, ""};
    return {cell.substr(0, sp), cell.substr(sp + 1)};
}

// Translates the mode text of the map into the executor's mode constant, so the two can be
// compared. Implied and accumulator forms share one constant. A text that is not listed gives
// -100.
int mode_code(const std::string &m) {
    static const struct {
        const char *text;
        int code;
    } modes[] = {
        {"", C02_AM_NONE},        {"A", C02_AM_NONE},       {"#", C02_AM_IMM},        {"abs", C02_AM_ABS},
        {"abs,X", C02_AM_ABX},    {"abs,Y", C02_AM_ABY},    {"(abs)", C02_AM_IND},    {"(abs,X)", C02_AM_IAX},
        {"zp", C02_AM_ZP},        {"zp,X", C02_AM_ZPX},     {"zp,Y", C02_AM_ZPY},     {"(zp)", C02_AM_IZP},
        {"(zp,X)", C02_AM_IZX},   {"(zp),Y", C02_AM_IZY},   {"rel", C02_AM_REL},      {"zp,rel", C02_AM_ZPREL},
    };
    for (const auto &e : modes)
        if (m == e.text) return e.code;
    return -100;
}

// Compares by content, not by pointer, and by the whole name: "INC" does not match a longer
// mnemonic. That is why the bit instructions, which carry a digit, are tested by their first three
// letters instead.
bool one_of(const std::string &m, std::initializer_list<const char *> names) {
    for (const char *n : names)
        if (m == n) return true;
    return false;
}

// The undefined opcodes as the WDC W65C02S runs them: no-operations of
// their own length and cycles.
struct UndefinedNop {
    int length, cycles;
};
// Meant only for opcodes the map marks "-". The default answers one byte and one cycle for
// anything not listed, a defined opcode included, so both callers check the mnemonic first.
UndefinedNop documented_nop(int op) {
    switch (op) {
    case 0x02: case 0x22: case 0x42: case 0x62: case 0x82: case 0xC2: case 0xE2: return {2, 2};
    case 0x44: return {2, 3};
    case 0x54: case 0xD4: case 0xF4: return {2, 4};
    case 0x5C: case 0xDC: case 0xFC: return {3, 4};
    default: return {1, 1};  // columns 3 and B
    }
}

// Cycles from the W65C02S's published timing rules, by instruction class
// and addressing mode, without the extras for a page crossing, decimal mode
// or a taken branch.
int documented_cycles(int op, const Documented &d) {
    // The order of the tests below matters. BRK is listed with mode "#" and JSR and JMP with
    // "abs", so they have to be settled by name before the general rules for those modes. The
    // stack instructions have an empty mode and would otherwise get the 2 cycles of an implied
    // form.
    const std::string &m = d.mnemonic, &mode = d.mode;
    if (m == "-") return documented_nop(op).cycles;
    if (m == "BRK") return 7;
    if (m == "JMP") return mode == "abs" ? 3 : 6;
    if (m.compare(0, 3, "BBR") == 0 || m.compare(0, 3, "BBS") == 0) return 5;
    if (m.compare(0, 3, "RMB") == 0 || m.compare(0, 3, "SMB") == 0) return 5;
    // BRA has no untaken form, so its 3 already includes the cycle for being taken. The
    // conditional branches are given here as not taken.
    if (mode == "rel") return m == "BRA" ? 3 : 2;
    if (one_of(m, {"JSR", "RTS", "RTI"})) return 6;
    if (one_of(m, {"PHA", "PHX", "PHY", "PHP", "WAI", "STP"})) return 3;
    if (one_of(m, {"PLA", "PLX", "PLY", "PLP"})) return 4;
    if (mode.empty() || mode == "A" || mode == "#") return 2;
    const bool rmw = one_of(m, {"ASL", "LSR", "ROL", "ROR", "INC", "DEC", "TSB", "TRB"});
    const bool store = one_of(m, {"STA", "STX", "STY", "STZ"});
    if (mode == "zp") return rmw ? 5 : 3;
    if (mode == "zp,X" || mode == "zp,Y") return rmw ? 6 : 4;
    if (mode == "abs") return rmw ? 6 : 4;
    // INC and DEC abs,X always take 7; the shifts 6, 7 across a page.
    if (mode == "abs,X" || mode == "abs,Y") return one_of(m, {"INC", "DEC"}) ? 7 : rmw ? 6 : store ? 5 : 4;
    if (mode == "(zp)") return 5;
    if (mode == "(zp,X)") return 6;
    if (mode == "(zp),Y") return store ? 6 : 5;
    // No rule matched. A new mode text in the map that lacks a rule above ends here, and -1 then
    // fails the comparison with the executor's table.
    return -1;
}

// Lengths follow from the mode text. The search for "abs" catches the plain, indexed and indirect
// forms alike, all with a two-byte address. The "zp,rel" form also takes three bytes: opcode,
// zero-page address and branch offset. The remaining modes have a single operand byte.
int documented_length(int op, const Documented &d) {
    if (d.mnemonic == "-") return documented_nop(op).length;
    const std::string &mode = d.mode;
    if (mode.empty() || mode == "A") return 1;
    if (mode == "zp,rel" || mode.find("abs") != std::string::npos) return 3;
    return 2;  // BRK's signature byte too
}

// The executor's tables against the documented map: mnemonic, mode,
// cycles and length of every opcode.
TEST(Exec, TablesFollowTheDocumentedMap) {
    for (int op = 0; op < 256; ++op) {
        const Documented d = documented(op);
        SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << op << " " << d.mnemonic << " " << d.mode);
        // The two sides mark an undefined opcode differently, "XXX" in the executor's table and
        // "-" in the map, so the name is translated before comparing.
        EXPECT_EQ(std::string(c02_disasm_ilut[op]), d.mnemonic == "-" ? "XXX" : d.mnemonic);
        EXPECT_EQ(c02_disasm_amlut[op], d.mnemonic == "-" ? C02_AM_UNDEF : mode_code(d.mode));
        EXPECT_EQ(int(c02_cycles[op]), documented_cycles(op, d));
        EXPECT_EQ(c02_instruction_length(static_cast<uint8_t>(op)), documented_length(op, d));
    }
}

// Each opcode run once from a state where no branch is taken: the counter
// moves by the documented figure and PC by the instruction's length.
TEST(Exec, EveryOpcodeTakesItsMapCycles) {
    // X and Y are zero and D is clear in the starting state, so no opcode pays for a page crossing
    // or for decimal mode and the base count can be compared directly.
    for (int op = 0; op < 256; ++op) {
        const char *m = c02_disasm_ilut[op];
        const bool rel = c02_disasm_amlut[op] == C02_AM_REL;
        // Flags so that no conditional branch is taken: BRA still is.
        Regs r = R0;
        // With N, V, Z and C clear, the branches that wait for a set flag (BMI, BVS, BEQ, BCS)
        // fall through.
        r.p = 0x24;
        if (rel) {
            // These four branch on a clear flag, so they need the opposite state: $E7 has N, V, Z
            // and C all set, and D still clear.
            if (!std::strcmp(m, "BPL") || !std::strcmp(m, "BVC") || !std::strcmp(m, "BCC") || !std::strcmp(m, "BNE"))
                r.p = 0xE7;
        }
        reset_bus();
        mem[0x0800] = static_cast<uint8_t>(op);
        mem[0x0801] = 0x10;  // zero-page $10 holds $00 or $FF as BBR/BBS need
        mem[0x0802] = 0x20;
        // All ones or all zeros suit every bit number at once. The BBR opcodes lie below $80 and
        // find their bit set; the BBS opcodes lie above and find it clear. Neither kind branches,
        // which keeps them at 5 cycles.
        mem[0x10] = (op & 0x80) ? 0x00 : 0xFF;  // BBS finds the bit clear, BBR set
        // The BRK vector points back at $0800, so BRK ends at the address it started from, as the
        // expected PC below assumes.
        mem[0xFFFE] = 0x00;
        mem[0xFFFF] = 0x08;
        set_regs(r, 0x0800);
        c02_exec(rec_peek, rec_poke, &clock_now);
        const uint32_t expect = static_cast<uint32_t>(documented_cycles(op, documented(op)));
        uint16_t next = static_cast<uint16_t>(0x0800 + documented_length(op, documented(op)));
        // The operand $10 is counted from the next instruction: $0802 + $10 = $0812, still in the
        // same page, so BRA costs no more than its 3 cycles.
        if (!std::strcmp(m, "BRA")) next = 0x0812;
        if (op == C02_OP_WAI || op == C02_OP_STP || op == C02_OP_BRK) next = 0x0800;  // BRK vectors back
        // Leaving the loop body here skips the cycle and log checks too, not just the one for PC.
        // The rows in cases() hold the accesses and counts of these instructions.
        if (!std::strcmp(m, "JMP") || !std::strcmp(m, "JSR") || !std::strcmp(m, "RTS") || !std::strcmp(m, "RTI"))
            continue;  // their targets are covered above
        EXPECT_EQ(since_origin(), expect) << m << " " << op;
        EXPECT_EQ(C02_PC, next) << m << " " << op;
        // The opcode is read first, at the counter's old value.
        ASSERT_FALSE(bus_log.empty());
        EXPECT_EQ(bus_log[0].kind, 'R');
        EXPECT_EQ(bus_log[0].addr, 0x0800);
        EXPECT_EQ(bus_log[0].clock, 0u);
        // Every later access sees the whole charge.
        for (size_t i = 1; i < bus_log.size(); ++i) EXPECT_EQ(bus_log[i].clock, expect) << m << " " << op;
    }
}

// The data sheet's counts, row by row: the opcode with its operands, with
// and without a page crossing, with and without D.
TEST(Exec, CyclesOfTheDataSheet) {
    using namespace c02_datasheet;
    // Each row runs on both buses from a newly cleared memory, since an earlier row may have
    // written to the target or to a pointer.
    for (const Timing &t : kTimings) {
        for (bool is_static : {false, true}) {
            reset_bus();
            // The bytes go straight into mem, past rec_poke, so the set-up leaves nothing in the
            // bus log.
            set_up(t, [](uint16_t a, uint8_t v) { mem[a] = v; });
            // Both index registers hold $20, so one set-up serves the X and Y modes. The base
            // $20F0 becomes $2110, in the next page, and $2010 becomes $2030, in the same one.
            Regs r = with_y(kIndex, with_x(kIndex));
            r.p = static_cast<uint8_t>(0x24 | (t.decimal ? C02_FLAG_D : 0));
            set_regs(r, kCodeAt);
            if (is_static)
                c02_exec_static<rec_peek, rec_poke>(&clock_now);
            else
                c02_exec(rec_peek, rec_poke, &clock_now);
            // Only the count is compared here. The page and decimal columns go into the failure
            // message; page has no other use in this test, so it has to agree with the operand
            // chosen for the row.
            EXPECT_EQ(since_origin(), t.cycles)
                << t.name << (t.page ? ", across a page" : "") << (t.decimal ? ", D set" : "")
                << (is_static ? " (static bus)" : "");
        }
    }
}

// ---- Pointer bus against compile-time bus -----------------------------------

struct Snapshot {
    uint8_t a, x, y, s, p;
    uint16_t pc;
    // The raw counter, not the distance from the origin. The comparison holds because both
    // variants of a round start from the same origin.
    int32_t clock;
    bool operator==(const Snapshot &o) const {
        return a == o.a && x == o.x && y == o.y && s == o.s && p == o.p && pc == o.pc && clock == o.clock;
    }
};

// Copies the register globals and the counter. It has to be taken before the next reset_bus and
// set_regs, which overwrite them.
Snapshot snap() { return {C02_A, C02_X, C02_Y, C02_S, C02_P, C02_PC, clock_now}; }

// Random memory and registers, a few hundred instructions each way: the two
// variants make the same accesses at the same counter values and end alike.
TEST(Exec, StaticBusMatchesPointerBus) {
    // A fixed seed gives the same rounds on each run, so the round number in a failure message is
    // enough to reproduce it.
    std::mt19937 rng(0x6502);
    // Keeps the starting memory of the round apart from mem, because random code writes over mem
    // as it runs and the second variant must start from the same bytes as the first.
    static uint8_t start[kMemSize];
    for (int round = 0; round < 200; ++round) {
        for (uint32_t i = 0; i < kMemSize; ++i) start[i] = static_cast<uint8_t>(rng());
        // The values in a braced list are evaluated from left to right, so the draws go to A, X,
        // Y, S and P in a fixed order.
        const Regs r{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                     static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
        const uint16_t pc = static_cast<uint16_t>(rng());
        // Any 32-bit value may come up, so the two variants are compared with negative counters as
        // well as positive ones.
        const int32_t origin = static_cast<int32_t>(rng());

        std::vector<Access> logs[2];
        Snapshot ends[2];
        for (int variant = 0; variant < 2; ++variant) {
            reset_bus(origin);
            // Must follow reset_bus, which clears memory.
            std::memcpy(mem, start, kMemSize);
            set_regs(r, pc);
            // Random bytes may well contain WAI or STP. PC then stays on that opcode and the steps
            // that are left repeat it, so a round can cover fewer than 300 different instructions.
            for (int i = 0; i < 300; ++i) {
                if (variant)
                    c02_exec_static<rec_peek, rec_poke>(&clock_now);
                else
                    c02_exec(rec_peek, rec_poke, &clock_now);
            }
            logs[variant] = bus_log;
            ends[variant] = snap();
        }
        // Checked first, and as an assertion, because the loop below indexes both logs by the
        // length of the first one.
        ASSERT_EQ(logs[0].size(), logs[1].size()) << "round " << round;
        for (size_t i = 0; i < logs[0].size(); ++i)
            ASSERT_TRUE(logs[0][i] == logs[1][i]) << "round " << round << " access " << i;
        ASSERT_TRUE(ends[0] == ends[1]) << "round " << round;
    }
}

// ---- Entry sequences ----------------------------------------------------------

TEST(Entry, InitReadsTheResetVectorOnly) {
    reset_bus();
    mem[0xFFFC] = 0x62;
    mem[0xFFFD] = 0xFA;
    // The registers start with values that differ from the power-on ones, so the checks below show
    // that c02_init really sets them. It pushes no frame: the log holds only the two vector reads,
    // low byte first, giving $FA62.
    set_regs({1, 2, 3, 4, 0xFF}, 0x1234);
    c02_init(rec_peek, rec_poke);
    EXPECT_EQ(show(bus_log), "RFFFC=62@0 RFFFD=FA@0");
    EXPECT_EQ(C02_PC, 0xFA62);
    EXPECT_EQ(C02_A, 0);
    EXPECT_EQ(C02_X, 0);
    EXPECT_EQ(C02_Y, 0);
    EXPECT_EQ(C02_S, 0xFF);
    EXPECT_EQ(C02_P, 0x24);
}

TEST(Entry, ClearSetsPowerOnRegisters) {
    // Unlike c02_init, c02_clear is given no bus. It cannot fetch the reset vector, so PC is
    // expected to be 0.
    set_regs({1, 2, 3, 4, 0xFF}, 0x1234);
    c02_clear();
    EXPECT_EQ(C02_A, 0);
    EXPECT_EQ(C02_S, 0xFF);
    EXPECT_EQ(C02_P, 0x24);
    EXPECT_EQ(C02_PC, 0);
}

struct EntryCase {
    const char *name;
    // All the entry sequences share this signature, which lets one table drive BRK, IRQ, NMI and
    // reset. None of them is passed the cycle counter.
    void (*entry)(c02_peek_fn, c02_poke_fn);
    Regs regs;
    uint16_t pc;
    const char *accesses;
    // S and P after the entry. The P that was pushed is a different byte and appears in the access
    // list.
    uint8_t s, p;
    uint16_t next_pc;
};

TEST(Entry, Frames) {
    const EntryCase rows[] = {
        {"BRK", c02_brk, {0x11, 0x22, 0x33, 0xFF, 0x2C}, 0x3000,
         "W01FF=30@0 W01FE=02@0 W01FD=3C@0 RFFFE=00@0 RFFFF=F0@0", 0xFC, 0x34, 0xF000},
        {"IRQ masked", c02_irq, {0x11, 0x22, 0x33, 0xFF, 0x24}, 0x3000, "", 0xFF, 0x24, 0x3000},
        {"IRQ", c02_irq, {0x11, 0x22, 0x33, 0xFF, 0x20}, 0x3000,
         "W01FF=30@0 W01FE=00@0 W01FD=20@0 RFFFE=00@0 RFFFF=F0@0", 0xFC, 0x34, 0xF000},
        {"IRQ clears a held B in the frame", c02_irq, {0x11, 0x22, 0x33, 0xFF, 0x30}, 0x3000,
         "W01FF=30@0 W01FE=00@0 W01FD=20@0 RFFFE=00@0 RFFFF=F0@0", 0xFC, 0x34, 0xF000},
        {"NMI ignores I", c02_nmi, {0x11, 0x22, 0x33, 0xFF, 0x3C}, 0x3000,
         "W01FF=30@0 W01FE=00@0 W01FD=2C@0 RFFFA=00@0 RFFFB=E0@0", 0xFC, 0x34, 0xE000},
        {"NMI", c02_nmi, {0x11, 0x22, 0x33, 0xFF, 0x38}, 0x3000,
         "W01FF=30@0 W01FE=00@0 W01FD=28@0 RFFFA=00@0 RFFFB=E0@0", 0xFC, 0x34, 0xE000},
        {"reset at S=0 writes the frame", c02_reset, {0x11, 0x22, 0x33, 0x00, 0x08}, 0x3000,
         "W0100=30@0 W01FF=00@0 W01FE=08@0 RFFFC=00@0 RFFFD=D0@0", 0xFD, 0x14, 0xD000},
    };
    for (const EntryCase &r : rows) {
        reset_bus();
        // The three vectors lead to different pages, $E000, $D000 and $F000, so the final PC also
        // shows which vector was used.
        mem[0xFFFA] = 0x00;
        mem[0xFFFB] = 0xE0;
        mem[0xFFFC] = 0x00;
        mem[0xFFFD] = 0xD0;
        mem[0xFFFE] = 0x00;
        mem[0xFFFF] = 0xF0;
        set_regs(r.regs, r.pc);
        r.entry(rec_peek, rec_poke);
        EXPECT_EQ(show(bus_log), r.accesses) << r.name;
        EXPECT_EQ(C02_S, r.s) << r.name;
        EXPECT_EQ(C02_P, r.p) << r.name;
        EXPECT_EQ(C02_PC, r.next_pc) << r.name;
        // Each row loads A, X and Y with $11, $22 and $33. These checks show that an entry
        // sequence leaves them for the handler to save.
        EXPECT_EQ(C02_A, 0x11) << r.name;
        EXPECT_EQ(C02_X, 0x22) << r.name;
        EXPECT_EQ(C02_Y, 0x33) << r.name;
        // The entry functions charge nothing themselves, which is why each access in the table is
        // stamped 0. The 7 cycles of a BRK come from c02_exec when it runs the opcode.
        EXPECT_EQ(since_origin(), 0u) << r.name;
    }
}

// BRK through c02_exec, then RTI: back to the byte after the signature.
TEST(Entry, BrkThenRtiSkipsTheSignature) {
    reset_bus();
    mem[0x0800] = 0x00;
    mem[0x0801] = 0x42;
    mem[0x0802] = 0xE8;  // INX
    mem[0xFFFE] = 0x00;
    mem[0xFFFF] = 0x90;
    mem[0x9000] = 0x40;  // RTI
    // P starts as $2C. BRK pushes it as $3C and continues with $34, D cleared. RTI loads the
    // pushed byte unchanged, so P ends as $3C: D is back, and B stays set because the pull does
    // not mask it.
    set_regs(with_p(0x2C), 0x0800);
    c02_exec(rec_peek, rec_poke, &clock_now);
    EXPECT_EQ(C02_PC, 0x9000);
    EXPECT_EQ(C02_P, 0x34);
    c02_exec(rec_peek, rec_poke, &clock_now);
    EXPECT_EQ(C02_PC, 0x0802);
    EXPECT_EQ(C02_P, 0x3C);
    EXPECT_EQ(C02_S, 0xFF);
}

// ---- Arithmetic ---------------------------------------------------------------

struct ArithCase {
    const char *name;
    bool subtract;
    uint8_t a, m, p;     // A, operand, P before
    uint8_t ra, rp;      // A and P after
};

TEST(Arith, AdcAndSbc) {
    const uint8_t D = C02_FLAG_D, C = C02_FLAG_C, N = C02_FLAG_N, V = C02_FLAG_V, Z = C02_FLAG_Z;
    // Carry means no borrow in a subtraction: $50 - $01 with C clear takes one more and gives $48.
    // In decimal mode N and Z follow the adjusted result: $99 + $01 gives $00 with Z set, although
    // the binary sum is $9A. A digit above 9 is still adjusted: $0F + $01 is $10 in binary and
    // becomes $16.
    const ArithCase rows[] = {
        {"dec $50+$30", false, 0x50, 0x30, D, 0x80, D | N | V},
        {"dec $99+$01", false, 0x99, 0x01, D, 0x00, D | Z | C | V},
        {"dec $99+$99+C", false, 0x99, 0x99, D | C, 0x99, D | C | N | V},
        {"dec $79+$00+C", false, 0x79, 0x00, D | C, 0x80, D | N | V},
        {"dec invalid $0F+$01", false, 0x0F, 0x01, D, 0x16, D},
        {"dec $12+$34", false, 0x12, 0x34, D, 0x46, D},
        {"dec $00-$01", true, 0x00, 0x01, D | C, 0x99, D | N},
        {"dec $50-$01-borrow", true, 0x50, 0x01, D, 0x48, D | C},
        {"dec $80-$01 has binary V", true, 0x80, 0x01, D | C, 0x79, D | C | V},
        {"dec $46-$12", true, 0x46, 0x12, D | C, 0x34, D | C},
        {"dec $10-$10", true, 0x10, 0x10, D | C, 0x00, D | C | Z},
        {"bin $7F+$01", false, 0x7F, 0x01, 0, 0x80, N | V},
        {"bin $FF+$01", false, 0xFF, 0x01, 0, 0x00, Z | C},
        {"bin $80+$80", false, 0x80, 0x80, 0, 0x00, Z | C | V},
        {"bin $01+$01+C", false, 0x01, 0x01, C, 0x03, 0},
        {"bin $80-$01", true, 0x80, 0x01, C, 0x7F, V | C},
        {"bin $00-$01", true, 0x00, 0x01, C, 0xFF, N},
        {"bin $05-$05-borrow", true, 0x05, 0x05, 0, 0xFF, N},
        {"bin $7F-$FF", true, 0x7F, 0xFF, C, 0x80, N | V},
    };
    for (const ArithCase &r : rows) {
        // The arithmetic functions work on A and P alone and take the operand as a value, so no
        // bus or memory has to be prepared.
        C02_A = r.a;
        C02_P = r.p;
        if (r.subtract)
            c02_sbc(r.m);
        else
            c02_adc(r.m);
        EXPECT_EQ(C02_A, r.ra) << r.name;
        EXPECT_EQ(C02_P, r.rp) << r.name;
    }
}

// These helpers return 32 bits, so a carry out stays visible: $45 + $55 gives $100 and $9999 +
// $0001 gives $10000. A borrow below zero fills the bits above the four digits with ones, as in
// $00 - $01 = $FFFF9999. A caller that wants a byte has to cut the result down itself.
TEST(Arith, PackedDecimalHelpers) {
    const struct {
        bool subtract;
        uint32_t a, b, r;
    } rows[] = {
        {false, 0x0F, 0x01, 0x16},     {false, 0x9999, 0x0001, 0x10000}, {false, 0x0199, 0x0001, 0x0200},
        {false, 0x45, 0x55, 0x100},    {true, 0x00, 0x01, 0xFFFF9999},   {true, 0x1000, 0x0001, 0x0999},
        {true, 0x50, 0x01, 0x49},      {true, 0x80, 0x01, 0x79},
    };
    for (const auto &r : rows) {
        const uint32_t got = r.subtract ? c02_bcd_sub(r.a, r.b) : c02_bcd_add(r.a, r.b);
        EXPECT_EQ(got, r.r) << std::hex << r.a << (r.subtract ? " - " : " + ") << r.b;
    }
}

TEST(Arith, CompareBitAndShifts) {
    // The second compare runs on the P left by the first, where N is set. Its expected value
    // therefore also shows that N is cleared again when the operands are equal.
    C02_P = 0x24;
    c02_cmp(0x10, 0x20);
    EXPECT_EQ(C02_P, 0x24 | C02_FLAG_N);
    c02_cmp(0x20, 0x20);
    EXPECT_EQ(C02_P, 0x24 | C02_FLAG_Z | C02_FLAG_C);

    // BIT # leaves N and V alone; the memory forms copy bits 7 and 6.
    C02_A = 0x00;
    C02_P = 0x24 | C02_FLAG_V;
    // The second argument selects the form: 0 for the immediate one, 1 for the memory forms. With
    // A=0 the AND is zero, so Z is set. V was set beforehand and has to survive, and bit 7 of the
    // operand must not reach N.
    c02_bit(0x80, 0);
    EXPECT_EQ(C02_P, 0x24 | C02_FLAG_V | C02_FLAG_Z);
    C02_A = 0x01;
    C02_P = 0x24;
    // $C1 has bits 7 and 6 set, so N and V are both set. Its bit 0 meets A=$01, so the AND is not
    // zero and Z stays clear.
    c02_bit(0xC1, 1);
    EXPECT_EQ(C02_P, 0x24 | C02_FLAG_N | C02_FLAG_V);
    // Starts with N and V set to show that the memory form clears them as well when bits 7 and 6
    // of the operand are zero.
    C02_P = 0xE4;
    c02_bit(0x00, 1);
    EXPECT_EQ(C02_P, 0x24 | C02_FLAG_Z);

    // Shifts return the byte and change C only.
    const struct {
        // These functions leave N and Z to the caller. In the LSR row $01 becomes $00 while P goes
        // only from $A6 to $A7: N is still set although the result is zero.
        uint8_t (*fn)(uint8_t);
        uint8_t in, p, out, rp;
    } rows[] = {
        {c02_asl, 0x81, 0x24, 0x02, 0x25}, {c02_asl, 0x40, 0x25, 0x80, 0x24}, {c02_lsr, 0x01, 0xA6, 0x00, 0xA7},
        {c02_rol, 0x80, 0x25, 0x01, 0x25}, {c02_rol, 0x40, 0x24, 0x80, 0x24}, {c02_ror, 0x01, 0x24, 0x00, 0x25},
        {c02_ror, 0x02, 0x25, 0x81, 0x24},
    };
    for (const auto &r : rows) {
        C02_P = r.p;
        EXPECT_EQ(r.fn(r.in), r.out);
        EXPECT_EQ(C02_P, r.rp);
    }
}

// ---- Effective addresses --------------------------------------------------------

TEST(OperandAddress, ModesAndTheirReads) {
    // The expected address for each mode with the operand bytes $FF $10 at $2001. Immediate mode
    // returns the operand's own address and reads nothing. Zero-page indexing wraps, $FF + 2 =
    // $01, yet a pointer at $FF takes its high byte from $0100, not from $0000. The implied and
    // "zp,rel" modes give 0 without a read.
    const struct {
        int mode;
        const char *accesses;
        uint16_t ea;
    } rows[] = {
        {C02_AM_IMM, "", 0x2001},
        {C02_AM_ABS, "R2001=FF@0 R2002=10@0", 0x10FF},
        {C02_AM_ABX, "R2001=FF@0 R2002=10@0", 0x1101},
        {C02_AM_ABY, "R2001=FF@0 R2002=10@0", 0x1102},
        {C02_AM_IND, "R2001=FF@0 R2002=10@0 R10FF=34@0 R1100=12@0", 0x1234},
        {C02_AM_IAX, "R2001=FF@0 R2002=10@0 R1101=78@0 R1102=56@0", 0x5678},
        {C02_AM_ZP, "R2001=FF@0", 0x00FF},
        {C02_AM_ZPX, "R2001=FF@0", 0x0001},
        {C02_AM_ZPY, "R2001=FF@0", 0x0002},
        {C02_AM_IZP, "R2001=FF@0 R00FF=AA@0 R0100=BB@0", 0xBBAA},
        {C02_AM_IZX, "R2001=FF@0 R0001=CC@0 R0002=DD@0", 0xDDCC},
        {C02_AM_IZY, "R2001=FF@0 R00FF=AA@0 R0100=BB@0", 0xBBAD},
        {C02_AM_REL, "R2001=FF@0", 0x2FFF},
        {C02_AM_NONE, "", 0x0000},
        {C02_AM_ZPREL, "", 0x0000},
    };
    for (const auto &r : rows) {
        reset_bus();
        mem[0x2001] = 0xFF;
        mem[0x2002] = 0x10;
        mem[0x10FF] = 0x34;
        mem[0x1100] = 0x12;
        mem[0x1101] = 0x78;
        mem[0x1102] = 0x56;
        mem[0x00FF] = 0xAA;
        mem[0x0100] = 0xBB;
        mem[0x0001] = 0xCC;
        mem[0x0002] = 0xDD;
        // X is 2 and Y is 3, so a mix-up of the two shows in the address. PC lies well away from
        // the operand, which makes the base of relative mode visible: offset $FF is -1, and $3000
        // - 1 gives the expected $2FFF, counted from PC and not from $2001.
        set_regs({0, 0x02, 0x03, 0xFF, 0x24}, 0x3000);
        EXPECT_EQ(c02_operand_address(rec_peek, 0x2001, r.mode), r.ea) << "mode " << r.mode;
        EXPECT_EQ(show(bus_log), r.accesses) << "mode " << r.mode;
    }
}

}  // namespace
