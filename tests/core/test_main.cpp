// Start-up from ROM files in a scratch working directory, the ROM loaders,
// and the one-instruction step against the processor's generic entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "65c02.h"
#include "a2iou.h"
#include "a2main.h"
#include "a2mmu.h"
#include "a2test.h"
#include "a2vars.h"

namespace {

std::vector<unsigned char> pattern(size_t n, unsigned seed) {
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; i++) v[i] = static_cast<unsigned char>((i * 13 + seed) | 1);
    return v;
}

// A scratch directory that is also the working directory while it lives,
// since start-up opens its ROM files by relative name.
class WorkDir {
public:
    bool ok() const { return dir_.ok() && in_.ok(); }
    static void write(const char *name, const std::vector<unsigned char> &bytes) {
        ASSERT_TRUE(a2test::write_file(name, bytes)) << name;
    }

private:
    a2test::TempDir dir_{"a2main"};
    a2test::InDir in_{dir_.path()};  // left before the directory goes
};

void fill_everything(unsigned char b) {
    for (unsigned char *a : {A2_MAIN, A2_AUX}) std::memset(a, b, A2_RAM_SIZE);
    for (unsigned char *a : {A2_BS_RAM, A2_ABS_RAM, A2_ROM, A2_PERIPH_XROM}) std::memset(a, b, 16384);
    std::memset(A2_PERIPH_ROM, b, sizeof A2_PERIPH_ROM);
}

// Every switch away from its reset value.
void scramble_switches() {
    for (int *f : {&A2_80STORE, &A2_RDAUXRAM, &A2_WRAUXRAM, &A2_INTROM, &A2_AUXZP, &A2_SLOT3ROM,
                   &A2_RDBSRAM, &A2_RWB2RAM, &A2_IOUDIS, &A2_PAGE2, &A2_GRAPHICS, &A2_HIRES,
                   &A2_80VIDEO, &A2_ALTCHAR, &A2_MIXED})
        *f = 1;
    A2_WRBSRAM = 0;
    A2_RWB2RAM = 0;
    A2_LCPREWRITE = 1;
    A2_INTC8ROM = 1;
    A2_IOSELECT = 5;
    A2_C069CNT = 2;
    A2_KEYBOARD = 0xC1;
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    WorkDir dir;
};

