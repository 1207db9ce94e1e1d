// a2bus.h - the IIe bus inside the memory unit: the address ranges, the
// switch decoding of $C000-$CFFF and the read and write of every address,
// shared by the bus functions (a2mmu.cpp) and the batch that compiles them
// into the instruction loop (a2batch.cpp). Not for use outside those two:
// the public bus is a2mmu.h.
#pragma once

#include <cstdint>

#include "a2iou.h"
#include "a2slots.h"
#include "a2switches.h"
#include "a2vars.h"

namespace a2bus {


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

// The switch addresses are a2switches.h's. Memory switch writes
// $C000-$C00B: even address clears, odd sets. The answer sequence shares one
// counter between two addresses.
constexpr unsigned SW_KBD_LOW = 0x00;       // $C000, the keyboard latch
constexpr unsigned SW_LC_MASK = 0xFFF0;     // language card switches $C080-$C08F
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

inline unsigned char status_(int flag) { return flag ? STATUS_ON : 0x00; }

// Set when a switch the batch's page tables depend on may have moved.
inline bool map_stale = true;

// The record of the last access to the I/O and slot space, kept for the
// switch dump: reads of $C000-$C0FF, writes to $C000-$CFFF, and a write to
// the I/O page twice over. Nothing else depends on it.
[[gnu::always_inline]] inline void record_(unsigned short a) {
    A2_DBLREAD = (A2_LASTRW == a);
    A2_LASTRW = a;
}

// With 80STORE on, PAGE2 picks the side of the text page, and of the hi-res
// page while HIRES is on, whether text or graphics is shown: double hi-res
// programs fill both pages behind the text screen.
[[gnu::always_inline]] inline bool store80_(unsigned a) {
    return A2_80STORE && (a - TEXT1_BASE < TEXT1_SIZE || (A2_HIRES && a - HIRES1_BASE < HIRES1_SIZE));
}

// The language-card RAM on the side ALTZP selects.
[[gnu::always_inline]] inline unsigned char *bank_ram_() { return A2_AUXZP ? A2_ABS_RAM : A2_BS_RAM; }

// Index into a language-card array: bank 1 of $D000 sits below bank 2.
[[gnu::always_inline]] inline unsigned lc_index_(unsigned a) {
    return (a < LC_UPPER && !A2_RWB2RAM) ? a - LC_BASE : a - IO_BASE;
}

// Any access to $C080+n sets bank and read source. Writing is enabled by
// the second of two odd reads with no other card access between them: the
// first sets pre-write, the second finds it set. A write never enables it
// (it only clears pre-write); an even address turns it off.
inline void language_card_(unsigned a, bool write) {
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

// PAGE2, the one place it is set: the display page, and with 80STORE the
// side the display pages are read and written on, so the page tables must
// be built again.
inline void page2_(unsigned a) {
    A2_PAGE2 = a == A2_SW_PAGE2_ON;
    map_stale = true;
}

inline unsigned char answer_next_() {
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
inline bool status_of_(unsigned a, unsigned char &v) {
    switch (a) {
    case A2_SW_RD_LCBANK2: v = status_(A2_RWB2RAM); return true;
    case A2_SW_RD_LCRAM: v = status_(A2_RDBSRAM); return true;
    case A2_SW_RD_RAMRD: v = status_(A2_RDAUXRAM); return true;
    case A2_SW_RD_RAMWRT: v = status_(A2_WRAUXRAM); return true;
    case A2_SW_RD_INTCXROM: v = status_(A2_INTROM); return true;
    case A2_SW_RD_ALTZP: v = status_(A2_AUXZP); return true;
    case A2_SW_RD_SLOTC3ROM: v = status_(A2_SLOT3ROM); return true;
    case A2_SW_RD_80STORE: v = status_(A2_80STORE); return true;
    case A2_SW_RD_PAGE2: v = status_(A2_PAGE2); return true;
    case A2_SW_IOUDIS_ON: v = status_(A2_IOUDIS); return true;
    default: return false;
    }
}

[[gnu::noinline]] inline unsigned char io_read_(unsigned short a) {
    record_(a);
    unsigned char v;
    if (status_of_(a, v)) return v;
    switch (a) {
    case A2_SW_ANSWER_A:
    case A2_SW_ANSWER_B: return answer_next_();
    case A2_SW_PAGE2_OFF:
    case A2_SW_PAGE2_ON: page2_(a); return 0x00;
    default: break;
    }
    if ((a & SW_LC_MASK) == A2_SW_LC_BASE) {
        language_card_(a, false);
        return 0x00;
    }
    return a2_iou_peek(a);
}

// Only the address counts for the unit's own switches.
[[gnu::noinline]] inline void io_write_(unsigned short a, unsigned char ch) {
    record_(a);
    if (a <= A2_SW_MEMORY_LAST) {
        *MEMORY_SWITCHES[(a >> 1) & 7] = a & 1;
        map_stale = true;
        return;
    }
    switch (a) {
    case A2_SW_ANSWER_A:
    case A2_SW_ANSWER_B: A2_C069CNT = 1; return;
    case A2_SW_PAGE2_OFF:
    case A2_SW_PAGE2_ON: page2_(a); return;
    case A2_SW_IOUDIS_ON: A2_IOUDIS = 1; return;
    case A2_SW_IOUDIS_OFF: A2_IOUDIS = 0; return;
    default: break;
    }
    if ((a & SW_LC_MASK) == A2_SW_LC_BASE) {
        language_card_(a, true);
        return;
    }
    a2_iou_poke(a, ch);
}

// The internal slot-3 ROM answers $C300-$C3FF.
[[gnu::always_inline]] inline bool internal_c3_(unsigned short a) {
    return !A2_SLOT3ROM && (a & 0xFF00) == SLOT3_PAGE;
}

// $CFFF releases every expansion ROM, the internal one included, before the
// access is served.
[[gnu::always_inline]] inline void xrom_release_() {
    A2_IOSELECT = 0;
    A2_INTC8ROM = 0;
    map_stale = true;
}

// A read of a slot page selects that slot; the slot pages' tables depend on
// which one is selected.
[[gnu::always_inline]] inline void select_slot_(int slot) {
    if (A2_IOSELECT != slot) {
        A2_IOSELECT = slot;
        map_stale = true;
    }
}

[[gnu::always_inline]] inline void set_intc8_() {
    if (!A2_INTC8ROM) {
        A2_INTC8ROM = 1;
        map_stale = true;
    }
}

// Whether the card in slot n drives its firmware page, and the expansion
// space while selected.
[[gnu::always_inline]] inline bool slot_firmware_(int slot) { return a2_slot_drives_firmware(slot & 7); }
[[gnu::always_inline]] inline bool xrom_driven_() {
    const int slot = A2_IOSELECT;
    return A2_INTROM || A2_INTC8ROM || (slot > 0 && a2_slot_drives_xrom(slot));
}

// The byte $C800-$CFFF shows as the flags stand: the internal ROM, the
// selected card's expansion ROM, or, with neither, the floating bus.
[[gnu::always_inline]] inline unsigned char xrom_byte_(unsigned short a) {
    if (A2_INTROM || A2_INTC8ROM) return A2_ROM[a - IO_BASE];
    if (!xrom_driven_()) return a2_iou_floating_bus();
    return A2_PERIPH_XROM[A2_IOSELECT * A2_SLOT_XROM_SIZE + (a - XROM_BASE)];
}

// A slot page with INTCXROM off (and not the internal slot-3 ROM): the
// card's firmware, or the floating bus in an empty slot.
[[gnu::always_inline]] inline unsigned char slot_rom_byte_(unsigned short a) {
    return slot_firmware_((a >> 8) & 7) ? A2_PERIPH_ROM[a - IO_BASE] : a2_iou_floating_bus();
}

// $C000-$CFFF: the I/O page, the slot pages and the expansion space. A read
// of a slot page selects that slot's expansion ROM, whatever INTCXROM is;
// under the internal slot-3 ROM, $C3xx selects the internal $C800 ROM
// instead and leaves the slot as it was.
[[gnu::noinline]] inline unsigned char cx_read_(unsigned short a) {
    if (a < SLOT_ROM_BASE) return io_read_(a);
    if (a < XROM_BASE) {
        if (internal_c3_(a)) {
            set_intc8_();
            return A2_ROM[a - IO_BASE];
        }
        const int slot = a2_slot_of_page(a);
        select_slot_(slot);
        if (A2_INTROM) return A2_ROM[a - IO_BASE];
        if (A2_SLOT_PAGE[slot].read) return A2_SLOT_PAGE[slot].read(a);
        return slot_rom_byte_(a);
    }
    if (a == XROM_RELEASE) xrom_release_();
    return xrom_byte_(a);
}

// Slot and expansion ROM take no writes and a write selects no slot; $CFFF
// still releases, and $C3xx under the internal slot-3 ROM still sets the
// internal-$C8 flag. A card whose page is I/O takes the page's writes.
[[gnu::noinline]] inline void cx_write_(unsigned short a, unsigned char ch) {
    record_(a);
    if (a < SLOT_ROM_BASE) io_write_(a, ch);
    else if (a == XROM_RELEASE) xrom_release_();
    else if (internal_c3_(a)) set_intc8_();
    else if (a < XROM_BASE && !A2_INTROM) {
        const A2SlotPage &page = A2_SLOT_PAGE[a2_slot_of_page(a)];
        if (page.write) page.write(a, ch);
    }
}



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
[[gnu::noinline]] inline unsigned char switched_read_(unsigned short addr) {
    const int aux = store80_(addr) ? A2_PAGE2 : A2_RDAUXRAM;
    return (aux ? A2_AUX : A2_MAIN)[addr];
}

[[gnu::noinline]] inline void switched_write_(unsigned short addr, unsigned char ch) {
    const int aux = store80_(addr) ? A2_PAGE2 : A2_WRAUXRAM;
    (aux ? A2_AUX : A2_MAIN)[addr] = ch;
}

[[gnu::noinline]] inline unsigned char high_read_(unsigned short addr) {
    if (addr >= LC_BASE) return bank_ram_()[lc_index_(addr)];
    return cx_read_(addr);
}

[[gnu::noinline]] inline void high_write_(unsigned short addr, unsigned char ch) {
    if (addr >= LC_BASE) {
        if (A2_WRBSRAM) bank_ram_()[lc_index_(addr)] = ch;
        return;
    }
    cx_write_(addr, ch);
}

// The bus proper. Always inlined: once into the two bus functions and once
// into every access of the compiled-in instruction loop.
[[gnu::always_inline]] inline unsigned char mmu_read_(unsigned short addr) {
    // Main memory above the stack first, with one unsigned compare.
    if (addr - STACK_END < IO_BASE - STACK_END) {
        // Neither 80STORE nor RAMRD: main memory, with one test.
        if (!A2_MMU_UNLIKELY(A2_80STORE | A2_RDAUXRAM)) return A2_MAIN[addr];
        return switched_read_(addr);
    }
    if (addr < STACK_END) return (A2_MMU_UNLIKELY(A2_AUXZP) ? A2_AUX : A2_MAIN)[addr];
    // The ROM above the I/O space while the language card reads ROM.
    if (addr >= LC_BASE && !A2_RDBSRAM) return A2_ROM[addr - IO_BASE];
    return high_read_(addr);
}

[[gnu::always_inline]] inline void mmu_write_(unsigned short addr, unsigned char ch) {
    if (addr < STACK_END) {
        (A2_MMU_UNLIKELY(A2_AUXZP) ? A2_AUX : A2_MAIN)[addr] = ch;
        return;
    }
    if (addr < IO_BASE) {
        if (!A2_MMU_UNLIKELY(A2_80STORE | A2_WRAUXRAM)) {
            A2_MAIN[addr] = ch;
            return;
        }
        switched_write_(addr, ch);
        return;
    }
    high_write_(addr, ch);
}

#undef A2_MMU_UNLIKELY


}  // namespace a2bus
