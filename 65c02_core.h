// 65c02_core.h - the 65C02 instruction executor, written once over a bus
// policy so that a machine can inline its bus into the instruction loop.
//
// c02_exec (65c02.cpp) runs c02_step with c02_bus_fn, the bus reached through
// the two function pointers it is handed; c02_exec_static<Peek, Poke> runs
// the same c02_step with c02_bus_static, whose functions are fixed at compile
// time. Both make the same accesses in the same order and add the same cycles.
// Neither is reentrant: a bus function must not run the processor.
//
// One call executes one whole instruction: PC moves past it and its cycles
// are added to the counter before any operand or data access, so a device
// that reads the counter during an access sees the instruction already
// charged. The counts are the WDC W65C02S's (table c02_cycles, extras by
// c02_cycle_extras): an indexed read, or ASL/LSR/ROL/ROR abs,X, whose
// indexing carries into the next page pays one cycle more, added after the
// operand bytes are read, before the data access; ADC and SBC pay one more
// with D set, added after their data read, as the part spends it. A taken branch costs 1 and 1 more into another
// page; BBR and BBS take 5 before the same two.
//
// Dummy accesses: the second read of read-modify-write instructions on
// memory (ASL, LSR, ROL, ROR, INC, DEC, TSB, TRB): read, read again, write,
// as on the chip; and, where an indexed access (abs,X, abs,Y, (zp),Y, reads,
// stores and read-modify-write alike) carries into the next page and the
// address before the carry lies in $C000-$CFFF, a read of that address
// before the real access, as the part's extra cycle makes it (a soft switch
// there notices; in memory the read could change nothing and is not made).
// Every other access is one the instruction needs.
//
// Speed: the common instructions are inlined into the switch; the rare,
// heavy ones (BRK, RTI, TSB/TRB, RMB/SMB, BBR/BBS, read-modify-write on
// absolute addresses, JMP indirect) are functions of their own on the
// buses over the globals, so that the instruction loop saves one register
// per call, not three. No instruction carries more than one value in a
// register across a bus call: operand addresses are taken afresh from PC,
// and the pointer bus parks a word's low byte in a static. The registers
// are the bus policy's: the C02_ globals for every bus here, a machine's
// own copy for its batch (which runs the rare ones in place too).
//
// P is a full byte: PLP and RTI load all eight bits, and only BRK, the entry
// sequences and WAI set B. As on the chip, the byte PHP and BRK push has bits
// 4 and 5 set, and BIT # changes Z alone.
//
// Undefined opcodes are the WDC part's no-operations: 1, 2 or 3 bytes
// (c02_undefined_length) in 1 to 4 cycles, reading nothing but the opcode.
//
// Left out: the bus cycle of each access (accesses carry no timing of their
// own; the counter an access sees is the instruction's whole count), the
// reads the undefined opcodes make of their operands on the part, the
// dummy reads of indexed stores that do not cross a page, and interrupt
// lines (c02_irq and c02_nmi are called between instructions and charge
// no cycles).
#pragma once

#include <cstdint>

#include "65c02.h"

#if defined(__GNUC__) || defined(__clang__)
#define C02_ALWAYS_INLINE inline __attribute__((always_inline))
#define C02_OUT_OF_LINE inline __attribute__((noinline))
#define C02_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define C02_UNLIKELY(x) (x)
#define C02_ALWAYS_INLINE inline
#define C02_OUT_OF_LINE inline
#endif

// A bus policy gives the executor rd (a bus read), wr (a bus write), tick
// (add cycles to the caller's counter) and regs (the registers it works on).
// The policies here work on the C02_ globals, through c02_globals; a
// machine's batch may hand it registers of its own (c02_regs, or
// c02_regs_lazy with N and Z kept as the value that set them) that stay in
// host registers for the length of the batch. apart: the rare, heavy
// instructions run out of line (see rare below).
// fetched: the bus has the instruction's bytes in place (code(0) is the
// opcode, code(1) and code(2) the operands), read once as memory with no
// effect; the executor takes every opcode and operand read from there.

struct c02_regs {
    static constexpr bool lazy = false;
    uint16_t pc;
    uint8_t a, x, y, s, p;
};

// The globals, by reference: the same member names as c02_regs.
struct c02_regs_ref {
    static constexpr bool lazy = false;
    uint16_t &pc;
    uint8_t &a, &x, &y, &s, &p;
};
inline constexpr c02_regs_ref c02_globals{C02_PC, C02_A, C02_X, C02_Y, C02_S, C02_P};

// Registers with N and Z kept as the value that set them, so that setting
// them is one move: Z is set while nz's low byte is 0, N while bit 7 or
// bit 15 is (bit 15 gives N with Z, as BIT and PLP may). p holds the other
// six flags; c02_p_of and c02_set_p convert.
struct c02_regs_lazy {
    static constexpr bool lazy = true;
    uint16_t pc;
    uint8_t a, x, y, s, p;
    uint16_t nz;
};

// The register a store instruction writes.
enum class c02_reg { a, x, y };

// The wrapping 32-bit counter: added to through uint32_t only.
C02_ALWAYS_INLINE void c02_tick(int32_t *timing, uint32_t cycles) {
    *timing = static_cast<int32_t>(static_cast<uint32_t>(*timing) + cycles);
}

// Bus reached through function pointers held in the policy: the entry
// sequences and c02_operand_address.
struct c02_bus_ptrs {
    static constexpr bool parks = false;
    static constexpr bool apart = true;
    static constexpr bool words = false;
    static constexpr bool low_pages = false;
    static constexpr bool fetched = false;
    C02_ALWAYS_INLINE static const c02_regs_ref &regs() { return c02_globals; }
    c02_peek_fn peek;
    c02_poke_fn poke;
    C02_ALWAYS_INLINE uint8_t rd(uint16_t addr) const { return peek(addr); }
    C02_ALWAYS_INLINE void wr(uint16_t addr, uint8_t value) const { poke(addr, value); }
};

// Bus reached through the function pointers handed to c02_exec. They are
// parked in statics for the length of the call, so the instruction holds no
// register for them across its bus calls; nothing reads them between calls.
// The low byte of a word is parked in held over the read of the high byte
// for the same reason: with at most one value kept in a register across any
// bus call, the instruction saves and restores one register, not three.
struct c02_bus_fn {
    static constexpr bool parks = true;
    static constexpr bool apart = true;
    static constexpr bool words = false;
    static constexpr bool low_pages = false;
    static constexpr bool fetched = false;
    C02_ALWAYS_INLINE static const c02_regs_ref &regs() { return c02_globals; }
    static inline uint8_t held = 0;
    static inline c02_peek_fn peek = nullptr;
    static inline c02_poke_fn poke = nullptr;
    static inline int32_t *timing = nullptr;
    C02_ALWAYS_INLINE static uint8_t rd(uint16_t addr) { return peek(addr); }
    C02_ALWAYS_INLINE static void wr(uint16_t addr, uint8_t value) { poke(addr, value); }
    C02_ALWAYS_INLINE static void tick(uint32_t cycles) { c02_tick(timing, cycles); }
};

// Bus fixed at compile time; its functions can be inlined.
template <c02_peek_fn Peek, c02_poke_fn Poke>
struct c02_bus_static {
    static constexpr bool parks = false;
    static constexpr bool apart = true;
    static constexpr bool words = false;
    static constexpr bool low_pages = false;
    static constexpr bool fetched = false;
    C02_ALWAYS_INLINE static const c02_regs_ref &regs() { return c02_globals; }
    int32_t *timing;
    C02_ALWAYS_INLINE static uint8_t rd(uint16_t addr) { return Peek(addr); }
    C02_ALWAYS_INLINE static void wr(uint16_t addr, uint8_t value) { Poke(addr, value); }
    C02_ALWAYS_INLINE void tick(uint32_t cycles) const { c02_tick(timing, cycles); }
};

// Bus and counter both fixed at compile time: a machine's own counter is
// added to in place, with no pointer held across the instruction.
template <c02_peek_fn Peek, c02_poke_fn Poke, int32_t *Timing>
struct c02_bus_fixed {
    static constexpr bool parks = false;
    static constexpr bool apart = true;
    static constexpr bool words = false;
    static constexpr bool low_pages = false;
    static constexpr bool fetched = false;
    C02_ALWAYS_INLINE static const c02_regs_ref &regs() { return c02_globals; }
    C02_ALWAYS_INLINE static uint8_t rd(uint16_t addr) { return Peek(addr); }
    C02_ALWAYS_INLINE static void wr(uint16_t addr, uint8_t value) { Poke(addr, value); }
    C02_ALWAYS_INLINE static void tick(uint32_t cycles) { c02_tick(Timing, cycles); }
};