TEST_F(Startup, FullRomAndResetVector) {
    std::vector<unsigned char> rom = pattern(16384, 5);
    rom[0x3FFC] = 0x34;  // reset vector $F234... read through the language card
    rom[0x3FFD] = 0xF2;
    WorkDir::write("APPLE2E.ROM", rom);
    WorkDir::write("SERIAL.ROM", pattern(256, 1));
    WorkDir::write("SERIALX.ROM", pattern(2048, 2));
    WorkDir::write("DISK2.ROM", pattern(256, 4));
    WorkDir::write("HDDRVR.ROM", pattern(256, 6));
    fill_everything(0xEE);
    scramble_switches();
    FILE *stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    A2_SERIAL_IN[0] = stream;
    A2_CLOCK = 5000;

    a2_init(1);

    EXPECT_EQ(0, std::memcmp(A2_ROM, rom.data(), rom.size()));
    // The slot space was cleared before the cards loaded into it.
    const std::vector<unsigned char> serial = pattern(256, 1), serialx = pattern(2048, 2);
    EXPECT_EQ(0, std::memcmp(A2_PERIPH_ROM + 0x100, serial.data(), 256));
    EXPECT_EQ(0, std::memcmp(A2_PERIPH_ROM + 0x200, serial.data(), 256));
    EXPECT_EQ(0, std::memcmp(A2_PERIPH_XROM + 2048, serialx.data(), 2048));
    EXPECT_EQ(0, std::memcmp(A2_PERIPH_XROM + 4096, serialx.data(), 2048));
    const std::vector<unsigned char> disk2 = pattern(256, 4);
    EXPECT_EQ(0, std::memcmp(A2_PERIPH_ROM + 0x600, disk2.data(), 256));
    const std::vector<unsigned char> hddrvr = pattern(256, 6);
    EXPECT_EQ(0, std::memcmp(A2_PERIPH_ROM + 0x700, hddrvr.data(), 256));
    for (int i = 0x300; i < 0x600; i++) ASSERT_EQ(A2_PERIPH_ROM[i], 0) << i;
    for (int i = 3 * 2048; i < 6 * 2048; i++) ASSERT_EQ(A2_PERIPH_XROM[i], 0) << i;
    for (unsigned char *ram : {A2_MAIN, A2_AUX})
        for (int i = 0; i < A2_RAM_SIZE; i++) ASSERT_EQ(ram[i], 0) << i;
    for (unsigned char *ram : {A2_BS_RAM, A2_ABS_RAM})
        for (int i = 0; i < A2_BSRAM_SIZE; i++) ASSERT_EQ(ram[i], 0) << i;

    EXPECT_EQ(A2_SERIAL_IN[0], nullptr);
    std::fclose(stream);
    EXPECT_EQ(A2_KEYBOARD, 0);
    EXPECT_EQ(A2_GRAPHICS + A2_HIRES + A2_80VIDEO + A2_PAGE2 + A2_INTROM + A2_RDBSRAM, 0);
    // The language card's reset rule: ROM read, writing on, bank 2.
    EXPECT_EQ(A2_WRBSRAM, 1);
    EXPECT_EQ(A2_RWB2RAM, 1);
    EXPECT_EQ(A2_LCPREWRITE, 0);
    EXPECT_EQ(A2_IOSELECT, 0);
    EXPECT_EQ(A2_INTC8ROM, 0);
    EXPECT_EQ(A2_ANN3, 1);

    // The vector came from ROM: the memory unit was reset before the fetch.
    EXPECT_EQ(C02_PC, 0xF234);
    EXPECT_EQ(A2_CLOCK, 0);
    EXPECT_EQ(A2_PDL_CLOCKSTART, 0);
    EXPECT_EQ(A2_PDL0_TIMER & A2_PDL1_TIMER & A2_PDL2_TIMER & A2_PDL3_TIMER, 1);
}

TEST_F(Startup, ShortRomLeavesTheTopAlone) {
    std::memset(A2_ROM, 0, sizeof A2_ROM);  // as at program start
    WorkDir::write("APPLE2E.ROM", pattern(12288, 7));
    a2_init(1);
    const std::vector<unsigned char> rom = pattern(12288, 7);
    EXPECT_EQ(0, std::memcmp(A2_ROM, rom.data(), rom.size()));
    for (int i = 12288; i < A2_ROM_SIZE; i++) ASSERT_EQ(A2_ROM[i], 0) << i;
    EXPECT_EQ(C02_PC, 0x0000);  // the vector lies in the missing 4 KB
    EXPECT_EQ(a2_mmu_peek(0xD000), A2_ROM[0x1000]);
    a2_mmu_poke(0xD000, 0x77);  // bank 2 after reset (the language card's reset rule)
    EXPECT_EQ(A2_BS_RAM[0x1000], 0x77);
}

TEST_F(Startup, MissingRomKeepsWhatWasThere) {
    std::memset(A2_ROM, 0, sizeof A2_ROM);
    std::memset(A2_PERIPH_ROM, 0xEE, sizeof A2_PERIPH_ROM);
    a2_init(1);
    for (unsigned char b : A2_ROM) ASSERT_EQ(b, 0);
    for (unsigned char b : A2_PERIPH_ROM) ASSERT_EQ(b, 0);  // cleared, nothing loaded
    EXPECT_EQ(C02_PC, 0x0000);
    EXPECT_EQ(A2_CLOCK, 0);
}

