// a2mmu.cpp - the IIe's memory management unit: the processor's bus.
//
// Emulates: main and auxiliary RAM with the RAMRD/RAMWRT, ALTZP and 80STORE
// switches (80STORE with HIRES takes the hi-res page too, text or graphics
// shown); the 16 KB language card on each side with its two $D000 banks and
// the pre-write and write-enable flip-flops; internal ROM, the slot ROMs at
// $C100-$C7FF and the $C800-$CFFF space: internal while INTCXROM is on or
// the internal-$C8 flag is set (by $C3xx under the internal slot-3 ROM),
// otherwise the expansion ROM of the slot page last read, nothing after
// $CFFF releases it; the memory status reads; the $C04F/$C069 answer
// sequence and the IOUDIS flag. Every other I/O-page access goes to the I/O
// unit.
//
// Language card, $C080-$C08F (bank and read source from the address, by
// reads and writes alike): a read of an odd address enables writing if
// pre-write is set, then sets pre-write; a write to any of them clears
// pre-write and leaves writing as it was; any access to an even address
// clears both. So two odd reads in a row enable writing, whatever other
// memory is touched between them, and the 65C02's read-modify-write
// instructions (read, read again, write) do too. Reset: pre-write clear,
// writing on, bank 2, ROM read, as on the IIe.
//
// The floating bus: a slot page with no card's firmware ($Cn00-$CnFF of an
// empty slot while INTCXROM is off and, for slot 3, the slot's ROM is
// chosen) and the expansion space with no ROM selected read the byte the
// video scanner fetches in the read's cycle (a2_iou_floating_bus); the
// batch's page tables send those pages through the map for it.
//
// Leaves out: the IOUDIS side effects, and any timing; an access takes no
// time here, the processor counts cycles.
//
// Driven by: the processor through a2_mmu_peek/a2_mmu_poke (or compiled in
// through a2_mmu_cycle and a2_mmu_run), the hard disk card's block-write
// reads, and start-up
// (a2_mmu_reset, a2_clear_memory). a2_mmu_peek/a2_mmu_poke and the single
// step decide each access by its address range and a few switch flags;
// a2_mmu_run's batch reads and writes memory through page tables rebuilt
// from the same flags, fetches an instruction that lies in plain memory in
// place, and takes the same path for $C000-$CFFF.
// The flags change only on accesses to $C000-$CFFF: memory reads and
// writes below touch no bookkeeping.
#include "a2mmu.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "65c02_core.h"
#include "a2file.h"
#include "a2iou.h"
#include "a2vars.h"

