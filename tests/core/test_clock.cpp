// The clock commands written to $C077, with the local time pinned.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "a2clock.h"
#include "a2iou.h"
#include "a2mmu.h"
#include "a2vars.h"

namespace {

// Command bytes are poked to $C077 through the MMU, and the tests then check which emulated RAM
// bytes changed and which did not. The fixture fills four RAM arrays with different marker bytes,
// resets the switches and points a2_clock_now at pinned_now, which hands out this shared time. A
// test that wants another time or switch setting must set it before the poke. TearDown puts the
// host clock back so the pinned one does not reach later tests.
struct tm pinned;
bool pinned_ok = true;

bool pinned_now(struct tm *out) {
    // Reports failure before touching out, standing in for a host that cannot tell the time.
    if (!pinned_ok) return false;
    *out = pinned;
    return true;
}

void pin(int year, int month, int mday, int wday, int hour, int min) {
    // Zeroing first gives the fields not set below, such as seconds, a known value. struct tm
    // counts years from 1900 and months from 0.
    pinned = {};
    pinned.tm_year = year - 1900;
    pinned.tm_mon = month - 1;
    pinned.tm_mday = mday;
    pinned.tm_wday = wday;
    pinned.tm_hour = hour;
    pinned.tm_min = min;
    pinned_ok = true;
}

class Clock : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(A2_MAIN, 0xEE, sizeof A2_MAIN);
        std::memset(A2_AUX, 0xDD, sizeof A2_AUX);
        std::memset(A2_BS_RAM, 0xCC, sizeof A2_BS_RAM);
        std::memset(A2_ABS_RAM, 0xBB, sizeof A2_ABS_RAM);
        a2_iou_reset();
        a2_mmu_reset();
        a2_clock_now = pinned_now;
        pin(2026, 12, 21, 1, 10, 49);  // Monday 21 December 2026, 10:49
    }
    void TearDown() override { a2_clock_now = a2_clock_host_now; }
};

// The explicit length keeps a zero byte in the result, so the terminator after the 14 characters
// of input text is compared too.
std::string text_at(const unsigned char *ram, unsigned addr, unsigned len) {
    return std::string(reinterpret_cast<const char *>(ram + addr), len);
}

TEST_F(Clock, ProdosWords) {
    a2_mmu_poke(0xC077, 0xCF);
    // The date word packs year, month and day as 7, 4 and 5 bits: 26 * 512 + 12 * 32 + 21 = $3595,
    // low byte first. Minute 49 ($31) and hour 10 ($0A) follow.
    EXPECT_EQ(A2_MAIN[0xBF90], 0x95);
    EXPECT_EQ(A2_MAIN[0xBF91], 0x35);
    EXPECT_EQ(A2_MAIN[0xBF92], 0x31);
    EXPECT_EQ(A2_MAIN[0xBF93], 0x0A);
    EXPECT_EQ(A2_MAIN[0xBF94], 0xEE);
    EXPECT_EQ(A2_MAIN[0xBF8F], 0xEE);
}

TEST_F(Clock, ProdosWordsGoToMainWhateverTheSwitches) {
    pin(2000, 1, 1, 6, 0, 0);
    A2_WRAUXRAM = 1;
    A2_80STORE = 1;
    a2_mmu_poke(0xC077, 0xCF);
    EXPECT_EQ(A2_MAIN[0xBF90], 0x21);  // year 0, month 1, day 1
    EXPECT_EQ(A2_MAIN[0xBF91], 0x00);
    EXPECT_EQ(A2_MAIN[0xBF92], 0x00);
    EXPECT_EQ(A2_MAIN[0xBF93], 0x00);
    EXPECT_EQ(A2_AUX[0xBF90], 0xDD);
}

TEST_F(Clock, InputText) {
    a2_mmu_poke(0xC077, 0xCC);
    // The fields are month, weekday, day, hour and minute, with Sunday as 00, so Monday gives 01.
    EXPECT_EQ(text_at(A2_MAIN, 0x200, 15), std::string("12,01,21,10,49\0", 15));
    EXPECT_EQ(A2_MAIN[0x20F], 0xEE);
    EXPECT_EQ(A2_AUX[0x200], 0xDD);
}

TEST_F(Clock, InputTextToAuxWithRamWrt) {
    pin(2027, 3, 7, 0, 23, 5);
    A2_WRAUXRAM = 1;
    a2_mmu_poke(0xC077, 0xCC);
    EXPECT_EQ(text_at(A2_AUX, 0x200, 15), std::string("03,00,07,23,05\0", 15));
    EXPECT_EQ(A2_MAIN[0x200], 0xEE);
}

