// The hard disk card's firmware on the whole machine: block 0 of unit 1
// boots from slot 7 with X = $70 and MSLOT = $C7; an empty unit 1 hands the boot scan on to
// the floppy in slot 6; the ProDOS driver entry reads, writes, formats and
// counts blocks on both units and reports an empty unit and a bad block.
#include "card_machine.h"

namespace cardtest {
namespace {

constexpr uint16_t DONE = 0x0803;  // boot programs: STX $06, JMP $0803
constexpr uint16_t BOOT_X = 0x06;
constexpr uint32_t BOOT_LIMIT = 5000000;
constexpr int BLOCKS = 280;
const Bytes BOOT_CODE = {0x86, BOOT_X, 0x4C, 0x03, 0x08};

// ProDOS driver call cells and results.
constexpr uint16_t CMD = 0x42, UNIT = 0x43, BUFP = 0x44, BLOCKNUM = 0x46;
constexpr uint8_t UNIT1 = 0x70, UNIT2 = 0xF0;
constexpr uint8_t CMD_STATUS = 0, CMD_READ = 1, CMD_WRITE = 2, CMD_FORMAT = 3;
constexpr uint8_t ERR_IO = 0x27, ERR_NODEV = 0x28;

Bytes bootable(size_t size, uint32_t seed) {
  Bytes img = random_bytes(size, seed);
  img[0] = 0x01;
  std::copy(BOOT_CODE.begin(), BOOT_CODE.end(), img.begin() + 1);
  return img;
}

class HddrvrRom : public CardMachine {
 protected:
  uint16_t driver() const {
    return static_cast<uint16_t>(0xC700 | a2_mmu_peek(0xC7FF));
  }
  // One ProDOS driver call; the processor starts straight at the caller,
  // without the system ROM's boot.
  Regs drive(uint8_t cmd, uint8_t unit, uint16_t buf, uint16_t block) {
    A2_MAIN[CMD] = cmd;
    A2_MAIN[UNIT] = unit;
    A2_MAIN[BUFP] = static_cast<uint8_t>(buf);
    A2_MAIN[BUFP + 1] = static_cast<uint8_t>(buf >> 8);
    A2_MAIN[BLOCKNUM] = static_cast<uint8_t>(block);
    A2_MAIN[BLOCKNUM + 1] = static_cast<uint8_t>(block >> 8);
    Regs r{};
    EXPECT_TRUE(call(driver(), 0, 0, 0, &r));
    // The call cells come back as they went in.
    EXPECT_EQ(A2_MAIN[BUFP + 1], static_cast<uint8_t>(buf >> 8));
    EXPECT_EQ(A2_MAIN[BLOCKNUM], static_cast<uint8_t>(block));
    return r;
  }
  static void expect_ok(const Regs &r) {
    EXPECT_FALSE(r.carry());
    EXPECT_EQ(r.a, 0);
  }
  static void expect_error(const Regs &r, uint8_t code) {
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.a, code);
  }
};

TEST_F(HddrvrRom, IdentifiesAsABlockDevice) {
  EXPECT_EQ(a2_mmu_peek(0xC701), 0x20);
  EXPECT_EQ(a2_mmu_peek(0xC703), 0x00);
  EXPECT_EQ(a2_mmu_peek(0xC705), 0x03);
  EXPECT_NE(a2_mmu_peek(0xC707), 0x3C);  // not a Disk II
  EXPECT_NE(a2_mmu_peek(0xC707), 0x00);  // not a SmartPort
  EXPECT_EQ(a2_mmu_peek(0xC7FC), 0x00);  // block count: ask the driver
  EXPECT_EQ(a2_mmu_peek(0xC7FD), 0x00);
  // Status byte: bits 5-4 = volumes - 1, so ProDOS installs both units;
  // bits 2-0 = write, read, status.
  EXPECT_EQ(a2_mmu_peek(0xC7FE), 0x17);
}

TEST_F(HddrvrRom, BlockZeroOfUnitOneBootsWithXSeventy) {
  const Bytes img = bootable(BLOCKS * BLOCK, 7);
  a2_load_hdisk(0, write_file("boot.hdv", img).c_str());
  ASSERT_TRUE(run_to(DONE, BOOT_LIMIT));
  std::printf("hard disk boot from reset to the boot program: %u cycles\n", cycles);
  RecordProperty("hdv_boot_cycles", std::to_string(cycles));
  EXPECT_EQ(A2_MAIN[BOOT_X], 0x70);
  EXPECT_TRUE(std::equal(img.begin(), img.begin() + BLOCK, A2_MAIN + 0x0800));
  EXPECT_EQ(A2_MAIN[0x0800 + BLOCK], 0);  // 512 bytes and no more
}

TEST_F(HddrvrRom, BootBlockFindsItsSlotInMslot) {
  // A boot block that reads $07F8 to find its card's $Cn.
  Bytes img = bootable(BLOCKS * BLOCK, 14);
  const Bytes code = {0xAD, 0xF8, 0x07,  // LDA $07F8
                      0x85, 0x07,        // STA $07
                      0x4C, 0x06, 0x08}; // JMP $0806
  std::copy(code.begin(), code.end(), img.begin() + 1);
  a2_load_hdisk(0, write_file("mslot.hdv", img).c_str());
  A2_MAIN[0x07F8] = 0x00;
  ASSERT_TRUE(run_to(0x0806, BOOT_LIMIT));
  EXPECT_EQ(A2_MAIN[0x07], 0xC7);
}

TEST_F(HddrvrRom, EmptyUnitOneFallsThroughToTheFloppy) {
  // Unit 2 holds a bootable image, but the card boots unit 1 only.
  a2_load_hdisk(1, write_file("unit2.hdv", bootable(BLOCKS * BLOCK, 8)).c_str());
  Bytes dsk = bootable(DSK_SIZE, 9);  // DOS sector 0 = physical sector 0
  a2_load_disk(0, ORDER_DOS, write_file("boot.dsk", dsk).c_str());
  ASSERT_TRUE(run_to(DONE, BOOT_LIMIT));
  std::printf("empty unit 1, floppy boot from reset: %u cycles\n", cycles);
  EXPECT_EQ(A2_MAIN[BOOT_X], 0x60);  // slot 6 booted
  EXPECT_TRUE(std::equal(dsk.begin(), dsk.begin() + SECTOR, A2_MAIN + 0x0800));
}

TEST_F(HddrvrRom, DriverReadsAndWritesBlocksOnBothUnits) {
  const Bytes u1 = random_bytes(BLOCKS * BLOCK, 10), u2 = random_bytes(20 * BLOCK, 11);
  a2_load_hdisk(0, write_file("u1.hdv", u1).c_str());
  a2_load_hdisk(1, write_file("u2.hdv", u2).c_str());

  expect_ok(drive(CMD_READ, UNIT1, 0x2000, 5));
  EXPECT_TRUE(std::equal(u1.begin() + 5 * BLOCK, u1.begin() + 6 * BLOCK, A2_MAIN + 0x2000));
  expect_ok(drive(CMD_READ, UNIT2, 0x2400, 19));
  EXPECT_TRUE(std::equal(u2.begin() + 19 * BLOCK, u2.end(), A2_MAIN + 0x2400));

  const Bytes data = random_bytes(BLOCK, 12);
  std::copy(data.begin(), data.end(), A2_MAIN + 0x3000);
  expect_ok(drive(CMD_WRITE, UNIT1, 0x3000, 7));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), A2_HDISK[0] + 7 * BLOCK));
  EXPECT_EQ(A2_HDISK_DIRTY[0], 1);
  EXPECT_EQ(A2_HDISK_DIRTY[1], 0);
  // Read back through the driver into other memory.
  expect_ok(drive(CMD_READ, UNIT1, 0x4000, 7));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), A2_MAIN + 0x4000));

  expect_ok(drive(CMD_FORMAT, UNIT2, 0x2000, 0));
}