namespace {

// Address ranges of the map.
constexpr unsigned STACK_END = 0x0200;      // zero page and stack end here
constexpr unsigned IO_BASE = 0xC000;        // I/O page $C000-$C0FF
constexpr unsigned SLOT_ROM_BASE = 0xC100;  // slot ROM pages $C100-$C7FF
constexpr unsigned XROM_BASE = 0xC800;      // expansion ROM $C800-$CFFF
constexpr unsigned LC_BASE = 0xD000;        // language card $D000-$FFFF
constexpr unsigned LC_UPPER = 0xE000;       // above the two $D000 banks
constexpr unsigned TEXT1_BASE = 0x0400;     // text/lo-res page 1
constexpr unsigned TEXT1_SIZE = 0x0400;
constexpr unsigned HIRES1_BASE = 0x2000;    // hi-res page 1
constexpr unsigned HIRES1_SIZE = 0x2000;
constexpr unsigned SLOT3_PAGE = 0xC300;
constexpr unsigned XROM_RELEASE = 0xCFFF;   // any access deselects the slot

constexpr unsigned SW_KBD_LOW = 0x00;       // $C000, the keyboard latch
// Memory switch writes $C000-$C00B: even address clears, odd sets.
constexpr unsigned SW_MEMORY_LAST = 0xC00B;
// Memory status reads.
constexpr unsigned SW_RDLCBNK2 = 0xC011;
constexpr unsigned SW_RDLCRAM = 0xC012;
constexpr unsigned SW_RDRAMRD = 0xC013;
constexpr unsigned SW_RDRAMWRT = 0xC014;
constexpr unsigned SW_RDCXROM = 0xC015;
constexpr unsigned SW_RDALTZP = 0xC016;
constexpr unsigned SW_RDC3ROM = 0xC017;
constexpr unsigned SW_RD80STORE = 0xC018;
constexpr unsigned SW_RDPAGE2 = 0xC01C;
// The answer sequence shares one counter between two addresses.
constexpr unsigned SW_ANSWER_A = 0xC04F;
constexpr unsigned SW_ANSWER_B = 0xC069;
constexpr unsigned SW_TXTPAGE1 = 0xC054;
constexpr unsigned SW_TXTPAGE2 = 0xC055;
constexpr unsigned SW_IOUDIS_ON = 0xC07E;   // write sets; read is its status
constexpr unsigned SW_IOUDIS_OFF = 0xC07F;  // write clears
// Language card switches $C080-$C08F.
constexpr unsigned SW_LC_BASE = 0xC080;
constexpr unsigned SW_LC_MASK = 0xFFF0;
constexpr unsigned LC_BANK1 = 0x08;         // bit 3: bank 1, clear for bank 2
constexpr unsigned LC_ODD = 0x01;           // odd switches may enable writing
constexpr unsigned LC_SELECT = 0x03;        // 0 and 3 read RAM, 1 and 2 ROM

constexpr unsigned char STATUS_ON = 0x80;

// The switches of $C000-$C00B, indexed by (address >> 1) & 7.
int *const MEMORY_SWITCHES[6] = {
    &A2_80STORE, &A2_RDAUXRAM, &A2_WRAUXRAM, &A2_INTROM, &A2_AUXZP, &A2_SLOT3ROM,
};

// The bytes that the answer sequence yields, by counter 1-3.
constexpr unsigned char ANSWER[4] = {0x00, 0x5D, 0x10, 0x6A};

inline unsigned char __status(int flag) { return flag ? STATUS_ON : 0x00; }

// Set when a switch the batch's page tables depend on may have moved.
bool map_stale = true;

// The record of the last access to the I/O and slot space, kept for the
// switch dump: reads of $C000-$C0FF, writes to $C000-$CFFF, and a write to
// the I/O page twice over. Nothing else depends on it.
[[gnu::always_inline]] inline void __record(unsigned short a) {
    A2_DBLREAD = (A2_LASTRW == a);
    A2_LASTRW = a;
}

// With 80STORE on, PAGE2 picks the side of the text page, and of the hi-res
// page while HIRES is on, whether text or graphics is shown: double hi-res
// programs fill both pages behind the text screen.
[[gnu::always_inline]] inline bool __store80(unsigned a) {
    return A2_80STORE && (a - TEXT1_BASE < TEXT1_SIZE || (A2_HIRES && a - HIRES1_BASE < HIRES1_SIZE));
}

// The language-card RAM on the side ALTZP selects.
[[gnu::always_inline]] inline unsigned char *__bank_ram() { return A2_AUXZP ? A2_ABS_RAM : A2_BS_RAM; }

// Index into a language-card array: bank 1 of $D000 sits below bank 2.
[[gnu::always_inline]] inline unsigned __lc_index(unsigned a) {
    return (a < LC_UPPER && !A2_RWB2RAM) ? a - LC_BASE : a - IO_BASE;
}

// Any access to $C080+n sets bank and read source. Writing is enabled by
// the second of two odd reads with no other card access between them: the
// first sets pre-write, the second finds it set. A write never enables it
// (it only clears pre-write); an even address turns it off.
void __language_card(unsigned a, bool write) {
    map_stale = true;
    const unsigned n = a & LC_SELECT;
    A2_RWB2RAM = (a & LC_BANK1) ? 0 : 1;
    A2_RDBSRAM = (n == 0 || n == LC_SELECT) ? 1 : 0;
    if (!(a & LC_ODD)) {
        A2_LCPREWRITE = 0;
        A2_WRBSRAM = 0;
    } else if (write) {
        A2_LCPREWRITE = 0;
    } else {
        if (A2_LCPREWRITE) A2_WRBSRAM = 1;
        A2_LCPREWRITE = 1;
    }
}

unsigned char __answer_next() {
    const int cnt = A2_C069CNT;
    if (cnt < 1 || cnt > 3) {
        A2_C069CNT = 0;
        return ANSWER[0];
    }
    A2_C069CNT = (cnt + 1) & 3;
    return ANSWER[cnt];
}

// The unit's status reads, which have no effect: true, with the byte in v,
// when a is one of them.
inline bool __status_of(unsigned a, unsigned char &v) {
    switch (a) {
    case SW_RDLCBNK2: v = __status(A2_RWB2RAM); return true;
    case SW_RDLCRAM: v = __status(A2_RDBSRAM); return true;
    case SW_RDRAMRD: v = __status(A2_RDAUXRAM); return true;
    case SW_RDRAMWRT: v = __status(A2_WRAUXRAM); return true;
    case SW_RDCXROM: v = __status(A2_INTROM); return true;
    case SW_RDALTZP: v = __status(A2_AUXZP); return true;
    case SW_RDC3ROM: v = __status(A2_SLOT3ROM); return true;
    case SW_RD80STORE: v = __status(A2_80STORE); return true;
    case SW_RDPAGE2: v = __status(A2_PAGE2); return true;
    case SW_IOUDIS_ON: v = __status(A2_IOUDIS); return true;
    default: return false;
    }
}

[[gnu::noinline]] unsigned char __io_read(unsigned short a) {
    __record(a);
    unsigned char v;
    if (__status_of(a, v)) return v;
    switch (a) {
    case SW_ANSWER_A:
    case SW_ANSWER_B: return __answer_next();
    case SW_TXTPAGE1: A2_PAGE2 = 0; map_stale = true; return 0x00;
    case SW_TXTPAGE2: A2_PAGE2 = 1; map_stale = true; return 0x00;
    default: break;
    }
    if ((a & SW_LC_MASK) == SW_LC_BASE) {
        __language_card(a, false);
        return 0x00;
    }
    return a2_iou_peek(a);
}

// Only the address counts for the unit's own switches.
[[gnu::noinline]] void __io_write(unsigned short a, unsigned char ch) {
    __record(a);
    if (a <= SW_MEMORY_LAST) {
        *MEMORY_SWITCHES[(a >> 1) & 7] = a & 1;
        map_stale = true;
        return;
    }
    switch (a) {
    case SW_ANSWER_A:
    case SW_ANSWER_B: A2_C069CNT = 1; return;
    case SW_TXTPAGE1: A2_PAGE2 = 0; map_stale = true; return;
    case SW_TXTPAGE2: A2_PAGE2 = 1; map_stale = true; return;
    case SW_IOUDIS_ON: A2_IOUDIS = 1; return;
    case SW_IOUDIS_OFF: A2_IOUDIS = 0; return;
    default: break;
    }
    if ((a & SW_LC_MASK) == SW_LC_BASE) {
        __language_card(a, true);
        return;
    }
    a2_iou_poke(a, ch);
}

// The internal slot-3 ROM answers $C300-$C3FF.
[[gnu::always_inline]] inline bool __internal_c3(unsigned short a) {
    return !A2_SLOT3ROM && (a & 0xFF00) == SLOT3_PAGE;
}

// $CFFF releases every expansion ROM, the internal one included, before the
// access is served.
[[gnu::always_inline]] inline void __xrom_release() {
    A2_IOSELECT = 0;
    A2_INTC8ROM = 0;
    map_stale = true;
}

// A read of a slot page selects that slot; the slot pages' tables depend on
// which one is selected.
[[gnu::always_inline]] inline void __select_slot(int slot) {
    if (A2_IOSELECT != slot) {
        A2_IOSELECT = slot;
        map_stale = true;
    }
}

[[gnu::always_inline]] inline void __set_intc8() {
    if (!A2_INTC8ROM) {
        A2_INTC8ROM = 1;
        map_stale = true;
    }
}

// Whether the card in slot n drives its firmware page, and the expansion
// space while selected.
[[gnu::always_inline]] inline bool __slot_firmware(int slot) { return a2_slot_drives_firmware(slot & 7); }
[[gnu::always_inline]] inline bool __xrom_driven() {
    const int slot = A2_IOSELECT;
    return A2_INTROM || A2_INTC8ROM || (slot > 0 && a2_slot_drives_xrom(slot));
}

// The byte $C800-$CFFF shows as the flags stand: the internal ROM, the
// selected card's expansion ROM, or, with neither, the floating bus.
[[gnu::always_inline]] inline unsigned char __xrom_byte(unsigned short a) {
    if (A2_INTROM || A2_INTC8ROM) return A2_ROM[a - IO_BASE];
    if (!__xrom_driven()) return a2_iou_floating_bus();
    return A2_PERIPH_XROM[A2_IOSELECT * A2_SLOT_XROM_SIZE + (a - XROM_BASE)];
}

// A slot page with INTCXROM off (and not the internal slot-3 ROM): the
// card's firmware, or the floating bus in an empty slot.
[[gnu::always_inline]] inline unsigned char __slot_rom_byte(unsigned short a) {
    return __slot_firmware((a >> 8) & 7) ? A2_PERIPH_ROM[a - IO_BASE] : a2_iou_floating_bus();
}

// $C000-$CFFF: the I/O page, the slot pages and the expansion space. A read
// of a slot page selects that slot's expansion ROM, whatever INTCXROM is;
// under the internal slot-3 ROM, $C3xx selects the internal $C800 ROM
// instead and leaves the slot as it was.
[[gnu::noinline]] unsigned char __cx_read(unsigned short a) {
    if (a < SLOT_ROM_BASE) return __io_read(a);
    if (a < XROM_BASE) {
        if (__internal_c3(a)) {
            __set_intc8();
            return A2_ROM[a - IO_BASE];
        }
        __select_slot((a >> 8) & 7);
        return A2_INTROM ? A2_ROM[a - IO_BASE] : __slot_rom_byte(a);
    }
    if (a == XROM_RELEASE) __xrom_release();
    return __xrom_byte(a);
}

// Slot and expansion ROM take no writes and a write selects no slot; $CFFF
// still releases, and $C3xx under the internal slot-3 ROM still sets the
// internal-$C8 flag.
[[gnu::noinline]] void __cx_write(unsigned short a, unsigned char ch) {
    __record(a);
    if (a < SLOT_ROM_BASE) __io_write(a, ch);
    else if (a == XROM_RELEASE) __xrom_release();
    else if (__internal_c3(a)) __set_intc8();
}

} // namespace

