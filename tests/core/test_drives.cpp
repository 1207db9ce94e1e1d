// Drive operations with results: insert, eject, save, swap, layout and
// activity over the Disk II drives and the hard disk units.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "a2disk.h"
#include "a2drives.h"
#include "a2hdisk.h"
#include "a2test.h"
#include "a2vars.h"
#include "disk_power_on.h"

namespace {

constexpr unsigned short LATCH = 0xC0EC;  // Q6L: the next nibble under the head

class Drives : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    a2_disk_power_on_state();
    a2_hdisk_reset();
  }
  void TearDown() override {
    for (int u = 0; u < A2_UNITS; u++) a2_drive_eject(u);
  }
  std::string image(const std::string &name, size_t size, unsigned char fill) {
    const std::string p = tmp_.file(name);
    std::ofstream(p, std::ios::binary) << std::string(size, static_cast<char>(fill));
    return p;
  }
  static std::vector<unsigned char> read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
  }
  // Each nibble is the read that delivers it and the held read after it,
  // bit 7 clear (the data latch between nibbles).
  static std::vector<unsigned char> nibbles(int n) {
    std::vector<unsigned char> v;
    for (int i = 0; i < n; i++) {
      v.push_back(a2_disk_memacc(LATCH, 0));
      a2_disk_memacc(LATCH, 0);
    }
    return v;
  }
  a2test::TempDir tmp_{"a2drives"};
};

// The fault this mends: a load left the stream inside the old disk's buffer,
// so the machine read the rest of the old sector from the new disk.
TEST_F(Drives, AnInsertedDiskStreamsItsOwnNibblesAtOnce) {
  const std::string a = image("a.dsk", A2_DISK_DSK_SIZE, 0x11);
  const std::string b = image("b.dsk", A2_DISK_DSK_SIZE, 0xEE);
  ASSERT_TRUE(a2_drive_insert(0, a.c_str()).ok());
  nibbles(200);  // part way through a sector of disk a
  ASSERT_TRUE(a2_drive_insert(0, b.c_str()).ok());
  const std::vector<unsigned char> got = nibbles(A2_DISK_SLOT_NIBBLES);
  // The same slot built afresh from disk b.
  a2_disk_setup_sector(a2_disk_track[0], a2_disk_sector[0]);
  const std::vector<unsigned char> want(a2_disk_buffer[0], a2_disk_buffer[0] + A2_DISK_SLOT_NIBBLES);
  EXPECT_EQ(got, want);
}

TEST_F(Drives, EjectThenInsertOfTheOtherDriveWhileUnselected) {
  const std::string a = image("a.dsk", A2_DISK_DSK_SIZE, 0x11);
  const std::string b = image("b.dsk", A2_DISK_DSK_SIZE, 0xEE);
  ASSERT_TRUE(a2_drive_insert(1, a.c_str()).ok());
  a2_disk_memacc(0xC0EB, 0);  // select drive 2
  nibbles(100);
  a2_disk_memacc(0xC0EA, 0);  // drive 1: drive 2's position is parked
  ASSERT_TRUE(a2_drive_eject(1).ok());
  EXPECT_FALSE(a2_drive_loaded(1));
  ASSERT_TRUE(a2_drive_insert(1, b.c_str()).ok());
  a2_disk_memacc(0xC0EB, 0);
  const std::vector<unsigned char> got = nibbles(A2_DISK_SLOT_NIBBLES);
  a2_disk_setup_sector(a2_disk_track[1], a2_disk_sector[1]);
  EXPECT_EQ(got, std::vector<unsigned char>(a2_disk_buffer[1], a2_disk_buffer[1] + A2_DISK_SLOT_NIBBLES));
}