namespace c02_detail {

// A byte read as a signed offset, -128..127.
C02_ALWAYS_INLINE int sext(uint8_t b) { return static_cast<int>(b ^ 0x80u) - 0x80; }

// N and Z as a byte result sets them.
constexpr uint8_t nz_of(uint8_t r) { return static_cast<uint8_t>((r & C02_FLAG_N) | (r ? 0 : C02_FLAG_Z)); }
struct nz_table {
    uint8_t v[256];
    constexpr nz_table() : v() {
        for (int r = 0; r < 256; ++r) v[r] = nz_of(static_cast<uint8_t>(r));
    }
};
inline constexpr nz_table nz_flags{};

// N from bit 7, Z from a zero byte; every other flag is kept.
C02_ALWAYS_INLINE uint8_t nz(uint8_t &p, uint8_t v) {
    p = static_cast<uint8_t>((p & ~(C02_FLAG_N | C02_FLAG_Z)) | nz_flags.v[v]);
    return v;
}

C02_ALWAYS_INLINE void set_flag(uint8_t &p, uint8_t mask, bool on) {
    p = static_cast<uint8_t>(on ? (p | mask) : (p & ~mask));
}

// N and Z from a result byte, on either kind of registers.
template <class R>
C02_ALWAYS_INLINE uint8_t set_nz(R &r, uint8_t v) {
    if constexpr (R::lazy) r.nz = v;
    else nz(r.p, v);
    return v;
}

constexpr uint16_t LAZY_N = 0x8080;   // either bit gives N
constexpr uint16_t LAZY_Z = 0x00FF;   // a zero low byte gives Z
constexpr uint16_t LAZY_N_ONLY = 0x8000;
constexpr uint8_t FLAGS_NZ = C02_FLAG_N | C02_FLAG_Z;

// The lazy form of N and Z as P has them.
C02_ALWAYS_INLINE uint16_t lazy_nz(uint8_t p) {
    return static_cast<uint16_t>(((p & C02_FLAG_Z) ? 0u : 1u) | ((p & C02_FLAG_N) ? LAZY_N_ONLY : 0u));
}

// Whether flag Mask (one flag, or 0 for none) is set.
template <uint8_t Mask, class R>
C02_ALWAYS_INLINE bool flag_on(const R &r) {
    if constexpr (R::lazy && Mask == C02_FLAG_N) return (r.nz & LAZY_N) != 0;
    else if constexpr (R::lazy && Mask == C02_FLAG_Z) return (r.nz & LAZY_Z) == 0;
    else return (r.p & Mask) != 0;
}

// Z alone, N kept.
template <class R>
C02_ALWAYS_INLINE void set_z(R &r, bool on) {
    if constexpr (R::lazy)
        r.nz = static_cast<uint16_t>(((r.nz & LAZY_N) ? LAZY_N_ONLY : 0u) | (on ? 0u : 1u));
    else
        set_flag(r.p, C02_FLAG_Z, on);
}

}  // namespace c02_detail

// P as a whole.
template <class R>
C02_ALWAYS_INLINE uint8_t c02_p_of(const R &r) {
    using namespace c02_detail;
    if constexpr (R::lazy)
        return static_cast<uint8_t>((r.p & ~FLAGS_NZ) | ((r.nz & LAZY_N) ? C02_FLAG_N : 0) |
                                    ((r.nz & LAZY_Z) ? 0 : C02_FLAG_Z));
    else
        return r.p;
}

template <class R>
C02_ALWAYS_INLINE void c02_set_p(R &r, uint8_t p) {
    using namespace c02_detail;
    if constexpr (R::lazy) {
        r.p = static_cast<uint8_t>(p & ~FLAGS_NZ);
        r.nz = lazy_nz(p);
    } else {
        r.p = p;
    }
}

