// Start-up that says what is wrong: --help, ROM files from the firmware
// beside the program, images on the command line that cannot be used, and
// a message longer than the strip scrolling through it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "a2disk.h"
#include "a2hdisk.h"
#include "a2image.h"
#include "a2main.h"
#include "a2slots.h"
#include "a2test.h"
#include "a2woz.h"
#include "ipod_test.h"
#include "media.h"

namespace {

class Start : public IpodTest {   // its own start-ups
 protected:
  void SetUp() override {
    nx_headless_fail_open(0);
    ipod_fake_us = 1000000;
    a2_pace_clock = ipod_fake_clock;
    nx_headless_wait_hook = ipod_fake_wait;
    ASSERT_TRUE(dir.ok());
    in_dir.emplace(dir.path());
    ASSERT_TRUE(in_dir->ok());
  }
  void TearDown() override {
    for (int d = 0; d < 2; d++) a2_eject_disk(d);
    a2_firmware_dir = nullptr;
    a2_media_start();
    if (in_dir) {
      EXPECT_TRUE(in_dir->leave());
    }
    IpodTest::TearDown();
  }
  int start(std::vector<std::string> args) {
    args.insert(args.begin(), "iipod");
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    return a2_iipod_start(static_cast<int>(args.size()), argv.data());
  }
  // Cell i of the strip on the window, as a glyph.
  static long cell(int i) { return IpodTest::cell(a2_wid, 4 * i, A2_KEYBOARD_Y); }
  using IpodTest::cell;
  static std::string rom(int i) { return std::string(A2_ROM_DIR) + "/" + A2_ROMS[i].file; }
  a2test::TempDir dir{"ipod_start"};
  std::optional<a2test::InDir> in_dir;
};

TEST_F(Start, HelpPrintsTheOptionsAndStartsNothing) {
  testing::internal::CaptureStdout();
  int r = start({"-d1", "x.dsk", "--help"});
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, A2_START_DONE);
  EXPECT_FALSE(nx_headless_is_open()) << "no window for --help";
  for (const char *opt : {"-d1", "-d2", "-h1", "-h2", "-s1", "-s2", "-ro", "-d1po", "--slot", "--help"})
    EXPECT_NE(out.find(opt), std::string::npos) << opt;
}

// In a directory without ROM files the machine starts on the project's
// firmware beside the program: the same system ROM as the build's.
TEST_F(Start, MissingRomsComeFromTheFirmwareBesideTheProgram) {
  a2test::Bytes system = a2test::read_file(rom(A2_ROM_SYSTEM));
  if (system.empty()) GTEST_SKIP() << "no firmware in " << A2_ROM_DIR;
  a2_firmware_dir = A2_ROM_DIR;
  ASSERT_EQ(start({}), A2_START_RUN);
  EXPECT_EQ(a2_message[0], '\0') << "all from the firmware, as usual: nothing to say";
  EXPECT_EQ(std::memcmp(A2_ROM, system.data() + system.size() - 0x4000, 0x4000), 0);
}

// Some ROM files here and the rest from the firmware: a line says which.
TEST_F(Start, ALineSaysWhichRomsCameFromTheFirmware) {
  a2test::Bytes disk = a2test::read_file(rom(A2_ROM_DISK2));
  if (disk.empty()) GTEST_SKIP() << "no firmware in " << A2_ROM_DIR;
  ASSERT_TRUE(a2test::write_file(A2_ROMS[A2_ROM_DISK2].file, disk));
  a2_firmware_dir = A2_ROM_DIR;
  testing::internal::CaptureStderr();
  ASSERT_EQ(start({}), A2_START_RUN);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::strstr(a2_message, "FIRMWARE BESIDE IIPOD"), nullptr) << a2_message;
  EXPECT_NE(std::strstr(a2_message, A2_ROMS[A2_ROM_SYSTEM].file), nullptr) << a2_message;
  EXPECT_EQ(std::strstr(a2_message, A2_ROMS[A2_ROM_DISK2].file), nullptr) << "that one was here";
  EXPECT_NE(err.find("project's own firmware"), std::string::npos) << err;
}

TEST_F(Start, RomsFoundNowhereAreNamedOnTheScreen) {
  a2test::TempDir empty{"ipod_nofw"};
  a2_firmware_dir = empty.path().c_str();
  testing::internal::CaptureStderr();
  ASSERT_EQ(start({}), A2_START_RUN) << "the machine still starts";
  testing::internal::GetCapturedStderr();
  EXPECT_NE(std::strstr(a2_message, "NO ROM FILE: "), nullptr) << a2_message;
  EXPECT_NE(std::strstr(a2_message, A2_ROMS[A2_ROM_SYSTEM].file), nullptr) << a2_message;
}