TEST_F(Drives, InsertErrorsSayWhyAndKeepTheOldImage) {
  const std::string a = image("a.dsk", A2_DISK_DSK_SIZE, 0x11);
  ASSERT_TRUE(a2_drive_insert(0, a.c_str()).ok());
  struct Case {
    const char *what;
    int unit;
    std::string path;
    A2DriveError error;
    int err;
  } cases[] = {
      {"missing file", 0, tmp_.file("none.dsk"), A2DriveError::cannot_open, ENOENT},
      {"directory", 0, tmp_.path(), A2DriveError::not_a_file, 0},
      {"path too long", 0, std::string(300, 'x'), A2DriveError::path_too_long, 0},
      {"no such unit", 4, a, A2DriveError::bad_unit, 0},
      {"no such unit below", -1, a, A2DriveError::bad_unit, 0},
  };
  for (const Case &c : cases) {
    const A2DriveResult r = a2_drive_insert(c.unit, c.path.c_str());
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_EQ(r.sys_errno, c.err) << c.what;
    EXPECT_FALSE(r.ok()) << c.what;
    EXPECT_STREQ(a2_drive_path(0), a.c_str()) << c.what;
    EXPECT_STRNE(a2_drive_error_text(r.error), "") << c.what;
  }
}

// An empty hard disk file is refused before anything changes: the unit
// keeps its image, path and all, so nothing is lost and no path is left
// without an image that a later save could write over.
TEST_F(Drives, AnEmptyHardDiskFileIsRefusedAndTheUnitKeepsItsImage) {
  const std::string h = image("h.hdv", 512 * 4, 0x01);
  const std::string empty = image("e.hdv", 0, 0);
  ASSERT_TRUE(a2_drive_insert(A2_UNIT_HARD1, h.c_str()).ok());
  EXPECT_TRUE(a2_drive_loaded(A2_UNIT_HARD1));
  const A2DriveResult r = a2_drive_insert(A2_UNIT_HARD1, empty.c_str());
  EXPECT_EQ(r.error, A2DriveError::no_image);
  EXPECT_EQ(r.file.fault, A2FileFault::empty);
  EXPECT_TRUE(a2_drive_loaded(A2_UNIT_HARD1));
  EXPECT_STREQ(a2_drive_path(A2_UNIT_HARD1), h.c_str());
}

TEST_F(Drives, SaveReportsAFailureAndKeepsTheImageDirty) {
  std::filesystem::create_directories(tmp_.file("gone"));
  const std::string a = image("gone/a.dsk", A2_DISK_DSK_SIZE, 0x11);
  ASSERT_TRUE(a2_drive_insert(0, a.c_str()).ok());
  EXPECT_TRUE(a2_drive_save(0).ok()) << "a clean image needs nothing";
  A2_DISK[0][5] = 0x99;
  A2_DISK_DIRTY[0] = 1;
  std::filesystem::remove_all(tmp_.file("gone"));
  EXPECT_EQ(a2_drive_save(0).error, A2DriveError::save_failed);
  EXPECT_TRUE(a2_drive_dirty(0));
  EXPECT_TRUE(a2_drive_save(2).ok()) << "an empty unit needs nothing";
  EXPECT_EQ(a2_drive_save(9).error, A2DriveError::bad_unit);
}