namespace {

// The switches are nearly always off: main memory is the straight path.
#if defined(__GNUC__) || defined(__clang__)
#define A2_MMU_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define A2_MMU_UNLIKELY(x) (x)
#endif

// The rarer halves of the map, kept out of line so that the instruction
// loop carries only the common tests and few registers: main/auxiliary
// selection while 80STORE, RAMRD or RAMWRT is on, language-card RAM, and
// $C000-$CFFF.
[[gnu::noinline]] unsigned char __switched_read(unsigned short addr) {
    const int aux = __store80(addr) ? A2_PAGE2 : A2_RDAUXRAM;
    return (aux ? A2_AUX : A2_MAIN)[addr];
}

[[gnu::noinline]] void __switched_write(unsigned short addr, unsigned char ch) {
    const int aux = __store80(addr) ? A2_PAGE2 : A2_WRAUXRAM;
    (aux ? A2_AUX : A2_MAIN)[addr] = ch;
}

[[gnu::noinline]] unsigned char __high_read(unsigned short addr) {
    if (addr >= LC_BASE) return __bank_ram()[__lc_index(addr)];
    return __cx_read(addr);
}

[[gnu::noinline]] void __high_write(unsigned short addr, unsigned char ch) {
    if (addr >= LC_BASE) {
        if (A2_WRBSRAM) __bank_ram()[__lc_index(addr)] = ch;
        return;
    }
    __cx_write(addr, ch);
}

// The bus proper. Always inlined: once into the two bus functions and once
// into every access of the compiled-in instruction loop.
[[gnu::always_inline]] inline unsigned char __mmu_read(unsigned short addr) {
    // Main memory above the stack first, with one unsigned compare.
    if (addr - STACK_END < IO_BASE - STACK_END) {
        // Neither 80STORE nor RAMRD: main memory, with one test.
        if (!A2_MMU_UNLIKELY(A2_80STORE | A2_RDAUXRAM)) return A2_MAIN[addr];
        return __switched_read(addr);
    }
    if (addr < STACK_END) return (A2_MMU_UNLIKELY(A2_AUXZP) ? A2_AUX : A2_MAIN)[addr];
    // The ROM above the I/O space while the language card reads ROM.
    if (addr >= LC_BASE && !A2_RDBSRAM) return A2_ROM[addr - IO_BASE];
    return __high_read(addr);
}

[[gnu::always_inline]] inline void __mmu_write(unsigned short addr, unsigned char ch) {
    if (addr < STACK_END) {
        (A2_MMU_UNLIKELY(A2_AUXZP) ? A2_AUX : A2_MAIN)[addr] = ch;
        return;
    }
    if (addr < IO_BASE) {
        if (!A2_MMU_UNLIKELY(A2_80STORE | A2_WRAUXRAM)) {
            A2_MAIN[addr] = ch;
            return;
        }
        __switched_write(addr, ch);
        return;
    }
    __high_write(addr, ch);
}

#undef A2_MMU_UNLIKELY

} // namespace

