// The slot table: a fixture card in slot 5 with an I/O page sees exactly the
// accesses of its sixteen I/O addresses and of its $Cn00 page, through the
// bus functions and through the run loop's batch alike; INTCXROM takes the
// page away from it; a read of the page still selects its $C800 ROM; the
// machine description and its checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "65c02.h"
#include "a2main.h"
#include "a2mmu.h"
#include "a2slots.h"
#include "a2vars.h"

namespace {

constexpr int SLOT = 5;

struct Access {
    char what;  // 'i' I/O read, 'I' I/O write, 'p' page read, 'P' page write
    unsigned addr;
    unsigned value;
    bool operator==(const Access &o) const { return what == o.what && addr == o.addr && value == o.value; }
};
std::vector<Access> seen;
int resets;

// Each read answers with the low byte of the address EOR $A5, so a value
// that came from the array instead of the handler shows.
unsigned char answer(unsigned short a) { return static_cast<unsigned char>((a & 0xFF) ^ 0xA5); }
unsigned char fx_io_read(unsigned short a) {
    seen.push_back({'i', a, 0});
    return answer(a);
}
void fx_io_write(unsigned short a, unsigned char ch) { seen.push_back({'I', a, ch}); }
unsigned char fx_page_read(unsigned short a) {
    seen.push_back({'p', a, 0});
    return answer(a);
}
void fx_page_write(unsigned short a, unsigned char ch) { seen.push_back({'P', a, ch}); }
void fx_reset(int slot) { resets += slot; }

const A2Card FIXTURE = {"fixture", "test card", -1, -1, 0, nullptr, fx_reset, fx_io_read, fx_io_write,
                        fx_page_read, fx_page_write, nullptr, nullptr, nullptr, nullptr};

class Slots : public ::testing::Test {
protected:
    void SetUp() override {
        const char *none[A2_ROM_COUNT] = {};
        (void)a2_power_on(none, 1);
        a2_slot_insert(SLOT, &FIXTURE);
        seen.clear();
        resets = 0;
    }
    void TearDown() override { a2_slots_fill(); }

