// The Disk II boot PROM on the whole machine: a small disk boots in DOS
// order, ProDOS order and as a nibble image; the $C65C loop loads exactly
// the sectors that byte 0 of the boot sector names, and a boot program's
// own call back into $C65C reads the physical sector it asks for; a drive
// with nothing readable gives the boot scan back, so the monitor starts.
#include "card_machine.h"

namespace cardtest {
namespace {

constexpr int BOOT_SECTORS = 5;     // byte 0 of the boot sector
constexpr int CALLBACK_SECTOR = 9;  // the sector the boot program reads itself
constexpr uint16_t CALLBACK_PAGE = 0x2000;
constexpr uint16_t DONE = 0x0823;   // the boot program's final loop
constexpr uint16_t FIRST_X = 0x06;  // where it keeps X of each entry
constexpr uint16_t SECOND_X = 0x07;
constexpr uint32_t BOOT_LIMIT = 5000000;

// Boot program at $0801. First entry (after the PROM's loop, $27 = $0D):
// keep X, then ask $Cn5C for physical sector 9 into $2000 as DOS's first
// stage does, through ($3E). Second entry ($27 = $21): keep X, loop.
const Bytes BOOT_CODE = {
    0xA5, 0x27,              // 0801 LDA $27
    0xC9, 0x21,              // 0803 CMP #$21
    0xF0, 0x1A,              // 0805 BEQ $0821
    0x86, FIRST_X,           // 0807 STX $06
    0xA9, 0x20, 0x85, 0x27,  // 0809 LDA #$20, STA $27
    0xA9, CALLBACK_SECTOR,   // 080D LDA #9
    0x85, 0x3D,              // 080F STA $3D
    0xA9, 0x5C, 0x85, 0x3E,  // 0811 LDA #$5C, STA $3E
    0x8A, 0x4A, 0x4A, 0x4A,  // 0815 TXA, LSR x3
    0x4A, 0x09, 0xC0,        // 0819 LSR, ORA #$C0
    0x85, 0x3F,              // 081C STA $3F
    0x6C, 0x3E, 0x00,        // 081E JMP ($003E)
    0x86, SECOND_X,          // 0821 STX $07
    0x4C, 0x23, 0x08,        // 0823 JMP $0823
};

// A DOS-order disk of random sectors whose track 0, physical sector 0 (DOS
// sector 0) is the boot sector.
Bytes boot_disk() {
  Bytes dsk = random_bytes(DSK_SIZE, 6502);
  dsk[0] = BOOT_SECTORS;
  for (size_t i = 0; i < BOOT_CODE.size(); ++i) dsk[1 + i] = BOOT_CODE[i];
  return dsk;
}

// Track 0's sector under physical sector p in the DOS-order disk.
Bytes physical_sector(const Bytes &dsk, int p) {
  const auto at = dsk.begin() + dos_of_phys(p) * SECTOR;
  return Bytes(at, at + SECTOR);
}

Bytes prodos_order(const Bytes &dsk) {
  Bytes po(DSK_SIZE);
  for (int t = 0; t < TRACKS; ++t)
    for (int s = 0; s < SECTORS; ++s)
      std::copy_n(dsk.begin() + (t * SECTORS + s) * SECTOR, SECTOR,
                  po.begin() + (t * SECTORS + PRODOS_OF_DOS[s]) * SECTOR);
  return po;
}

Bytes page(uint16_t at) { return Bytes(A2_MAIN + at, A2_MAIN + at + SECTOR); }

class Disk2Rom : public CardMachine {
 protected:
  // The nibble image of a DOS-order disk, built by the controller's own
  // encoder: each sector set up in drive 2 and its 416 nibbles read off.
  Bytes nibble_image(const Bytes &dsk) {
    a2_load_disk(1, ORDER_DOS, write_file("convert.dsk", dsk).c_str());
    a2_disk_peek(0xC0EB);  // drive 2
    Bytes nib(NIB_SIZE);
    for (int t = 0; t < TRACKS; ++t)
      for (int s = 0; s < SECTORS; ++s) {
        a2_disk_setup_sector(t, s);
        uint8_t *slot = &nib[(t * SECTORS + PHYS_OF_DOS[s]) * NIB_SLOT];
        // Each nibble is followed by its held read, bit 7 clear (the data
        // latch between nibbles).
        for (int i = 0; i < NIB_SLOT; ++i) {
          slot[i] = a2_disk_peek(0xC0EC);
          a2_disk_peek(0xC0EC);
        }
      }
    a2_disk_peek(0xC0EA);  // drive 1 again
    a2_eject_disk(1);
    return nib;
  }

