// The front ends' drive bay: saves on eject and swap, a
// rewritten sector that the controller still holds, and a failed save
// that keeps the image dirty and in its drive.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>


#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "a2disk.h"
#include "a2hdisk.h"
#include "a2vars.h"
#include "a2drivebay.h"
#include "a2test.h"

namespace fs = std::filesystem;

namespace {

// Disk handling against the real drives, in a directory of the test's own.
class Disks : public testing::Test {
 protected:
  // A fatal failure here skips the test body but still runs TearDown. The drives are global state
  // shared by the whole test program, so both kinds are reset before each test.
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    dir_ = tmp_.path();
    a2_disk_reset();
    a2_hdisk_reset();
  }
  // Runs before tmp_ is destroyed, so the images' directory normally still exists while the drives
  // are emptied. Index d serves both kinds: floppy 0 and 1, then hard disk 0 and 1.
  void TearDown() override {
    for (int d = 0; d < 2; d++) {
      a2_eject_disk(d);
      a2_eject_hdisk(d);
    }
  }
  // The name may contain a subdirectory ("gone/d.dsk"), whose parents are created first. The
  // stream is a temporary that closes at the end of its statement, so the bytes are in the file
  // before the path is returned. A size of 0 gives an empty file.
  std::string make_image(const std::string &name, size_t size, unsigned char fill) {
    const std::string path = dir_ + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, static_cast<char>(fill));
    return path;
  }
  // A file that cannot be opened gives an empty vector rather than an error, so check the size
  // before indexing further in. The {} is the end-of-stream iterator.
  static std::vector<unsigned char> read_file(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
  }
  a2test::TempDir tmp_{"a2drivebay"};
  std::string dir_;
};

TEST_F(Disks, SaveWritesADirtyFloppyAndCleansIt) {
  const std::string path = make_image("a.dsk", A2_DISK_DSK_SIZE, 0x11);
  std::string err;
  ASSERT_TRUE(a2_bay_insert(0, path.c_str(), false, err)) << err;
  EXPECT_TRUE(a2_bay_save(0)) << "a clean image needs nothing";
  // Writing to the image array directly goes around the controller, so the dirty flag has to be
  // set by hand; without it the save would take the clean path tested just above.
  A2_DISK[0][1000] = 0xAB;
  A2_DISK_DIRTY[0] = 1;
  EXPECT_TRUE(a2_bay_save(0));
  EXPECT_EQ(A2_DISK_DIRTY[0], 0);
  const auto bytes = read_file(path);
  ASSERT_EQ(bytes.size(), static_cast<size_t>(A2_DISK_DSK_SIZE));
  // Offset 1000 in memory is offset 1000 in the file for this .dsk, and its neighbour at 999 keeps
  // the fill value, so the save neither shifts nor spreads the change.
  EXPECT_EQ(bytes[1000], 0xAB);
  EXPECT_EQ(bytes[999], 0x11);
}

// The controller decodes a rewritten sector into the image only when the
// stream leaves it; a save must store it first.
TEST_F(Disks, SaveStoresTheSectorTheControllerStillHolds) {
  const std::string path = make_image("b.dsk", A2_DISK_DSK_SIZE, 0x00);
  std::string err;
  ASSERT_TRUE(a2_bay_insert(1, path.c_str(), false, err)) << err;
  // Drive 2 is selected, with its head at track 0 and sector 0, so that the setup call below
  // builds the nibbles from A2_DISK[1] and not from the other drive.
  a2_disk_drive2 = 1;
  a2_disk_track[1] = 0;
  a2_disk_sector[1] = 0;
  // Nibbles of sector 0 holding 0x5A bytes, while the image still holds 0s.
  for (int i = 0; i < A2_DISK_SECTOR_BYTES; i++) A2_DISK[1][i] = 0x5A;
  a2_disk_setup_sector(0, 0);
  // The image goes back to zeros after the nibbles are built. From here 0x5A exists only in the
  // controller's buffer, so finding it in the file proves that the save decoded the held sector.
  for (int i = 0; i < A2_DISK_SECTOR_BYTES; i++) A2_DISK[1][i] = 0x00;
  a2_disk_sector_dirty[1] = 1;
  A2_DISK_DIRTY[1] = 1;
  a2_disk_drive2 = 0;  // the other drive selected meanwhile
  ASSERT_TRUE(a2_bay_save(1));
  EXPECT_EQ(a2_disk_drive2, 0) << "the selection is left as it was";
  EXPECT_EQ(a2_disk_sector_dirty[1], 0);
  const auto bytes = read_file(path);
  ASSERT_EQ(bytes.size(), static_cast<size_t>(A2_DISK_DSK_SIZE));
  // Sector 0 covers offsets 0 to 255: its first and last bytes must be 0x5A, while offset 256
  // belongs to the next sector and stays 0.
  EXPECT_EQ(bytes[0], 0x5A);
  EXPECT_EQ(bytes[255], 0x5A);
  EXPECT_EQ(bytes[256], 0x00);
}