TEST_F(Startup, WithoutInitFilesTheDevicesStay) {
    static unsigned char image[16];
    A2_DISK[0] = image;
    std::strcpy(A2_DISK_PATH[0], "disk.dsk");
    A2_HDISK[1] = image;
    A2_HDISK_LEN[1] = 16;
    FILE *stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    A2_SERIAL_OUT[1] = stream;
    A2_MAIN[0x1234] = 0x99;
    scramble_switches();
    a2_init(0);
    EXPECT_EQ(A2_DISK[0], image);
    EXPECT_STREQ(A2_DISK_PATH[0], "disk.dsk");
    EXPECT_EQ(A2_HDISK[1], image);
    EXPECT_EQ(A2_HDISK_LEN[1], 16);
    EXPECT_EQ(A2_SERIAL_OUT[1], stream);
    EXPECT_EQ(A2_MAIN[0x1234], 0);
    EXPECT_EQ(A2_INTROM, 0);
    EXPECT_EQ(A2_WRBSRAM, 1);
    A2_DISK[0] = nullptr;
    A2_HDISK[1] = nullptr;
    A2_SERIAL_OUT[1] = nullptr;
    std::fclose(stream);
}

class Loaders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        std::memset(A2_ROM, 0xAB, sizeof A2_ROM);
        std::memset(A2_PERIPH_ROM, 0xAB, sizeof A2_PERIPH_ROM);
        std::memset(A2_PERIPH_XROM, 0xAB, sizeof A2_PERIPH_XROM);
    }
    WorkDir dir;
};

TEST_F(Loaders, LongFilesFillOnlyTheirRegion) {
    const std::vector<unsigned char> big = pattern(20000, 3);
    WorkDir::write("BIG.ROM", big);
    a2_read_rom("BIG.ROM");
    EXPECT_EQ(0, std::memcmp(A2_ROM, big.data(), sizeof A2_ROM));
    a2_read_periph_rom("BIG.ROM", 7);  // the last block: nothing may spill
    EXPECT_EQ(0, std::memcmp(A2_PERIPH_ROM + 7 * 256, big.data(), 256));
    EXPECT_EQ(A2_PERIPH_ROM[7 * 256 - 1], 0xAB);
    a2_read_periph_xrom("BIG.ROM", 7);
    EXPECT_EQ(0, std::memcmp(A2_PERIPH_XROM + 7 * 2048, big.data(), 2048));
    EXPECT_EQ(A2_PERIPH_XROM[7 * 2048 - 1], 0xAB);
}

TEST_F(Loaders, ShortFilesFillTheFront) {
    WorkDir::write("SHORT.ROM", {1, 2, 3, 4});
    a2_read_periph_rom("SHORT.ROM", 0);
    a2_read_periph_xrom("SHORT.ROM", 3);
    a2_read_rom("SHORT.ROM");
    EXPECT_EQ(A2_PERIPH_ROM[3], 4);
    EXPECT_EQ(A2_PERIPH_ROM[4], 0xAB);
    EXPECT_EQ(A2_PERIPH_XROM[3 * 2048 + 3], 4);
    EXPECT_EQ(A2_PERIPH_XROM[3 * 2048 + 4], 0xAB);
    EXPECT_EQ(A2_ROM[0], 1);
    EXPECT_EQ(A2_ROM[4], 0xAB);
}

TEST_F(Loaders, MissingFilesAndBadSlots) {
    WorkDir::write("SHORT.ROM", {1, 2, 3, 4});
    a2_read_rom("NONE.ROM");
    a2_read_periph_rom("NONE.ROM", 1);
    a2_read_periph_xrom("NONE.ROM", 1);
    for (int card : {-1, 8, 1000}) {
        a2_read_periph_rom("SHORT.ROM", card);
        a2_read_periph_xrom("SHORT.ROM", card);
    }
    for (unsigned char b : A2_ROM) ASSERT_EQ(b, 0xAB);
    for (unsigned char b : A2_PERIPH_ROM) ASSERT_EQ(b, 0xAB);
    for (unsigned char b : A2_PERIPH_XROM) ASSERT_EQ(b, 0xAB);
    a2_clear_periph_rom();
    for (unsigned char b : A2_PERIPH_ROM) ASSERT_EQ(b, 0);
    for (unsigned char b : A2_PERIPH_XROM) ASSERT_EQ(b, 0);
    EXPECT_EQ(A2_ROM[0], 0xAB);
}

