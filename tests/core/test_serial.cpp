// The serial cards' firmware in slots 1 and 2, and their ACIA registers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "a2iou.h"
#include "a2main.h"
#include "a2mmu.h"
#include "a2serial.h"
#include "a2slots.h"
#include "a2test.h"
#include "a2vars.h"

namespace {

// Byte i is i * 7 + seed, cut to eight bits. Because 7 is odd, 256 neighbouring bytes are all
// different, so a shifted copy shows up. With seed 3 the bytes run 3, 10, 17.
std::vector<unsigned char> pattern(size_t n, unsigned seed) {
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; i++) v[i] = static_cast<unsigned char>(i * 7 + seed);
    return v;
}

class Serial : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp ends it and skips the test body, so no test runs without its
        // directory.
        ASSERT_TRUE(dir.ok());
        a2_clear_periph_rom();
        std::memset(A2_ROM, 0xAB, sizeof A2_ROM);
        a2_iou_reset();
        a2_mmu_reset();
    }
    // Writes a ROM file into the test's directory and returns its path.
    std::string write(const char *name, const std::vector<unsigned char> &bytes) const {
        const std::string fn = dir.file(name);
        EXPECT_TRUE(a2test::write_file(fn, bytes));
        return fn;
    }
    a2test::TempDir dir{"a2serial"};
};

TEST_F(Serial, SlotPagesBothShowTheFile) {
    const std::vector<unsigned char> rom = pattern(300, 3);  // longer than a page
    a2_read_serial_rom(write("SERIAL.ROM", rom).c_str());
    for (unsigned i = 0; i < 256; i++) {
        ASSERT_EQ(a2_mmu_peek(0xC100 + i), rom[i]) << i;
        ASSERT_EQ(a2_mmu_peek(0xC200 + i), rom[i]) << i;
    }
    // A2_PERIPH_ROM is indexed from $C000, so 0x300 is the first byte after slot 2's page. Had the
    // copy run on, rom[256] would land there, which is 1795 mod 256 = 3 and not zero.
    EXPECT_EQ(A2_PERIPH_ROM[0x300], 0x00);  // nothing beyond the page
    EXPECT_EQ(A2_PERIPH_ROM[0x0FF], 0x00);
}

TEST_F(Serial, ExpansionRomForBothSlots) {
    const std::vector<unsigned char> xrom = pattern(2048, 9);
    a2_read_serial_xrom(write("SERIALX.ROM", xrom).c_str());
    // The value read is dropped on purpose: touching a slot's $Cn00 page is what selects its
    // expansion ROM at $C800.
    a2_mmu_peek(0xC100);
    EXPECT_EQ(a2_mmu_peek(0xC800), xrom[0]);
    EXPECT_EQ(a2_mmu_peek(0xCFFE), xrom[0x7FE]);
    a2_mmu_peek(0xC200);
    EXPECT_EQ(a2_mmu_peek(0xC800), xrom[0]);
    EXPECT_EQ(a2_mmu_peek(0xCABC), xrom[0x2BC]);
    a2_mmu_peek(0xC400);
    EXPECT_EQ(a2_mmu_peek(0xC800), 0x00);  // empty slot
}

TEST_F(Serial, ShortAndMissingFiles) {
    // The non-zero fill tells a page left alone from one that was cleared.
    std::memset(A2_PERIPH_ROM, 0x5C, sizeof A2_PERIPH_ROM);
    a2_read_serial_rom(dir.file("NONE.ROM").c_str());
    a2_read_serial_xrom(dir.file("NONE.ROM").c_str());
    EXPECT_EQ(A2_PERIPH_ROM[0x100], 0x5C);
    EXPECT_EQ(A2_PERIPH_XROM[2048], 0x00);
    a2_read_serial_xrom(write("SHORT.ROM", {1, 2, 3}).c_str());
    // Each slot has 2048 bytes here, so slot 1 starts at 2048 and slot 2 at 4096.
    EXPECT_EQ(A2_PERIPH_XROM[2048 + 2], 3);
    EXPECT_EQ(A2_PERIPH_XROM[4096 + 2], 3);
    EXPECT_EQ(A2_PERIPH_XROM[2048 + 3], 0x00);
}

TEST_F(Serial, ResetForgetsStreamsWithoutClosing) {
    FILE *in = std::tmpfile();
    FILE *out = std::tmpfile();
    ASSERT_TRUE(in && out);
    A2_SERIAL_IN[0] = in;
    A2_SERIAL_OUT[1] = out;
    a2_serial_reset();
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(A2_SERIAL_IN[i], nullptr);
        EXPECT_EQ(A2_SERIAL_OUT[i], nullptr);
    }
    EXPECT_EQ(std::fputc('x', out), 'x');  // still open
    std::fclose(in);
    std::fclose(out);
}

