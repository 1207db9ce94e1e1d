// The memory unit checked against a second bus laid out as the IIe's
// memory map is drawn (a page map rebuilt from the switches, and tables of
// the documented soft switches): random reads and writes, biased to the I/O
// page, the language card switches, the slot and expansion ROM space and
// the display pages, with 80STORE, HIRES and TEXT flipped now and then. After every access the
// byte returned, the switches and every RAM byte the access could reach must
// agree. I/O-page addresses the unit does not answer go to the real I/O unit
// from both sides, with no disks in the drives.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "a2disk.h"
#include "a2hdisk.h"
#include "a2iou.h"
#include "a2mmu.h"
#include "a2slots.h"
#include "a2vars.h"

namespace {

// ---- The second bus: the IIe's memory map as its documentation draws it --
//
// The memory unit decides each access by comparing the address with range
// bounds. This model instead lays out the address space the way the IIe's
// memory map is drawn: 256 pages, each with the array and offset it reads
// from and the array and offset it writes to, rebuilt from the switches
// before every access. The soft switches are tables of the documented
// addresses and their effects; only the slot space ($C100-$CFFF), whose
// reads select things, is a procedure.

struct Side {
    unsigned char *array;  // null: nothing (reads $00, writes dropped)
    long offset;           // array index = address + offset
};

struct PageMap {
    Side rd[256], wr[256];
};

// Main or auxiliary RAM, at the address itself.
Side ram(bool aux) { return {aux ? A2_AUX : A2_MAIN, 0}; }

PageMap build_map() {
    PageMap m{};
    const bool lc_aux = A2_AUXZP != 0;
    unsigned char *lc = lc_aux ? A2_ABS_RAM : A2_BS_RAM;
    for (unsigned p = 0; p < 256; p++) {
        if (p < 0x02) {                      // zero page and stack: ALTZP
            m.rd[p] = m.wr[p] = ram(A2_AUXZP);
        } else if (p < 0xC0) {               // RAMRD / RAMWRT, 80STORE over them
            const bool text = p >= 0x04 && p < 0x08;
            const bool hires = p >= 0x20 && p < 0x40;
            if (A2_80STORE && (text || (hires && A2_HIRES))) {
                m.rd[p] = m.wr[p] = ram(A2_PAGE2);
            } else {
                m.rd[p] = ram(A2_RDAUXRAM);
                m.wr[p] = ram(A2_WRAUXRAM);
            }
        } else if (p < 0xD0) {               // I/O and slot space: procedures
            m.rd[p] = m.wr[p] = {nullptr, 0};
        } else {                              // language card or ROM
            // Bank 1 of $D000 sits at the bottom of the card's 16 KB, bank 2
            // and $E000-$FFFF at their addresses less $C000.
            const long off = (p < 0xE0 && !A2_RWB2RAM) ? -0xD000 : -0xC000;
            const Side card{lc, off};
            m.rd[p] = A2_RDBSRAM ? card : Side{A2_ROM, -0xC000};
            m.wr[p] = A2_WRBSRAM ? card : Side{nullptr, 0};
        }
    }
    return m;
}

unsigned char status(int flag) { return flag ? 0x80 : 0x00; }

void record(unsigned a) {
    A2_DBLREAD = A2_LASTRW == static_cast<int>(a);
    A2_LASTRW = static_cast<int>(a);
}

// The memory switches written at $C000-$C00B: off at the even address, on
// at the odd one.
struct MemorySwitch {
    unsigned off, on;
    int *flag;
};
const MemorySwitch MEMORY_SWITCHES[] = {
    {0xC000, 0xC001, &A2_80STORE}, {0xC002, 0xC003, &A2_RDAUXRAM}, {0xC004, 0xC005, &A2_WRAUXRAM},
    {0xC006, 0xC007, &A2_INTROM},  {0xC008, 0xC009, &A2_AUXZP},    {0xC00A, 0xC00B, &A2_SLOT3ROM},
};

// The status reads of the memory unit.
struct StatusRead {
    unsigned addr;
    int *flag;
};
const StatusRead STATUS_READS[] = {
    {0xC011, &A2_RWB2RAM}, {0xC012, &A2_RDBSRAM}, {0xC013, &A2_RDAUXRAM}, {0xC014, &A2_WRAUXRAM},
    {0xC015, &A2_INTROM},  {0xC016, &A2_AUXZP},   {0xC017, &A2_SLOT3ROM}, {0xC018, &A2_80STORE},
    {0xC01C, &A2_PAGE2},   {0xC07E, &A2_IOUDIS},
};

// The language card's two flip-flops, as the card's description gives
// them: an odd read enables writing once pre-write is set, and sets it; a
// write clears pre-write; an even address clears both.
void card_switch(unsigned a, bool write) {
    A2_RWB2RAM = (a & 0x08) == 0;
    A2_RDBSRAM = (a & 0x03) == 0x00 || (a & 0x03) == 0x03;
    const bool odd = a & 1;
    if (!odd) {
        A2_LCPREWRITE = 0;
        A2_WRBSRAM = 0;
    } else if (write) {
        A2_LCPREWRITE = 0;
    } else {
        A2_WRBSRAM = A2_WRBSRAM || A2_LCPREWRITE;
        A2_LCPREWRITE = 1;
    }
}

// The answer sequence: armed by a write, then $5D, $10, $6A, then $00.
unsigned char answer_read() {
    static const unsigned char seq[] = {0x00, 0x5D, 0x10, 0x6A};
    const int c = A2_C069CNT;
    A2_C069CNT = (c >= 1 && c <= 2) ? c + 1 : 0;
    return seq[(c >= 0 && c <= 3) ? c : 0];
}

unsigned char io_read(unsigned a) {
    record(a);
    for (const StatusRead &s : STATUS_READS)
        if (s.addr == a) return status(*s.flag);
    if (a == 0xC04F || a == 0xC069) return answer_read();
    if (a == 0xC054 || a == 0xC055) {
        A2_PAGE2 = a == 0xC055;
        return 0x00;
    }
    if (a >= 0xC080 && a <= 0xC08F) {
        card_switch(a, false);
        return 0x00;
    }
    return a2_iou_peek(static_cast<unsigned short>(a));
}

void io_write(unsigned a, unsigned char ch) {
    record(a);  // an I/O write is recorded twice
    for (const MemorySwitch &s : MEMORY_SWITCHES)
        if (a == s.off || a == s.on) {
            *s.flag = a == s.on;
            return;
        }
    if (a == 0xC04F || a == 0xC069) {
        A2_C069CNT = 1;
        return;
    }
    if (a == 0xC054 || a == 0xC055) {
        A2_PAGE2 = a == 0xC055;
        return;
    }
    if (a == 0xC07E || a == 0xC07F) {
        A2_IOUDIS = a == 0xC07E;
        return;
    }
    if (a >= 0xC080 && a <= 0xC08F) {
        card_switch(a, true);
        return;
    }
    a2_iou_poke(static_cast<unsigned short>(a), ch);
}

// The machine's cards: serial cards with firmware and an expansion ROM in
// slots 1 and 2, the Disk II in 6 and the hard disk card in 7 with firmware
// only; slots 3-5 are empty. What no card drives reads the floating bus.
bool has_firmware(int slot) { return slot == 1 || slot == 2 || slot == 6 || slot == 7; }
bool has_expansion_rom(int slot) { return slot == 1 || slot == 2; }

// $C100-$CFFF. A slot page read selects its slot's expansion ROM, except
// $C3xx under the internal slot-3 ROM, which selects the internal one;
// $CFFF lets go of both. The expansion space shows the internal ROM, the
// selected slot's ROM or, with neither, the floating bus.
unsigned char slot_read(unsigned a) {
    const unsigned page = a >> 8;
    if (page < 0xC8) {
        if (page == 0xC3 && !A2_SLOT3ROM) {
            A2_INTC8ROM = 1;
            return A2_ROM[a - 0xC000];
        }
        A2_IOSELECT = static_cast<int>(page - 0xC0);
        if (A2_INTROM) return A2_ROM[a - 0xC000];
        return has_firmware(A2_IOSELECT) ? A2_PERIPH_ROM[a - 0xC000] : a2_iou_floating_bus();
    }
    if (a == 0xCFFF) A2_IOSELECT = A2_INTC8ROM = 0;
    if (A2_INTROM || A2_INTC8ROM) return A2_ROM[a - 0xC000];
    if (has_expansion_rom(A2_IOSELECT)) return A2_PERIPH_XROM[A2_IOSELECT * 2048 + (a - 0xC800)];
    return a2_iou_floating_bus();
}

void slot_write(unsigned a) {
    if (a == 0xCFFF) A2_IOSELECT = A2_INTC8ROM = 0;
    if ((a >> 8) == 0xC3 && !A2_SLOT3ROM) A2_INTC8ROM = 1;
}

unsigned char second_peek(unsigned a) {
    if (a >= 0xC000 && a < 0xC100) return io_read(a);
    if (a >= 0xC100 && a < 0xD000) return slot_read(a);
    const Side s = build_map().rd[a >> 8];
    return s.array ? s.array[a + s.offset] : 0x00;
}

void second_poke(unsigned a, unsigned char ch) {
    if (a >= 0xC000 && a < 0xD000) {
        record(a);
        if (a < 0xC100) io_write(a, ch);
        else slot_write(a);
        return;
    }
    const Side s = build_map().wr[a >> 8];
    if (s.array) s.array[a + s.offset] = ch;
}

// Every flag either side may change, the I/O unit's included.
struct Switches {
    static constexpr int kCount = 35;
    int v[kCount];
};
int *const kSwitches[Switches::kCount] = {
    &A2_80STORE, &A2_RDAUXRAM, &A2_WRAUXRAM, &A2_INTROM,      &A2_AUXZP,        &A2_SLOT3ROM,   &A2_RDBSRAM,
    &A2_WRBSRAM, &A2_RWB2RAM,  &A2_IOUDIS,   &A2_IOSELECT,    &A2_C069CNT,      &A2_LASTRW,     &A2_DBLREAD,
    &A2_PAGE2,   &A2_HIRES,    &A2_GRAPHICS, &A2_MIXED,       &A2_80VIDEO,      &A2_ALTCHAR,    &A2_SPEAKER,
    &A2_CASSETTE_OUT, &A2_STROBE, &A2_ANN0,  &A2_ANN1,        &A2_ANN2,         &A2_ANN3,       &A2_PDL0_TIMER,
    &A2_PDL1_TIMER, &A2_PDL2_TIMER, &A2_PDL3_TIMER, &A2_PDL_CLOCKSTART, &A2_VBL, &A2_INTC8ROM, &A2_LCPREWRITE,
};
const char *const kSwitchNames[Switches::kCount] = {
    "80STORE", "RDAUXRAM", "WRAUXRAM", "INTROM", "AUXZP", "SLOT3ROM", "RDBSRAM", "WRBSRAM", "RWB2RAM",
    "IOUDIS", "IOSELECT", "C069CNT", "LASTRW", "DBLREAD", "PAGE2", "HIRES", "GRAPHICS", "MIXED",
    "80VIDEO", "ALTCHAR", "SPEAKER", "CASSETTE_OUT", "STROBE", "ANN0", "ANN1", "ANN2", "ANN3",
    "PDL0_TIMER", "PDL1_TIMER", "PDL2_TIMER", "PDL3_TIMER", "PDL_CLOCKSTART", "VBL", "INTC8ROM", "LCPREWRITE",
};

Switches take_switches() {
    Switches s{};
    for (int i = 0; i < Switches::kCount; i++) s.v[i] = *kSwitches[i];
    return s;
}
void put_switches(const Switches &s) {
    for (int i = 0; i < Switches::kCount; i++) *kSwitches[i] = s.v[i];
}

// The RAM bytes an access of address a can reach, on either side.
std::vector<unsigned char *> reachable(unsigned a) {
    std::vector<unsigned char *> p;
    if (a < 0xC000) {
        p.push_back(&A2_MAIN[a]);
        p.push_back(&A2_AUX[a]);
    } else if (a >= 0xD000) {
        p.push_back(&A2_BS_RAM[a - 0xC000]);
        p.push_back(&A2_ABS_RAM[a - 0xC000]);
        if (a < 0xE000) {
            p.push_back(&A2_BS_RAM[a - 0xD000]);
            p.push_back(&A2_ABS_RAM[a - 0xD000]);
        }
    }
    return p;
}

class SecondBus : public ::testing::Test {
protected:
    std::mt19937 rng{1222};
    void SetUp() override {
        a2_disk_reset();
        a2_hdisk_reset();
        a2_iou_reset();
        a2_mmu_reset();
        // The clock card's register gives the next character of its text on
        // every read, so a second read never agrees with the first.
        a2_slot_insert(A2_SLOT_CLOCK, nullptr);
        for (auto &b : A2_MAIN) b = static_cast<unsigned char>(rng());
        for (auto &b : A2_AUX) b = static_cast<unsigned char>(rng());
        for (auto &b : A2_BS_RAM) b = static_cast<unsigned char>(rng());
        for (auto &b : A2_ABS_RAM) b = static_cast<unsigned char>(rng());
        for (auto &b : A2_ROM) b = static_cast<unsigned char>(rng());
        for (auto &b : A2_PERIPH_ROM) b = static_cast<unsigned char>(rng());
        for (auto &b : A2_PERIPH_XROM) b = static_cast<unsigned char>(rng());
    }
    void TearDown() override {
        a2_hdisk_reset();
        a2_slots_fill();
    }
    unsigned address() {
        switch (rng() % 10) {
        case 0: return 0xC000 + rng() % 0x100;
        case 1: return 0xC080 + rng() % 0x10;
        case 2: return 0xC000 + rng() % 0x20;
        case 3: return 0xC100 + rng() % 0xF00;
        case 4: return 0xCFF8 + rng() % 8;
        case 5: return 0xD000 + rng() % 0x3000;
        case 6: return rng() % 0x0400;
        case 7: return 0x0400 + rng() % 0x0400;
        case 8: return 0x2000 + rng() % 0x2000;
        default: return rng() & 0xFFFF;
        }
    }
};

TEST_F(SecondBus, EveryAccessAgrees) {
    int failures = 0;
    for (int i = 0; i < 200000 && failures < 5; i++) {
        const unsigned a = address();
        const bool write = rng() & 1;
        const unsigned char ch = static_cast<unsigned char>(rng());
        if (rng() % 16 == 0) {
            A2_HIRES = rng() & 1;
            A2_GRAPHICS = rng() & 1;
        }
        const Switches before = take_switches();
        const std::vector<unsigned char *> bytes = reachable(a);
        std::vector<unsigned char> saved;
        for (unsigned char *p : bytes) saved.push_back(*p);

        unsigned char got = 0;
        if (write) a2_mmu_poke(static_cast<unsigned short>(a), ch);
        else got = a2_mmu_peek(static_cast<unsigned short>(a));
        const Switches got_sw = take_switches();
        std::vector<unsigned char> got_bytes;
        for (unsigned char *p : bytes) got_bytes.push_back(*p);

        put_switches(before);
        for (size_t k = 0; k < bytes.size(); k++) *bytes[k] = saved[k];
        unsigned char want = 0;
        if (write) second_poke(a, ch);
        else want = second_peek(a);
        const Switches want_sw = take_switches();
        std::vector<unsigned char> want_bytes;
        for (unsigned char *p : bytes) want_bytes.push_back(*p);

        std::string diff;
        if (got != want) diff += " byte";
        for (int k = 0; k < Switches::kCount; k++)
            if (got_sw.v[k] != want_sw.v[k]) diff += std::string(" ") + kSwitchNames[k];
        if (got_bytes != want_bytes) diff += " ram";
        if (!diff.empty()) {
            ++failures;
            char buf[48];
            std::snprintf(buf, sizeof buf, "%s $%04X ($%02X): got $%02X want $%02X", write ? "write" : "read", a,
                          ch, got, want);
            ADD_FAILURE() << buf << ", differ:" << diff;
        }
    }
}

}  // namespace