// Machine code run from $0300 in main RAM, after a start-up with no ROMs.
class Step : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        std::memset(A2_ROM, 0, sizeof A2_ROM);
        a2_init(1);
    }
    void load(const std::vector<unsigned char> &code) {
        std::memcpy(A2_MAIN + 0x300, code.data(), code.size());
        C02_PC = 0x300;
        C02_S = 0xFF;
    }
    // Runs until the program counter reaches stop.
    void run_to(unsigned short stop) {
        for (int i = 0; i < 10000 && C02_PC != stop; i++) a2_cycle();
        ASSERT_EQ(C02_PC, stop);
    }
    WorkDir dir;
};

TEST_F(Step, FirstInstructionEndsZeroPaddles) {
    load({0xEA, 0xEA, 0xEA});  // NOP NOP NOP
    a2_cycle();
    EXPECT_EQ(A2_CLOCK, 2);
    EXPECT_EQ(A2_PDL0_TIMER, 1);  // polled before the instruction ran
    a2_cycle();
    EXPECT_EQ(A2_PDL0_TIMER + A2_PDL1_TIMER + A2_PDL2_TIMER + A2_PDL3_TIMER, 0);
}

// The 65C02's read-modify-write reads twice, so INC on an odd switch is
// two reads in a row and enables writing (the language-card rule).
TEST_F(Step, IncOnLanguageCardSwitchEnablesWriting) {
    load({0xAD, 0x8A, 0xC0,   // LDA $C08A (writing off, pre-write clear)
          0xEE, 0x8B, 0xC0,   // INC $C08B: read, read, write
          0xEA});
    A2_WRBSRAM = 0;
    run_to(0x0306);
    EXPECT_EQ(A2_WRBSRAM, 1);
    EXPECT_EQ(A2_RDBSRAM, 1);
    EXPECT_EQ(A2_RWB2RAM, 0);
}

// The language-card rule counts only accesses to $C080-$C08F: a JSR's
// pushes between two odd reads do not matter, a store to a card switch
// between them does.
TEST_F(Step, SubroutineCallBetweenReadsStillEnablesWriting) {
    load({0xAD, 0x8B, 0xC0,   // $0300 LDA $C08B
          0x20, 0x10, 0x03,   // $0303 JSR $0310: two pushes in between
          0xEA,               // $0306
          0, 0, 0, 0, 0, 0, 0, 0, 0,
          0xAD, 0x8B, 0xC0,   // $0310 LDA $C08B
          0x60});             // RTS
    a2_mmu_peek(0xC08A);
    run_to(0x0306);
    EXPECT_EQ(A2_WRBSRAM, 1);
    EXPECT_EQ(A2_RDBSRAM, 1);
    // STA $C08B between the two reads prevents it.
    load({0xAD, 0x8B, 0xC0, 0x8D, 0x8B, 0xC0, 0xAD, 0x8B, 0xC0, 0xEA});
    a2_mmu_peek(0xC08A);
    run_to(0x0309);
    EXPECT_EQ(A2_WRBSRAM, 0);
    // Back to back, the two reads enable writing.
    load({0xAD, 0x8B, 0xC0, 0xAD, 0x8B, 0xC0, 0xEA});
    a2_mmu_peek(0xC08A);
    run_to(0x0306);
    EXPECT_EQ(A2_WRBSRAM, 1);
}