unsigned char a2_mmu_peek(unsigned short addr) { return __mmu_read(addr); }

void a2_mmu_switches_moved(void) { map_stale = true; }

void a2_mmu_poke(unsigned short addr, unsigned char ch) { __mmu_write(addr, ch); }

// Memory reads have no effect; the I/O page answers from the flags, and the
// slot space shows what the flags select now.
unsigned char a2_mmu_safe_read(unsigned short addr) {
    if (addr < IO_BASE || addr >= LC_BASE) return __mmu_read(addr);
    if (addr < SLOT_ROM_BASE) {
        unsigned char v;
        if (__status_of(addr, v)) return v;
        if (addr == SW_ANSWER_A || addr == SW_ANSWER_B)
            return (A2_C069CNT >= 1 && A2_C069CNT <= 3) ? ANSWER[A2_C069CNT] : ANSWER[0];
        if (addr == SW_TXTPAGE1 || addr == SW_TXTPAGE2 || (addr & SW_LC_MASK) == SW_LC_BASE) return 0x00;
        return a2_iou_safe_read(addr);
    }
    if (addr < XROM_BASE)
        return (A2_INTROM || __internal_c3(addr)) ? A2_ROM[addr - IO_BASE] : __slot_rom_byte(addr);
    return __xrom_byte(addr);
}