TEST_F(Disks, EjectSavesFirst) {
  const std::string path = make_image("c.dsk", A2_DISK_DSK_SIZE, 0x22);
  std::string err;
  ASSERT_TRUE(a2_bay_insert(0, path.c_str(), false, err)) << err;
  A2_DISK[0][0] = 0x33;
  A2_DISK_DIRTY[0] = 1;
  // The second argument is the read-only flag. With false, the dirty image must reach the file
  // before the drive is emptied, since afterwards nothing in memory is left to save.
  EXPECT_TRUE(a2_bay_eject(0, false));
  EXPECT_FALSE(a2_drive_loaded(0));
  EXPECT_EQ(read_file(path)[0], 0x33);
}

TEST_F(Disks, FailedSaveKeepsTheImageDirtyAndInTheDrive) {
  const std::string path = make_image("gone/d.dsk", A2_DISK_DSK_SIZE, 0x44);
  std::string err;
  ASSERT_TRUE(a2_bay_insert(0, path.c_str(), false, err)) << err;
  // The image needs an unsaved change, because a clean image saves successfully without any
  // writing and the missing directory would go unnoticed.
  A2_DISK[0][0] = 0x55;
  A2_DISK_DIRTY[0] = 1;
  // The image's directory disappears: no temporary file can be made there.
  fs::remove_all(dir_ + "/gone");
  EXPECT_FALSE(a2_bay_save(0));
  EXPECT_EQ(A2_DISK_DIRTY[0], 1);
  // Eject depends on the save: when that fails, the drive, the bytes in memory and the dirty flag
  // all have to stay as they were, so that a later save can still succeed.
  EXPECT_FALSE(a2_bay_eject(0, false));
  EXPECT_TRUE(a2_drive_loaded(0)) << "ejecting would lose the changes";
  EXPECT_EQ(A2_DISK[0][0], 0x55);
  EXPECT_EQ(A2_DISK_DIRTY[0], 1);
  // A drop onto the drive is refused the same way.
  const std::string other = make_image("e.dsk", A2_DISK_DSK_SIZE, 0x66);
  // The new image lies in a directory that still exists and is readable, so the refusal can only
  // come from the old disk. The message therefore names d.dsk, the image that could not be saved,
  // and not e.dsk.
  EXPECT_FALSE(a2_bay_insert(0, other.c_str(), false, err));
  EXPECT_NE(err.find("d.dsk"), std::string::npos) << err;
  EXPECT_STREQ(a2_drive_path(0), path.c_str());
}

TEST_F(Disks, ReadOnlyEjectLeavesTheFileAlone) {
  const std::string path = make_image("f.dsk", A2_DISK_DSK_SIZE, 0x77);
  std::string err;
  ASSERT_TRUE(a2_bay_insert(0, path.c_str(), true, err)) << err;
  A2_DISK[0][0] = 0x88;
  A2_DISK_DIRTY[0] = 1;
  // With the read-only flag set, a dirty image does not block the eject: the change to 0x88 is
  // dropped and the file keeps 0x77.
  EXPECT_TRUE(a2_bay_eject(0, true));
  EXPECT_FALSE(a2_drive_loaded(0));
  EXPECT_EQ(read_file(path)[0], 0x77);
}

TEST_F(Disks, HardDiskSavedWithItsLength) {
  // 280 blocks of 512 bytes make 143360 bytes, the size of a floppy image too. The unit passed to
  // the insert, not the size, puts it in a hard drive.
  const std::string path = make_image("h.po", 280 * 512, 0x01);
  std::string err;
  ASSERT_TRUE(a2_bay_insert(A2_UNIT_HARD1, path.c_str(), false, err)) << err;
  EXPECT_TRUE(a2_drive_loaded(A2_UNIT_HARD1));
  // Unit numbers and array indexes differ for hard disks: A2_UNIT_HARD1 is entry 0 of A2_HDISK and
  // A2_HDISK_DIRTY. Offset 512 is the first byte of the second block.
  A2_HDISK[0][512] = 0x99;
  A2_HDISK_DIRTY[0] = 1;
  EXPECT_TRUE(a2_bay_save(A2_UNIT_HARD1));
  EXPECT_EQ(A2_HDISK_DIRTY[0], 0);
  const auto bytes = read_file(path);
  // The file must keep the length it was loaded with; a save that wrote a fixed size instead would
  // show up here.
  ASSERT_EQ(bytes.size(), 280u * 512u);
  EXPECT_EQ(bytes[512], 0x99);
}

