// a2batch.cpp - the machine's batch: instructions with the bus (a2bus.h)
// compiled into the instruction loop, through page tables built from the
// memory switches.
//
// The page tables give each 256-byte page the memory a read and a write
// reach as the switches stand, or nothing where the access must go through
// the bus's decoding ($C000-$CFFF, language-card RAM while writing is off);
// they are rebuilt when the switches they depend on move. An instruction
// that lies whole in plain memory is fetched in place.
//
// Driven by: the run loop of a2main (a2_mmu_run), which also takes the IRQ
// line (a2_mmu_irq) between batches.
#include <cstdint>

#include "65c02.h"
#include "65c02_core.h"
#include "a2bus.h"
#include "a2iou.h"
#include "a2mmu.h"
#include "a2slots.h"
#include "a2vars.h"

using namespace a2bus;

namespace {

// Page tables for the batch. Each 256-byte page has the memory a read and
// a write reach as the switches stand, or nothing where the access must go
// through the map above: $C000-$CFFF (switches, slot selection) and
// language-card RAM while writing is off. The tables are a cache of the
// switches: they are rebuilt when the switches they depend on differ from
// those they were built for, which is checked as a batch starts and after
// every access that went through the map (only those can move a switch).
constexpr unsigned PAGES = 256;
constexpr unsigned PAGE_SHIFT = 8;
constexpr unsigned PAGE_OFFSET = 0xFF;
constexpr unsigned ZP_PAGES = STACK_END >> PAGE_SHIFT;
constexpr unsigned IO_PAGE = IO_BASE >> PAGE_SHIFT;
constexpr unsigned LC_PAGE = LC_BASE >> PAGE_SHIFT;

// Each entry is the page's memory less the page's own address, as an
// integer, so that an access adds the whole address to it; 0 sends the
// access through the map.
uintptr_t rd_map[PAGES];
uintptr_t wr_map[PAGES];

// The pages an instruction is fetched from in place wherever in the page it
// starts: the page's read entry where the next page reads the same memory
// straight on (the same entry), so that bytes past the page's end are the
// bytes the map gives; 0 where a fetch must look at its offset first.
uintptr_t code_map[PAGES];

inline uintptr_t page_base_(unsigned p, const unsigned char *mem) {
    return mem ? reinterpret_cast<uintptr_t>(mem) - (static_cast<uintptr_t>(p) << PAGE_SHIFT) : 0;
}
unsigned map_key = ~0u;  // no table built yet

unsigned cx_key = ~0u;

// The switches the tables depend on, one bit each: those of memory, and
// those of the slot space with the selected slot.
inline unsigned map_key_() {
    return (A2_80STORE != 0) | (A2_RDAUXRAM != 0) << 1 | (A2_WRAUXRAM != 0) << 2 | (A2_AUXZP != 0) << 3 |
           (A2_PAGE2 != 0) << 4 | (A2_HIRES != 0) << 5 | (A2_RDBSRAM != 0) << 6 | (A2_WRBSRAM != 0) << 7 |
           (A2_RWB2RAM != 0) << 8;
}
inline unsigned cx_key_() {
    return (A2_INTROM != 0) | (A2_SLOT3ROM != 0) << 1 | (A2_INTC8ROM != 0) << 2 |
           static_cast<unsigned>(A2_IOSELECT) << 3 | a2_slot_roms_version << 6;
}

// $C100-$CEFF for reads. A slot page reads fast only while the read would
// change nothing and finds a ROM: its slot is the one selected already and
// holds firmware, or INTCXROM is on (or, for $C3xx under the internal ROM,
// the internal-$C8 flag is set). The expansion space reads fast while it
// shows a ROM; the floating bus and $CFFF's page always go slow.
[[gnu::noinline]] void map_build_cx_() {
    for (unsigned p = SLOT_ROM_BASE >> PAGE_SHIFT; p < XROM_BASE >> PAGE_SHIFT; p++) {
        const unsigned a = p << PAGE_SHIFT;
        if (internal_c3_(static_cast<unsigned short>(a)))
            rd_map[p] = A2_INTC8ROM ? page_base_(p, A2_ROM + (a - IO_BASE)) : 0;
        else if (A2_IOSELECT != static_cast<int>(p & 7))
            rd_map[p] = 0;
        else if (A2_INTROM)
            rd_map[p] = page_base_(p, A2_ROM + (a - IO_BASE));
        else  // a card's I/O page and an empty slot's floating bus always go through the map
            rd_map[p] = A2_SLOT_PAGE[p & 7].read || !slot_firmware_(p & 7)
                            ? 0
                            : page_base_(p, A2_PERIPH_ROM + (a - IO_BASE));
    }
    const int slot = A2_IOSELECT;
    for (unsigned p = XROM_BASE >> PAGE_SHIFT; p < XROM_RELEASE >> PAGE_SHIFT; p++) {
        const unsigned a = p << PAGE_SHIFT;
        if (A2_INTROM || A2_INTC8ROM) rd_map[p] = page_base_(p, A2_ROM + (a - IO_BASE));
        else if (xrom_driven_()) rd_map[p] = page_base_(p, A2_PERIPH_XROM + slot * A2_SLOT_XROM_SIZE + (a - XROM_BASE));
        else rd_map[p] = 0;
    }
}

// The same choices as mmu_read_ and mmu_write_, a page at a time.
[[gnu::noinline]] void map_build_() {
    unsigned char *zp = A2_AUXZP ? A2_AUX : A2_MAIN;
    for (unsigned p = 0; p < ZP_PAGES; p++) rd_map[p] = wr_map[p] = page_base_(p, zp + (p << PAGE_SHIFT));
    for (unsigned p = ZP_PAGES; p < IO_PAGE; p++) {
        const unsigned a = p << PAGE_SHIFT;
        const bool store = store80_(a);
        rd_map[p] = page_base_(p, ((store ? A2_PAGE2 : A2_RDAUXRAM) ? A2_AUX : A2_MAIN) + a);
        wr_map[p] = page_base_(p, ((store ? A2_PAGE2 : A2_WRAUXRAM) ? A2_AUX : A2_MAIN) + a);
    }
    for (unsigned p = IO_PAGE; p < LC_PAGE; p++) rd_map[p] = wr_map[p] = 0;
    unsigned char *bank = bank_ram_();
    for (unsigned p = LC_PAGE; p < PAGES; p++) {
        const unsigned a = p << PAGE_SHIFT;
        unsigned char *ram = bank + lc_index_(a);
        rd_map[p] = page_base_(p, A2_RDBSRAM ? ram : A2_ROM + (a - IO_BASE));
        wr_map[p] = A2_WRBSRAM ? page_base_(p, ram) : 0;
    }
}

[[gnu::noinline]] void code_map_build_() {
    for (unsigned p = 0; p < PAGES - 1; p++) {
        const uintptr_t e = rd_map[p];
        code_map[p] = e == rd_map[p + 1] ? e : 0;
    }
    code_map[PAGES - 1] = 0;  // $FFFF runs on at $0000
}

inline void map_check_() {
    const unsigned k = map_key_();
    bool built = false;
    if (k != map_key) {
        map_key = k;
        map_build_();
        cx_key = ~0u;  // the build cleared the slot space
        built = true;
    }
    const unsigned c = cx_key_();
    if (c != cx_key) {
        cx_key = c;
        map_build_cx_();
        built = true;
    }
    if (built) code_map_build_();
}

[[gnu::noinline]] void map_refresh_() {
    map_stale = false;
    map_check_();
}

// The batch's reads of $C000-$C0FF, by the low byte: the keyboard latch
// and the cards' registers straight to their handlers, the rest through the
// unit's switch decoding. Each records the access as io_read_ does.
using io_read_fn = unsigned char (*)(unsigned short);

unsigned char kbd_read_(unsigned short a) {
    record_(a);
    return a2_iou_kbd_read();
}

unsigned char card_read_(unsigned short a) {
    record_(a);
    return a2_iou_card_read(a);
}

constexpr unsigned SLOT1_IO_LOW = 0x90;  // $C090: slot 1's first register

struct io_read_table {
    io_read_fn fn[PAGES];
    constexpr io_read_table() : fn() {
        for (unsigned i = 0; i < PAGES; i++) fn[i] = i >= SLOT1_IO_LOW ? card_read_ : io_read_;
        fn[SW_KBD_LOW] = kbd_read_;
    }
};
constexpr io_read_table IO_READ{};

// Memory below $C000 comes here only in the case that its page's entry
// would read 0.
[[gnu::noinline]] unsigned char map_slow_read_(unsigned short a) {
    if (a < IO_BASE) return mmu_read_(a);
    const unsigned char v = a < SLOT_ROM_BASE ? IO_READ.fn[a & PAGE_OFFSET](a) : high_read_(a);
    if (map_stale) map_refresh_();
    return v;
}

[[gnu::noinline]] void map_slow_write_(unsigned short a, unsigned char ch) {
    if (a < IO_BASE) {
        mmu_write_(a, ch);
        return;
    }
    high_write_(a, ch);
    if (map_stale) map_refresh_();
}

// The batch's processor state, held in the batch's own variables so that
// the registers and the counter stay in host registers between accesses.
// The globals get them back at the batch's end; A2_CLOCK also before every
// access that leaves the page tables (the I/O page, the disk, the vertical
// blank and the paddles read it), and the registers before the two accesses
// that may call a hook, which may look at them: a read of the keyboard
// latch while a key waits, and the speaker. Nothing in those accesses
// writes the registers.
// The counter counts down to the stretch's end, so that one subtraction
// both charges an instruction and tells whether the stretch is over.
struct batch_state {
    c02_regs_lazy r;
    uint32_t stop;  // the counter at the stretch's end
    int32_t left;   // cycles to it: the counter is stop - left
    [[gnu::always_inline]] uint32_t clock() const { return stop - static_cast<uint32_t>(left); }
    // The stretch ends here, after the instruction under way.
    [[gnu::always_inline]] void end_stretch() {
        stop = clock();
        left = 0;
    }
};

[[gnu::always_inline]] inline void publish_regs_(const batch_state &b) {
    C02_PC = b.r.pc;
    C02_A = b.r.a;
    C02_X = b.r.x;
    C02_Y = b.r.y;
    C02_S = b.r.s;
    C02_P = c02_p_of(b.r);
}

constexpr unsigned short KBD_ADDR = 0xC000;
constexpr unsigned short SPKR_ADDR = 0xC030;

[[gnu::always_inline]] inline void before_slow_read_(const batch_state &b, unsigned short a) {
    A2_CLOCK = static_cast<int32_t>(b.clock());
    if (a == KBD_ADDR || a == SPKR_ADDR) publish_regs_(b);
}

[[gnu::always_inline]] inline void before_slow_write_(const batch_state &b, unsigned short a) {
    A2_CLOCK = static_cast<int32_t>(b.clock());
    if (a == SPKR_ADDR) publish_regs_(b);
}

// A paddle trigger ends the stretch in the instruction that made it: the
// timers are then polled before every instruction, as a2_cycle does.
[[gnu::always_inline]] inline void after_slow_(batch_state &b) {
    if (a2_iou_timers_on | (a2_irq_lines != 0) | a2_slots_event_moved) b.end_stretch();
}

// The batch's bus: one table load and one test for memory.
struct batch_bus {
    static constexpr bool parks = false;
    static constexpr bool apart = false;
    static constexpr bool words = true;
    static constexpr bool low_pages = true;
    static constexpr bool fetched = false;
    batch_state *b;
    [[gnu::always_inline]] c02_regs_lazy &regs() const { return b->r; }
    // Every instruction takes a cycle or more, so that a stretch bounded in
    // cycles is bounded in instructions too. An opcode's count is a
    // constant here; a page crossing's or decimal mode's cycle is one more
    // subtraction of 0 or 1, with no branch.
    [[gnu::always_inline]] void tick(uint32_t cycles) const { b->left -= static_cast<int32_t>(cycles); }
    [[gnu::always_inline]] unsigned char rd(unsigned short a) const {
        const unsigned addr = a;
        const uintptr_t base = rd_map[addr >> PAGE_SHIFT];
        if (__builtin_expect(base != 0, 1)) return *reinterpret_cast<const unsigned char *>(base + addr);
        // The keyboard latch with no key waiting, as programs poll it: no
        // hook to call and no switch to move, so it is read in place.
        if (a == KBD_ADDR && !(A2_KEYBOARD & A2_KEY_STROBE)) {
            record_(a);
            return A2_KEYBOARD;
        }
        before_slow_read_(*b, a);
        const unsigned char v = map_slow_read_(a);
        after_slow_(*b);
        return v;
    }
    // Both bytes from one page entry when they share a memory page; else
    // the two reads, low byte first.
    [[gnu::always_inline]] unsigned short rd_word(unsigned short a) const {
        const unsigned addr = a;
        const uintptr_t base = rd_map[addr >> PAGE_SHIFT];
        if (__builtin_expect(base != 0 && (addr & PAGE_OFFSET) != PAGE_OFFSET, 1)) {
            const unsigned char *m = reinterpret_cast<const unsigned char *>(base + addr);
            return static_cast<unsigned short>(m[0] | (m[1] << 8));
        }
        const unsigned char lo = rd(a);
        return static_cast<unsigned short>(lo | (rd(static_cast<unsigned short>(a + 1)) << 8));
    }
    // $0000-$01FF: pages 0 and 1 are always memory, and always the same
    // side, so page 0's entry serves both.
    [[gnu::always_inline]] unsigned char rd_low(unsigned short a) const {
        return *reinterpret_cast<const unsigned char *>(rd_map[0] + a);
    }
    [[gnu::always_inline]] void wr_low(unsigned short a, unsigned char ch) const {
        *reinterpret_cast<unsigned char *>(wr_map[0] + a) = ch;
    }
    [[gnu::always_inline]] void wr(unsigned short a, unsigned char ch) const {
        const unsigned addr = a;
        const uintptr_t base = wr_map[addr >> PAGE_SHIFT];
        if (__builtin_expect(base != 0, 1)) {
            *reinterpret_cast<unsigned char *>(base + addr) = ch;
            return;
        }
        before_slow_write_(*b, a);
        map_slow_write_(a, ch);
        after_slow_(*b);
    }
};

// An instruction that lies whole in a memory page: its opcode and operands
// are read in place, once, as the fetches of plain memory would read them.
// The rest (a page's last two bytes, the I/O page, the slot space while a
// read there would select a slot) go through batch_bus, read by read.
struct fetched_bus : batch_bus {
    static constexpr bool fetched = true;
    const unsigned char *ip;
    [[gnu::always_inline]] unsigned char code(int n) const { return ip[n]; }
};

// The three bytes from an offset this low stay inside its page.
constexpr unsigned CODE_ROOM = PAGE_OFFSET - 1;

// The instruction that cannot be fetched in place, out of line so that the
// loop's registers stay its own: the state goes in and comes back by value.
[[gnu::noinline]] batch_state step_slow_(batch_state b) {
    c02_step(batch_bus{&b});
    return b;
}

// The interrupt sequence's cycles.
constexpr uint32_t IRQ_CYCLES = 7;

// A stretch's cycles fit the signed count down.
constexpr uint32_t STRETCH_MAX = 1u << 30;

// Wrapping counter order: a is before b.
[[gnu::always_inline]] inline bool before_(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

}  // namespace

// The machine's batch: instructions with the bus compiled in, as a2_cycle
// runs them, until the counter has moved on by `cycles` or `count`
// instructions have run. The instructions run in stretches that end at a
// cycle count, tested once per instruction: the cycles left, or fewer when
// fewer instructions are left (each takes a cycle at least). While a
// paddle timer runs, every stretch is one instruction and the timers are
// polled before it.
uint32_t a2_mmu_run(uint32_t count, uint32_t cycles) {
    // The switches and timers may have been set from outside.
    map_stale = false;
    map_check_();
    a2_iou_sync_timers();
    a2_slots_event_moved = false;
    batch_state b{{C02_PC, C02_A, C02_X, C02_Y, C02_S, 0, 0}, static_cast<uint32_t>(A2_CLOCK), 0};
    c02_set_p(b.r, C02_P);
    const uint32_t end = b.clock() + cycles;
    uint32_t n = 0;
    while (n != count && before_(b.clock(), end)) {
        const uint32_t room = end - b.clock(), left = count - n;
        uint32_t len = left < room ? left : room;
        if (len > STRETCH_MAX) len = STRETCH_MAX;
        b.stop = b.clock() + len;
        b.left = static_cast<int32_t>(len);
        if (a2_iou_timers_on) {
            A2_CLOCK = static_cast<int32_t>(b.clock());
            a2_iou_poll_timers();
            if (a2_iou_timers_on) b.end_stretch();  // one instruction, then the poll again
        }
        do {
            const unsigned pc = b.r.pc;
            uintptr_t base = code_map[pc >> PAGE_SHIFT];
            if (__builtin_expect(base != 0, 1) ||
                ((base = rd_map[pc >> PAGE_SHIFT]) != 0 && (pc & PAGE_OFFSET) < CODE_ROOM))
                c02_step(fetched_bus{{&b}, reinterpret_cast<const unsigned char *>(base + pc)});
            else
                b = step_slow_(b);
            ++n;
        } while (b.left > 0);
        // A card moved its next event or holds the IRQ line: the run loop
        // takes it from here.
        if (a2_slots_event_moved | (a2_irq_lines != 0)) break;
    }
    publish_regs_(b);
    A2_CLOCK = static_cast<int32_t>(b.clock());
    return n;
}

// The IRQ line as the 65C02 sees it between instructions: a WAI ends, and
// with I clear the interrupt sequence runs (PC and P with B clear pushed,
// I set, D clear, PC from $FFFE through the map), taking 7 cycles.
void a2_mmu_irq(void) {
    if (!a2_irq_line()) return;
    if (a2_mmu_safe_read(C02_PC) == C02_OP_WAI) C02_PC = static_cast<uint16_t>(C02_PC + 1);
    if (C02_P & C02_FLAG_I) return;
    c02_irq(a2_mmu_peek, a2_mmu_poke);
    A2_CLOCK = static_cast<int32_t>(static_cast<uint32_t>(A2_CLOCK) + IRQ_CYCLES);
}