void a2_mmu_cycle(void) { c02_step(c02_bus_fixed<__mmu_read, __mmu_write, &A2_CLOCK>{}); }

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

inline uintptr_t __page_base(unsigned p, const unsigned char *mem) {
    return mem ? reinterpret_cast<uintptr_t>(mem) - (static_cast<uintptr_t>(p) << PAGE_SHIFT) : 0;
}
unsigned map_key = ~0u;  // no table built yet

unsigned cx_key = ~0u;

// The switches the tables depend on, one bit each: those of memory, and
// those of the slot space with the selected slot.
inline unsigned __map_key() {
    return (A2_80STORE != 0) | (A2_RDAUXRAM != 0) << 1 | (A2_WRAUXRAM != 0) << 2 | (A2_AUXZP != 0) << 3 |
           (A2_PAGE2 != 0) << 4 | (A2_HIRES != 0) << 5 | (A2_RDBSRAM != 0) << 6 | (A2_WRBSRAM != 0) << 7 |
           (A2_RWB2RAM != 0) << 8;
}
inline unsigned __cx_key() {
    return (A2_INTROM != 0) | (A2_SLOT3ROM != 0) << 1 | (A2_INTC8ROM != 0) << 2 |
           static_cast<unsigned>(A2_IOSELECT) << 3 | a2_slot_roms_version << 6;
}

// $C100-$CEFF for reads. A slot page reads fast only while the read would
// change nothing and finds a ROM: its slot is the one selected already and
// holds firmware, or INTCXROM is on (or, for $C3xx under the internal ROM,
// the internal-$C8 flag is set). The expansion space reads fast while it
// shows a ROM; the floating bus and $CFFF's page always go slow.
[[gnu::noinline]] void __map_build_cx() {
    for (unsigned p = SLOT_ROM_BASE >> PAGE_SHIFT; p < XROM_BASE >> PAGE_SHIFT; p++) {
        const unsigned a = p << PAGE_SHIFT;
        if (__internal_c3(static_cast<unsigned short>(a)))
            rd_map[p] = A2_INTC8ROM ? __page_base(p, A2_ROM + (a - IO_BASE)) : 0;
        else
            rd_map[p] = A2_IOSELECT == static_cast<int>(p & 7) && (A2_INTROM || __slot_firmware(p & 7))
                            ? __page_base(p, (A2_INTROM ? A2_ROM : A2_PERIPH_ROM) + (a - IO_BASE))
                            : 0;
    }
    const int slot = A2_IOSELECT;
    for (unsigned p = XROM_BASE >> PAGE_SHIFT; p < XROM_RELEASE >> PAGE_SHIFT; p++) {
        const unsigned a = p << PAGE_SHIFT;
        if (A2_INTROM || A2_INTC8ROM) rd_map[p] = __page_base(p, A2_ROM + (a - IO_BASE));
        else if (__xrom_driven()) rd_map[p] = __page_base(p, A2_PERIPH_XROM + slot * A2_SLOT_XROM_SIZE + (a - XROM_BASE));
        else rd_map[p] = 0;
    }
}