// An image named on the command line that cannot be used: its reason on
// the screen until a key, and on the standard error.
TEST_F(Start, AnImageThatCannotBeUsedSaysWhy) {
  ASSERT_EQ(mkdir("adir.dsk", 0700), 0);
  ASSERT_TRUE(a2test::write_file("huge.dsk", a2test::Bytes(300000, 0)));
  // A WOZ of 35 sync tracks, as the core writes one: damaged, of a disk
  // type no Disk II takes, and grown past what the emulator reads.
  const a2test::Bytes sync(A2_DISK_NIB_SIZE, 0xFF);
  a2_woz_from_nibbles(1, sync.data(), false);
  const a2test::Bytes woz = a2_woz_file(1);
  a2_woz_eject(1);
  ASSERT_GT(woz.size(), 1536u);
  a2test::Bytes bad = woz;
  bad[bad.size() - 1] ^= 0x55;
  ASSERT_TRUE(a2test::write_file("badcrc.woz", bad));
  a2test::Bytes type7 = woz;
  type7[20 + 1] = 7;   // INFO's disk type
  const uint32_t crc = a2_woz_crc32(type7.data() + 12, type7.size() - 12);
  for (int i = 0; i < 4; i++) type7[8 + i] = static_cast<unsigned char>(crc >> (8 * i));
  ASSERT_TRUE(a2test::write_file("type7.woz", type7));
  ASSERT_TRUE(a2test::write_file("huge.woz", woz));
  ASSERT_EQ(truncate("huge.woz", 35 * 1024 * 1024), 0);
  const std::string esc = "esc\x1b[31m.dsk";
  struct {
    std::string file;
    const char *shown, *want;
  } cases[] = {{"missing.dsk", "missing.dsk", "No such file"},
               {"adir.dsk", "adir.dsk", "directory"},
               {"huge.dsk", "huge.dsk", "too large"},
               {"badcrc.woz", "badcrc.woz", "CRC32 does not match"},
               {"type7.woz", "type7.woz", "disk type 7"},
               {"huge.woz", "huge.woz", "too large"},
               {esc, "esc\\x1B[31m.dsk", "No such file"}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.file);
    testing::internal::CaptureStderr();
    ASSERT_EQ(start({"-d1", c.file}), A2_START_RUN);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::strstr(a2_message, c.shown), nullptr) << a2_message;
    EXPECT_NE(std::strstr(a2_message, c.want), nullptr) << a2_message;
    EXPECT_EQ(std::strstr(a2_message, "no error"), nullptr) << a2_message;
    for (const char *m = a2_message; *m; m++)
      EXPECT_GE(static_cast<unsigned char>(*m), 0x20) << "a raw control byte in the message";
    EXPECT_NE(err.find(c.want), std::string::npos) << err;
    EXPECT_FALSE(A2_DISK[0]);
    // Still there after frames; the first key takes it away.
    int32_t vbl = A2_CLOCK;
    a2_iipod_loop(&vbl, 2000);
    EXPECT_NE(a2_message[0], '\0');
    ASSERT_TRUE(nx_headless_push_key('r'));
    a2_iipod_loop(&vbl, 1);
    EXPECT_EQ(a2_message[0], '\0');
    GrClose();
  }
}

// A 2MG that holds a hard disk, given for a drive while a hard disk is
// named: refused, naming both, and hard disk 1 stays.
TEST_F(Start, AHardDisk2mgForADriveNeverReplacesTheHardDisk) {
  const a2test::Bytes blocks(800 * 512, 0);
  ASSERT_TRUE(a2test::write_file("unit.hdv", blocks));
  const A2TwoImg c = a2_2mg_new(A2_2MG_FORMAT_PRODOS, blocks.size());
  ASSERT_TRUE(a2test::write_file("big.2mg", a2_2mg_build(c, blocks.data(), blocks.size())));
  testing::internal::CaptureStderr();
  ASSERT_EQ(start({"-h1", "unit.hdv", "-d1", "big.2mg"}), A2_START_RUN);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::strstr(a2_message, "big.2mg"), nullptr) << a2_message;
  EXPECT_NE(std::strstr(a2_message, "unit.hdv"), nullptr) << a2_message;
  EXPECT_NE(err.find("not loaded"), std::string::npos) << err;
  EXPECT_FALSE(A2_DISK[0]);
  EXPECT_TRUE(A2_HDISK[0]);
  a2_eject_hdisk(0);
  GrClose();
}