// A sector rewritten in drive 1's buffer belongs to drive 1's image: the
// swap stores it there before the images change places.
TEST_F(Drives, SwapStoresEachRewrittenSectorInItsOwnImage) {
  const std::string a = image("a.dsk", A2_DISK_DSK_SIZE, 0x00);
  const std::string b = image("b.po", A2_DISK_DSK_SIZE, 0x00);
  ASSERT_TRUE(a2_drive_insert(0, a.c_str()).ok());
  ASSERT_TRUE(a2_drive_insert(1, b.c_str()).ok());
  EXPECT_EQ(a2_drive_layout(1), A2_DISK_LAYOUT_PRODOS);
  a2_disk_drive2 = 0;
  a2_disk_track[0] = 0;
  a2_disk_sector[0] = 0;
  for (int i = 0; i < A2_DISK_SECTOR_BYTES; i++) A2_DISK[0][i] = 0x5A;
  a2_disk_setup_sector(0, 0);  // nibbles of 0x5A in the buffer
  for (int i = 0; i < A2_DISK_SECTOR_BYTES; i++) A2_DISK[0][i] = 0x00;
  a2_disk_sector_dirty[0] = 1;
  A2_DISK_DIRTY[0] = 1;
  a2_drive_swap_floppies();
  EXPECT_STREQ(a2_drive_path(1), a.c_str());
  EXPECT_STREQ(a2_drive_path(0), b.c_str());
  EXPECT_EQ(a2_drive_layout(0), A2_DISK_LAYOUT_PRODOS);
  EXPECT_EQ(a2_drive_layout(1), A2_DISK_LAYOUT_DOS);
  EXPECT_TRUE(a2_drive_dirty(1));
  EXPECT_FALSE(a2_drive_dirty(0));
  EXPECT_EQ(A2_DISK[1][0], 0x5A) << "the rewritten sector went into disk a";
  EXPECT_EQ(A2_DISK[0][0], 0x00) << "and not into disk b";
  ASSERT_TRUE(a2_drive_save(1).ok());
  EXPECT_EQ(read_file(a)[255], 0x5A);
}

TEST_F(Drives, ActivityMovesOnlyWhileTheMachineWorksTheUnit) {
  const std::string a = image("a.dsk", A2_DISK_DSK_SIZE, 0x00);
  const std::string h = image("h.hdv", 512 * 4, 0x00);
  ASSERT_TRUE(a2_drive_insert(0, a.c_str()).ok());
  ASSERT_TRUE(a2_drive_insert(A2_UNIT_HARD1, h.c_str()).ok());
  const uint32_t f0 = a2_drive_activity(0), f1 = a2_drive_activity(1), h0 = a2_drive_activity(A2_UNIT_HARD1);
  a2_disk_memacc(LATCH, 0);
  EXPECT_NE(a2_drive_activity(0), f0);
  EXPECT_EQ(a2_drive_activity(1), f1) << "drive 2 was not selected";
  EXPECT_EQ(a2_drive_activity(A2_UNIT_HARD1), h0);
  const uint32_t f0b = a2_drive_activity(0);
  EXPECT_EQ(a2_drive_activity(0), f0b) << "asking is no activity";
  a2_hdisk_poke(0xC0F2, A2_HDISK_CMD_STATUS);
  a2_hdisk_peek(0xC0F0);
  EXPECT_NE(a2_drive_activity(A2_UNIT_HARD1), h0);
  EXPECT_EQ(a2_drive_activity(0), f0b);
}

TEST_F(Drives, LayoutChangeAppliesToFloppiesOnly) {
  const std::string a = image("a.dsk", A2_DISK_DSK_SIZE, 0x00);
  ASSERT_TRUE(a2_drive_insert(0, a.c_str()).ok());
  EXPECT_EQ(a2_drive_layout(0), A2_DISK_LAYOUT_DOS);
  EXPECT_TRUE(a2_drive_set_layout(0, A2_DISK_LAYOUT_NIB).ok());
  EXPECT_EQ(a2_drive_layout(0), A2_DISK_LAYOUT_NIB);
  EXPECT_FALSE(a2_drive_set_layout(0, 7).ok());
  EXPECT_FALSE(a2_drive_set_layout(A2_UNIT_HARD1, A2_DISK_LAYOUT_DOS).ok());
  EXPECT_EQ(a2_drive_layout(A2_UNIT_HARD1), -1);
  ASSERT_TRUE(a2_drive_insert(0, a.c_str(), A2_DISK_LAYOUT_PRODOS).ok());
  EXPECT_EQ(a2_drive_layout(0), A2_DISK_LAYOUT_PRODOS) << "an insert may name the layout";
}

}  // namespace