TEST_F(Clock, InstallDriver) {
    // $60 is RTS, which installing turns into $4C, JMP. The next two bytes are the target $D742,
    // low byte first.
    A2_MAIN[0xBF06] = 0x60;
    A2_MAIN[0xBF07] = 0x42;
    A2_MAIN[0xBF08] = 0xD7;
    A2_RWB2RAM = 1;  // the routine goes to bank 1 whatever the card selects
    A2_AUXZP = 1;
    a2_mmu_poke(0xC077, 0xC1);
    EXPECT_EQ(A2_MAIN[0xBF06], 0x4C);
    // LDA #$CF, STA $C077, RTS: the installed routine issues the date and time command itself.
    const unsigned char routine[] = {0xA9, 0xCF, 0x8D, 0x77, 0xC0, 0x60};
    // Bank 1 starts at $D000, so $D742 is offset $742 in the array.
    for (int i = 0; i < 6; i++) EXPECT_EQ(A2_BS_RAM[0x742 + i], routine[i]) << i;
    EXPECT_EQ(A2_BS_RAM[0x741], 0xCC);
    EXPECT_EQ(A2_BS_RAM[0x748], 0xCC);
    for (int i = 0x1000; i < 0x4000; i++) ASSERT_EQ(A2_BS_RAM[i], 0xCC) << i;
    for (unsigned char b : A2_ABS_RAM) ASSERT_EQ(b, 0xBB);
}

TEST_F(Clock, InstallDriverRefusals) {
    struct {
        unsigned char lo, hi;
    } const vectors[] = {
        {0x00, 0x00},  // no ProDOS
        {0xFF, 0xCF},  // just below bank 1
        {0x00, 0xE0},  // above it
        {0xFB, 0xDF},  // routine would run past $DFFF into bank 2
    };
    for (const auto &v : vectors) {
        SCOPED_TRACE(v.hi * 256 + v.lo);
        // Put back for each vector, so a JMP left by one row cannot affect the next.
        A2_MAIN[0xBF06] = 0x60;
        A2_MAIN[0xBF07] = v.lo;
        A2_MAIN[0xBF08] = v.hi;
        a2_mmu_poke(0xC077, 0xC1);
        EXPECT_EQ(A2_MAIN[0xBF06], 0x60);
        for (unsigned char b : A2_BS_RAM) ASSERT_EQ(b, 0xCC);
    }
    // The last address that still holds the whole routine.
    A2_MAIN[0xBF07] = 0xFA;
    // Six bytes from $DFFA end exactly at $DFFF, offset $FFF. One address higher, the last byte
    // would land at $E000.
    A2_MAIN[0xBF08] = 0xDF;
    a2_mmu_poke(0xC077, 0xC1);
    EXPECT_EQ(A2_MAIN[0xBF06], 0x4C);
    EXPECT_EQ(A2_BS_RAM[0xFFF], 0x60);
    EXPECT_EQ(A2_BS_RAM[0x1000], 0xCC);
}

TEST_F(Clock, OtherValuesAndReadsDoNothing) {
    // A usable vector, so a wrongly accepted install command would leave visible changes.
    A2_MAIN[0xBF07] = 0x42;
    A2_MAIN[0xBF08] = 0xD7;
    for (unsigned char v : {0x00, 0xC0, 0xCE, 0xC2, 0xFF}) a2_mmu_poke(0xC077, v);
    EXPECT_EQ(a2_mmu_peek(0xC077), 0x00);
    EXPECT_EQ(A2_MAIN[0xBF06], 0xEE);
    EXPECT_EQ(A2_MAIN[0xBF90], 0xEE);
    EXPECT_EQ(A2_MAIN[0x200], 0xEE);
    EXPECT_EQ(A2_BS_RAM[0x742], 0xCC);
}

TEST_F(Clock, HostWithoutTimeLeavesMemory) {
    pinned_ok = false;
    a2_mmu_poke(0xC077, 0xCF);
    a2_mmu_poke(0xC077, 0xCC);
    EXPECT_EQ(A2_MAIN[0xBF90], 0xEE);
    EXPECT_EQ(A2_MAIN[0x200], 0xEE);
}

TEST_F(Clock, HostTimeByDefault) {
    a2_clock_now = a2_clock_host_now;
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    ASSERT_NE(localtime_r(&now, &local), nullptr);
    a2_read_rtc_prodos();
    // Shifting out the top month bit leaves the year: $35 >> 1 = 26. The minute could change
    // between the two clock readings, so it would be a less steady check.
    EXPECT_EQ(A2_MAIN[0xBF91] >> 1, local.tm_year % 100);
}

} // namespace