// The scroll of a message longer than the strip's 40 cells, worked out by
// hand from its rule: it stands 1.5 s, moves a cell every 150 ms, stands
// 1.5 s at the end, then starts over.
TEST(MessageScroll, StandsMovesStandsAndStartsOver) {
  struct {
    int len;
    int64_t ms;
    int want;
  } cases[] = {
      {40, 99999, 0},     // fits: never moves
      {50, 0, 0},       {50, 1500, 0},    {50, 1649, 0},  {50, 1650, 1},
      {50, 1500 + 9 * 150, 9},   {50, 1500 + 10 * 150, 10},   // the last cell in sight
      {50, 1500 + 10 * 150 + 1499, 10},
      {50, 3000 + 10 * 150, 0},   // the period: 1.5 + 1.5 s and ten steps
      {50, 3000 + 10 * 150 + 1650, 1},
      {41, 1650, 1},   {41, 5000, 1},
  };
  for (auto &c : cases)
    EXPECT_EQ(a2_scroll_offset(c.len, 40, c.ms), c.want) << c.len << " at " << c.ms;
}

// On the strip: the window onto a long message moves with the clock.
TEST_F(Start, ALongMessageScrollsThroughTheStrip) {
  ASSERT_EQ(start({}), A2_START_RUN);
  std::string text = "0123456789012345678901234567890123456789ABCDEFGH";   // 48
  a2_media_message(text.c_str());
  a2_emulating = 0;   // nothing runs: the loop only waits and looks
  int32_t vbl = A2_CLOCK;
  a2_iipod_loop(&vbl, 1);
  EXPECT_EQ(cell(0), a2_tinyfont_bitmaps['0' | 0x80]);
  // Each pass waits 100 ms: 2 s after the message it has moved 3 cells.
  ipod_fake_us += 1800000;
  a2_iipod_loop(&vbl, 1);
  EXPECT_EQ(a2_message_offset, 3);
  EXPECT_EQ(cell(0), a2_tinyfont_bitmaps['3' | 0x80]);
  EXPECT_EQ(cell(39), a2_tinyfont_bitmaps['C' | 0x80]);   // character 42
  a2_emulating = 1;
}

// --slot N=CARD builds the machine the start powers on: the clock card
// moves to slot 2, slot 4 is left empty; a bad one says why and keeps the
// default there.
TEST_F(Start, SlotOptionsChooseTheMachine) {
  a2test::Bytes clock = a2test::read_file(rom(A2_ROM_CLOCK));
  if (clock.empty()) GTEST_SKIP() << "no firmware in " << A2_ROM_DIR;
  a2_firmware_dir = A2_ROM_DIR;
  ASSERT_EQ(start({"--slot", "2=clock", "--slot", "4=none", "--slot", "3=hdisk"}), A2_START_RUN);
  EXPECT_EQ(A2_SLOT_CARD[2], a2_card_kind("clock"));
  EXPECT_EQ(A2_SLOT_CARD[4], nullptr);
  EXPECT_EQ(A2_SLOT_CARD[3], nullptr);
  EXPECT_EQ(A2_PERIPH_ROM[0x200], clock[0]);  // the clock's ROM at $C200
  EXPECT_NE(std::strstr(a2_message, "--slot 3=hdisk"), nullptr) << a2_message;
  a2_machine = a2_machine_default();
}

// The Mockingboard takes the clock card's slot: the clock goes to slot 5
// and the strip says so; with a mouse card there, it says the clock is gone.
TEST_F(Start, AMockingboardMovesTheClockCardToAFreeSlot) {
  if (a2test::read_file(rom(A2_ROM_CLOCK)).empty()) GTEST_SKIP() << "no firmware in " << A2_ROM_DIR;
  a2_firmware_dir = A2_ROM_DIR;
  ASSERT_EQ(start({"--mockingboard"}), A2_START_RUN);
  EXPECT_EQ(A2_SLOT_CARD[4], a2_card_kind("mockingboard"));
  EXPECT_EQ(A2_SLOT_CARD[5], a2_card_kind("clock"));
  EXPECT_NE(std::strstr(a2_message, "slot 5"), nullptr) << a2_message;
  a2_machine = a2_machine_default();
  a2_media_start();
  ASSERT_EQ(start({"--mouse-card", "--slot", "4=mockingboard"}), A2_START_RUN);
  EXPECT_EQ(A2_SLOT_CARD[5], a2_card_kind("mouse"));
  EXPECT_NE(std::strstr(a2_message, "displaced"), nullptr) << a2_message;
  a2_machine = a2_machine_default();
}

}  // namespace