TEST_F(Disks, UnreadableOrEmptyImageIsNamedAndTheDriveStaysEmpty) {
  std::string err;
  const std::string missing = dir_ + "/missing.dsk";
  EXPECT_FALSE(a2_bay_insert(0, missing.c_str(), false, err));
  EXPECT_NE(err.find(missing), std::string::npos) << err;
  EXPECT_FALSE(a2_drive_loaded(0));
  // An empty file can be opened and read without error, so the insert has to refuse it for its
  // length.
  const std::string empty = make_image("empty.hdv", 0, 0);
  EXPECT_FALSE(a2_bay_insert(A2_UNIT_HARD1, empty.c_str(), false, err));
  EXPECT_FALSE(a2_drive_loaded(A2_UNIT_HARD1));
}

// What a refused insert says, one row per reason; the drive keeps its disk.
TEST_F(Disks, RefusedInsertsSayWhyAndKeepTheDisk) {
  const std::string kept = make_image("kept.dsk", A2_DISK_DSK_SIZE, 0x12);
  const std::string huge = make_image("huge.hdv", 0, 0);
  // Extending the file with truncate gives it a length of 3 * 2^30 = 3221225472 bytes without
  // writing them. The LL suffix matters, as 3 << 30 does not fit in a 32-bit int.
  ASSERT_EQ(::truncate64(huge.c_str(), 3LL << 30), 0);
  fs::create_directories(dir_ + "/adir");
  ::mkfifo((dir_ + "/pipe.dsk").c_str(), 0600);
  // Each row holds the drive to try, the path, and a piece of text the message must contain. The
  // images named in the rows are created while the table is initialised, before any insert runs.
  // Opening a pipe that has no writer would normally block, so the pipe row also needs its refusal
  // to come before such an open.
  struct Case {
    int unit;
    std::string path;
    const char *says;
  } cases[] = {
      {A2_UNIT_HARD1, huge, "is over 2 GB: 3221225472 bytes"},
      {A2_UNIT_FLOPPY2, make_image("big.dsk", 300000, 0), "too large for a floppy drive: 300000 bytes"},
      {A2_UNIT_FLOPPY2, dir_ + "/adir", "is a directory"},
      {A2_UNIT_FLOPPY2, dir_ + "/pipe.dsk", "not a regular file"},
      {A2_UNIT_FLOPPY2, kept, "already in floppy drive 1"},
      {A2_UNIT_FLOPPY2, dir_ + "/line\nbreak.dsk", "line\\nbreak.dsk"},
  };
  std::string err;
  // This must come before the loop: the "already in floppy drive 1" row needs the same file loaded
  // in the first drive.
  ASSERT_TRUE(a2_bay_insert(A2_UNIT_FLOPPY1, kept.c_str(), false, err)) << err;
  for (const Case &c : cases) {
    EXPECT_FALSE(a2_bay_insert(c.unit, c.path.c_str(), false, err)) << c.path;
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    // Holds even for the path with a line feed in its name, which the message shows as a backslash
    // and an n.
    EXPECT_EQ(err.find('\n'), std::string::npos) << "one line: " << err;
  }
  EXPECT_STREQ(a2_drive_path(A2_UNIT_FLOPPY1), kept.c_str());
}