namespace c02_detail {

// ---- Arithmetic ---------------------------------------------------------

// Packed-decimal add over four digits. Each digit is corrected when it, or
// the sum of the two digits, exceeds 9; invalid digits pass through
// unchecked ($0F + $01 = $16).
C02_ALWAYS_INLINE uint32_t bcd_add(uint32_t a, uint32_t b) {
    uint32_t s = a + b;
    if ((s & 0x000Fu) > 0x0009u || (a & 0x000Fu) + (b & 0x000Fu) > 0x0009u) s += 0x0006u;
    if ((s & 0x00F0u) > 0x0090u || (a & 0x00F0u) + (b & 0x00F0u) > 0x0090u) s += 0x0060u;
    if ((s & 0x0F00u) > 0x0900u || (a & 0x0F00u) + (b & 0x0F00u) > 0x0900u) s += 0x0600u;
    if ((s & 0xF000u) > 0x9000u || (a & 0xF000u) + (b & 0xF000u) > 0x9000u) s += 0x6000u;
    return s;
}

// Packed-decimal subtract; a negative difference keeps its two's-complement
// upper bits.
C02_ALWAYS_INLINE uint32_t bcd_sub(uint32_t a, uint32_t b) {
    uint32_t s = a - b;
    if ((s & 0x000Fu) > 0x0009u || (a & 0x000Fu) < (b & 0x000Fu)) s -= 0x0006u;
    if ((s & 0x00F0u) > 0x0090u || (a & 0x00F0u) < (b & 0x00F0u)) s -= 0x0060u;
    if ((s & 0x0F00u) > 0x0900u || (a & 0x0F00u) < (b & 0x0F00u)) s -= 0x0600u;
    if ((s & 0xF000u) > 0x9000u || (a & 0xF000u) < (b & 0xF000u)) s -= 0x6000u;
    return s;
}

// A 32-bit pattern read as two's complement, without relying on the
// implementation's narrowing.
C02_ALWAYS_INLINE int32_t as_signed(uint32_t v) {
    return v < 0x80000000u ? static_cast<int32_t>(v) : -static_cast<int32_t>(~v) - 1;
}

// In decimal mode C is the decimal carry and V is set whenever the whole
// decimal sum, carry included, exceeds $7F.
template <class R>
C02_ALWAYS_INLINE void alu_adc_decimal(R &r, uint8_t a) {
    const uint32_t c = r.p & C02_FLAG_C;
    const int32_t m = as_signed(bcd_add(bcd_add(r.a, a), c));
    r.a = set_nz(r, static_cast<uint8_t>(m));
    set_flag(r.p, C02_FLAG_C, m < 0 || m > 255);
    set_flag(r.p, C02_FLAG_V, m < -128 || m > 127);
}

// V is always the binary overflow, in decimal mode too.
template <class R>
C02_ALWAYS_INLINE void alu_sbc_decimal(R &r, uint8_t a) {
    const uint32_t borrow = 1u - (r.p & C02_FLAG_C);
    const int32_t sm = sext(r.a) - sext(a) - static_cast<int32_t>(borrow);
    const int32_t m = as_signed(bcd_sub(bcd_sub(r.a, a), borrow));
    r.a = set_nz(r, static_cast<uint8_t>(static_cast<uint32_t>(m)));
    set_flag(r.p, C02_FLAG_C, !(m < 0 || m > 255));
    set_flag(r.p, C02_FLAG_V, sm < -128 || sm > 127);
}

// The binary sum A + b + C: C from bit 8, V when both inputs have the same
// sign and the result the other one. SBC adds the complement.
template <class R>
C02_ALWAYS_INLINE void alu_add(R &r, uint8_t b) {
    const uint32_t sum = r.a + b + (r.p & C02_FLAG_C);
    const uint8_t res = static_cast<uint8_t>(sum);
    static_assert(C02_FLAG_C == 0x01 && C02_FLAG_V == 0x40, "C from bit 8 and V from bit 7, shifted");
    const uint32_t cv = (sum >> 8) | (((r.a ^ res) & (b ^ res) & 0x80u) >> 1);
    if constexpr (R::lazy) {
        r.p = static_cast<uint8_t>((r.p & ~(C02_FLAG_C | C02_FLAG_V)) | cv);
        r.nz = res;
    } else {
        constexpr uint8_t kept = static_cast<uint8_t>(~(C02_FLAG_N | C02_FLAG_Z | C02_FLAG_C | C02_FLAG_V));
        r.p = static_cast<uint8_t>((r.p & kept) | nz_flags.v[res] | cv);
    }
    r.a = res;
}

template <class R>
C02_ALWAYS_INLINE void alu_adc(R &r, uint8_t a) {
    if (C02_UNLIKELY(r.p & C02_FLAG_D)) alu_adc_decimal(r, a);
    else alu_add(r, a);
}

template <class R>
C02_ALWAYS_INLINE void alu_sbc(R &r, uint8_t a) {
    if (C02_UNLIKELY(r.p & C02_FLAG_D)) alu_sbc_decimal(r, a);
    else alu_add(r, static_cast<uint8_t>(~a));
}

template <class R>
C02_ALWAYS_INLINE void alu_cmp(R &r, uint8_t reg, uint8_t m) {
    set_flag(r.p, C02_FLAG_C, reg >= m);
    set_nz(r, static_cast<uint8_t>(reg - m));
}

// BIT copies bits 7 and 6 of the operand into N and V; BIT # (affect_v 0)
// changes Z only, as on the 65C02: its operand is a constant, not memory.
template <class R>
C02_ALWAYS_INLINE void alu_bit(R &r, uint8_t a, int affect_v) {
    if constexpr (R::lazy) {
        if (affect_v) {
            r.nz = static_cast<uint16_t>((r.a & a) | ((a & C02_FLAG_N) << 8));
            r.p = static_cast<uint8_t>((r.p & ~C02_FLAG_V) | (a & C02_FLAG_V));
        } else {
            set_z(r, !(r.a & a));
        }
        return;
    }
    uint8_t p = static_cast<uint8_t>(r.p & ~C02_FLAG_Z);
    if (!(r.a & a)) p |= C02_FLAG_Z;
    if (affect_v) p = static_cast<uint8_t>((p & ~(C02_FLAG_N | C02_FLAG_V)) | (a & (C02_FLAG_N | C02_FLAG_V)));
    r.p = p;
}

template <class R>
C02_ALWAYS_INLINE void alu_ora(R &r, uint8_t m) { r.a = set_nz(r, r.a | m); }
template <class R>
C02_ALWAYS_INLINE void alu_and(R &r, uint8_t m) { r.a = set_nz(r, r.a & m); }
template <class R>
C02_ALWAYS_INLINE void alu_eor(R &r, uint8_t m) { r.a = set_nz(r, r.a ^ m); }

// Shifts and rotates change C only; the caller sets N and Z.
C02_ALWAYS_INLINE uint8_t alu_asl(uint8_t &p, uint8_t a) {
    set_flag(p, C02_FLAG_C, a & 0x80);
    return static_cast<uint8_t>(a << 1);
}
C02_ALWAYS_INLINE uint8_t alu_lsr(uint8_t &p, uint8_t a) {
    set_flag(p, C02_FLAG_C, a & 0x01);
    return static_cast<uint8_t>(a >> 1);
}
C02_ALWAYS_INLINE uint8_t alu_rol(uint8_t &p, uint8_t a) {
    const uint8_t c = p & C02_FLAG_C;
    set_flag(p, C02_FLAG_C, a & 0x80);
    return static_cast<uint8_t>((a << 1) | c);
}
C02_ALWAYS_INLINE uint8_t alu_ror(uint8_t &p, uint8_t a) {
    const uint8_t c = p & C02_FLAG_C;
    set_flag(p, C02_FLAG_C, a & 0x01);
    return static_cast<uint8_t>((a >> 1) | (c << 7));
}
C02_ALWAYS_INLINE uint8_t alu_inc(uint8_t &, uint8_t a) { return static_cast<uint8_t>(a + 1); }
C02_ALWAYS_INLINE uint8_t alu_dec(uint8_t &, uint8_t a) { return static_cast<uint8_t>(a - 1); }

// ---- Addresses ------------------------------------------------------------

// A little-endian word, low byte first; the high byte comes from the next
// address counted in 16 bits, also in the zero page ($FF -> $0100). A bus
// with words reads both in one call, with the same two reads.
template <class Bus>
C02_ALWAYS_INLINE uint16_t word(const Bus &bus, uint16_t addr) {
    if constexpr (Bus::words) return bus.rd_word(addr);
    const uint8_t lo = bus.rd(addr);
    if constexpr (Bus::parks) {
        Bus::held = lo;
        const uint8_t hi = bus.rd(static_cast<uint16_t>(addr + 1));
        return static_cast<uint16_t>(Bus::held | (hi << 8));
    } else {
        const uint8_t hi = bus.rd(static_cast<uint16_t>(addr + 1));
        return static_cast<uint16_t>(lo | (hi << 8));
    }
}

// The zero page and the stack: a bus with low_pages reaches them in place
// (rd_low, wr_low), with the same accesses.
template <int Mode>
constexpr bool zp_mode = Mode == C02_AM_ZP || Mode == C02_AM_ZPX || Mode == C02_AM_ZPY;

template <int Mode, class Bus>
C02_ALWAYS_INLINE uint8_t rd_data(const Bus &bus, uint16_t addr) {
    // An immediate operand is the instruction's byte 1, in place.
    if constexpr (Bus::fetched && Mode == C02_AM_IMM) return bus.code(1);
    else if constexpr (Bus::low_pages && zp_mode<Mode>) return bus.rd_low(addr);
    else return bus.rd(addr);
}

template <int Mode, class Bus>
C02_ALWAYS_INLINE void wr_data(const Bus &bus, uint16_t addr, uint8_t v) {
    if constexpr (Bus::low_pages && zp_mode<Mode>) bus.wr_low(addr, v);
    else bus.wr(addr, v);
}

// A pointer in the zero page ($FF takes its high byte from $0100).
template <class Bus>
C02_ALWAYS_INLINE uint16_t zp_word(const Bus &bus, uint8_t addr) {
    if constexpr (Bus::low_pages) {
        const uint8_t lo = bus.rd_low(addr);
        return static_cast<uint16_t>(lo | (bus.rd_low(static_cast<uint16_t>(addr + 1)) << 8));
    } else {
        return word(bus, addr);
    }
}

// Effective address of mode Mode whose first operand byte is at addr, with
// exactly the reads of that mode: operand bytes, then pointer bytes.
template <int Mode, class Bus>
C02_ALWAYS_INLINE uint16_t ea(const Bus &bus, uint16_t addr) {
    auto &r = bus.regs();
    if constexpr (Mode == C02_AM_IMM) {
        return addr;
    } else if constexpr (Mode == C02_AM_ABS) {
        return word(bus, addr);
    } else if constexpr (Mode == C02_AM_ABX) {
        return static_cast<uint16_t>(word(bus, addr) + r.x);
    } else if constexpr (Mode == C02_AM_ABY) {
        return static_cast<uint16_t>(word(bus, addr) + r.y);
    } else if constexpr (Mode == C02_AM_IND) {
        return word(bus, word(bus, addr));
    } else if constexpr (Mode == C02_AM_IAX) {
        return word(bus, static_cast<uint16_t>(word(bus, addr) + r.x));
    } else if constexpr (Mode == C02_AM_ZP) {
        return bus.rd(addr);
    } else if constexpr (Mode == C02_AM_ZPX) {
        return static_cast<uint8_t>(bus.rd(addr) + r.x);
    } else if constexpr (Mode == C02_AM_ZPY) {
        return static_cast<uint8_t>(bus.rd(addr) + r.y);
    } else if constexpr (Mode == C02_AM_IZP) {
        return word(bus, bus.rd(addr));
    } else if constexpr (Mode == C02_AM_IZX) {
        return word(bus, static_cast<uint8_t>(bus.rd(addr) + r.x));
    } else if constexpr (Mode == C02_AM_IZY) {
        return static_cast<uint16_t>(word(bus, bus.rd(addr)) + r.y);
    } else if constexpr (Mode == C02_AM_REL) {
        // Counted from PC as it stands: past the instruction during execution.
        const uint8_t off = bus.rd(addr);
        return static_cast<uint16_t>(r.pc + sext(off));
    } else {
        return 0;
    }
}

// ---- Stack: page 1, S names the next free slot --------------------------

template <class Bus>
C02_ALWAYS_INLINE void push(const Bus &bus, uint8_t v) {
    auto &r = bus.regs();
    const uint16_t addr = static_cast<uint16_t>(C02_STACK_PAGE | r.s);
    if constexpr (Bus::low_pages) bus.wr_low(addr, v);
    else bus.wr(addr, v);
    r.s = static_cast<uint8_t>(r.s - 1);
}

template <class Bus>
C02_ALWAYS_INLINE uint8_t pull(const Bus &bus) {
    auto &r = bus.regs();
    r.s = static_cast<uint8_t>(r.s + 1);
    const uint16_t addr = static_cast<uint16_t>(C02_STACK_PAGE | r.s);
    if constexpr (Bus::low_pages) return bus.rd_low(addr);
    else return bus.rd(addr);
}

// How each entry sequence saves P.
enum class c02_entry { brk, irq, nmi, reset };

// Saves PC (high byte first) and P, then masks interrupts, leaves decimal
// mode and jumps through the vector. BRK sets B in P and pushes it with bit 5
// set as well, as PHP does; IRQ clears B in P and pushes it; NMI pushes P
// with B clear; reset pushes P as held. Afterwards B and I are set in every
// case.
template <c02_entry Kind, class Bus>
C02_ALWAYS_INLINE void enter(const Bus &bus, uint16_t vector) {
    auto &r = bus.regs();
    push(bus, static_cast<uint8_t>(r.pc >> 8));
    push(bus, static_cast<uint8_t>(r.pc));
    if (Kind == c02_entry::brk) r.p |= C02_FLAG_B;
    if (Kind == c02_entry::irq) r.p &= static_cast<uint8_t>(~C02_FLAG_B);
    uint8_t saved = c02_p_of(r);
    if (Kind == c02_entry::brk) saved |= C02_FLAG_U;
    if (Kind == c02_entry::nmi) saved &= static_cast<uint8_t>(~C02_FLAG_B);
    push(bus, saved);
    r.p = static_cast<uint8_t>((r.p | C02_FLAG_B | C02_FLAG_I) & ~C02_FLAG_D);
    r.pc = word(bus, vector);
}

// The rare, heavy instructions (BRK, RTI, TSB/TRB, RMB/SMB, BBR/BBS,
// read-modify-write on absolute addresses, JMP indirect) run out of line on
// a bus that asks for it, so that the instruction loop as a whole saves
// fewer registers per call; a bus whose registers live in the loop's own
// variables runs them in place, where the registers stay.
template <class Bus, void (*F)(const Bus &)>
C02_OUT_OF_LINE void out_of_line(const Bus &bus) {
    F(bus);
}

template <class Bus, void (*F)(const Bus &)>
C02_ALWAYS_INLINE void rare(const Bus &bus) {
    if constexpr (Bus::apart)
        out_of_line<Bus, F>(bus);
    else
        F(bus);
}

// BRK saves the address after its signature byte.
template <class Bus>
C02_ALWAYS_INLINE void brk(const Bus &bus) {
    auto &r = bus.regs();
    r.pc = static_cast<uint16_t>(r.pc + 2);
    enter<c02_entry::brk>(bus, C02_VECTOR_IRQ);
}

// P as PHP pushes it. Bits 4 and 5 of a pushed P read 1, as on the chip,
// whatever the register holds: software tells BRK from IRQ by bit 4 of the
// pushed byte, and PHP/PLA flag checks expect both bits set.
template <class R>
C02_ALWAYS_INLINE uint8_t pushed_p(const R &r) { return c02_p_of(r) | C02_FLAG_B | C02_FLAG_U; }

// ---- Instruction steps ------------------------------------------------------

// PC past the instruction, then its cycles: before any operand access.
template <uint8_t Op, class Bus>
C02_ALWAYS_INLINE void begin(const Bus &bus) {
    auto &r = bus.regs();
    r.pc = static_cast<uint16_t>(r.pc + c02_instruction_length(Op));
    bus.tick(c02_cycles[Op]);
}

// Address of operand byte N (1 or 2) of the instruction PC has just passed.
// Taken afresh from PC at each read: nothing on the bus moves PC within an
// instruction, and with no address carried across the bus calls the
// function-pointer bus needs fewer saved registers per instruction.
template <uint8_t Op, int N, class R>
C02_ALWAYS_INLINE uint16_t operand_at(const R &r) {
    return static_cast<uint16_t>(r.pc - c02_instruction_length(Op) + N);
}

// Operand byte N, from the bus's bytes in place or read at its address.
template <uint8_t Op, int N, class Bus>
C02_ALWAYS_INLINE uint8_t operand_byte(const Bus &bus) {
    if constexpr (Bus::fetched) return bus.code(N);
    else return bus.rd(operand_at<Op, N>(bus.regs()));
}

// The two operand bytes as a little-endian word.
template <uint8_t Op, class Bus>
C02_ALWAYS_INLINE uint16_t operand_word(const Bus &bus) {
    auto &r = bus.regs();
    if constexpr (Bus::fetched) return static_cast<uint16_t>(bus.code(1) | (bus.code(2) << 8));
    if constexpr (Bus::words) return bus.rd_word(operand_at<Op, 1>(r));
    const uint8_t lo = operand_byte<Op, 1>(bus);
    if constexpr (Bus::parks) {
        Bus::held = lo;
        const uint8_t hi = bus.rd(operand_at<Op, 2>(r));
        return static_cast<uint16_t>(Bus::held | (hi << 8));
    } else {
        const uint8_t hi = bus.rd(operand_at<Op, 2>(r));
        return static_cast<uint16_t>(lo | (hi << 8));
    }
}

constexpr unsigned IO_SPACE_TOP = 0xC;  // $C000-$CFFF: the I/O page and the slot space

// The read the part's extra cycle makes at the address before the carry,
// when the indexing of base carries into the next page.
template <class Bus>
C02_ALWAYS_INLINE void uncarried_read(const Bus &bus, uint16_t base, uint8_t index) {
    const unsigned low = (base & 0xFFu) + index;
    if (low >> 8) bus.rd(static_cast<uint16_t>((base & 0xFF00u) | (low & 0xFFu)));
}

// base + index, the indexing of abs,X, abs,Y and (zp),Y. A carry into the
// next page costs the opcode its extra cycle where it pays one, added with
// no branch. Where the carry is made and the address before it lies in the
// I/O or slot space, that address is read first, as the part's extra cycle
// does, for the soft switch there to see; the one test on the hot path is
// of the base's top four bits.
template <uint8_t Op, class Bus>
C02_ALWAYS_INLINE uint16_t indexed(const Bus &bus, uint16_t base, uint8_t index) {
    constexpr bool pays = (c02_cycle_extras(Op) & C02_EXTRA_PAGE) != 0;
    if constexpr (pays) bus.tick(((base & 0xFFu) + index) >> 8);
    if (C02_UNLIKELY((base >> 12) == IO_SPACE_TOP)) uncarried_read(bus, base, index);
    return static_cast<uint16_t>(base + index);
}

// The operand fetch of the opcode's mode, after begin: the same reads as ea.
template <uint8_t Op, class Bus>
C02_ALWAYS_INLINE uint16_t address_of(const Bus &bus) {
    auto &r = bus.regs();
    constexpr int Mode = c02_disasm_amlut[Op];
    if constexpr (Mode == C02_AM_IMM) {
        return operand_at<Op, 1>(r);
    } else if constexpr (Mode == C02_AM_ABS) {
        return operand_word<Op>(bus);
    } else if constexpr (Mode == C02_AM_ABX) {
        return indexed<Op>(bus, operand_word<Op>(bus), r.x);
    } else if constexpr (Mode == C02_AM_ABY) {
        return indexed<Op>(bus, operand_word<Op>(bus), r.y);
    } else if constexpr (Mode == C02_AM_IND) {
        return word(bus, operand_word<Op>(bus));
    } else if constexpr (Mode == C02_AM_IAX) {
        return word(bus, static_cast<uint16_t>(operand_word<Op>(bus) + r.x));
    } else if constexpr (Mode == C02_AM_ZP) {
        return operand_byte<Op, 1>(bus);
    } else if constexpr (Mode == C02_AM_ZPX) {
        return static_cast<uint8_t>(operand_byte<Op, 1>(bus) + r.x);
    } else if constexpr (Mode == C02_AM_ZPY) {
        return static_cast<uint8_t>(operand_byte<Op, 1>(bus) + r.y);
    } else if constexpr (Mode == C02_AM_IZP) {
        return zp_word(bus, operand_byte<Op, 1>(bus));
    } else if constexpr (Mode == C02_AM_IZX) {
        return zp_word(bus, static_cast<uint8_t>(operand_byte<Op, 1>(bus) + r.x));
    } else if constexpr (Mode == C02_AM_IZY) {
        return indexed<Op>(bus, zp_word(bus, operand_byte<Op, 1>(bus)), r.y);
    } else {
        static_assert(Mode >= C02_AM_IMM && Mode <= C02_AM_IZY, "no effective address");
        return 0;
    }
}

// begin, then the operand fetch (with a page crossing's cycle).
template <uint8_t Op, class Bus>
C02_ALWAYS_INLINE uint16_t ea_of(const Bus &bus) {
    begin<Op>(bus);
    return address_of<Op>(bus);
}

// ea_of, then the data read.
template <uint8_t Op, class Bus>
C02_ALWAYS_INLINE uint8_t m_of(const Bus &bus) {
    return rd_data<c02_disasm_amlut[Op]>(bus, ea_of<Op>(bus));
}

// ADC and SBC: with D set the part takes one cycle more, after its read of
// the operand, where the decimal adjustment is made; the binary path, the
// common one, pays nothing for it.
template <uint8_t Op, class Bus>
C02_ALWAYS_INLINE void adc(const Bus &bus) {
    auto &r = bus.regs();
    static_assert((c02_cycle_extras(Op) & C02_EXTRA_DECIMAL) != 0, "ADC pays the decimal cycle");
    const uint8_t m = m_of<Op>(bus);
    if (C02_UNLIKELY(r.p & C02_FLAG_D)) {
        bus.tick(1);
        alu_adc_decimal(r, m);
    } else {
        alu_add(r, m);
    }
}

template <uint8_t Op, class Bus>
C02_ALWAYS_INLINE void sbc(const Bus &bus) {
    auto &r = bus.regs();
    static_assert((c02_cycle_extras(Op) & C02_EXTRA_DECIMAL) != 0, "SBC pays the decimal cycle");
    const uint8_t m = m_of<Op>(bus);
    if (C02_UNLIKELY(r.p & C02_FLAG_D)) {
        bus.tick(1);
        alu_sbc_decimal(r, m);
    } else {
        alu_add(r, static_cast<uint8_t>(~m));
    }
}

// Stores register Reg, read once the address is known.
template <uint8_t Op, c02_reg Reg, class Bus>
C02_ALWAYS_INLINE void store(const Bus &bus) {
    const uint16_t addr = ea_of<Op>(bus);
    auto &r = bus.regs();
    constexpr int Mode = c02_disasm_amlut[Op];
    if constexpr (Reg == c02_reg::a) wr_data<Mode>(bus, addr, r.a);
    else if constexpr (Reg == c02_reg::x) wr_data<Mode>(bus, addr, r.x);
    else wr_data<Mode>(bus, addr, r.y);
}

template <uint8_t Op, class Bus>
C02_ALWAYS_INLINE void stz(const Bus &bus) {
    wr_data<c02_disasm_amlut[Op]>(bus, ea_of<Op>(bus), 0);
}

// Read-modify-write on memory: read, read the same address again (the
// cycle in which the chip modifies the byte), then write. The result comes
// from the first read. Soft switches see both reads: INC $C083 enables
// language-card writing as two reads of $C083 do. The flags are set before
// the second read (the bus never sees P); the pointer bus parks the result
// over it.
template <uint8_t Op, uint8_t (*F)(uint8_t &, uint8_t), class Bus>
C02_ALWAYS_INLINE void rmw_here(const Bus &bus) {
    auto &r = bus.regs();
    const uint16_t addr = ea_of<Op>(bus);
    constexpr int Mode = c02_disasm_amlut[Op];
    uint8_t v = set_nz(r, F(r.p, rd_data<Mode>(bus, addr)));
    if constexpr (Bus::parks) {
        Bus::held = v;
        bus.rd(addr);
        v = Bus::held;
    } else {
        rd_data<Mode>(bus, addr);
    }
    wr_data<Mode>(bus, addr, v);
}

// The absolute forms, rarer and heavier, run out of line so that the
// instruction loop as a whole needs fewer saved registers.
template <uint8_t Op, uint8_t (*F)(uint8_t &, uint8_t), class Bus>
C02_ALWAYS_INLINE void rmw(const Bus &bus) {
    constexpr int mode = c02_disasm_amlut[Op];
    if constexpr (mode == C02_AM_ABS || mode == C02_AM_ABX)
        rare<Bus, rmw_here<Op, F, Bus>>(bus);
    else
        rmw_here<Op, F>(bus);
}

// TSB and TRB read their byte twice: Z from the first read, the write from
// the second.
template <uint8_t Op, class Bus>
C02_ALWAYS_INLINE void tsb(const Bus &bus) {
    auto &r = bus.regs();
    const uint16_t addr = ea_of<Op>(bus);
    set_z(r, !(r.a & bus.rd(addr)));
    const uint8_t second = bus.rd(addr);
    bus.wr(addr, second | r.a);
}

template <uint8_t Op, class Bus>
C02_ALWAYS_INLINE void trb(const Bus &bus) {
    auto &r = bus.regs();
    const uint16_t addr = ea_of<Op>(bus);
    set_z(r, !(r.a & bus.rd(addr)));
    const uint8_t second = bus.rd(addr);
    bus.wr(addr, static_cast<uint8_t>(second & ~r.a));
}

// The taken branch: a conditional branch pays 1 cycle before the offset
// read (BRA has it in its 3), each pays 1 more into another page. Charge is
// false where the caller has already added that 1 with the opcode's cycles.
// The offset is the instruction's last byte, byte Last of Op.
template <uint8_t Op, bool Charge, class Bus>
C02_ALWAYS_INLINE void take(const Bus &bus) {
    auto &r = bus.regs();
    if (Charge) bus.tick(1);
    constexpr int Last = c02_instruction_length(Op) - 1;
    const uint16_t target = static_cast<uint16_t>(r.pc + sext(operand_byte<Op, Last>(bus)));
    if ((target ^ r.pc) & 0xFF00) bus.tick(1);
    r.pc = target;
}

// Branch on (P & Mask) being set (Set) or clear; Mask 0 is BRA. An untaken
// branch never reads its offset. The condition is known before any access,
// so a taken branch adds its opcode's cycles and the extra one together.
template <uint8_t Op, uint8_t Mask, bool Set, class Bus>
C02_ALWAYS_INLINE void branch(const Bus &bus) {
    auto &r = bus.regs();
    r.pc = static_cast<uint16_t>(r.pc + c02_instruction_length(Op));
    if (flag_on<Mask>(r) != Set) {
        bus.tick(c02_cycles[Op]);
        return;
    }
    bus.tick(c02_cycles[Op] + (Mask != 0 ? 1u : 0u));
    take<Op, false>(bus);
}

// The bit number of RMB, SMB, BBR and BBS sits in opcode bits 4-6; the
// instruction reads its opcode again to learn it.
template <uint8_t Op, class Bus>
C02_ALWAYS_INLINE uint8_t opcode_again(const Bus &bus) {
    if constexpr (Bus::fetched) return bus.code(0);
    else return bus.rd(operand_at<Op, 0>(bus.regs()));
}
C02_ALWAYS_INLINE uint8_t bit_of(uint8_t opcode) { return static_cast<uint8_t>(1u << ((opcode & 0x70) >> 4)); }

// BBRn / BBSn zp,rel: zero-page byte, the byte it names, the opcode again,
// and the offset only if the branch is taken.
template <uint8_t Op, class Bus>
C02_ALWAYS_INLINE void bbx(const Bus &bus) {
    begin<Op>(bus);
    const uint8_t v = bus.rd(operand_byte<Op, 1>(bus));
    const uint8_t bit = bit_of(opcode_again<Op>(bus));
    constexpr bool on_set = (Op & 0x80) != 0;
    if (((v & bit) != 0) != on_set) return;
    take<Op, true>(bus);
}

// RMBn / SMBn zp: zero-page byte, the byte it names, the opcode again, then
// the one write.
template <uint8_t Op, class Bus>
C02_ALWAYS_INLINE void mbx(const Bus &bus) {
    const uint16_t addr = ea_of<Op>(bus);
    uint8_t v = bus.rd(addr);
    if constexpr (Bus::parks) Bus::held = v;
    const uint8_t bit = bit_of(opcode_again<Op>(bus));
    if constexpr (Bus::parks) v = Bus::held;
    bus.wr(addr, static_cast<uint8_t>((Op & 0x80) ? (v | bit) : (v & ~bit)));
}

// JMP (abs) and JMP (abs,X): four reads, out of line like the other rare
// heavy forms.
template <uint8_t Op, class Bus>
C02_ALWAYS_INLINE void jmp_indirect(const Bus &bus) {
    auto &r = bus.regs();
    r.pc = ea_of<Op>(bus);
}

// JSR pushes the address of its own last byte, high byte first.
template <uint8_t Op, class Bus>
C02_ALWAYS_INLINE void jsr(const Bus &bus) {
    auto &r = bus.regs();
    const uint16_t target = ea_of<Op>(bus);
    push(bus, static_cast<uint8_t>(static_cast<uint16_t>(r.pc - 1) >> 8));
    push(bus, static_cast<uint8_t>(r.pc - 1));
    r.pc = target;
}

template <uint8_t Op, class Bus>
C02_ALWAYS_INLINE void rts(const Bus &bus) {
    auto &r = bus.regs();
    begin<Op>(bus);
    const uint8_t lo = pull(bus);
    const uint8_t hi = pull(bus);
    r.pc = static_cast<uint16_t>((lo | (hi << 8)) + 1);
}

template <uint8_t Op, class Bus>
C02_ALWAYS_INLINE void rti(const Bus &bus) {
    auto &r = bus.regs();
    begin<Op>(bus);
    c02_set_p(r, pull(bus));
    const uint8_t lo = pull(bus);
    const uint8_t hi = pull(bus);
    r.pc = static_cast<uint16_t>(lo | (hi << 8));
}

}  // namespace c02_detail