// The 6551 at $C088-$C08B + 16n: the transmitter always takes a byte, which
// lands in the card's output file at once; the receiver holds the input
// file's next byte while RDRF (status bit 3) is set; command and control
// read back; a write to the status register is the programmed reset, which
// clears the command register's low five bits. The other addresses of the
// slot read $00.
TEST_F(Serial, AciaCarriesTheFilesBytes) {
    a2_slots_fill();
    a2_slot_insert(A2_SLOT_SERIAL1, &A2_CARD_SERIAL);
    a2_slot_insert(A2_SLOT_SERIAL2, &A2_CARD_SERIAL);
    const std::string path = write("ser.txt", {'O', 'K'});
    FILE *in = std::fopen(path.c_str(), "rb");
    FILE *out = std::fopen(path.c_str(), "ab");
    ASSERT_TRUE(in && out);
    A2_SERIAL_IN[1] = in;  // the second card, slot 2
    A2_SERIAL_OUT[1] = out;
    struct Step {
        bool write;
        unsigned short addr;
        unsigned char value;  // written, or the read expected
    };
    const Step steps[] = {
        {false, 0xC0A9, 0x18},  // TDRE and RDRF: the O waits
        {false, 0xC0A8, 'O'},  {false, 0xC0A9, 0x18}, {false, 0xC0A8, 'K'},
        {false, 0xC0A9, 0x10},  // read out
        {true, 0xC0A8, '!'},    // transmitted: appended, and then received too
        {false, 0xC0A9, 0x18}, {false, 0xC0A8, '!'},
        {true, 0xC0AA, 0x6B},  {true, 0xC0AB, 0x1E},
        {false, 0xC0AA, 0x6B}, {false, 0xC0AB, 0x1E},
        {true, 0xC0A9, 0x00},   // programmed reset
        {false, 0xC0AA, 0x60}, {false, 0xC0AB, 0x1E},
        {false, 0xC0A0, 0x00}, {false, 0xC0A7, 0x00}, {false, 0xC0AF, 0x00},
        {false, 0xC099, 0x10},  // slot 1 has no file: never a byte
        {true, 0xC098, 'x'},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.addr);
        if (st.write) a2_mmu_poke(st.addr, st.value);
        else EXPECT_EQ(a2_mmu_peek(st.addr), st.value);
    }
    EXPECT_EQ(a2test::read_text(path), "OK!");
    // Another program appends: after the end of the file the card looks
    // again once a millisecond of the machine's time has passed.
    EXPECT_EQ(a2_mmu_peek(0xC0A9), 0x10);
    FILE *other = std::fopen(path.c_str(), "ab");
    ASSERT_NE(other, nullptr);
    std::fputc('?', other);
    std::fclose(other);
    EXPECT_EQ(a2_mmu_peek(0xC0A9), 0x10);
    A2_CLOCK += static_cast<int32_t>(A2_CPU_HZ / 1000);
    EXPECT_EQ(a2_mmu_peek(0xC0A9), 0x18);
    EXPECT_EQ(a2_mmu_peek(0xC0A8), '?');
    std::fclose(in);
    std::fclose(out);
    A2_SERIAL_IN[1] = A2_SERIAL_OUT[1] = nullptr;
}

// The first serial card of the machine uses -s1's streams, the second
// -s2's, wherever they sit.
TEST_F(Serial, CardsTakeTheStreamsInSlotOrder) {
    const A2MachineDesc saved = a2_machine;
    a2_machine = A2MachineDesc{};
    a2_machine.slot[3] = &A2_CARD_SERIAL;
    a2_machine.slot[5] = &A2_CARD_SERIAL;
    a2_slots_power_on(false);
    FILE *in = std::tmpfile();
    ASSERT_TRUE(in);
    std::fputc('Y', in);
    std::rewind(in);
    A2_SERIAL_IN[1] = in;
    EXPECT_EQ(a2_mmu_peek(0xC0B9), 0x10);  // slot 3: the first card, -s1
    EXPECT_EQ(a2_mmu_peek(0xC0D9), 0x18);  // slot 5: the second, -s2
    EXPECT_EQ(a2_mmu_peek(0xC0D8), 'Y');
    A2_SERIAL_IN[1] = nullptr;
    std::fclose(in);
    a2_machine = saved;
    a2_slots_fill();
}

} // namespace