// The same choices as __mmu_read and __mmu_write, a page at a time.
[[gnu::noinline]] void __map_build() {
    unsigned char *zp = A2_AUXZP ? A2_AUX : A2_MAIN;
    for (unsigned p = 0; p < ZP_PAGES; p++) rd_map[p] = wr_map[p] = __page_base(p, zp + (p << PAGE_SHIFT));
    for (unsigned p = ZP_PAGES; p < IO_PAGE; p++) {
        const unsigned a = p << PAGE_SHIFT;
        const bool store = __store80(a);
        rd_map[p] = __page_base(p, ((store ? A2_PAGE2 : A2_RDAUXRAM) ? A2_AUX : A2_MAIN) + a);
        wr_map[p] = __page_base(p, ((store ? A2_PAGE2 : A2_WRAUXRAM) ? A2_AUX : A2_MAIN) + a);
    }
    for (unsigned p = IO_PAGE; p < LC_PAGE; p++) rd_map[p] = wr_map[p] = 0;
    unsigned char *bank = __bank_ram();
    for (unsigned p = LC_PAGE; p < PAGES; p++) {
        const unsigned a = p << PAGE_SHIFT;
        unsigned char *ram = bank + __lc_index(a);
        rd_map[p] = __page_base(p, A2_RDBSRAM ? ram : A2_ROM + (a - IO_BASE));
        wr_map[p] = A2_WRBSRAM ? __page_base(p, ram) : 0;
    }
}

[[gnu::noinline]] void __code_map_build() {
    for (unsigned p = 0; p < PAGES - 1; p++) {
        const uintptr_t e = rd_map[p];
        code_map[p] = e == rd_map[p + 1] ? e : 0;
    }
    code_map[PAGES - 1] = 0;  // $FFFF runs on at $0000
}

inline void __map_check() {
    const unsigned k = __map_key();
    bool built = false;
    if (k != map_key) {
        map_key = k;
        __map_build();
        cx_key = ~0u;  // the build cleared the slot space
        built = true;
    }
    const unsigned c = __cx_key();
    if (c != cx_key) {
        cx_key = c;
        __map_build_cx();
        built = true;
    }
    if (built) __code_map_build();
}

[[gnu::noinline]] void __map_refresh() {
    map_stale = false;
    __map_check();
}

// The batch's reads of $C000-$C0FF, by the low byte: the keyboard latch
// and the cards' registers straight to their handlers, the rest through the
// unit's switch decoding. Each records the access as __io_read does.
using io_read_fn = unsigned char (*)(unsigned short);

unsigned char __kbd_read(unsigned short a) {
    __record(a);
    return a2_iou_kbd_read();
}

unsigned char __card_read(unsigned short a) {
    __record(a);
    return a2_slot_io(a).peek(a);
}

constexpr unsigned SLOT1_IO_LOW = 0x90;  // $C090: slot 1's first register

struct io_read_table {
    io_read_fn fn[PAGES];
    constexpr io_read_table() : fn() {
        for (unsigned i = 0; i < PAGES; i++) fn[i] = i >= SLOT1_IO_LOW ? __card_read : __io_read;
        fn[SW_KBD_LOW] = __kbd_read;
    }
};
constexpr io_read_table IO_READ{};

// Memory below $C000 comes here only in the case that its page's entry
// would read 0.
[[gnu::noinline]] unsigned char __map_slow_read(unsigned short a) {
    if (a < IO_BASE) return __mmu_read(a);
    const unsigned char v = a < SLOT_ROM_BASE ? IO_READ.fn[a & PAGE_OFFSET](a) : __high_read(a);
    if (map_stale) __map_refresh();
    return v;
}