TEST_F(HddrvrRom, DriverReportsEmptyUnitsAndBadRequests) {
  a2_load_hdisk(0, write_file("u1.hdv", random_bytes(BLOCKS * BLOCK, 13)).c_str());
  for (uint8_t cmd : {CMD_STATUS, CMD_READ, CMD_WRITE, CMD_FORMAT}) {
    SCOPED_TRACE(int(cmd));
    expect_error(drive(cmd, UNIT2, 0x2000, 0), ERR_NODEV);
  }
  A2_MAIN[0x2000] = 0x55;
  expect_error(drive(CMD_READ, UNIT1, 0x2000, BLOCKS), ERR_IO);  // past the end
  EXPECT_EQ(A2_MAIN[0x2000], 0x55);                               // nothing stored
  expect_error(drive(4, UNIT1, 0x2000, 0), ERR_IO);               // no such command
}

TEST_F(HddrvrRom, StatusCountsTheBlocks) {
  struct Case {
    int bytes, blocks;
  };
  for (const Case &c : {Case{BLOCK, 1}, Case{BLOCK + 1, 2}, Case{1000, 2},
                        Case{BLOCKS * BLOCK, BLOCKS}, Case{4096 * BLOCK, 4096},
                        Case{4097 * BLOCK, 4097}, Case{65535 * BLOCK, 65535},
                        Case{65536 * BLOCK, 0xFFFF}}) {  // more than the count can say
    SCOPED_TRACE(c.bytes);
    a2_load_hdisk(1, write_file("size.hdv", Bytes(static_cast<size_t>(c.bytes), 0xE5)).c_str());
    const Regs r = drive(CMD_STATUS, UNIT2, 0x2000, 0);
    expect_ok(r);
    EXPECT_EQ(r.x | (r.y << 8), c.blocks);
  }
}

}  // namespace
}  // namespace cardtest
