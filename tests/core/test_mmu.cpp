// The memory map, the memory soft switches, the language card, slot and
// expansion ROM selection, the answer sequence and the two dumps, all
// driven through the bus functions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "65c02.h"
#include "a2disk.h"
#include "a2iou.h"
#include "a2mmu.h"
#include "a2test.h"
#include "a2vars.h"
#include "a2video.h"

namespace {

// Every array filled with its own byte, so a single marked cell shows both
// which array answered and at which index.
struct Region {
    const char *name;
    unsigned char *data;
    size_t size;
    unsigned char fill;
};

const Region REGIONS[] = {
    {"A2_MAIN", A2_MAIN, sizeof A2_MAIN, 0x11},
    {"A2_AUX", A2_AUX, sizeof A2_AUX, 0x22},
    {"A2_ROM", A2_ROM, sizeof A2_ROM, 0x33},
    {"A2_BS_RAM", A2_BS_RAM, sizeof A2_BS_RAM, 0x44},
    {"A2_ABS_RAM", A2_ABS_RAM, sizeof A2_ABS_RAM, 0x55},
    {"A2_PERIPH_ROM", A2_PERIPH_ROM, sizeof A2_PERIPH_ROM, 0x66},
    {"A2_PERIPH_XROM", A2_PERIPH_XROM, sizeof A2_PERIPH_XROM, 0x77},
};

constexpr unsigned char MARK = 0xE7;

void fill_regions() {
    for (const Region &r : REGIONS) std::memset(r.data, r.fill, r.size);
}

// The cells that differ from their region's fill, as "NAME[index]".
std::vector<std::string> changed_cells() {
    std::vector<std::string> out;
    for (const Region &r : REGIONS)
        for (size_t i = 0; i < r.size; i++)
            if (r.data[i] != r.fill) out.push_back(std::string(r.name) + "[" + std::to_string(i) + "]");
    return out;
}

std::string cell(const char *name, size_t index) {
    return std::string(name) + "[" + std::to_string(index) + "]";
}

const char *region_name(const unsigned char *data) {
    for (const Region &r : REGIONS)
        if (r.data == data) return r.name;
    return "none";
}

class Mmu : public ::testing::Test {
protected:
    void SetUp() override {
        fill_regions();
        a2_slot_reset_roms();
        a2_iou_reset();
        a2_mmu_reset();
    }
};

using Setup = void (*)();

struct MapCase {
    const char *what;
    unsigned short addr;
    Setup setup;
    unsigned char *array;  // null: nothing answers (writes dropped)
    size_t index;
};

const MapCase READ_MAP[] = {
    {"zero page, main", 0x0000, [] {}, A2_MAIN, 0x0000},
    {"stack, ALTZP", 0x01FF, [] { A2_AUXZP = 1; }, A2_AUX, 0x01FF},
    {"stack, ALTZP whatever RAMRD", 0x0100, [] { A2_AUXZP = 1; A2_RDAUXRAM = 0; }, A2_AUX, 0x0100},
    {"stack ignores RAMRD", 0x0100, [] { A2_RDAUXRAM = 1; }, A2_MAIN, 0x0100},
    {"RAMRD aux", 0x0200, [] { A2_RDAUXRAM = 1; }, A2_AUX, 0x0200},
    {"RAMRD main", 0xBFFF, [] {}, A2_MAIN, 0xBFFF},
    {"RAMRD ignores ALTZP", 0x0200, [] { A2_AUXZP = 1; }, A2_MAIN, 0x0200},
    {"80STORE text page 2", 0x0400, [] { A2_80STORE = 1; A2_PAGE2 = 1; }, A2_AUX, 0x0400},
    {"80STORE text page 1 over RAMRD", 0x07FF,
     [] { A2_80STORE = 1; A2_RDAUXRAM = 1; }, A2_MAIN, 0x07FF},
    {"80STORE off, PAGE2 on", 0x0400, [] { A2_PAGE2 = 1; }, A2_MAIN, 0x0400},
    {"80STORE past the text page", 0x0800, [] { A2_80STORE = 1; A2_PAGE2 = 1; }, A2_MAIN, 0x0800},
    {"80STORE below the text page", 0x03FF, [] { A2_80STORE = 1; A2_PAGE2 = 1; }, A2_MAIN, 0x03FF},
    // 80STORE with HIRES takes the hi-res page whether text or graphics is shown.
    {"80STORE hi-res page in text mode", 0x2000,
     [] { A2_80STORE = 1; A2_PAGE2 = 1; A2_HIRES = 1; }, A2_AUX, 0x2000},
    {"80STORE hi-res page 1 in text mode over RAMRD", 0x3FFF,
     [] { A2_80STORE = 1; A2_HIRES = 1; A2_RDAUXRAM = 1; }, A2_MAIN, 0x3FFF},
    {"80STORE hi-res page in graphics", 0x2000,
     [] { A2_80STORE = 1; A2_PAGE2 = 1; A2_HIRES = 1; A2_GRAPHICS = 1; }, A2_AUX, 0x2000},
    {"80STORE hi-res page 1 over RAMRD", 0x3FFF,
     [] { A2_80STORE = 1; A2_HIRES = 1; A2_GRAPHICS = 1; A2_RDAUXRAM = 1; }, A2_MAIN, 0x3FFF},
    {"80STORE lo-res graphics keeps RAMRD", 0x2000,
     [] { A2_80STORE = 1; A2_PAGE2 = 1; A2_GRAPHICS = 1; A2_RDAUXRAM = 1; }, A2_AUX, 0x2000},
    {"80STORE past the hi-res page", 0x4000,
     [] { A2_80STORE = 1; A2_PAGE2 = 1; A2_HIRES = 1; A2_GRAPHICS = 1; }, A2_MAIN, 0x4000},
    {"80STORE text page in graphics", 0x0400,
     [] { A2_80STORE = 1; A2_PAGE2 = 1; A2_HIRES = 1; A2_GRAPHICS = 1; }, A2_AUX, 0x0400},
    {"slot page, internal ROM", 0xC100, [] { A2_INTROM = 1; }, A2_ROM, 0x0100},
    {"slot page, slot ROM", 0xC100, [] {}, A2_PERIPH_ROM, 0x0100},
    {"slot 7 page end", 0xC7FF, [] {}, A2_PERIPH_ROM, 0x07FF},
    {"slot 3 page, internal", 0xC300, [] {}, A2_ROM, 0x0300},
    {"slot 3 page, SLOTC3ROM, a card's ROM", 0xC3FF, [] { A2_SLOT3ROM = 1; a2_slot_declare_roms(3, true, false); },
     A2_PERIPH_ROM, 0x03FF},
    {"slot 3 page, SLOTC3ROM, no card: the floating bus", 0xC3FF, [] { A2_SLOT3ROM = 1; }, nullptr, 0},
    {"empty slot 5's page: the floating bus", 0xC500, [] {}, nullptr, 0},
    {"empty slot 5's page under INTCXROM", 0xC5FF, [] { A2_INTROM = 1; }, A2_ROM, 0x05FF},
    {"slot 3 page, INTCXROM over SLOTC3ROM", 0xC300,
     [] { A2_SLOT3ROM = 1; A2_INTROM = 1; }, A2_ROM, 0x0300},
    {"expansion ROM slot 1", 0xC800, [] { A2_IOSELECT = 1; }, A2_PERIPH_XROM, 2048},
    {"expansion ROM slot 7 end, declared", 0xCFFE, [] { A2_IOSELECT = 7; a2_slot_declare_roms(7, true, true); },
     A2_PERIPH_XROM, 7 * 2048 + 0x7FE},
    {"slot 7's card has no expansion ROM", 0xCFFE, [] { A2_IOSELECT = 7; }, nullptr, 0},
    // $C800-$CFFF: internal under INTCXROM or the internal-$C8 flag, else the
    // selected slot's expansion ROM (slot 3's too), else nothing drives it.
    {"expansion ROM slot 3 card", 0xC800,
     [] { A2_IOSELECT = 3; A2_SLOT3ROM = 1; a2_slot_declare_roms(3, true, true); }, A2_PERIPH_XROM, 3 * 2048},
    {"expansion ROM no slot: the floating bus", 0xC800, [] {}, nullptr, 0},
    {"expansion ROM under INTCXROM", 0xC900, [] { A2_IOSELECT = 2; A2_INTROM = 1; }, A2_ROM, 0x0900},
    {"expansion ROM under the internal-$C8 flag", 0xCA00, [] { A2_IOSELECT = 2; A2_INTC8ROM = 1; }, A2_ROM, 0x0A00},
    {"internal-$C8 flag with no slot", 0xC800, [] { A2_INTC8ROM = 1; }, A2_ROM, 0x0800},
    {"$CFFF releases first", 0xCFFF, [] { A2_IOSELECT = 1; }, nullptr, 0},
    {"$CFFF releases the internal ROM too", 0xCFFF, [] { A2_INTC8ROM = 1; }, nullptr, 0},
    {"$CFFF under INTCXROM", 0xCFFF, [] { A2_INTROM = 1; A2_IOSELECT = 1; }, A2_ROM, 0x0FFF},
    {"$D000 ROM", 0xD000, [] {}, A2_ROM, 0x1000},
    {"$D000 bank 2", 0xD000, [] { A2_RDBSRAM = 1; A2_RWB2RAM = 1; }, A2_BS_RAM, 0x1000},
    {"$DFFF bank 1", 0xDFFF, [] { A2_RDBSRAM = 1; A2_RWB2RAM = 0; }, A2_BS_RAM, 0x0FFF},
    {"$D000 aux bank 1", 0xD000, [] { A2_RDBSRAM = 1; A2_AUXZP = 1; A2_RWB2RAM = 0; }, A2_ABS_RAM, 0x0000},
    {"$D800 aux bank 2", 0xD800,
     [] { A2_RDBSRAM = 1; A2_AUXZP = 1; A2_RWB2RAM = 1; }, A2_ABS_RAM, 0x1800},
    {"$E000 ROM", 0xE000, [] { A2_AUXZP = 1; }, A2_ROM, 0x2000},
    {"$E000 RAM", 0xE000, [] { A2_RDBSRAM = 1; }, A2_BS_RAM, 0x2000},
    {"$E000 aux RAM", 0xE000, [] { A2_RDBSRAM = 1; A2_AUXZP = 1; }, A2_ABS_RAM, 0x2000},
    {"$FFFF ROM", 0xFFFF, [] { A2_RWB2RAM = 1; }, A2_ROM, 0x3FFF},
    {"$FFFF RAM ignores bank", 0xFFFF, [] { A2_RDBSRAM = 1; }, A2_BS_RAM, 0x3FFF},
};

TEST_F(Mmu, ReadMap) {
    for (const MapCase &c : READ_MAP) {
        SCOPED_TRACE(c.what);
        fill_regions();
        a2_slot_reset_roms();
        a2_iou_reset();
        a2_mmu_reset();
        c.setup();
        if (!c.array) {
            // Nothing drives it: the byte the video scanner fetches, whatever
            // the arrays hold.
            const unsigned char floating = a2_iou_floating_bus();
            EXPECT_EQ(a2_mmu_peek(c.addr), floating);
            A2_MAIN[a2_video_scan_address(a2_iou_read_frame_cycle(), false, false, false)] ^= 0xFF;
            EXPECT_EQ(a2_mmu_peek(c.addr), floating ^ 0xFF) << "the byte follows the text page";
            continue;
        }
        c.array[c.index] = MARK;
        EXPECT_EQ(a2_mmu_peek(c.addr), MARK) << region_name(c.array) << "[" << c.index << "]";
        c.array[c.index] = 0;
        EXPECT_NE(a2_mmu_peek(c.addr), MARK);
    }
}

const MapCase WRITE_MAP[] = {
    {"zero page, main", 0x0000, [] {}, A2_MAIN, 0x0000},
    {"stack, ALTZP", 0x01FF, [] { A2_AUXZP = 1; }, A2_AUX, 0x01FF},
    {"stack ignores RAMWRT", 0x0100, [] { A2_WRAUXRAM = 1; }, A2_MAIN, 0x0100},
    {"RAMWRT aux", 0x0200, [] { A2_WRAUXRAM = 1; }, A2_AUX, 0x0200},
    {"RAMWRT ignores RAMRD", 0xBFFF, [] { A2_RDAUXRAM = 1; }, A2_MAIN, 0xBFFF},
    {"80STORE text page 2", 0x0400, [] { A2_80STORE = 1; A2_PAGE2 = 1; }, A2_AUX, 0x0400},
    {"80STORE text page 1 over RAMWRT", 0x07FF,
     [] { A2_80STORE = 1; A2_WRAUXRAM = 1; }, A2_MAIN, 0x07FF},
    {"80STORE hi-res in graphics", 0x3FFF,
     [] { A2_80STORE = 1; A2_PAGE2 = 1; A2_HIRES = 1; A2_GRAPHICS = 1; }, A2_AUX, 0x3FFF},
    // 80STORE with HIRES: the hi-res page follows PAGE2 in text mode too.
    {"80STORE hi-res in text mode", 0x2000,
     [] { A2_80STORE = 1; A2_PAGE2 = 1; A2_HIRES = 1; }, A2_AUX, 0x2000},
    {"80STORE hi-res page 1 in text mode over RAMWRT", 0x2000,
     [] { A2_80STORE = 1; A2_HIRES = 1; A2_WRAUXRAM = 1; }, A2_MAIN, 0x2000},
    {"80STORE without HIRES keeps RAMWRT", 0x2000,
     [] { A2_80STORE = 1; A2_PAGE2 = 1; A2_GRAPHICS = 1; A2_WRAUXRAM = 0; }, A2_MAIN, 0x2000},
    {"slot page dropped", 0xC100, [] { A2_INTROM = 1; }, nullptr, 0},
    {"slot 3 page dropped", 0xC300, [] { A2_SLOT3ROM = 1; }, nullptr, 0},
    {"expansion ROM dropped", 0xC800, [] { A2_IOSELECT = 1; }, nullptr, 0},
    {"$CFFF dropped", 0xCFFF, [] { A2_IOSELECT = 2; }, nullptr, 0},
    {"$D000 write off", 0xD000, [] { A2_WRBSRAM = 0; A2_RDBSRAM = 1; }, nullptr, 0},
    {"$D000 bank 1", 0xD000, [] { A2_RWB2RAM = 0; }, A2_BS_RAM, 0x0000},
    {"$D000 after reset: bank 2", 0xD000, [] {}, A2_BS_RAM, 0x1000},
    {"$DFFF bank 2", 0xDFFF, [] { A2_RWB2RAM = 1; }, A2_BS_RAM, 0x1FFF},
    {"$D000 aux bank 1", 0xD000, [] { A2_AUXZP = 1; A2_RWB2RAM = 0; }, A2_ABS_RAM, 0x0000},
    {"$D000 aux bank 2", 0xD000, [] { A2_AUXZP = 1; A2_RWB2RAM = 1; }, A2_ABS_RAM, 0x1000},
    {"$E000 RAM", 0xE000, [] {}, A2_BS_RAM, 0x2000},
    {"$E000 RAM ignores bank", 0xE000, [] { A2_RWB2RAM = 1; }, A2_BS_RAM, 0x2000},
    {"$FFFF aux RAM", 0xFFFF, [] { A2_AUXZP = 1; }, A2_ABS_RAM, 0x3FFF},
    {"$FFFF write off", 0xFFFF, [] { A2_WRBSRAM = 0; }, nullptr, 0},
};

TEST_F(Mmu, WriteMap) {
    for (const MapCase &c : WRITE_MAP) {
        SCOPED_TRACE(c.what);
        fill_regions();
        a2_iou_reset();
        a2_mmu_reset();
        c.setup();
        a2_mmu_poke(c.addr, MARK);
        const std::vector<std::string> changed = changed_cells();
        if (c.array) {
            EXPECT_EQ(changed, std::vector<std::string>{cell(region_name(c.array), c.index)});
        } else {
            EXPECT_TRUE(changed.empty()) << changed.front();
        }
    }
}

// The IIe's reset: ROM read, writing on, bank 2 (the reset rule of the
// language card).
TEST_F(Mmu, ResetReadsRomAndWritesBank2) {
    EXPECT_EQ(a2_mmu_peek(0xD000), 0x33);
    a2_mmu_poke(0xD000, 0x5A);
    EXPECT_EQ(A2_BS_RAM[0x1000], 0x5A);
    EXPECT_EQ(A2_BS_RAM[0], 0x44);
    EXPECT_EQ(a2_mmu_peek(0xD000), 0x33);
    a2_mmu_poke(0xF000, 0x5B);
    EXPECT_EQ(A2_BS_RAM[0x3000], 0x5B);
}

TEST_F(Mmu, ResetValues) {
    for (int *f : {&A2_80STORE, &A2_RDAUXRAM, &A2_WRAUXRAM, &A2_INTROM, &A2_AUXZP, &A2_SLOT3ROM,
                   &A2_PAGE2, &A2_RDBSRAM, &A2_IOUDIS, &A2_DBLREAD, &A2_INTC8ROM, &A2_LCPREWRITE})
        *f = 1;
    A2_WRBSRAM = 0;
    A2_RWB2RAM = 0;
    A2_IOSELECT = 5;
    A2_C069CNT = 2;
    A2_LASTRW = 0xC083;
    A2_HIRES = 1;
    a2_mmu_reset();
    for (int f : {A2_80STORE, A2_RDAUXRAM, A2_WRAUXRAM, A2_INTROM, A2_AUXZP, A2_SLOT3ROM, A2_PAGE2,
                  A2_RDBSRAM, A2_IOUDIS, A2_IOSELECT, A2_C069CNT, A2_LASTRW, A2_DBLREAD, A2_INTC8ROM,
                  A2_LCPREWRITE})
        EXPECT_EQ(f, 0);
    // The language card's reset rule: writing on for bank 2, ROM read.
    EXPECT_EQ(A2_WRBSRAM, 1);
    EXPECT_EQ(A2_RWB2RAM, 1);
    EXPECT_EQ(A2_HIRES, 1);  // a display switch the I/O unit owns
}

// A step of a language-card sequence, made as a raw bus call or as the
// instruction that makes it: 'R' LDA abs (a read), 'W' STA abs (a write),
// 'I' INC abs (read, read again, write), 'J' JSR to an RTS (two stack
// writes, then two stack reads).
struct Access {
    char kind;
    unsigned short addr;
};

void bus_step(const Access &a) {
    switch (a.kind) {
    case 'R': a2_mmu_peek(a.addr); break;
    case 'W': a2_mmu_poke(a.addr, 0x00); break;
    case 'I': {
        const unsigned char v = a2_mmu_peek(a.addr);
        a2_mmu_peek(a.addr);
        a2_mmu_poke(a.addr, static_cast<unsigned char>(v + 1));
        break;
    }
    case 'J':
        a2_mmu_poke(0x01FF, 0x08);
        a2_mmu_poke(0x01FE, 0x02);
        a2_mmu_peek(0x01FE);
        a2_mmu_peek(0x01FF);
        break;
    default: ADD_FAILURE() << "no step " << a.kind;
    }
}

// The same steps as a program at $0800 in main RAM, run by the processor
// over the bus; JSR goes to an RTS at $0900. Returns the instructions run.
int run_program(const std::vector<Access> &seq) {
    std::vector<unsigned char> code;
    for (const Access &a : seq) {
        const unsigned char lo = static_cast<unsigned char>(a.addr), hi = static_cast<unsigned char>(a.addr >> 8);
        switch (a.kind) {
        case 'R': code.insert(code.end(), {0xAD, lo, hi}); break;  // LDA abs
        case 'W': code.insert(code.end(), {0x8D, lo, hi}); break;  // STA abs
        case 'I': code.insert(code.end(), {0xEE, lo, hi}); break;  // INC abs
        case 'J': code.insert(code.end(), {0x20, 0x00, 0x09}); break;  // JSR $0900
        default: ADD_FAILURE() << "no step " << a.kind;
        }
    }
    if (!code.empty()) std::memcpy(A2_MAIN + 0x0800, code.data(), code.size());
    A2_MAIN[0x0900] = 0x60;  // RTS
    C02_PC = 0x0800;
    C02_S = 0xFF;
    int32_t clock = 0;
    for (const Access &a : seq) {
        c02_exec(a2_mmu_peek, a2_mmu_poke, &clock);
        if (a.kind == 'J') c02_exec(a2_mmu_peek, a2_mmu_poke, &clock);
    }
    return static_cast<int>(seq.size());
}

// The language-card rule: a read of an odd $C08x enables writing when
// pre-write is set and then sets it; a write there clears pre-write and
// leaves writing as it was; an even address clears both. Each sequence
// starts with writing off; the flags and the byte $D000 reads back and
// where a write to it lands are checked.
struct CardCase {
    const char *what;
    std::vector<Access> seq;
    int bank2, read_ram, write_ram, prewrite;
};

const CardCase CARD_CASES[] = {
    {"two reads of $C083", {{'R', 0xC083}, {'R', 0xC083}}, 1, 1, 1, 1},
    {"one read of $C083", {{'R', 0xC083}}, 1, 1, 0, 1},
    {"three reads of $C083", {{'R', 0xC083}, {'R', 0xC083}, {'R', 0xC083}}, 1, 1, 1, 1},
    // Only accesses to $C080-$C08F count between the two reads.
    {"a memory write between two reads", {{'R', 0xC083}, {'W', 0x0300}, {'R', 0xC083}}, 1, 1, 1, 1},
    {"a memory read between two reads", {{'R', 0xC08B}, {'R', 0x1234}, {'R', 0xFFFC}, {'R', 0xC08B}}, 0, 1, 1, 1},
    {"an I/O read between two reads", {{'R', 0xC08B}, {'R', 0xC000}, {'R', 0xC08B}}, 0, 1, 1, 1},
    {"JSR pushes between two reads", {{'R', 0xC08B}, {'J', 0}, {'R', 0xC08B}}, 0, 1, 1, 1},
    // Any two odd addresses in a row.
    {"$C08B then $C083", {{'R', 0xC08B}, {'R', 0xC083}}, 1, 1, 1, 1},
    {"$C081 then $C089", {{'R', 0xC081}, {'R', 0xC089}}, 0, 0, 1, 1},
    // A write never enables writing, and one between two reads prevents it.
    {"one write to $C08B", {{'W', 0xC08B}}, 0, 1, 0, 0},
    {"a read then a write of $C08B", {{'R', 0xC08B}, {'W', 0xC08B}}, 0, 1, 0, 0},
    {"STA $C08B between two reads", {{'R', 0xC08B}, {'W', 0xC08B}, {'R', 0xC08B}}, 0, 1, 0, 1},
    {"a write keeps an enabled write on", {{'R', 0xC083}, {'R', 0xC083}, {'W', 0xC08B}}, 0, 1, 1, 0},
    {"$C08D written: bank 1, ROM, writing unchanged", {{'W', 0xC08D}}, 0, 0, 0, 0},
    // The 65C02's read-modify-write reads twice.
    {"INC $C083", {{'I', 0xC083}}, 1, 1, 1, 0},
    {"INC $C08B", {{'I', 0xC08B}}, 0, 1, 1, 0},
    {"INC $C082", {{'I', 0xC082}}, 1, 0, 0, 0},
    // A single odd read leaves an enabled write enabled.
    {"$C089 after write enable", {{'R', 0xC08B}, {'R', 0xC08B}, {'R', 0xC089}}, 0, 0, 1, 1},
    {"a different odd read leaves writing on", {{'R', 0xC083}, {'R', 0xC083}, {'R', 0xC08B}}, 0, 1, 1, 1},
    // Even addresses clear both, read or written.
    {"an even write turns writing off", {{'R', 0xC08B}, {'R', 0xC08B}, {'W', 0xC08A}}, 0, 0, 0, 0},
    {"an even read between two odd reads", {{'R', 0xC083}, {'R', 0xC080}, {'R', 0xC083}}, 1, 1, 0, 1},
    {"$C080", {{'R', 0xC080}}, 1, 1, 0, 0},
    {"two reads of $C081", {{'R', 0xC081}, {'R', 0xC081}}, 1, 0, 1, 1},
    {"two reads of $C082", {{'R', 0xC082}, {'R', 0xC082}}, 1, 0, 0, 0},
    {"$C088", {{'R', 0xC088}}, 0, 1, 0, 0},
    {"two reads of $C089", {{'R', 0xC089}, {'R', 0xC089}}, 0, 0, 1, 1},
    {"$C08A", {{'W', 0xC08A}}, 0, 0, 0, 0},
    {"$C084 acts as $C080", {{'R', 0xC084}}, 1, 1, 0, 0},
    {"two reads of $C087 act as $C083", {{'R', 0xC087}, {'R', 0xC087}}, 1, 1, 1, 1},
    {"$C08E acts as $C08A", {{'R', 0xC08E}}, 0, 0, 0, 0},
    {"two reads of $C08F act as $C08B", {{'R', 0xC08F}, {'R', 0xC08F}}, 0, 1, 1, 1},
};

// $D000 as the flags leave it: the byte read, and the cell a write reaches.
void expect_d000(const CardCase &c) {
    const size_t bank_index = c.bank2 ? 0x1000 : 0x0000;
    A2_BS_RAM[bank_index] = 0xB5;
    A2_ROM[0x1000] = 0xA5;
    EXPECT_EQ(a2_mmu_peek(0xD000), c.read_ram ? 0xB5 : 0xA5);
    a2_mmu_poke(0xD000, 0x5C);
    EXPECT_EQ(A2_BS_RAM[bank_index], c.write_ram ? 0x5C : 0xB5);
    EXPECT_EQ(A2_BS_RAM[bank_index ^ 0x1000], 0x44) << "the other bank";
}

TEST_F(Mmu, LanguageCardSequences) {
    for (const bool through_cpu : {false, true}) {
        for (const CardCase &c : CARD_CASES) {
            SCOPED_TRACE(testing::Message() << c.what << (through_cpu ? ", as instructions" : ", as bus calls"));
            fill_regions();
            a2_mmu_reset();
            a2_mmu_peek(0xC08A);  // writing off, pre-write clear
            if (through_cpu)
                run_program(c.seq);
            else
                for (const Access &a : c.seq) bus_step(a);
            EXPECT_EQ(A2_RWB2RAM, c.bank2);
            EXPECT_EQ(A2_RDBSRAM, c.read_ram);
            EXPECT_EQ(A2_WRBSRAM, c.write_ram);
            EXPECT_EQ(A2_LCPREWRITE, c.prewrite);
            expect_d000(c);
        }
    }
}

TEST_F(Mmu, LanguageCardRamAfterDoubleRead) {
    EXPECT_EQ(a2_mmu_peek(0xC083), 0x00);
    EXPECT_EQ(a2_mmu_peek(0xC083), 0x00);
    a2_mmu_poke(0xD000, 0x12);
    EXPECT_EQ(A2_BS_RAM[0x1000], 0x12);
    EXPECT_EQ(a2_mmu_peek(0xD000), 0x12);
    // Bank 1 for reads, writing stays on through the second read.
    a2_mmu_peek(0xC08B);
    a2_mmu_peek(0xC08B);
    a2_mmu_poke(0xD000, 0x34);
    EXPECT_EQ(A2_BS_RAM[0x0000], 0x34);
    EXPECT_EQ(a2_mmu_peek(0xD000), 0x34);
}

// The access record is bookkeeping for the dump only: the language card no
// longer looks at it, so memory reads and writes leave it alone (the rule
// that the flags change only on switch accesses); the I/O page and the slot
// space are recorded as before.
TEST_F(Mmu, AccessRecord) {
    a2_mmu_peek(0x1234);  // memory reads, fetches among them, are not recorded
    EXPECT_EQ(A2_LASTRW, 0);
    a2_mmu_poke(0x1234, 0);  // nor are memory writes
    a2_mmu_poke(0xD000, 0);
    EXPECT_EQ(A2_LASTRW, 0);
    EXPECT_EQ(A2_DBLREAD, 0);
    a2_mmu_peek(0xC030);
    EXPECT_EQ(A2_LASTRW, 0xC030);
    EXPECT_EQ(A2_DBLREAD, 0);
    a2_mmu_peek(0xC030);
    EXPECT_EQ(A2_DBLREAD, 1);
    a2_mmu_poke(0xC0F5, 0);  // any I/O write is recorded twice
    EXPECT_EQ(A2_LASTRW, 0xC0F5);
    EXPECT_EQ(A2_DBLREAD, 1);
    a2_mmu_poke(0xC100, 0);  // the slot pages only record a write
    EXPECT_EQ(A2_LASTRW, 0xC100);
    EXPECT_EQ(A2_DBLREAD, 0);
}

// The $C800-$CFFF rule: INTCXROM or the internal-$C8 flag (set by $C3xx
// under the internal slot-3 ROM, by a read or a write) shows the internal
// ROM; otherwise the slot whose page was last read; after $CFFF or reset,
// nothing drives it (the floating bus). Each case starts from reset, with a
// card with an expansion ROM in every slot and the arrays marked so that
// the byte at $C800 tells where it came from.
struct XromCase {
    const char *what;
    std::vector<Access> seq;
    int slot3rom, introm;  // set before the sequence
    int ioselect, intc8;
    const char *source;    // "ROM", "slot N" or "none"
};

const XromCase XROM_CASES[] = {
    {"after reset", {}, 0, 0, 0, 0, "none"},
    {"slot 1 page read", {{'R', 0xC100}}, 0, 0, 1, 0, "slot 1"},
    {"slot 6 page read", {{'R', 0xC65C}}, 0, 0, 6, 0, "slot 6"},
    {"slot page written selects nothing", {{'W', 0xC200}}, 0, 0, 0, 0, "none"},
    {"$CFFF releases the slot", {{'R', 0xC100}, {'R', 0xCFFF}}, 0, 0, 0, 0, "none"},
    {"$CFFF written releases too", {{'R', 0xC100}, {'W', 0xCFFF}}, 0, 0, 0, 0, "none"},
    {"internal $C3 page sets the flag", {{'R', 0xC300}}, 0, 0, 0, 1, "ROM"},
    {"internal $C3 page written sets the flag", {{'W', 0xC3FF}}, 0, 0, 0, 1, "ROM"},
    {"the flag hides the slot selected after it", {{'R', 0xC300}, {'R', 0xC200}}, 0, 0, 2, 1, "ROM"},
    {"the flag hides the slot selected before it", {{'R', 0xC200}, {'R', 0xC300}}, 0, 0, 2, 1, "ROM"},
    {"$CFFF clears the flag", {{'R', 0xC300}, {'R', 0xCFFF}}, 0, 0, 0, 0, "none"},
    {"$CFFF, then a slot", {{'R', 0xC300}, {'R', 0xCFFF}, {'R', 0xC400}}, 0, 0, 4, 0, "slot 4"},
    {"slot 3 card's page selects slot 3", {{'R', 0xC300}}, 1, 0, 3, 0, "slot 3"},
    {"slot 3 card's page written sets nothing", {{'W', 0xC300}}, 1, 0, 0, 0, "none"},
    {"INTCXROM shows the internal ROM", {{'R', 0xC100}}, 0, 1, 1, 0, "ROM"},
    {"INTCXROM over no slot", {}, 0, 1, 0, 0, "ROM"},
    {"$C3xx under INTCXROM sets the flag", {{'R', 0xC300}}, 0, 1, 0, 1, "ROM"},
    {"INC $C3FF sets the flag", {{'I', 0xC3FF}}, 0, 0, 0, 1, "ROM"},
};

TEST_F(Mmu, ExpansionRomSelection) {
    for (const bool through_cpu : {false, true}) {
        for (const XromCase &c : XROM_CASES) {
            SCOPED_TRACE(testing::Message() << c.what << (through_cpu ? ", as instructions" : ", as bus calls"));
            fill_regions();
            a2_mmu_reset();
            A2_ROM[0x0800] = 0xC8;
            for (int slot = 1; slot < 8; slot++) {
                A2_PERIPH_XROM[slot * 2048] = static_cast<unsigned char>(0xA0 + slot);
                a2_slot_declare_roms(slot, true, true);
            }
            A2_SLOT3ROM = c.slot3rom;
            A2_INTROM = c.introm;
            if (through_cpu)
                run_program(c.seq);
            else
                for (const Access &a : c.seq) bus_step(a);
            EXPECT_EQ(A2_IOSELECT, c.ioselect);
            EXPECT_EQ(A2_INTC8ROM, c.intc8);
            const unsigned char got = a2_mmu_peek(0xC800);
            const std::string from = got == 0xC8 ? "ROM"
                                     : got == a2_iou_floating_bus() ? "none"
                                     : (got > 0xA0 && got < 0xA8) ? "slot " + std::to_string(got - 0xA0)
                                                                  : "other";
            EXPECT_EQ(from, c.source);
        }
    }
}

TEST_F(Mmu, SlotPageSelection) {
    a2_mmu_peek(0xC100);
    EXPECT_EQ(A2_IOSELECT, 1);
    A2_PERIPH_XROM[2048] = MARK;
    EXPECT_EQ(a2_mmu_peek(0xC800), MARK);
    a2_mmu_peek(0xCFFF);
    EXPECT_EQ(A2_IOSELECT, 0);
    A2_ROM[0x0800] = 0x99;
    EXPECT_EQ(a2_mmu_peek(0xC800), a2_iou_floating_bus());  // nothing selected

    // Slot 3's page is internal ROM here, and so is the expansion space;
    // the slot stays as it was.
    EXPECT_EQ(a2_mmu_peek(0xC300), 0x33);
    EXPECT_EQ(A2_IOSELECT, 0);
    EXPECT_EQ(A2_INTC8ROM, 1);
    EXPECT_EQ(a2_mmu_peek(0xC800), 0x99);
    a2_mmu_peek(0xCFFF);

    // Reads select under INTCXROM too; it only hides the slot's ROM.
    A2_INTROM = 1;
    a2_mmu_peek(0xC200);
    EXPECT_EQ(A2_IOSELECT, 2);
    EXPECT_EQ(a2_mmu_peek(0xC800), 0x99);
    A2_INTROM = 0;
    A2_PERIPH_XROM[2 * 2048] = 0x42;
    EXPECT_EQ(a2_mmu_peek(0xC800), 0x42);

    // Writes to the slot pages select nothing and store nothing.
    fill_regions();
    a2_mmu_poke(0xC100, MARK);
    EXPECT_EQ(A2_IOSELECT, 2);
    EXPECT_TRUE(changed_cells().empty());
    a2_mmu_poke(0xCFFF, MARK);
    EXPECT_EQ(A2_IOSELECT, 0);
    EXPECT_TRUE(changed_cells().empty());
}

// 80STORE with HIRES: PAGE2 picks the side of $2000-$3FFF while text is
// shown as well as graphics, set up by the soft switches through the
// processor; without HIRES the page follows RAMRD/RAMWRT.
TEST_F(Mmu, Store80HiresPageThroughInstructions) {
    struct Row {
        const char *what;
        bool hires, graphics, ramrd;
        unsigned char want;  // A2_AUX holds $22, A2_MAIN $11
    } rows[] = {
        {"hi-res, text shown", true, false, false, 0x22},
        {"hi-res, graphics shown", true, true, false, 0x22},
        {"lo-res, RAMRD off", false, true, false, 0x11},
        {"lo-res, RAMRD on", false, false, true, 0x22},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        fill_regions();
        a2_iou_reset();
        a2_mmu_reset();
        // STA $C001 (80STORE), LDA $C055 (PAGE2), LDA $C057/$C056, LDA
        // $C050/$C051, STA $C003/$C002 (RAMRD), LDA $2000, STA $3000.
        const unsigned char code[] = {
            0x8D, 0x01, 0xC0, 0xAD, 0x55, 0xC0, 0xAD, static_cast<unsigned char>(r.hires ? 0x57 : 0x56), 0xC0,
            0xAD, static_cast<unsigned char>(r.graphics ? 0x50 : 0x51), 0xC0,
            0x8D, static_cast<unsigned char>(r.ramrd ? 0x03 : 0x02), 0xC0,
            0xAD, 0x00, 0x20, 0x8D, 0x00, 0x30,
        };
        std::memcpy(A2_MAIN + 0x0800, code, sizeof code);
        std::memcpy(A2_AUX + 0x0800, code, sizeof code);  // fetched from there once RAMRD is on
        C02_PC = 0x0800;
        int32_t clock = 0;
        for (int i = 0; i < 7; i++) c02_exec(a2_mmu_peek, a2_mmu_poke, &clock);
        EXPECT_EQ(C02_A, r.want);
        // The store goes to the same side (RAMWRT is off).
        const bool aux_write = r.hires;
        EXPECT_EQ(A2_AUX[0x3000], aux_write ? r.want : 0x22);
        EXPECT_EQ(A2_MAIN[0x3000], aux_write ? 0x11 : r.want);
    }
}

// 80-column text writes go to the side PAGE2 picks while 80STORE is on,
// in the machine's batch too, whose page tables must follow every read of
// $C054 and $C055: STA $C001; then PAGE2 off, on, off, on by reads, each
// followed by a store into the text page and a read of it back.
TEST_F(Mmu, Store80PagingByPage2InTheBatch) {
    fill_regions();
    a2_iou_reset();
    a2_mmu_reset();
    const unsigned char code[] = {
        0x8D, 0x01, 0xC0,                          // STA $C001: 80STORE
        0xAD, 0x54, 0xC0, 0x8E, 0x00, 0x04,        // LDA $C054, STX $0400: main
        0xAD, 0x55, 0xC0, 0x8E, 0x01, 0x04,        // LDA $C055, STX $0401: aux
        0xAD, 0x01, 0x04, 0x8D, 0x00, 0x10,        // LDA $0401 (aux), STA $1000
        0xAD, 0x54, 0xC0, 0x8E, 0x02, 0x04,        // LDA $C054, STX $0402: main
        0x2C, 0x55, 0xC0, 0x8E, 0x03, 0x04,        // BIT $C055, STX $0403: aux
        0x4C, 0x21, 0x08,                          // JMP *
    };
    std::memcpy(A2_MAIN + 0x0800, code, sizeof code);
    C02_PC = 0x0800;
    C02_X = 0x5A;
    a2_mmu_run(12, 1000);
    ASSERT_EQ(C02_PC, 0x0821);
    EXPECT_EQ(A2_MAIN[0x0400], 0x5A);
    EXPECT_EQ(A2_AUX[0x0401], 0x5A);
    EXPECT_NE(A2_MAIN[0x0401], 0x5A);
    EXPECT_EQ(A2_MAIN[0x1000], 0x5A);  // read back from the aux side
    EXPECT_EQ(A2_MAIN[0x0402], 0x5A);
    EXPECT_EQ(A2_AUX[0x0403], 0x5A);
    EXPECT_NE(A2_MAIN[0x0403], 0x5A);
}

TEST_F(Mmu, AnswerSequence) {
    EXPECT_EQ(a2_mmu_peek(0xC069), 0x00);  // unarmed
    a2_mmu_poke(0xC04F, 0xFF);
    const unsigned char want[] = {0x5D, 0x10, 0x6A, 0x00, 0x00};
    for (unsigned char w : want) EXPECT_EQ(a2_mmu_peek(0xC069), w);
    // One counter for both addresses, re-armed by a write to either.
    a2_mmu_poke(0xC069, 0x00);
    EXPECT_EQ(a2_mmu_peek(0xC04F), 0x5D);
    EXPECT_EQ(a2_mmu_peek(0xC069), 0x10);
    a2_mmu_poke(0xC04F, 0x00);
    EXPECT_EQ(a2_mmu_peek(0xC04F), 0x5D);
    EXPECT_EQ(a2_mmu_peek(0xC04F), 0x10);
    EXPECT_EQ(a2_mmu_peek(0xC069), 0x6A);
    EXPECT_EQ(A2_C069CNT, 0);
}

struct StatusCase {
    unsigned short addr;
    int *flag;
};

const StatusCase MEMORY_STATUS[] = {
    {0xC011, &A2_RWB2RAM}, {0xC012, &A2_RDBSRAM}, {0xC013, &A2_RDAUXRAM}, {0xC014, &A2_WRAUXRAM},
    {0xC015, &A2_INTROM},  {0xC016, &A2_AUXZP},   {0xC017, &A2_SLOT3ROM}, {0xC018, &A2_80STORE},
    {0xC01C, &A2_PAGE2},   {0xC07E, &A2_IOUDIS},
};

TEST_F(Mmu, StatusReads) {
    for (const StatusCase &c : MEMORY_STATUS) {
        SCOPED_TRACE(c.addr);
        *c.flag = 1;
        EXPECT_EQ(a2_mmu_peek(c.addr), 0x80);
        *c.flag = 0;
        EXPECT_EQ(a2_mmu_peek(c.addr), 0x00);
        // Writes to a status address leave its switch alone.
        a2_mmu_poke(c.addr, 0xFF);
        if (c.addr != 0xC07E) {
            EXPECT_EQ(*c.flag, 0);
        }
    }
}

struct SwitchWrite {
    unsigned short addr;
    int *flag;
    int value;
};

const SwitchWrite SWITCH_WRITES[] = {
    {0xC000, &A2_80STORE, 0}, {0xC001, &A2_80STORE, 1}, {0xC002, &A2_RDAUXRAM, 0},
    {0xC003, &A2_RDAUXRAM, 1}, {0xC004, &A2_WRAUXRAM, 0}, {0xC005, &A2_WRAUXRAM, 1},
    {0xC006, &A2_INTROM, 0},  {0xC007, &A2_INTROM, 1},  {0xC008, &A2_AUXZP, 0},
    {0xC009, &A2_AUXZP, 1},   {0xC00A, &A2_SLOT3ROM, 0}, {0xC00B, &A2_SLOT3ROM, 1},
    {0xC054, &A2_PAGE2, 0},   {0xC055, &A2_PAGE2, 1},   {0xC07E, &A2_IOUDIS, 1},
    {0xC07F, &A2_IOUDIS, 0},
};

TEST_F(Mmu, SwitchWrites) {
    for (const SwitchWrite &c : SWITCH_WRITES) {
        SCOPED_TRACE(c.addr);
        *c.flag = !c.value;
        a2_mmu_poke(c.addr, 0x5A);  // the value written does not matter
        EXPECT_EQ(*c.flag, c.value);
        // Reads of $C000-$C00B are the keyboard and nothing else.
        *c.flag = !c.value;
        a2_mmu_peek(c.addr);
        const bool page_switch = c.addr == 0xC054 || c.addr == 0xC055;
        EXPECT_EQ(*c.flag, page_switch ? c.value : !c.value);
    }
}

using a2test::TempDir;
std::string slurp(const std::string &path) { return a2test::read_text(path); }

TEST_F(Mmu, MemoryDumpLayout) {
    TempDir dir{"a2mmu"};
    ASSERT_TRUE(dir.ok());
    A2_MAIN[0x1234] = 0x01;
    A2_BS_RAM[0x0000] = 0x02;  // bank 1 $D000
    A2_BS_RAM[0x1000] = 0x03;  // bank 2 $D000
    A2_AUX[0x0400] = 0x04;
    A2_ABS_RAM[0x3FFF] = 0x05;
    A2_ROM[0x3FFC] = 0x06;
    A2_PERIPH_ROM[0x0600] = 0x07;
    A2_PERIPH_XROM[0x3FFF] = 0x08;
    const std::string fn = dir.file("mem.bin");
    a2_dump_memory(fn.c_str());
    const std::string d = slurp(fn);
    ASSERT_EQ(d.size(), 165888u);
    struct Spot {
        size_t offset;
        unsigned char value;
    };
    const Spot spots[] = {
        {0x1234, 0x01}, {0xC000, 0x02}, {0xD000, 0x03}, {0xBFFF, 0x11}, {0xFFFF, 0x44},
        {0x10000 + 0x0400, 0x04}, {0x1C000 + 0x3FFF, 0x05}, {0x20000 + 0x3FFC, 0x06},
        {0x24000 + 0x0600, 0x07}, {0x24800 + 0x3FFF, 0x08}, {0x20000, 0x33}, {0x24000, 0x66},
    };
    for (const Spot &s : spots)
        EXPECT_EQ(static_cast<unsigned char>(d[s.offset]), s.value) << "offset " << s.offset;
}

TEST_F(Mmu, DumpsToAnUnwritablePlaceDoNothing) {
    a2_dump_memory("/nonexistent-dir/mem.bin");
    a2_dump_switches("/nonexistent-dir/switches.txt");
    EXPECT_NE(access("/nonexistent-dir", F_OK), 0);
}

TEST_F(Mmu, SwitchDumpText) {
    TempDir dir{"a2mmu"};
    ASSERT_TRUE(dir.ok());
    A2_KEYBOARD = 0xC1;
    A2_PDL2_VALUE = 255;
    A2_80STORE = 1;
    A2_IOSELECT = 6;
    A2_CLOCK = 100;  // in the display part of the first frame
    a2_mmu_peek(0xC083);
    const std::string fn = dir.file("switches.txt");
    a2_dump_switches(fn.c_str());
    const std::string want =
        "A2_KEYBOARD = 193\n"
        "A2_CASSETTE_OUT = 0\n"
        "A2_CASSETTE_IN = 0\n"
        "A2_SPEAKER = 0\n"
        "A2_STROBE = 0\n"
        "A2_ANN0 = 0\n"
        "A2_ANN1 = 0\n"
        "A2_ANN2 = 1\n"
        "A2_ANN3 = 1\n"
        "A2_PB0 = 0\n"
        "A2_PB1 = 0\n"
        "A2_PB2 = 0\n"
        "A2_PDL0_VALUE = 0\n"
        "A2_PDL1_VALUE = 0\n"
        "A2_PDL2_VALUE = 255\n"
        "A2_PDL3_VALUE = 0\n"
        "A2_PDL0_TIMER = 1\n"
        "A2_PDL1_TIMER = 1\n"
        "A2_PDL2_TIMER = 1\n"
        "A2_PDL3_TIMER = 1\n"
        "A2_VBL = 1\n"  // the display part of the frame at counter 0
        "A2_80VIDEO = 0\n"
        "A2_ALTCHAR = 0\n"
        "A2_GRAPHICS = 0\n"
        "A2_MIXED = 0\n"
        "A2_HIRES = 0\n"
        "A2_PAGE2 = 0\n"
        "A2_80STORE = 1\n"
        "A2_RDAUXRAM = 0\n"
        "A2_WRAUXRAM = 0\n"
        "A2_INTROM = 0\n"
        "A2_AUXZP = 0\n"
        "A2_SLOT3ROM = 0\n"
        "A2_RDBSRAM = 1\n"
        "A2_WRBSRAM = 1\n"  // on from reset; one odd read leaves it on
        "A2_RWB2RAM = 1\n"
        "A2_IOUDIS = 0\n"
        "A2_IOSELECT = 6\n"
        "A2_C069CNT = 0\n"
        "A2_LASTRW = 49283\n"
        "A2_DBLREAD = 0\n"
        "A2_INTC8ROM = 0\n"
        "A2_LCPREWRITE = 1\n";
    EXPECT_EQ(slurp(fn), want);
}

TEST_F(Mmu, ClearMemoryLeavesRoms) {
    a2_clear_memory();
    const std::vector<std::string> changed = changed_cells();
    EXPECT_EQ(changed.size(), 2 * sizeof A2_MAIN + 2 * sizeof A2_BS_RAM);
    for (const unsigned char *ram : {A2_MAIN, A2_AUX})
        for (size_t i = 0; i < sizeof A2_MAIN; i++) ASSERT_EQ(ram[i], 0);
    for (const unsigned char *ram : {A2_BS_RAM, A2_ABS_RAM})
        for (size_t i = 0; i < sizeof A2_BS_RAM; i++) ASSERT_EQ(ram[i], 0);
    EXPECT_EQ(A2_ROM[0], 0x33);
    EXPECT_EQ(A2_PERIPH_ROM[0], 0x66);
    EXPECT_EQ(A2_PERIPH_XROM[0], 0x77);
}


// ---- The debug read ------------------------------------------------------------

// Every flag a bus read could change, the I/O unit's and the disk latch's
// included.
std::vector<int> machine_flags() {
    return {A2_80STORE, A2_RDAUXRAM, A2_WRAUXRAM, A2_INTROM, A2_AUXZP, A2_SLOT3ROM, A2_RDBSRAM,
            A2_WRBSRAM, A2_RWB2RAM, A2_LCPREWRITE, A2_IOUDIS, A2_IOSELECT, A2_INTC8ROM, A2_C069CNT,
            A2_LASTRW, A2_DBLREAD, A2_PAGE2, A2_HIRES, A2_GRAPHICS, A2_MIXED, A2_80VIDEO, A2_ALTCHAR,
            A2_SPEAKER, A2_CASSETTE_OUT, A2_STROBE, A2_ANN0, A2_ANN1, A2_ANN2, A2_ANN3, A2_PDL0_TIMER,
            A2_PDL_CLOCKSTART, A2_VBL, A2_KEYBOARD, a2_disk_latch_held, a2_disk_drive2,
            a2_disk_qtrack[0], a2_disk_write, static_cast<int>(a2_disk_sptr != nullptr)};
}

// a2_mmu_safe_read changes nothing anywhere, at any address and in any
// switch state, and reads what a2_mmu_peek reads wherever a read has no
// effect on its own result: all of memory and ROM, the status reads, the
// keyboard, the slot pages. The exceptions are the card registers ($00
// here) and $CFFF (before its release).
TEST_F(Mmu, SafeReadHasNoEffect) {
    const std::function<void()> states[] = {
        [] {},
        [] { A2_80STORE = 1; A2_PAGE2 = 1; A2_HIRES = 1; A2_RDBSRAM = 1; A2_IOSELECT = 2; },
        [] { A2_INTROM = 1; A2_AUXZP = 1; A2_RDBSRAM = 1; A2_RWB2RAM = 0; A2_C069CNT = 2; },
        [] { A2_SLOT3ROM = 1; A2_IOSELECT = 3; A2_RDAUXRAM = 1; A2_LCPREWRITE = 1; },
        [] { A2_INTC8ROM = 1; A2_KEYBOARD = 0xC1; A2_C069CNT = 1; },
    };
    for (size_t k = 0; k < sizeof states / sizeof states[0]; k++) {
        SCOPED_TRACE(k);
        fill_regions();
        a2_iou_reset();
        a2_mmu_reset();
        states[k]();
        const std::vector<int> before = machine_flags();
        std::vector<unsigned char> ram(A2_MAIN, A2_MAIN + sizeof A2_MAIN);
        int mismatches = 0;
        for (unsigned a = 0; a < 0x10000; a++) {
            const unsigned short addr = static_cast<unsigned short>(a);
            const unsigned char v = a2_mmu_safe_read(addr);
            ASSERT_EQ(machine_flags(), before) << "a safe read of $" << std::hex << a << " changed a flag";
            const bool card = a >= 0xC090 && a <= 0xC0FF;
            const bool release = a == 0xCFFF && !A2_INTROM;
            if (card || release) continue;
            const unsigned char w = a2_mmu_peek(addr);
            // Put back what the real read did.
            const std::vector<int> after = machine_flags();
            if (after != before) {
                fill_regions();  // (memory is untouched by reads; only the flags move)
                a2_iou_reset();
                a2_mmu_reset();
                states[k]();
            }
            if (v != w && ++mismatches < 5) ADD_FAILURE() << std::hex << "$" << a << ": safe " << int(v) << ", read " << int(w);
        }
        EXPECT_EQ(std::vector<unsigned char>(A2_MAIN, A2_MAIN + sizeof A2_MAIN), ram);
    }
}

// The debug read takes no key, no answer byte, no disk nibble, and selects
// and releases nothing.
TEST_F(Mmu, SafeReadLeavesLatchesAndSelection) {
    a2_disk_latch_held = 1;
    EXPECT_EQ(a2_mmu_safe_read(0xC0EC), 0x00);
    EXPECT_EQ(a2_disk_latch_held, 1);
    a2_disk_latch_held = 0;
    A2_KEYBOARD = 0xC1;
    EXPECT_EQ(a2_mmu_safe_read(0xC000), 0xC1);
    EXPECT_EQ(a2_mmu_safe_read(0xC010), 0x00);
    EXPECT_EQ(A2_KEYBOARD, 0xC1);  // the latch still waits
    a2_mmu_poke(0xC04F, 0);
    EXPECT_EQ(a2_mmu_safe_read(0xC069), 0x5D);
    EXPECT_EQ(a2_mmu_safe_read(0xC069), 0x5D);  // not taken
    EXPECT_EQ(a2_mmu_peek(0xC069), 0x5D);
    EXPECT_EQ(a2_mmu_safe_read(0xC069), 0x10);
    // The slot space as selected, $CFFF included, nothing released.
    A2_IOSELECT = 1;
    A2_PERIPH_XROM[2048 + 0x7FF] = MARK;
    EXPECT_EQ(a2_mmu_safe_read(0xCFFF), MARK);
    EXPECT_EQ(A2_IOSELECT, 1);
    EXPECT_EQ(a2_mmu_safe_read(0xC300), 0x33);
    EXPECT_EQ(A2_INTC8ROM, 0);
    EXPECT_EQ(A2_IOSELECT, 1);
}


// A trace line through the debug read, wherever PC stands and whatever the
// bytes there point at, moves nothing: instruction bytes in the I/O page or
// the slot space, indirect pointers into the switches, the stack.
TEST_F(Mmu, TraceThroughTheSafeReadChangesNothing) {
    a2test::TempDir dir{"a2mmu"};
    ASSERT_TRUE(dir.ok());
    FILE *fp = std::fopen(dir.file("trace.txt").c_str(), "w");
    ASSERT_NE(fp, nullptr);
    const unsigned short pcs[] = {0x0300, 0xC07E, 0xC083, 0xC0EB, 0xC2FE, 0xC3FE, 0xC7FF, 0xCFFD, 0xCFFE, 0xD000};
    for (unsigned char op : {0x6C, 0x7C, 0xAD, 0xBD, 0xB1, 0xA1, 0x0F}) {  // (abs) (abs,X) abs abs,X (zp),Y (zp,X) BBR
        for (unsigned short pc : pcs) {
            fill_regions();
            a2_iou_reset();
            a2_mmu_reset();
            A2_IOSELECT = 2;
            A2_RDAUXRAM = 1;  // code at $0300 comes from the auxiliary side
            for (unsigned char *m : {A2_MAIN, A2_AUX}) {
                m[0x0300] = op;
                m[0x0301] = 0x8B;  // operands and pointers into the card switches
                m[0x0302] = 0xC0;
                m[0x008B] = 0x83;
                m[0x008C] = 0xC0;
            }
            if (pc >= 0xC000) A2_ROM[pc - 0xC000] = op;
            C02_PC = pc;
            C02_X = 0x61;  // abs,X: $C0EC
            C02_S = 0xF0;
            const std::vector<int> before = machine_flags();
            c02_dump(fp, a2_mmu_safe_read);
            c02_dumpjump(fp, a2_mmu_safe_read);
            EXPECT_EQ(machine_flags(), before) << std::hex << "opcode $" << int(op) << " at $" << pc;
        }
    }
    std::fclose(fp);
}

} // namespace
