// The serial cards' firmware in slots 1 and 2, and their inert registers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "a2iou.h"
#include "a2main.h"
#include "a2mmu.h"
#include "a2serial.h"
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

TEST_F(Serial, RegistersAreInert) {
    // First, middle and last register of slot 1 ($C09x) and of slot 2 ($C0Ax). Each is written
    // before it is read, so a stored value would be seen.
    for (unsigned short a : {0xC090, 0xC098, 0xC09F, 0xC0A0, 0xC0A8, 0xC0AF}) {
        a2_serial_poke(a, 0xFF);
        EXPECT_EQ(a2_serial_peek(a), 0x00);
        a2_mmu_poke(a, 0x5A);
        EXPECT_EQ(a2_mmu_peek(a), 0x00);
    }
}

} // namespace
