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
// step decide each access by its address range and a few switch flags
// (the bus itself is a2bus.h, shared with the batch); a2_mmu_run's batch
// (a2batch.cpp) reads and writes memory through page tables rebuilt from
// the same flags, fetches an instruction that lies in plain memory in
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
#include "a2slots.h"
#include "a2switches.h"
#include "a2vars.h"

#include "a2bus.h"

using namespace a2bus;


unsigned char a2_mmu_peek(unsigned short addr) { return mmu_read_(addr); }

void a2_mmu_switches_moved(void) { map_stale = true; }

void a2_mmu_poke(unsigned short addr, unsigned char ch) { mmu_write_(addr, ch); }

// Memory reads have no effect; the I/O page answers from the flags, and the
// slot space shows what the flags select now.
unsigned char a2_mmu_safe_read(unsigned short addr) {
    if (addr < IO_BASE || addr >= LC_BASE) return mmu_read_(addr);
    if (addr < SLOT_ROM_BASE) {
        unsigned char v;
        if (status_of_(addr, v)) return v;
        if (addr == A2_SW_ANSWER_A || addr == A2_SW_ANSWER_B)
            return (A2_C069CNT >= 1 && A2_C069CNT <= 3) ? ANSWER[A2_C069CNT] : ANSWER[0];
        if (addr == A2_SW_PAGE2_OFF || addr == A2_SW_PAGE2_ON || (addr & SW_LC_MASK) == A2_SW_LC_BASE) return 0x00;
        return a2_iou_safe_read(addr);
    }
    if (addr < XROM_BASE)
        return (A2_INTROM || internal_c3_(addr)) ? A2_ROM[addr - IO_BASE] : slot_rom_byte_(addr);
    return xrom_byte_(addr);
}

void a2_mmu_cycle(void) { c02_step(c02_bus_fixed<mmu_read_, mmu_write_, &A2_CLOCK>{}); }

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