// One instruction at PC on the bus Bus.
template <class Bus>
C02_ALWAYS_INLINE void c02_step(const Bus &bus) {
    auto &r = bus.regs();
    using namespace c02_detail;
    uint8_t opcode;
    if constexpr (Bus::fetched) opcode = bus.code(0);
    else opcode = bus.rd(r.pc);
    switch (opcode) {
    // $00 BRK
    case 0x00: bus.tick(c02_cycles[0x00]); rare<Bus, brk<Bus>>(bus); return;
    // $01 ORA (zp,X)
    case 0x01: alu_ora(r, m_of<0x01>(bus)); return;
    // $02 (undefined)
    case 0x02: begin<0x02>(bus); return;
    // $03 (undefined)
    case 0x03: begin<0x03>(bus); return;
    // $04 TSB zp
    case 0x04: rare<Bus, tsb<0x04, Bus>>(bus); return;
    // $05 ORA zp
    case 0x05: alu_ora(r, m_of<0x05>(bus)); return;
    // $06 ASL zp
    case 0x06: rmw<0x06, alu_asl>(bus); return;
    // $07 RMB0 zp
    case 0x07: rare<Bus, mbx<0x07, Bus>>(bus); return;
    // $08 PHP
    case 0x08: begin<0x08>(bus); push(bus, pushed_p(r)); return;
    // $09 ORA #
    case 0x09: alu_ora(r, m_of<0x09>(bus)); return;
    // $0A ASL A
    case 0x0A: begin<0x0A>(bus); r.a = set_nz(r, alu_asl(r.p, r.a)); return;
    // $0B (undefined)
    case 0x0B: begin<0x0B>(bus); return;
    // $0C TSB abs
    case 0x0C: rare<Bus, tsb<0x0C, Bus>>(bus); return;
    // $0D ORA abs
    case 0x0D: alu_ora(r, m_of<0x0D>(bus)); return;
    // $0E ASL abs
    case 0x0E: rmw<0x0E, alu_asl>(bus); return;
    // $0F BBR0 zp,rel
    case 0x0F: rare<Bus, bbx<0x0F, Bus>>(bus); return;
    // $10 BPL
    case 0x10: branch<0x10, C02_FLAG_N, false>(bus); return;
    // $11 ORA (zp),Y
    case 0x11: alu_ora(r, m_of<0x11>(bus)); return;
    // $12 ORA (zp)
    case 0x12: alu_ora(r, m_of<0x12>(bus)); return;
    // $13 (undefined)
    case 0x13: begin<0x13>(bus); return;
    // $14 TRB zp
    case 0x14: rare<Bus, trb<0x14, Bus>>(bus); return;
    // $15 ORA zp,X
    case 0x15: alu_ora(r, m_of<0x15>(bus)); return;
    // $16 ASL zp,X
    case 0x16: rmw<0x16, alu_asl>(bus); return;
    // $17 RMB1 zp
    case 0x17: rare<Bus, mbx<0x17, Bus>>(bus); return;
    // $18 CLC
    case 0x18: begin<0x18>(bus); r.p &= uint8_t(~C02_FLAG_C); return;
    // $19 ORA abs,Y
    case 0x19: alu_ora(r, m_of<0x19>(bus)); return;
    // $1A INC A
    case 0x1A: begin<0x1A>(bus); r.a = set_nz(r, alu_inc(r.p, r.a)); return;
    // $1B (undefined)
    case 0x1B: begin<0x1B>(bus); return;
    // $1C TRB abs
    case 0x1C: rare<Bus, trb<0x1C, Bus>>(bus); return;
    // $1D ORA abs,X
    case 0x1D: alu_ora(r, m_of<0x1D>(bus)); return;
    // $1E ASL abs,X
    case 0x1E: rmw<0x1E, alu_asl>(bus); return;
    // $1F BBR1 zp,rel
    case 0x1F: rare<Bus, bbx<0x1F, Bus>>(bus); return;
    // $20 JSR abs
    case 0x20: jsr<0x20>(bus); return;
    // $21 AND (zp,X)
    case 0x21: alu_and(r, m_of<0x21>(bus)); return;
    // $22 (undefined)
    case 0x22: begin<0x22>(bus); return;
    // $23 (undefined)
    case 0x23: begin<0x23>(bus); return;
    // $24 BIT zp
    case 0x24: alu_bit(r, m_of<0x24>(bus), 1); return;
    // $25 AND zp
    case 0x25: alu_and(r, m_of<0x25>(bus)); return;
    // $26 ROL zp
    case 0x26: rmw<0x26, alu_rol>(bus); return;
    // $27 RMB2 zp
    case 0x27: rare<Bus, mbx<0x27, Bus>>(bus); return;
    // $28 PLP
    case 0x28: begin<0x28>(bus); c02_set_p(r, pull(bus)); return;
    // $29 AND #
    case 0x29: alu_and(r, m_of<0x29>(bus)); return;
    // $2A ROL A
    case 0x2A: begin<0x2A>(bus); r.a = set_nz(r, alu_rol(r.p, r.a)); return;
    // $2B (undefined)
    case 0x2B: begin<0x2B>(bus); return;
    // $2C BIT abs
    case 0x2C: alu_bit(r, m_of<0x2C>(bus), 1); return;
    // $2D AND abs
    case 0x2D: alu_and(r, m_of<0x2D>(bus)); return;
    // $2E ROL abs
    case 0x2E: rmw<0x2E, alu_rol>(bus); return;
    // $2F BBR2 zp,rel
    case 0x2F: rare<Bus, bbx<0x2F, Bus>>(bus); return;
    // $30 BMI
    case 0x30: branch<0x30, C02_FLAG_N, true>(bus); return;
    // $31 AND (zp),Y
    case 0x31: alu_and(r, m_of<0x31>(bus)); return;
    // $32 AND (zp)
    case 0x32: alu_and(r, m_of<0x32>(bus)); return;
    // $33 (undefined)
    case 0x33: begin<0x33>(bus); return;
    // $34 BIT zp,X
    case 0x34: alu_bit(r, m_of<0x34>(bus), 1); return;
    // $35 AND zp,X
    case 0x35: alu_and(r, m_of<0x35>(bus)); return;
    // $36 ROL zp,X
    case 0x36: rmw<0x36, alu_rol>(bus); return;
    // $37 RMB3 zp
    case 0x37: rare<Bus, mbx<0x37, Bus>>(bus); return;
    // $38 SEC
    case 0x38: begin<0x38>(bus); r.p |= C02_FLAG_C; return;
    // $39 AND abs,Y
    case 0x39: alu_and(r, m_of<0x39>(bus)); return;
    // $3A DEC A
    case 0x3A: begin<0x3A>(bus); r.a = set_nz(r, alu_dec(r.p, r.a)); return;
    // $3B (undefined)
    case 0x3B: begin<0x3B>(bus); return;
    // $3C BIT abs,X
    case 0x3C: alu_bit(r, m_of<0x3C>(bus), 1); return;
    // $3D AND abs,X
    case 0x3D: alu_and(r, m_of<0x3D>(bus)); return;
    // $3E ROL abs,X
    case 0x3E: rmw<0x3E, alu_rol>(bus); return;
    // $3F BBR3 zp,rel
    case 0x3F: rare<Bus, bbx<0x3F, Bus>>(bus); return;
    // $40 RTI
    case 0x40: rare<Bus, rti<0x40, Bus>>(bus); return;
    // $41 EOR (zp,X)
    case 0x41: alu_eor(r, m_of<0x41>(bus)); return;
    // $42 (undefined)
    case 0x42: begin<0x42>(bus); return;
    // $43 (undefined)
    case 0x43: begin<0x43>(bus); return;
    // $44 (undefined)
    case 0x44: begin<0x44>(bus); return;
    // $45 EOR zp
    case 0x45: alu_eor(r, m_of<0x45>(bus)); return;
    // $46 LSR zp
    case 0x46: rmw<0x46, alu_lsr>(bus); return;
    // $47 RMB4 zp
    case 0x47: rare<Bus, mbx<0x47, Bus>>(bus); return;
    // $48 PHA
    case 0x48: begin<0x48>(bus); push(bus, r.a); return;
    // $49 EOR #
    case 0x49: alu_eor(r, m_of<0x49>(bus)); return;
    // $4A LSR A
    case 0x4A: begin<0x4A>(bus); r.a = set_nz(r, alu_lsr(r.p, r.a)); return;
    // $4B (undefined)
    case 0x4B: begin<0x4B>(bus); return;
    // $4C JMP abs
    case 0x4C: r.pc = ea_of<0x4C>(bus); return;
    // $4D EOR abs
    case 0x4D: alu_eor(r, m_of<0x4D>(bus)); return;
    // $4E LSR abs
    case 0x4E: rmw<0x4E, alu_lsr>(bus); return;
    // $4F BBR4 zp,rel
    case 0x4F: rare<Bus, bbx<0x4F, Bus>>(bus); return;
    // $50 BVC
    case 0x50: branch<0x50, C02_FLAG_V, false>(bus); return;
    // $51 EOR (zp),Y
    case 0x51: alu_eor(r, m_of<0x51>(bus)); return;
    // $52 EOR (zp)
    case 0x52: alu_eor(r, m_of<0x52>(bus)); return;
    // $53 (undefined)
    case 0x53: begin<0x53>(bus); return;
    // $54 (undefined)
    case 0x54: begin<0x54>(bus); return;
    // $55 EOR zp,X
    case 0x55: alu_eor(r, m_of<0x55>(bus)); return;
    // $56 LSR zp,X
    case 0x56: rmw<0x56, alu_lsr>(bus); return;
    // $57 RMB5 zp
    case 0x57: rare<Bus, mbx<0x57, Bus>>(bus); return;
    // $58 CLI
    case 0x58: begin<0x58>(bus); r.p &= uint8_t(~C02_FLAG_I); return;
    // $59 EOR abs,Y
    case 0x59: alu_eor(r, m_of<0x59>(bus)); return;
    // $5A PHY
    case 0x5A: begin<0x5A>(bus); push(bus, r.y); return;
    // $5B (undefined)
    case 0x5B: begin<0x5B>(bus); return;
    // $5C (undefined)
    case 0x5C: begin<0x5C>(bus); return;
    // $5D EOR abs,X
    case 0x5D: alu_eor(r, m_of<0x5D>(bus)); return;
    // $5E LSR abs,X
    case 0x5E: rmw<0x5E, alu_lsr>(bus); return;
    // $5F BBR5 zp,rel
    case 0x5F: rare<Bus, bbx<0x5F, Bus>>(bus); return;
    // $60 RTS
    case 0x60: rts<0x60>(bus); return;
    // $61 ADC (zp,X)
    case 0x61: adc<0x61>(bus); return;
    // $62 (undefined)
    case 0x62: begin<0x62>(bus); return;
    // $63 (undefined)
    case 0x63: begin<0x63>(bus); return;
    // $64 STZ zp
    case 0x64: stz<0x64>(bus); return;
    // $65 ADC zp
    case 0x65: adc<0x65>(bus); return;
    // $66 ROR zp
    case 0x66: rmw<0x66, alu_ror>(bus); return;
    // $67 RMB6 zp
    case 0x67: rare<Bus, mbx<0x67, Bus>>(bus); return;
    // $68 PLA
    case 0x68: begin<0x68>(bus); r.a = set_nz(r, pull(bus)); return;
    // $69 ADC #
    case 0x69: adc<0x69>(bus); return;
    // $6A ROR A
    case 0x6A: begin<0x6A>(bus); r.a = set_nz(r, alu_ror(r.p, r.a)); return;
    // $6B (undefined)
    case 0x6B: begin<0x6B>(bus); return;
    // $6C JMP (abs)
    case 0x6C: rare<Bus, jmp_indirect<0x6C, Bus>>(bus); return;
    // $6D ADC abs
    case 0x6D: adc<0x6D>(bus); return;
    // $6E ROR abs
    case 0x6E: rmw<0x6E, alu_ror>(bus); return;
    // $6F BBR6 zp,rel
    case 0x6F: rare<Bus, bbx<0x6F, Bus>>(bus); return;
    // $70 BVS
    case 0x70: branch<0x70, C02_FLAG_V, true>(bus); return;
    // $71 ADC (zp),Y
    case 0x71: adc<0x71>(bus); return;
    // $72 ADC (zp)
    case 0x72: adc<0x72>(bus); return;
    // $73 (undefined)
    case 0x73: begin<0x73>(bus); return;
    // $74 STZ zp,X
    case 0x74: stz<0x74>(bus); return;
    // $75 ADC zp,X
    case 0x75: adc<0x75>(bus); return;
    // $76 ROR zp,X
    case 0x76: rmw<0x76, alu_ror>(bus); return;
    // $77 RMB7 zp
    case 0x77: rare<Bus, mbx<0x77, Bus>>(bus); return;
    // $78 SEI
    case 0x78: begin<0x78>(bus); r.p |= C02_FLAG_I; return;
    // $79 ADC abs,Y
    case 0x79: adc<0x79>(bus); return;
    // $7A PLY
    case 0x7A: begin<0x7A>(bus); r.y = set_nz(r, pull(bus)); return;
    // $7B (undefined)
    case 0x7B: begin<0x7B>(bus); return;
    // $7C JMP (abs,X)
    case 0x7C: rare<Bus, jmp_indirect<0x7C, Bus>>(bus); return;
    // $7D ADC abs,X
    case 0x7D: adc<0x7D>(bus); return;
    // $7E ROR abs,X
    case 0x7E: rmw<0x7E, alu_ror>(bus); return;
    // $7F BBR7 zp,rel
    case 0x7F: rare<Bus, bbx<0x7F, Bus>>(bus); return;
    // $80 BRA
    case 0x80: branch<0x80, 0, false>(bus); return;
    // $81 STA (zp,X)
    case 0x81: store<0x81, c02_reg::a>(bus); return;
    // $82 (undefined)
    case 0x82: begin<0x82>(bus); return;
    // $83 (undefined)
    case 0x83: begin<0x83>(bus); return;
    // $84 STY zp
    case 0x84: store<0x84, c02_reg::y>(bus); return;
    // $85 STA zp
    case 0x85: store<0x85, c02_reg::a>(bus); return;
    // $86 STX zp
    case 0x86: store<0x86, c02_reg::x>(bus); return;
    // $87 SMB0 zp
    case 0x87: rare<Bus, mbx<0x87, Bus>>(bus); return;
    // $88 DEY
    case 0x88: begin<0x88>(bus); r.y = set_nz(r, uint8_t(r.y - 1)); return;
    // $89 BIT #
    case 0x89: alu_bit(r, m_of<0x89>(bus), 0); return;
    // $8A TXA
    case 0x8A: begin<0x8A>(bus); r.a = set_nz(r, r.x); return;
    // $8B (undefined)
    case 0x8B: begin<0x8B>(bus); return;
    // $8C STY abs
    case 0x8C: store<0x8C, c02_reg::y>(bus); return;
    // $8D STA abs
    case 0x8D: store<0x8D, c02_reg::a>(bus); return;
    // $8E STX abs
    case 0x8E: store<0x8E, c02_reg::x>(bus); return;
    // $8F BBS0 zp,rel
    case 0x8F: rare<Bus, bbx<0x8F, Bus>>(bus); return;
    // $90 BCC
    case 0x90: branch<0x90, C02_FLAG_C, false>(bus); return;
    // $91 STA (zp),Y
    case 0x91: store<0x91, c02_reg::a>(bus); return;
    // $92 STA (zp)
    case 0x92: store<0x92, c02_reg::a>(bus); return;
    // $93 (undefined)
    case 0x93: begin<0x93>(bus); return;
    // $94 STY zp,X
    case 0x94: store<0x94, c02_reg::y>(bus); return;
    // $95 STA zp,X
    case 0x95: store<0x95, c02_reg::a>(bus); return;
    // $96 STX zp,Y
    case 0x96: store<0x96, c02_reg::x>(bus); return;
    // $97 SMB1 zp
    case 0x97: rare<Bus, mbx<0x97, Bus>>(bus); return;
    // $98 TYA
    case 0x98: begin<0x98>(bus); r.a = set_nz(r, r.y); return;
    // $99 STA abs,Y
    case 0x99: store<0x99, c02_reg::a>(bus); return;
    // $9A TXS
    case 0x9A: begin<0x9A>(bus); r.s = r.x; return;
    // $9B (undefined)
    case 0x9B: begin<0x9B>(bus); return;
    // $9C STZ abs
    case 0x9C: stz<0x9C>(bus); return;
    // $9D STA abs,X
    case 0x9D: store<0x9D, c02_reg::a>(bus); return;
    // $9E STZ abs,X
    case 0x9E: stz<0x9E>(bus); return;
    // $9F BBS1 zp,rel
    case 0x9F: rare<Bus, bbx<0x9F, Bus>>(bus); return;
    // $A0 LDY #
    case 0xA0: r.y = set_nz(r, m_of<0xA0>(bus)); return;
    // $A1 LDA (zp,X)
    case 0xA1: r.a = set_nz(r, m_of<0xA1>(bus)); return;
    // $A2 LDX #
    case 0xA2: r.x = set_nz(r, m_of<0xA2>(bus)); return;
    // $A3 (undefined)
    case 0xA3: begin<0xA3>(bus); return;
    // $A4 LDY zp
    case 0xA4: r.y = set_nz(r, m_of<0xA4>(bus)); return;
    // $A5 LDA zp
    case 0xA5: r.a = set_nz(r, m_of<0xA5>(bus)); return;
    // $A6 LDX zp
    case 0xA6: r.x = set_nz(r, m_of<0xA6>(bus)); return;
    // $A7 SMB2 zp
    case 0xA7: rare<Bus, mbx<0xA7, Bus>>(bus); return;
    // $A8 TAY
    case 0xA8: begin<0xA8>(bus); r.y = set_nz(r, r.a); return;
    // $A9 LDA #
    case 0xA9: r.a = set_nz(r, m_of<0xA9>(bus)); return;
    // $AA TAX
    case 0xAA: begin<0xAA>(bus); r.x = set_nz(r, r.a); return;
    // $AB (undefined)
    case 0xAB: begin<0xAB>(bus); return;
    // $AC LDY abs
    case 0xAC: r.y = set_nz(r, m_of<0xAC>(bus)); return;
    // $AD LDA abs
    case 0xAD: r.a = set_nz(r, m_of<0xAD>(bus)); return;
    // $AE LDX abs
    case 0xAE: r.x = set_nz(r, m_of<0xAE>(bus)); return;
    // $AF BBS2 zp,rel
    case 0xAF: rare<Bus, bbx<0xAF, Bus>>(bus); return;
    // $B0 BCS
    case 0xB0: branch<0xB0, C02_FLAG_C, true>(bus); return;
    // $B1 LDA (zp),Y
    case 0xB1: r.a = set_nz(r, m_of<0xB1>(bus)); return;
    // $B2 LDA (zp)
    case 0xB2: r.a = set_nz(r, m_of<0xB2>(bus)); return;
    // $B3 (undefined)
    case 0xB3: begin<0xB3>(bus); return;
    // $B4 LDY zp,X
    case 0xB4: r.y = set_nz(r, m_of<0xB4>(bus)); return;
    // $B5 LDA zp,X
    case 0xB5: r.a = set_nz(r, m_of<0xB5>(bus)); return;
    // $B6 LDX zp,Y
    case 0xB6: r.x = set_nz(r, m_of<0xB6>(bus)); return;
    // $B7 SMB3 zp
    case 0xB7: rare<Bus, mbx<0xB7, Bus>>(bus); return;
    // $B8 CLV
    case 0xB8: begin<0xB8>(bus); r.p &= uint8_t(~C02_FLAG_V); return;
    // $B9 LDA abs,Y
    case 0xB9: r.a = set_nz(r, m_of<0xB9>(bus)); return;
    // $BA TSX
    case 0xBA: begin<0xBA>(bus); r.x = set_nz(r, r.s); return;
    // $BB (undefined)
    case 0xBB: begin<0xBB>(bus); return;
    // $BC LDY abs,X
    case 0xBC: r.y = set_nz(r, m_of<0xBC>(bus)); return;
    // $BD LDA abs,X
    case 0xBD: r.a = set_nz(r, m_of<0xBD>(bus)); return;
    // $BE LDX abs,Y
    case 0xBE: r.x = set_nz(r, m_of<0xBE>(bus)); return;
    // $BF BBS3 zp,rel
    case 0xBF: rare<Bus, bbx<0xBF, Bus>>(bus); return;
    // $C0 CPY #
    case 0xC0: alu_cmp(r, r.y, m_of<0xC0>(bus)); return;
    // $C1 CMP (zp,X)
    case 0xC1: alu_cmp(r, r.a, m_of<0xC1>(bus)); return;
    // $C2 (undefined)
    case 0xC2: begin<0xC2>(bus); return;
    // $C3 (undefined)
    case 0xC3: begin<0xC3>(bus); return;
    // $C4 CPY zp
    case 0xC4: alu_cmp(r, r.y, m_of<0xC4>(bus)); return;
    // $C5 CMP zp
    case 0xC5: alu_cmp(r, r.a, m_of<0xC5>(bus)); return;
    // $C6 DEC zp
    case 0xC6: rmw<0xC6, alu_dec>(bus); return;
    // $C7 SMB4 zp
    case 0xC7: rare<Bus, mbx<0xC7, Bus>>(bus); return;
    // $C8 INY
    case 0xC8: begin<0xC8>(bus); r.y = set_nz(r, uint8_t(r.y + 1)); return;
    // $C9 CMP #
    case 0xC9: alu_cmp(r, r.a, m_of<0xC9>(bus)); return;
    // $CA DEX
    case 0xCA: begin<0xCA>(bus); r.x = set_nz(r, uint8_t(r.x - 1)); return;
    // $CB WAI
    case 0xCB: bus.tick(c02_cycles[0xCB]); r.p |= C02_FLAG_B; return;
    // $CC CPY abs
    case 0xCC: alu_cmp(r, r.y, m_of<0xCC>(bus)); return;
    // $CD CMP abs
    case 0xCD: alu_cmp(r, r.a, m_of<0xCD>(bus)); return;
    // $CE DEC abs
    case 0xCE: rmw<0xCE, alu_dec>(bus); return;
    // $CF BBS4 zp,rel
    case 0xCF: rare<Bus, bbx<0xCF, Bus>>(bus); return;
    // $D0 BNE
    case 0xD0: branch<0xD0, C02_FLAG_Z, false>(bus); return;
    // $D1 CMP (zp),Y
    case 0xD1: alu_cmp(r, r.a, m_of<0xD1>(bus)); return;
    // $D2 CMP (zp)
    case 0xD2: alu_cmp(r, r.a, m_of<0xD2>(bus)); return;
    // $D3 (undefined)
    case 0xD3: begin<0xD3>(bus); return;
    // $D4 (undefined)
    case 0xD4: begin<0xD4>(bus); return;
    // $D5 CMP zp,X
    case 0xD5: alu_cmp(r, r.a, m_of<0xD5>(bus)); return;
    // $D6 DEC zp,X
    case 0xD6: rmw<0xD6, alu_dec>(bus); return;
    // $D7 SMB5 zp
    case 0xD7: rare<Bus, mbx<0xD7, Bus>>(bus); return;
    // $D8 CLD
    case 0xD8: begin<0xD8>(bus); r.p &= uint8_t(~C02_FLAG_D); return;
    // $D9 CMP abs,Y
    case 0xD9: alu_cmp(r, r.a, m_of<0xD9>(bus)); return;
    // $DA PHX
    case 0xDA: begin<0xDA>(bus); push(bus, r.x); return;
    // $DB STP
    case 0xDB: bus.tick(c02_cycles[0xDB]); return;
    // $DC (undefined)
    case 0xDC: begin<0xDC>(bus); return;
    // $DD CMP abs,X
    case 0xDD: alu_cmp(r, r.a, m_of<0xDD>(bus)); return;
    // $DE DEC abs,X
    case 0xDE: rmw<0xDE, alu_dec>(bus); return;
    // $DF BBS5 zp,rel
    case 0xDF: rare<Bus, bbx<0xDF, Bus>>(bus); return;
    // $E0 CPX #
    case 0xE0: alu_cmp(r, r.x, m_of<0xE0>(bus)); return;
    // $E1 SBC (zp,X)
    case 0xE1: sbc<0xE1>(bus); return;
    // $E2 (undefined)
    case 0xE2: begin<0xE2>(bus); return;
    // $E3 (undefined)
    case 0xE3: begin<0xE3>(bus); return;
    // $E4 CPX zp
    case 0xE4: alu_cmp(r, r.x, m_of<0xE4>(bus)); return;
    // $E5 SBC zp
    case 0xE5: sbc<0xE5>(bus); return;
    // $E6 INC zp
    case 0xE6: rmw<0xE6, alu_inc>(bus); return;
    // $E7 SMB6 zp
    case 0xE7: rare<Bus, mbx<0xE7, Bus>>(bus); return;
    // $E8 INX
    case 0xE8: begin<0xE8>(bus); r.x = set_nz(r, uint8_t(r.x + 1)); return;
    // $E9 SBC #
    case 0xE9: sbc<0xE9>(bus); return;
    // $EA NOP
    case 0xEA: begin<0xEA>(bus); return;
    // $EB (undefined)
    case 0xEB: begin<0xEB>(bus); return;
    // $EC CPX abs
    case 0xEC: alu_cmp(r, r.x, m_of<0xEC>(bus)); return;
    // $ED SBC abs
    case 0xED: sbc<0xED>(bus); return;
    // $EE INC abs
    case 0xEE: rmw<0xEE, alu_inc>(bus); return;
    // $EF BBS6 zp,rel
    case 0xEF: rare<Bus, bbx<0xEF, Bus>>(bus); return;
    // $F0 BEQ
    case 0xF0: branch<0xF0, C02_FLAG_Z, true>(bus); return;
    // $F1 SBC (zp),Y
    case 0xF1: sbc<0xF1>(bus); return;
    // $F2 SBC (zp)
    case 0xF2: sbc<0xF2>(bus); return;
    // $F3 (undefined)
    case 0xF3: begin<0xF3>(bus); return;
    // $F4 (undefined)
    case 0xF4: begin<0xF4>(bus); return;
    // $F5 SBC zp,X
    case 0xF5: sbc<0xF5>(bus); return;
    // $F6 INC zp,X
    case 0xF6: rmw<0xF6, alu_inc>(bus); return;
    // $F7 SMB7 zp
    case 0xF7: rare<Bus, mbx<0xF7, Bus>>(bus); return;
    // $F8 SED
    case 0xF8: begin<0xF8>(bus); r.p |= C02_FLAG_D; return;
    // $F9 SBC abs,Y
    case 0xF9: sbc<0xF9>(bus); return;
    // $FA PLX
    case 0xFA: begin<0xFA>(bus); r.x = set_nz(r, pull(bus)); return;
    // $FB (undefined)
    case 0xFB: begin<0xFB>(bus); return;
    // $FC (undefined)
    case 0xFC: begin<0xFC>(bus); return;
    // $FD SBC abs,X
    case 0xFD: sbc<0xFD>(bus); return;
    // $FE INC abs,X
    case 0xFE: rmw<0xFE, alu_inc>(bus); return;
    // $FF BBS7 zp,rel
    case 0xFF: rare<Bus, bbx<0xFF, Bus>>(bus); return;
    }
}

// c02_exec with the bus fixed at compile time: same accesses, same cycles.
template <c02_peek_fn Peek, c02_poke_fn Poke>
inline void c02_exec_static(int32_t *timing) {
    c02_step(c02_bus_static<Peek, Poke>{timing});
}

#undef C02_ALWAYS_INLINE
#undef C02_OUT_OF_LINE
#undef C02_UNLIKELY
