// Hard disk card block writes through the real bus: RAM, ROM, the wrap at
// $FFFF and the soft switches of the I/O page.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "a2hdisk.h"
#include "a2iou.h"
#include "a2mmu.h"
#include "a2test.h"
#include "a2vars.h"
#include "test_hdisk_regs.h"

namespace {

using namespace hdisktest;

constexpr int ROM_BASE = 0xC000;  // A2_ROM holds $C000-$FFFF

using Bytes = std::vector<unsigned char>;

class HdiskBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.ok());
        std::memset(A2_MAIN, 0, sizeof A2_MAIN);
        std::memset(A2_ROM, 0, sizeof A2_ROM);
        a2_iou_reset();
        a2_mmu_reset();
        a2_hdisk_reset();
        image_ = dir_.file("hd.img");
        ASSERT_TRUE(a2test::write_file(image_, Bytes(4 * BLOCK, 0x5A)));
        a2_load_hdisk(0, image_.c_str());
        ASSERT_EQ(A2_HDISK_LEN[0], 4 * BLOCK);
    }
    void TearDown() override { a2_hdisk_reset(); }
    // Writes block n from address a on unit 1; returns the status.
    static unsigned char write_block(int n, int a) {
        select_unit(0);
        set_block(n);
        set_memloc(a);
        return run(A2_HDISK_CMD_WRITE);
    }
    static Bytes block(int n) { return Bytes(A2_HDISK[0] + n * BLOCK, A2_HDISK[0] + (n + 1) * BLOCK); }
    a2test::TempDir dir_{"a2hdisk_bus"};
    std::string image_;
};

TEST_F(HdiskBusTest, WriteTakesBlockFromMainRam) {
    for (int i = 0; i < BLOCK; i++) A2_MAIN[0x2000 + i] = static_cast<unsigned char>(i ^ 0xA5);
    ASSERT_EQ(write_block(1, 0x2000), 0);
    EXPECT_EQ(block(1), Bytes(A2_MAIN + 0x2000, A2_MAIN + 0x2200));
    EXPECT_EQ(block(0), Bytes(BLOCK, 0x5A));
    // The block reads back at $C0F8.
    a2_hdisk_poke(COMMAND, A2_HDISK_CMD_READ);
    ASSERT_EQ(a2_hdisk_peek(EXECUTE), 0);
    for (int i = 0; i < BLOCK; i++) ASSERT_EQ(a2_hdisk_peek(DATA), A2_MAIN[0x2000 + i]) << i;
}

TEST_F(HdiskBusTest, WriteAddressWrapsAtFFFF) {
    // After reset the language card reads ROM at $D000-$FFFF.
    for (int i = 0; i < 256; i++) {
        A2_ROM[0xFF00 - ROM_BASE + i] = static_cast<unsigned char>(0x80 + i);
        A2_MAIN[i] = static_cast<unsigned char>(i * 3);
    }
    ASSERT_EQ(write_block(2, 0xFF00), 0);
    const Bytes got = block(2);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 256, A2_ROM + (0xFF00 - ROM_BASE)));
    EXPECT_TRUE(std::equal(got.begin() + 256, got.end(), A2_MAIN));
}

TEST_F(HdiskBusTest, WriteAcrossIoPageActsOnSoftSwitches) {
    a2_key_down('A');
    ASSERT_EQ(A2_KEYBOARD, 0xC1);
    ASSERT_EQ(A2_PAGE2, 0);
    ASSERT_EQ(write_block(3, 0xC000), 0);
    const Bytes got = block(3);
    // $C000 answered the key, $C010 cleared its strobe; $C050-$C057 were
    // read in order, so text ($C051), mixed ($C053), page 2 ($C055) and
    // hi-res ($C057) won.
    EXPECT_EQ(got[0x00], 0xC1);
    EXPECT_EQ(A2_KEYBOARD, 0x41);
    EXPECT_EQ(A2_STROBE, 1);  // $C040
    EXPECT_EQ(A2_GRAPHICS, 0);
    EXPECT_EQ(A2_MIXED, 1);
    EXPECT_EQ(A2_PAGE2, 1);
    EXPECT_EQ(A2_HIRES, 1);
    // The card's own registers answer from inside the write: the command
    // and the unit number; $C0F0 does not run the write again.
    EXPECT_EQ(got[0xF0], 0);
    EXPECT_EQ(got[0xF2], A2_HDISK_CMD_WRITE);
    EXPECT_EQ(got[0xF3], 0x70);
}

TEST_F(HdiskBusTest, WriteEndingOnC054LeavesPage1) {
    // A block ending at $C054 last reads page 1.
    A2_PAGE2 = 1;
    ASSERT_EQ(write_block(0, 0xC054 - (BLOCK - 1)), 0);
    EXPECT_EQ(A2_PAGE2, 0);
}

}  // namespace