[[gnu::noinline]] void __map_slow_write(unsigned short a, unsigned char ch) {
    if (a < IO_BASE) {
        __mmu_write(a, ch);
        return;
    }
    __high_write(a, ch);
    if (map_stale) __map_refresh();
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

[[gnu::always_inline]] inline void __publish_regs(const batch_state &b) {
    C02_PC = b.r.pc;
    C02_A = b.r.a;
    C02_X = b.r.x;
    C02_Y = b.r.y;
    C02_S = b.r.s;
    C02_P = c02_p_of(b.r);
}

constexpr unsigned short KBD_ADDR = 0xC000;
constexpr unsigned short SPKR_ADDR = 0xC030;

[[gnu::always_inline]] inline void __before_slow_read(const batch_state &b, unsigned short a) {
    A2_CLOCK = static_cast<int32_t>(b.clock());
    if (a == KBD_ADDR || a == SPKR_ADDR) __publish_regs(b);
}

[[gnu::always_inline]] inline void __before_slow_write(const batch_state &b, unsigned short a) {
    A2_CLOCK = static_cast<int32_t>(b.clock());
    if (a == SPKR_ADDR) __publish_regs(b);
}

// A paddle trigger ends the stretch in the instruction that made it: the
// timers are then polled before every instruction, as a2_cycle does.
[[gnu::always_inline]] inline void __after_slow(batch_state &b) {
    if (a2_iou_timers_on) b.end_stretch();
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
            __record(a);
            return A2_KEYBOARD;
        }
        __before_slow_read(*b, a);
        const unsigned char v = __map_slow_read(a);
        __after_slow(*b);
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
        __before_slow_write(*b, a);
        __map_slow_write(a, ch);
        __after_slow(*b);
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
[[gnu::noinline]] batch_state __step_slow(batch_state b) {
    c02_step(batch_bus{&b});
    return b;
}

// A stretch's cycles fit the signed count down.
constexpr uint32_t STRETCH_MAX = 1u << 30;

// Wrapping counter order: a is before b.
[[gnu::always_inline]] inline bool __before(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) < 0; }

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
    __map_check();
    a2_iou_sync_timers();
    batch_state b{{C02_PC, C02_A, C02_X, C02_Y, C02_S, 0, 0}, static_cast<uint32_t>(A2_CLOCK), 0};
    c02_set_p(b.r, C02_P);
    const uint32_t end = b.clock() + cycles;
    uint32_t n = 0;
    while (n != count && __before(b.clock(), end)) {
        const uint32_t room = end - b.clock(), left = count - n;
        uint32_t len = left < room ? left : room;
        if (len > STRETCH_MAX) len = STRETCH_MAX;
        b.stop = b.clock() + len;
        b.left = static_cast<int32_t>(len);
        if (a2_iou_timers_on) {
            A2_CLOCK = static_cast<int32_t>(b.clock());
            __iou_poll_timers();
            if (a2_iou_timers_on) b.end_stretch();  // one instruction, then the poll again
        }
        do {
            const unsigned pc = b.r.pc;
            uintptr_t base = code_map[pc >> PAGE_SHIFT];
            if (__builtin_expect(base != 0, 1) ||
                ((base = rd_map[pc >> PAGE_SHIFT]) != 0 && (pc & PAGE_OFFSET) < CODE_ROOM))
                c02_step(fetched_bus{{&b}, reinterpret_cast<const unsigned char *>(base + pc)});
            else
                b = __step_slow(b);
            ++n;
        } while (b.left > 0);
    }
    __publish_regs(b);
    A2_CLOCK = static_cast<int32_t>(b.clock());
    return n;
}

void a2_mmu_reset(void) {
    A2_80STORE = 0;
    A2_RDAUXRAM = 0;
    A2_WRAUXRAM = 0;
    A2_INTROM = 0;
    A2_AUXZP = 0;
    A2_SLOT3ROM = 0;
    A2_PAGE2 = 0;
    A2_RDBSRAM = 0;
    A2_WRBSRAM = 1;
    A2_RWB2RAM = 1;
    A2_LCPREWRITE = 0;
    A2_IOUDIS = 0;
    A2_IOSELECT = 0;
    A2_INTC8ROM = 0;
    A2_C069CNT = 0;
    A2_LASTRW = 0;
    A2_DBLREAD = 0;
}

void a2_clear_memory(void) {
    std::memset(A2_MAIN, 0, sizeof A2_MAIN);
    std::memset(A2_AUX, 0, sizeof A2_AUX);
    std::memset(A2_BS_RAM, 0, sizeof A2_BS_RAM);
    std::memset(A2_ABS_RAM, 0, sizeof A2_ABS_RAM);
}