  // Loads the image into drive 1 and expects the monitor to come up.
  void expect_monitor_with(const char *name, const Bytes &image, int order) {
    a2_load_disk(0, order, write_file(name, image).c_str());
    ASSERT_TRUE(run_to_prompt(BOOT_LIMIT)) << dump();
    std::printf("%s: no boot, monitor after %u cycles\n", name, cycles);
    const std::vector<std::string> rows = screen();
    EXPECT_EQ(rows[1], "*") << dump();
  }
};

struct Layout {
  const char *name;
  int order;
};

void PrintTo(const Layout &l, std::ostream *os) { *os << l.name; }

class Disk2Boot : public Disk2Rom, public ::testing::WithParamInterface<Layout> {};

TEST_P(Disk2Boot, SmallDiskBoots) {
  const Layout &c = GetParam();
  const Bytes dsk = boot_disk();
  const Bytes image = c.order == ORDER_DOS ? dsk : c.order == ORDER_PRODOS ? prodos_order(dsk)
                                                                         : nibble_image(dsk);
  a2_load_disk(0, c.order, write_file(c.name, image).c_str());
  ASSERT_TRUE(run_to(DONE, BOOT_LIMIT));
  std::printf("%s: boot from reset to the boot program's end: %u cycles\n", c.name, cycles);
  RecordProperty("boot_cycles", std::to_string(cycles));

  EXPECT_EQ(A2_MAIN[FIRST_X], 0x60);  // X = slot 6 x 16 on both entries
  EXPECT_EQ(A2_MAIN[SECOND_X], 0x60);
  EXPECT_EQ(A2_MAIN[0x2B], 0x60);
  // The loop read physical sectors 0 to 4 into $0800-$0CFF, and no more.
  for (int p = 0; p < BOOT_SECTORS; ++p)
    EXPECT_EQ(page(static_cast<uint16_t>(0x0800 + p * SECTOR)), physical_sector(dsk, p))
        << "page of physical sector " << p;
  EXPECT_EQ(page(0x0800 + BOOT_SECTORS * SECTOR), Bytes(SECTOR, 0));
  // The boot program's call read sector 9 into $2000, then the PROM went
  // back to $0801 since 10 is not below 5.
  EXPECT_EQ(page(CALLBACK_PAGE), physical_sector(dsk, CALLBACK_SECTOR));
  EXPECT_EQ(page(CALLBACK_PAGE + SECTOR), Bytes(SECTOR, 0));
  EXPECT_EQ(A2_MAIN[0x3D], CALLBACK_SECTOR + 1);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Disk2Boot,
                         ::testing::Values(Layout{"boot.dsk", ORDER_DOS},
                                           Layout{"boot.po", ORDER_PRODOS},
                                           Layout{"boot.nib", ORDER_NIB}),
                         [](const ::testing::TestParamInfo<Layout> &i) {
                           return std::string(i.param.order == ORDER_DOS      ? "DosOrder"
                                              : i.param.order == ORDER_PRODOS ? "ProdosOrder"
                                                                              : "Nibble");
                         });

TEST_F(Disk2Rom, BootSectorAloneWhenByteZeroIsOne) {
  Bytes dsk = boot_disk();
  dsk[0] = 1;
  // Single entry: mark it and loop at once.
  const Bytes code = {0x86, FIRST_X, 0x4C, 0x03, 0x08};  // STX $06, JMP $0803
  std::copy(code.begin(), code.end(), dsk.begin() + 1);
  a2_load_disk(0, ORDER_DOS, write_file("one.dsk", dsk).c_str());
  ASSERT_TRUE(run_to(0x0803, BOOT_LIMIT));
  EXPECT_EQ(A2_MAIN[FIRST_X], 0x60);
  EXPECT_EQ(page(0x0800), physical_sector(dsk, 0));
  EXPECT_EQ(page(0x0900), Bytes(SECTOR, 0));
}

TEST_F(Disk2Rom, RecalibratesFromFarOut) {
  // Walk drive 1's head out 120 half tracks, well past the image's last
  // track: a whole revolution there streams no address field.
  a2_load_disk(0, ORDER_DOS, write_file("boot.dsk", boot_disk()).c_str());
  for (int k = 0; k < 120; ++k) {
    a2_disk_peek(static_cast<unsigned short>(0xC0E0 + ((k + 1) & 3) * 2 + 1));
    a2_disk_peek(static_cast<unsigned short>(0xC0E0 + (k & 3) * 2));
  }
  int marks = 0;
  for (int i = 0; i < SECTORS * NIB_SLOT; ++i) marks += a2_disk_peek(0xC0EC) == 0xD5;
  ASSERT_EQ(marks, 0);
  ASSERT_TRUE(run_to(DONE, BOOT_LIMIT));
  EXPECT_EQ(A2_MAIN[SECOND_X], 0x60);
}

TEST_F(Disk2Rom, NoFloppyReachesTheMonitor) {
  ASSERT_TRUE(run_to_prompt(BOOT_LIMIT)) << dump();
  std::printf("no disks at all: monitor prompt after %u cycles\n", cycles);
  RecordProperty("no_disk_cycles", std::to_string(cycles));
  EXPECT_EQ(screen()[1], "*") << dump();
}

TEST_F(Disk2Rom, TrackOfSyncBytesReachesTheMonitor) {
  expect_monitor_with("sync.nib", Bytes(NIB_SIZE, 0xFF), ORDER_NIB);
}

TEST_F(Disk2Rom, BadDataChecksumsReachTheMonitor) {
  // Every data field's checksum nibble (slot offset 52 + 3 + 342) replaced
  // by another valid disk byte: address fields match, data never checks.
  Bytes nib = nibble_image(boot_disk());
  for (int i = 0; i < TRACKS * SECTORS; ++i) {
    uint8_t &sum = nib[i * NIB_SLOT + 397];
    sum = sum == 0x96 ? 0x97 : 0x96;
  }
  expect_monitor_with("badsum.nib", nib, ORDER_NIB);
}

TEST_F(Disk2Rom, WrongTrackInTheAddressFieldsReachesTheMonitor) {
  // Track 0's sectors all claim track 1 in their address fields (the
  // checksum fixed to match), so none is the track the head is on.
  Bytes nib = nibble_image(boot_disk());
  for (int s = 0; s < SECTORS; ++s) {
    uint8_t *a = &nib[s * NIB_SLOT + 24];  // volume, track, sector, checksum
    auto dec = [](const uint8_t *p) { return static_cast<uint8_t>(((p[0] << 1) | 1) & p[1]); };
    auto enc = [](uint8_t *p, uint8_t v) {
      p[0] = static_cast<uint8_t>((v >> 1) | 0xAA);
      p[1] = static_cast<uint8_t>(v | 0xAA);
    };
    const uint8_t vol = dec(a), sec = dec(a + 4);
    enc(a + 2, 1);
    enc(a + 6, static_cast<uint8_t>(vol ^ 1 ^ sec));
  }
  expect_monitor_with("track1.nib", nib, ORDER_NIB);
}

}  // namespace
}  // namespace cardtest