    // Runs the program at $0800 until it reaches the JMP * at `end`.
    static void run_program(const std::vector<uint8_t> &code, uint16_t end) {
        for (size_t i = 0; i < code.size(); i++) A2_MAIN[0x0800 + i] = code[i];
        C02_PC = 0x0800;
        A2RunHooks hooks;
        hooks.ctx = reinterpret_cast<void *>(static_cast<uintptr_t>(end));
        hooks.stop = [](void *ctx) { return C02_PC == static_cast<uint16_t>(reinterpret_cast<uintptr_t>(ctx)); };
        hooks.check_cycles = 1;
        a2_run(100000, 0, hooks);
    }
};

TEST_F(Slots, IoAddressesAndPageReachTheCardThroughTheBus) {
    EXPECT_EQ(a2_mmu_peek(0xC0D3), 0xD3 ^ 0xA5);
    a2_mmu_poke(0xC0DF, 0x42);
    EXPECT_EQ(a2_mmu_peek(0xC5FE), 0xFE ^ 0xA5);
    a2_mmu_poke(0xC510, 0x99);
    // Slot 4's and 6's neighbours are not the fixture's.
    a2_mmu_peek(0xC0CF);
    a2_mmu_peek(0xC0E0);
    const std::vector<Access> want = {{'i', 0xC0D3, 0}, {'I', 0xC0DF, 0x42}, {'p', 0xC5FE, 0}, {'P', 0xC510, 0x99}};
    EXPECT_EQ(seen, want);
}

TEST_F(Slots, TheBatchNeverReadsAnIoPageFromMemory) {
    // LDA $C510 twice (the first read selects the slot, after which a ROM
    // page would be read in place), STA $C511, LDA $C0D1, JMP *.
    run_program({0xAD, 0x10, 0xC5, 0xAD, 0x10, 0xC5, 0x8D, 0x11, 0xC5, 0xAD, 0xD1, 0xC0, 0x4C, 0x0C, 0x08}, 0x080C);
    ASSERT_EQ(C02_PC, 0x080C);
    EXPECT_EQ(C02_A, 0xD1 ^ 0xA5);
    const std::vector<Access> want = {{'p', 0xC510, 0}, {'p', 0xC510, 0}, {'P', 0xC511, 0x10 ^ 0xA5}, {'i', 0xC0D1, 0}};
    EXPECT_EQ(seen, want);
}

TEST_F(Slots, IntcxromTakesThePageAwayButItStillSelectsTheExpansionRom) {
    A2_PERIPH_XROM[SLOT * A2_SLOT_XROM_SIZE] = 0x5A;
    a2_slot_declare_roms(SLOT, true, true);  // and an expansion ROM
    a2_mmu_poke(0xCFFF, 0);
    a2_mmu_peek(0xC500);  // selects slot 5's $C800 ROM
    EXPECT_EQ(a2_mmu_peek(0xC800), 0x5A);
    a2_mmu_poke(0xC007, 0);  // INTCXROM on
    A2_ROM[0x0520] = 0x77;
    EXPECT_EQ(a2_mmu_peek(0xC520), 0x77);
    a2_mmu_poke(0xC520, 0x01);
    const std::vector<Access> want = {{'p', 0xC500, 0}};
    EXPECT_EQ(seen, want);
}

// An empty slot drives nothing: its registers and page read the floating
// bus (the byte the scanner fetches, here text page 1 filled with $C6); a
// ROM loaded into its page is driven.
TEST_F(Slots, AnEmptySlotFloatsUntilARomIsLoadedThere) {
    a2_slot_insert(SLOT, nullptr);
    for (int a = 0x400; a < 0x800; a++) A2_MAIN[a] = 0xC6;
    A2_PERIPH_ROM[SLOT * A2_SLOT_ROM_SIZE + 0x10] = 0x3C;
    EXPECT_EQ(a2_mmu_peek(0xC0D0), 0xC6);
    EXPECT_EQ(a2_mmu_peek(0xC510), 0xC6);
    a2_mmu_poke(0xC0D0, 1);
    a2_slot_declare_roms(SLOT, true, false);
    EXPECT_EQ(a2_mmu_peek(0xC510), 0x3C);
    EXPECT_TRUE(seen.empty());
}

// The reset line: the memory switches off, the language card reading ROM
// and writing bank 2, no $C800 ROM selected, each card's reset (the fixture
// in slot 5; the serial card's ACIA loses its command register), the
// processor through the reset vector; memory and the display switches stay.
TEST_F(Slots, ResetLineReachesSwitchesCardsAndProcessor) {
    int *const off[] = {&A2_80STORE, &A2_RDAUXRAM, &A2_WRAUXRAM, &A2_INTROM, &A2_AUXZP, &A2_SLOT3ROM,
                        &A2_RDBSRAM, &A2_INTC8ROM};
    for (int *f : off) *f = 1;
    A2_WRBSRAM = 0;
    A2_RWB2RAM = 0;
    A2_IOSELECT = 5;
    A2_HIRES = 1;
    A2_MAIN[0x1234] = 0x77;
    a2_mmu_poke(0xC09A, 0x0B);  // slot 1's ACIA command register
    A2_ROM[0x3FFC] = 0x62;      // reset vector $FA62
    A2_ROM[0x3FFD] = 0xFA;
    C02_S = 0xFF;
    a2_reset();
    for (int *f : off) EXPECT_EQ(*f, 0);
    EXPECT_EQ(A2_WRBSRAM, 1);
    EXPECT_EQ(A2_RWB2RAM, 1);
    EXPECT_EQ(A2_IOSELECT, 0);
    EXPECT_EQ(resets, SLOT);
    EXPECT_EQ(a2_mmu_peek(0xC09A), 0x00);
    EXPECT_EQ(C02_PC, 0xFA62);
    EXPECT_EQ(C02_S, 0xFC);
    EXPECT_EQ(A2_HIRES, 1);
    EXPECT_EQ(A2_MAIN[0x1234], 0x77);
}

TEST(MachineDesc, KindsAndSlotsAreChecked) {
    A2MachineDesc d = a2_machine_default();
    const char *why = nullptr;
    EXPECT_TRUE(a2_machine_set(d, 3, "clock", &why));
    EXPECT_EQ(d.slot[3], a2_card_kind("clock"));
    EXPECT_TRUE(a2_machine_set(d, 6, "none", &why));
    EXPECT_EQ(d.slot[6], nullptr);
    EXPECT_FALSE(a2_machine_set(d, 0, "clock", &why));
    EXPECT_FALSE(a2_machine_set(d, 8, "clock", &why));
    EXPECT_FALSE(a2_machine_set(d, 2, "mystery", &why));
    EXPECT_FALSE(a2_machine_set(d, 3, "hdisk", &why));  // its firmware names slot 7
    EXPECT_TRUE(a2_machine_set(d, 7, "hdisk", &why));
    for (const char *name : {"serial", "clock", "disk2", "hdisk"}) EXPECT_NE(a2_card_kind(name), nullptr) << name;
}

}  // namespace