TEST_F(Disks, SwapExchangesImagesLayoutsAndDirtyFlags) {
  const std::string a = make_image("s1.dsk", A2_DISK_DSK_SIZE, 0xA1);
  // The .po ending selects the ProDOS layout and .dsk the DOS one, so the two drives differ in
  // layout as well as in contents, and a swap that forgot the layout would be caught.
  const std::string b = make_image("s2.po", A2_DISK_DSK_SIZE, 0xB2);
  std::string err;
  ASSERT_TRUE(a2_bay_insert(0, a.c_str(), false, err));
  ASSERT_TRUE(a2_bay_insert(1, b.c_str(), false, err));
  // Only the second drive is dirty, so the flag has to travel with its image; if it stayed behind,
  // the changes would be credited to the wrong file.
  A2_DISK_DIRTY[1] = 1;
  a2_disk_drive2 = 0;
  // Puts the read pointer in the middle of the first drive's sector buffer. After the swap those
  // nibbles belong to the disk that has moved away, so the pointer must be cleared.
  a2_disk_sptr = a2_disk_buffer[0] + 10;
  a2_drive_swap_floppies();
  EXPECT_STREQ(a2_drive_path(0), b.c_str());
  EXPECT_STREQ(a2_drive_path(1), a.c_str());
  EXPECT_EQ(A2_DISK[0][0], 0xB2);
  EXPECT_EQ(A2_DISK_PRODOS_ORDER[0], A2_DISK_LAYOUT_PRODOS);
  EXPECT_EQ(A2_DISK_PRODOS_ORDER[1], A2_DISK_LAYOUT_DOS);
  EXPECT_EQ(A2_DISK_DIRTY[0], 1);
  EXPECT_EQ(A2_DISK_DIRTY[1], 0);
  EXPECT_EQ(a2_disk_sptr, nullptr) << "the next read builds a sector of the new disk";
}

TEST_F(Disks, ActivityChangesWhileTheStreamMoves) {
  const std::string a = make_image("act.dsk", A2_DISK_DSK_SIZE, 0);
  std::string err;
  ASSERT_TRUE(a2_bay_insert(0, a.c_str(), false, err));
  a2_disk_drive2 = 0;
  const uint32_t before = a2_drive_activity(0);
  a2_disk_memacc(0xC0EC, 0);  // one nibble under the head
  const uint32_t after = a2_drive_activity(0);
  EXPECT_NE(before, after);
  // Asking for the value must not change it: two calls with no disk access between them agree, so
  // a front end can poll it to see movement.
  EXPECT_EQ(after, a2_drive_activity(0));
}

// Shift picks the second floppy drive, but makes no difference for an image that goes to the hard
// disk, unit 2. At 143360 bytes a .dsk is still a floppy, while a .po one byte longer is not. A
// .nib of 232960 bytes is a floppy despite its size, and its ending is matched in either case.
TEST(DropTarget, BySizeNameAndShift) {
  struct Case {
    const char *name;
    uint64_t size;
    bool shift;
    int unit;
  } cases[] = {
      {"game.dsk", 143360, false, 0}, {"game.dsk", 143360, true, 1},
      {"game.nib", 232960, false, 0}, {"GAME.NIB", 232960, true, 1},
      {"big.po", 143361, false, 2},   {"big.hdv", 33553920, true, 2},
      {"short.do", 1000, false, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(a2_bay_drop_target(c.name, c.size, c.shift), c.unit) << c.name;
}

}  // namespace

namespace {

// A track the machine wrote in a form of its own cannot go into a .dsk: the
// save is refused, the file left as it was, and the message offers the
// kinds that hold it.
TEST_F(Disks, TrackOfItsOwnRefusedAsSectorsWithAReason) {
  const std::string path = make_image("own.dsk", A2_DISK_DSK_SIZE, 0x22);
  std::string err;
  ASSERT_TRUE(a2_bay_insert(0, path.c_str(), false, err)) << err;
  a2_disk_memacc(0xC0EA, 0);
  a2_disk_memacc(0xC0EF, 0xFF);  // write mode
  // A .nib track has 6656 nibbles, so 7000 are enough to go right round it. The values cycle
  // through 0x96, 0x97 and 0x98, which means the D5 AA bytes that open a standard sector field
  // never appear and there are no sectors to decode.
  for (int i = 0; i < 7000; i++) {
    a2_disk_memacc(0xC0ED, static_cast<unsigned char>(0x96 + (i % 3)));
    a2_disk_memacc(0xC0EC, 0);
  }
  // Back to read mode, so the write is finished before the save is tried.
  a2_disk_memacc(0xC0EE, 0);
  EXPECT_FALSE(a2_bay_save(0));
  const std::string why = a2_bay_save_failure(0);
  EXPECT_NE(why.find(".nib"), std::string::npos) << why;
  EXPECT_NE(why.find(".woz"), std::string::npos) << why;
  // The whole file is compared, not one byte, so a save that wrote some tracks before giving up
  // would fail here.
  EXPECT_EQ(read_file(path), std::vector<unsigned char>(A2_DISK_DSK_SIZE, 0x22));
  EXPECT_EQ(A2_DISK_DIRTY[0], 1);
}

}  // namespace