// A program that walks the switches: language card, aux memory, 80STORE,
// slot ROM selection, paddles and the keyboard strobe.
const std::vector<unsigned char> SWITCH_WALK = {
    0xAD, 0x83, 0xC0,  // LDA $C083
    0xAD, 0x83, 0xC0,  // LDA $C083: bank 2 RAM, write on
    0xA9, 0x5A,        // LDA #$5A
    0x8D, 0x00, 0xD0,  // STA $D000
    0xEE, 0x00, 0xD0,  // INC $D000
    0x8D, 0x05, 0xC0,  // STA $C005 RAMWRT on
    0x8D, 0x00, 0x20,  // STA $2000 (aux)
    0x8D, 0x04, 0xC0,  // STA $C004
    0x8D, 0x01, 0xC0,  // STA $C001 80STORE
    0x2C, 0x55, 0xC0,  // BIT $C055 PAGE2
    0x9D, 0x00, 0x04,  // STA $0400,X (aux text page)
    0xAD, 0x00, 0xC1,  // LDA $C100 select slot 1
    0xAD, 0x00, 0xC8,  // LDA $C800 (slot 1's expansion ROM)
    0x85, 0x11,        // STA $11
    0x2C, 0x70, 0xC0,  // BIT $C070 trigger paddles
    0xAD, 0x64, 0xC0,  // LDA $C064
    0x85, 0x10,        // STA $10
    0xE8,              // INX
    0xD0, 0xDB,        // BNE back to STA $C005, 256 times
    0x4C, 0x00, 0x03,  // JMP $0300
};

struct Snapshot {
    std::vector<unsigned char> mem;
    std::vector<int> regs;
    std::vector<int> flags;
};

Snapshot snapshot() {
    Snapshot s;
    for (const unsigned char *a : {A2_MAIN, A2_AUX}) s.mem.insert(s.mem.end(), a, a + A2_RAM_SIZE);
    for (const unsigned char *a : {A2_BS_RAM, A2_ABS_RAM}) s.mem.insert(s.mem.end(), a, a + A2_BSRAM_SIZE);
    s.regs = {C02_A, C02_X, C02_Y, C02_S, C02_P, C02_PC, A2_CLOCK};
    s.flags = {A2_80STORE, A2_RDAUXRAM, A2_WRAUXRAM, A2_INTROM, A2_AUXZP, A2_SLOT3ROM, A2_RDBSRAM,
               A2_WRBSRAM, A2_RWB2RAM, A2_IOSELECT, A2_LASTRW, A2_DBLREAD, A2_PAGE2, A2_PDL0_TIMER,
               A2_PDL_CLOCKSTART, A2_KEYBOARD};
    return s;
}

TEST_F(Step, CompiledBusMatchesTheGenericEntry) {
    A2_PERIPH_XROM[2048] = 0x42;
    load(SWITCH_WALK);
    for (int i = 0; i < 20000; i++) a2_cycle();
    const Snapshot fast = snapshot();
    EXPECT_GT(A2_CLOCK, 50000);

    a2_init(1);
    A2_PERIPH_XROM[2048] = 0x42;
    load(SWITCH_WALK);
    for (int i = 0; i < 20000; i++) {
        a2_iou_poll();
        c02_exec(a2_mmu_peek, a2_mmu_poke, &A2_CLOCK);
    }
    const Snapshot generic = snapshot();
    EXPECT_EQ(fast.regs, generic.regs);
    EXPECT_EQ(fast.flags, generic.flags);
    EXPECT_TRUE(fast.mem == generic.mem);
    // The walk reached what it was meant to.
    EXPECT_EQ(A2_BS_RAM[0x1000], 0x5B);
    EXPECT_EQ(A2_MAIN[0x11], 0x42);
    EXPECT_EQ(A2_MAIN[0x10], 0x80);  // paddle 0 still running right after the trigger
    EXPECT_EQ(A2_AUX[0x0400], 0x5A);
    EXPECT_EQ(A2_AUX[0x04FF], 0x80);
    EXPECT_EQ(A2_MAIN[0x04FF], 0x00);
}

} // namespace