// Main side first, then auxiliary: each half reads like a 64 KB address
// space except that bank 1 of $D000 sits at $C000-$CFFF. The ROMs follow.
// Written whole through the file layer or not at all; the reason of a
// failure is in a2_file_last().
bool a2_dump_memory(const char *fn) {
    struct Block {
        const unsigned char *data;
        size_t size;
    };
    const Block blocks[] = {
        {A2_MAIN, sizeof A2_MAIN},       {A2_BS_RAM, sizeof A2_BS_RAM},
        {A2_AUX, sizeof A2_AUX},         {A2_ABS_RAM, sizeof A2_ABS_RAM},
        {A2_ROM, sizeof A2_ROM},         {A2_PERIPH_ROM, sizeof A2_PERIPH_ROM},
        {A2_PERIPH_XROM, sizeof A2_PERIPH_XROM},
    };
    size_t total = 0;
    for (const Block &b : blocks) total += b.size;
    std::unique_ptr<unsigned char[]> out(new (std::nothrow) unsigned char[total]);
    if (!out) return false;
    size_t at = 0;
    for (const Block &b : blocks) {
        std::memcpy(out.get() + at, b.data, b.size);
        at += b.size;
    }
    return a2_file_write_output(fn, out.get(), total);
}

bool a2_dump_switches(const char *fn) {
    struct Line {
        const char *name;
        const int *value;
    };
#define A2_SWITCH_LINE(v) {#v, &v}
    const Line lines[] = {
        A2_SWITCH_LINE(A2_CASSETTE_OUT), A2_SWITCH_LINE(A2_CASSETTE_IN),
        A2_SWITCH_LINE(A2_SPEAKER),      A2_SWITCH_LINE(A2_STROBE),
        A2_SWITCH_LINE(A2_ANN0),         A2_SWITCH_LINE(A2_ANN1),
        A2_SWITCH_LINE(A2_ANN2),         A2_SWITCH_LINE(A2_ANN3),
        A2_SWITCH_LINE(A2_PB0),          A2_SWITCH_LINE(A2_PB1),
        A2_SWITCH_LINE(A2_PB2),          A2_SWITCH_LINE(A2_PDL0_VALUE),
        A2_SWITCH_LINE(A2_PDL1_VALUE),   A2_SWITCH_LINE(A2_PDL2_VALUE),
        A2_SWITCH_LINE(A2_PDL3_VALUE),   A2_SWITCH_LINE(A2_PDL0_TIMER),
        A2_SWITCH_LINE(A2_PDL1_TIMER),   A2_SWITCH_LINE(A2_PDL2_TIMER),
        A2_SWITCH_LINE(A2_PDL3_TIMER),   A2_SWITCH_LINE(A2_VBL),
        A2_SWITCH_LINE(A2_80VIDEO),      A2_SWITCH_LINE(A2_ALTCHAR),
        A2_SWITCH_LINE(A2_GRAPHICS),     A2_SWITCH_LINE(A2_MIXED),
        A2_SWITCH_LINE(A2_HIRES),        A2_SWITCH_LINE(A2_PAGE2),
        A2_SWITCH_LINE(A2_80STORE),      A2_SWITCH_LINE(A2_RDAUXRAM),
        A2_SWITCH_LINE(A2_WRAUXRAM),     A2_SWITCH_LINE(A2_INTROM),
        A2_SWITCH_LINE(A2_AUXZP),        A2_SWITCH_LINE(A2_SLOT3ROM),
        A2_SWITCH_LINE(A2_RDBSRAM),      A2_SWITCH_LINE(A2_WRBSRAM),
        A2_SWITCH_LINE(A2_RWB2RAM),      A2_SWITCH_LINE(A2_IOUDIS),
        A2_SWITCH_LINE(A2_IOSELECT),     A2_SWITCH_LINE(A2_C069CNT),
        A2_SWITCH_LINE(A2_LASTRW),       A2_SWITCH_LINE(A2_DBLREAD),
        A2_SWITCH_LINE(A2_INTC8ROM),     A2_SWITCH_LINE(A2_LCPREWRITE),
    };
#undef A2_SWITCH_LINE
    a2_iou_vbl();  // the flag as the counter stands
    std::string text;
    char line[64];
    std::snprintf(line, sizeof line, "%s = %d\n", "A2_KEYBOARD", static_cast<int>(A2_KEYBOARD));
    text += line;
    for (const Line &l : lines) {
        std::snprintf(line, sizeof line, "%s = %d\n", l.name, *l.value);
        text += line;
    }
    return a2_file_write_output(fn, text.data(), text.size());
}
