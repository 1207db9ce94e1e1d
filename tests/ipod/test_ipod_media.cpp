// Writes kept and disks changed on the iPod: the idle save (on a fake
// clock), the quit rule for images that could not be saved, -ro, and the
// media menu (open, move, insert, swap, eject, back).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "65c02.h"
#include "a2disk.h"
#include "a2drives.h"
#include "a2file.h"
#include "a2hdisk.h"
#include "a2saves.h"
#include "a2test.h"
#include "ipod_test.h"
#include "media.h"
#include "browse.h"
#include "menu.h"

namespace {

constexpr size_t A2_FLOPPY_BYTES = 143360;
constexpr size_t A2_NIB_BYTES = 232960;

int64_t fake_ms;
int64_t fake_clock(void) { return fake_ms; }
int quits, quit_status;
int held_fd = -1;
void record_quit(int status) {
  quits++;
  quit_status = status;
}

class Media : public IpodTest {
 protected:
  void SetUp() override {
    IpodTest::SetUp();
    a2_media_clock = fake_clock;
    fake_ms = 0;
    quits = 0;
    quit_status = -1;
    a2_exit_hook = record_quit;
    ASSERT_TRUE(dir.ok());
    in_dir.emplace(dir.path());
    ASSERT_TRUE(in_dir->ok());
    put("a.dsk", A2_FLOPPY_BYTES, 1);
    put("b.po", A2_FLOPPY_BYTES, 2);
    put("c.nib", A2_NIB_BYTES, 3);
    put("h.hdv", 512 * 8, 4);
    put("notes.txt", 10, 5);
  }
  void TearDown() override {
    for (int d = 0; d < 2; d++) {
      a2_eject_disk(d);
      a2_eject_hdisk(d);
    }
    a2_read_only = 0;
    a2_menu_open = 0;
    a2_media_start();
    a2_media_clock = saved_clock;
    if (in_dir) {
      EXPECT_TRUE(in_dir->leave());
    }
    if (nx_headless_is_open()) IpodTest::TearDown();
    a2_exit_hook = std::exit;
  }
  static void put(const char *name, size_t n, uint32_t seed) {
    EXPECT_TRUE(a2test::write_file(name, a2test::random_bytes(n, seed)));
  }
  static void args(std::vector<std::string> a) {
    a.insert(a.begin(), "iipod");
    std::vector<char *> argv;
    for (auto &s : a) argv.push_back(&s[0]);
    argv.push_back(nullptr);
    a2_command_line(static_cast<int>(a.size()), argv.data());
  }
  // What the machine does when it writes a track: the image changes in
  // memory and is marked dirty.
  static void write_floppy(int d, unsigned char v) {
    ASSERT_NE(A2_DISK[d], nullptr);
    A2_DISK[d][0] = v;
    A2_DISK_DIRTY[d] = 1;
  }
  // Drive 1 holds gone/x.dsk, written to, and its directory is gone: no
  // save can be made.
  static void unsavable_floppy() {
    ASSERT_EQ(mkdir("gone", 0700), 0);
    put("gone/x.dsk", A2_FLOPPY_BYTES, 7);
    args({"-d1", "gone/x.dsk"});
    ASSERT_TRUE(a2_drive_loaded(0));
    ASSERT_EQ(std::remove("gone/x.dsk"), 0);
    ASSERT_EQ(rmdir("gone"), 0);
    write_floppy(0, 1);
  }
  static int first_byte(const char *path) {
    a2test::Bytes b = a2test::read_file(path);
    return b.empty() ? -1 : b[0];
  }
  static void key(int ch) {
    ASSERT_TRUE(nx_headless_push_key(static_cast<GR_KEY>(ch)));
    int32_t vbl = A2_CLOCK;
    a2_iipod_loop(&vbl, 1);
  }
  // The strip's MENU entry, the last of the special keys.
  static void open_menu() {
    a2_keyboard_group = A2_GROUP_SPECIAL;
    a2_keyboard_pos = a2_group_size(A2_GROUP_SPECIAL) - 1;
    key('\r');
  }
  // The menu button, then the menu's QUIT entry.
  static void quit() {
    if (!a2_menu_open) key('m');
    ASSERT_TRUE(a2_menu_open);
    a2_menu_sel = A2_MENU_QUIT;
    key('\r');
  }
  a2test::TempDir dir{"ipod_media"};
  std::optional<a2test::InDir> in_dir;
  int64_t (*saved_clock)(void) = a2_media_clock;
};

// Idle save ------------------------------------------------------------------

TEST_F(Media, DirtyImageIsSavedOnceTheDriveHasBeenIdle) {
  args({"-d1", "a.dsk"});
  write_floppy(0, 0xA5);
  a2_media_poll();   // first look
  fake_ms = A2_SAVE_IDLE_MS - 1;
  a2_media_poll();
  EXPECT_NE(first_byte("a.dsk"), 0xA5) << "not before the drive has been idle";
  EXPECT_TRUE(a2_drive_dirty(0));
  fake_ms = A2_SAVE_IDLE_MS;
  a2_media_poll();
  EXPECT_EQ(first_byte("a.dsk"), 0xA5);
  EXPECT_FALSE(a2_drive_dirty(0));
  EXPECT_EQ(a2_message[0], '\0');
}

TEST_F(Media, TheLoopSavesAfterItsFrames) {
  args({"-d2", "b.po"});
  write_floppy(1, 0x5A);
  int32_t vbl = A2_CLOCK;
  a2_iipod_loop(&vbl, 200);   // frames, each with a look at the drives
  fake_ms = 10 * A2_SAVE_IDLE_MS;
  a2_iipod_loop(&vbl, 200);
  EXPECT_EQ(first_byte("b.po"), 0x5A);
}

// A save that cannot be made: the image's directory is gone.
TEST_F(Media, FailedSaveShowsAMessageAndKeepsTheImageDirty) {
  ASSERT_NO_FATAL_FAILURE(unsavable_floppy());
  a2_media_poll();
  fake_ms = A2_SAVE_IDLE_MS;
  a2_media_poll();
  EXPECT_TRUE(a2_drive_dirty(0));
  EXPECT_STREQ(a2_message, "NOT SAVED, FOLDER GONE: x.dsk");
  // On the screen, over the keyboard strip: N of NOT, in the tiny font.
  a2_do_frame();
  EXPECT_EQ(cell(a2_wid, 0, A2_KEYBOARD_Y), 0x57550);
  // The next key takes it away and the strip comes back.
  key('r');
  EXPECT_EQ(a2_message[0], '\0');
  int32_t vbl = A2_CLOCK - A2_FRAME_CYCLES - 1;
  a2_iipod_loop(&vbl, 1);
  EXPECT_EQ(cell(a2_wid, 0, A2_KEYBOARD_Y), 0) << "the space key, not selected";
}

// Each reason a person can act on is named, and the message stays over
// frames until a key is pressed.
TEST_F(Media, AFailedSaveSaysWhyUntilAKey) {
  struct Case {
    const char *what;
    void (*spoil)(void);   // after the load, before the save
    const char *want;
  } cases[] = {
      {"read-only", [] { ASSERT_EQ(::chmod("a.dsk", 0444), 0); }, "NOT SAVED, READ-ONLY: a.dsk"},
      {"changed on disk", [] { put("a.dsk", A2_FLOPPY_BYTES - 256, 9); },
       "NOT SAVED, CHANGED ON DISK: a.dsk"},
      {"disk full", [] { a2_file_set_write(a2test::write_half_then_enospc); },
       "NOT SAVED, DISK FULL: a.dsk"},
      {"held by another program",
       [] {
         held_fd = ::open("a.dsk", O_RDONLY);
         ASSERT_GE(held_fd, 0);
         ASSERT_EQ(::flock(held_fd, LOCK_EX | LOCK_NB), 0);
       },
       "NOT SAVED, IN USE ELSEWHERE: a.dsk"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    put("a.dsk", A2_FLOPPY_BYTES, 1);
    held_fd = -1;
    if (std::strcmp(c.what, "held by another program") == 0) c.spoil();
    args({"-d1", "a.dsk"});
    ASSERT_TRUE(a2_drive_loaded(0));
    if (std::strcmp(c.what, "held by another program") != 0) c.spoil();
    write_floppy(0, 0x31);
    a2_media_clear_message();
    EXPECT_FALSE(a2_media_save(0));
    EXPECT_STREQ(a2_message, c.want);
    a2_file_set_write(nullptr);
    int32_t vbl = A2_CLOCK;
    a2_iipod_loop(&vbl, 3000);   // frames go by
    EXPECT_STREQ(a2_message, c.want) << "still shown";
    key('r');
    EXPECT_EQ(a2_message[0], '\0') << "a key takes it away";
    if (held_fd >= 0) ::close(held_fd);
    ::chmod("a.dsk", 0644);
    a2_drive_eject(0);
  }
}

// A program that writes all the time never leaves the drive idle: its
// image is saved all the same, at most every 5 s of the host's time.
TEST_F(Media, SteadyWritesAreSavedEveryFiveSeconds) {
  a2_media_clock = saved_clock;   // the pacer's, moved by the loop's waits
  run_nops();
  args({"-d1", "a.dsk"});
  int32_t vbl = A2_CLOCK;
  const int64_t start = ipod_fake_us;
  std::vector<int64_t> saved_at;
  unsigned char v = 0, last_saved = 0;
  while (ipod_fake_us - start < 16 * 1000000) {
    write_floppy(0, ++v == 0 ? ++v : v);   // the guest writes, the head moves
    a2_disk_accesses[0]++;
    a2_iipod_loop(&vbl, 20);
    if (!a2_drive_dirty(0)) {
      saved_at.push_back(ipod_fake_us - start);
      last_saved = v;
    }
  }
  ASSERT_EQ(saved_at.size(), 3u) << "at about 5, 10 and 15 s";
  for (size_t i = 0; i < saved_at.size(); i++) {
    EXPECT_GE(saved_at[i], int64_t{5000000} * (i + 1));
    EXPECT_LT(saved_at[i], int64_t{5000000} * (i + 1) + 100000 * (i + 1));
  }
  EXPECT_EQ(first_byte("a.dsk"), last_saved) << "what was written by the last save is in the file";
}

// Quit --------------------------------------------------------------------------

TEST_F(Media, QuitSavesWhatTheMachineWrote) {
  args({"-d1", "a.dsk", "-h1", "h.hdv"});
  write_floppy(0, 0x11);
  ASSERT_NE(A2_HDISK[0], nullptr);
  A2_HDISK[0][0] = 0x22;
  A2_HDISK_DIRTY[0] = 1;
  quit();
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(quit_status, 0);
  EXPECT_EQ(first_byte("a.dsk"), 0x11);
  EXPECT_EQ(first_byte("h.hdv"), 0x22);
}

TEST_F(Media, QuitWithAnUnsavedImageAsksOnceMore) {
  ASSERT_NO_FATAL_FAILURE(unsavable_floppy());
  quit();
  EXPECT_EQ(quits, 0) << "the first quit only warns";
  EXPECT_TRUE(nx_headless_is_open());
  EXPECT_NE(std::strstr(a2_message, "x.dsk UNSAVED"), nullptr) << a2_message;
  quit();
  EXPECT_EQ(quits, 1) << "the second leaves anyway";
  EXPECT_EQ(quit_status, 2) << "with an image lost";
  EXPECT_FALSE(nx_headless_is_open());
}

TEST_F(Media, AnyOtherKeyBetweenTwoQuitsAsksAgain) {
  ASSERT_NO_FATAL_FAILURE(unsavable_floppy());
  quit();
  key('m');   // back to the machine
  quit();
  EXPECT_EQ(quits, 0);
  quit();
  EXPECT_EQ(quits, 1);
}

// Closing the desktop window saves as quit does, and leaves without asking.
TEST_F(Media, ClosingTheWindowSavesAndLeaves) {
  args({"-d1", "a.dsk"});
  write_floppy(0, 0x19);
  nx_window_closed();
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(quit_status, 0);
  EXPECT_EQ(first_byte("a.dsk"), 0x19);
}

TEST_F(Media, ClosingTheWindowWithAnUnsavedImageLeavesWithTwo) {
  ASSERT_NO_FATAL_FAILURE(unsavable_floppy());
  nx_window_closed();
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(quit_status, 2);
}

// -ro -----------------------------------------------------------------------------

TEST_F(Media, ReadOnlyNeverWritesAnImage) {
  a2test::Bytes before = a2test::read_file("a.dsk");
  args({"-ro", "-d1", "a.dsk"});
  EXPECT_EQ(a2_read_only, 1);
  write_floppy(0, 0x77);
  a2_media_poll();
  fake_ms = 100 * A2_SAVE_IDLE_MS;
  a2_media_poll();
  open_menu();
  a2_menu_sel = A2_MENU_SAVE;
  key('\r');
  EXPECT_NE(std::strstr(a2_message, "READ-ONLY"), nullptr) << a2_message;
  a2_menu_sel = A2_MENU_EJECT1;
  key('\r');
  EXPECT_FALSE(a2_drive_loaded(0));
  EXPECT_EQ(a2test::read_file("a.dsk"), before);
  args({"-d1", "a.dsk"});
  write_floppy(0, 0x77);
  quit();
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(quit_status, 0) << "nothing was to be saved";
  EXPECT_EQ(a2test::read_file("a.dsk"), before);
}

// The menu ------------------------------------------------------------------------

TEST_F(Media, KeyboardEntryOpensTheMenuAndPausesTheMachine) {
  run_nops();
  open_menu();
  ASSERT_TRUE(a2_menu_open);
  EXPECT_EQ(a2_menu_page, 0);
  EXPECT_EQ(a2_menu_sel, 0);
  // Row 0 names drive 1: "D1: (EMPTY)"; the first item, on row 5, is
  // selected (inverse).
  EXPECT_EQ(cell(a2_wid, 0, 0), 0x65560);                  // D
  EXPECT_EQ(cell(a2_wid, 4, 0), 0x26270);                  // 1
  EXPECT_EQ(cell(a2_wid, 0, 30), ~0x72270L & 0xFFFFF);     // inverse I of INSERT
  int32_t clock = A2_CLOCK;
  int32_t vbl = A2_CLOCK;
  a2_iipod_loop(&vbl, 100);
  EXPECT_EQ(A2_CLOCK, clock) << "paused";
  key('m');   // back to the machine
  EXPECT_FALSE(a2_menu_open);
  a2_iipod_loop(&vbl, 10);
  EXPECT_NE(A2_CLOCK, clock);
}

// A backend that can time the menu button sends its long press: the menu
// opens (and a second one leaves it open).
TEST_F(Media, LongPressOfMenuOpensTheMenu) {
  key(NX_KEY_MENU_HELD);
  EXPECT_TRUE(a2_menu_open);
  key(NX_KEY_MENU_HELD);
  EXPECT_TRUE(a2_menu_open);
  EXPECT_EQ(quits, 0);
}

TEST_F(Media, WheelMovesTheSelectionRoundTheItems) {
  open_menu();
  key('r');
  EXPECT_EQ(a2_menu_sel, 1);
  EXPECT_EQ(cell(a2_wid, 0, 36), ~0x76470L & 0xFFFFF) << "the second item, E of EJECT, inverted";
  EXPECT_EQ(cell(a2_wid, 0, 30), 0x72270) << "the first no longer";
  key('l');
  key('l');
  EXPECT_EQ(a2_menu_sel, A2_MENU_ITEMS - 1);
  key('r');
  EXPECT_EQ(a2_menu_sel, 0);
  key('d');   // play, fast forward and rewind do nothing here
  key('f');
  key('w');
  EXPECT_EQ(a2_menu_sel, 0);
  EXPECT_EQ(A2_KEYBOARD & 0x80, 0) << "nothing reached the machine";
}

// The browser lists every file of the folder, sorted, with the kind of
// each image; a file's page offers the units, its kind's first.
TEST_F(Media, TheBrowserListsEveryFileAndInsertsTheChoice) {
  open_menu();
  key('\r');   // insert a disk
  ASSERT_EQ(a2_menu_page, A2_PAGE_FILES);
  std::vector<std::string> names;
  for (auto &e : a2_browse_entries) names.push_back(e.name);
  const std::vector<std::string> want = {"..", "a.dsk", "b.po", "c.nib", "h.hdv", "notes.txt"};
  EXPECT_EQ(names, want);
  const char *kinds[] = {"", "DSK", "PO", "NIB", "HD", ""};
  for (int i = 0; i < 6; i++) EXPECT_STREQ(a2_browse_kind(i), kinds[i]) << want[static_cast<size_t>(i)];
  EXPECT_EQ(a2_menu_sel, 1) << "the first file, past ..";
  key('r');    // b.po
  key('\r');
  ASSERT_EQ(a2_menu_page, A2_PAGE_FILE);
  EXPECT_EQ(a2_menu_sel, A2_FILEPAGE_DRIVE1);
  key('\r');
  EXPECT_FALSE(a2_menu_open) << "back to the machine";
  EXPECT_STREQ(A2_DISK_PATH[0], "b.po");
  EXPECT_EQ(A2_DISK_PRODOS_ORDER[0], A2_DISK_LAYOUT_PRODOS);
  // The nibble image into drive 2; the list is where it was.
  open_menu();
  key('\r');
  EXPECT_EQ(a2_browse_unit_of(2), A2_UNIT_FLOPPY1) << "b.po is in drive 1";
  a2_menu_sel = 3;   // c.nib
  key('\r');
  key('r');
  key('\r');
  EXPECT_STREQ(A2_DISK_PATH[1], "c.nib");
  EXPECT_EQ(A2_DISK_PRODOS_ORDER[1], A2_DISK_LAYOUT_NIB);
  // A hard disk image's page starts at hard disk 1; one step on, unit 2.
  open_menu();
  key('\r');
  a2_menu_sel = 4;   // h.hdv
  key('\r');
  EXPECT_EQ(a2_menu_sel, A2_FILEPAGE_HARD1);
  key('r');
  key('\r');
  EXPECT_STREQ(A2_HDISK_PATH[1], "h.hdv");
  EXPECT_STREQ(A2_DISK_PATH[1], "c.nib") << "the floppy stays";
  // The main page shows all four units, a changed one marked.
  write_floppy(1, 0x12);
  open_menu();
  a2_menu_draw();
  const std::string rows[] = {"D1: b.po", "D2: c.nib *", "H1: (EMPTY)", "H2: h.hdv"};
  for (int r = 0; r < 4; r++)
    for (size_t i = 0; i < rows[r].size(); i++)
      EXPECT_EQ(cell(a2_wid, 4 * static_cast<int>(i), 6 * r),
                a2_tinyfont_bitmaps[static_cast<unsigned char>(rows[r][i]) | 0x80])
          << rows[r] << " at " << i;
}

// The browser starts in drive 1's folder, enters and leaves folders, and
// keeps the folder it was left in, also after an eject.
TEST_F(Media, TheBrowserStartsInDriveOnesFolderAndKeepsItsOwn) {
  ASSERT_EQ(mkdir("sub", 0700), 0);
  ASSERT_EQ(mkdir("sub/deeper", 0700), 0);
  put("sub/z.do", A2_FLOPPY_BYTES, 9);
  put("sub/y.dsk", A2_FLOPPY_BYTES, 10);
  put("sub/deeper/x.po", A2_FLOPPY_BYTES, 11);
  args({"-d1", "sub/z.do"});
  open_menu();
  key('\r');
  EXPECT_EQ(a2_browse_dir, "sub");
  ASSERT_EQ(a2_browse_entries.size(), 4u);
  EXPECT_EQ(a2_browse_entries[1].name, "deeper") << "folders before files";
  EXPECT_TRUE(a2_browse_entries[1].dir);
  key('\r');   // into deeper
  EXPECT_EQ(a2_browse_dir, "sub/deeper");
  a2_menu_sel = 0;
  key('\r');   // .. back up
  EXPECT_EQ(a2_browse_dir, "sub");
  a2_menu_sel = 2;   // y.dsk
  key('\r');
  key('r');    // drive 2
  key('\r');
  EXPECT_STREQ(A2_DISK_PATH[1], "sub/y.dsk");
  EXPECT_EQ(A2_DISK_PRODOS_ORDER[1], A2_DISK_LAYOUT_DOS);
  // Drive 1 ejected: the browser stays in sub.
  open_menu();
  a2_menu_sel = A2_MENU_EJECT1;
  key('\r');
  ASSERT_FALSE(a2_drive_loaded(0));
  open_menu();
  key('\r');
  EXPECT_EQ(a2_browse_dir, "sub");
}

// A listed file gone by the time it is chosen: the reason, and the drive
// keeps its disk.
TEST_F(Media, AFileThatCannotBeLoadedLeavesTheDriveAsItWas) {
  args({"-d1", "a.dsk"});
  open_menu();
  key('\r');
  ASSERT_EQ(a2_menu_page, A2_PAGE_FILES);
  ASSERT_EQ(std::remove("b.po"), 0);
  a2_menu_sel = 2;   // b.po
  key('\r');
  key('\r');   // into drive 1
  EXPECT_TRUE(a2_menu_open);
  EXPECT_NE(std::strstr(a2_message, "b.po"), nullptr) << a2_message;
  EXPECT_NE(std::strstr(a2_message, "No such file"), nullptr) << a2_message;
  EXPECT_STREQ(A2_DISK_PATH[0], "a.dsk");
}

// A damaged WOZ chosen over a loaded disk: the disk stays in the drive
// (saved first, as it changed) and the line says which file was refused.
TEST_F(Media, ADamagedImageLeavesTheDiskInTheDrive) {
  args({"-d1", "a.dsk"});
  write_floppy(0, 0x5A);
  // WOZ magic, a CRC that cannot match and no chunks.
  const unsigned char bad[] = {'W', 'O', 'Z', '2', 0xFF, 0x0A, 0x0D, 0x0A, 1, 2, 3, 4, 'I', 'N', 'F', 'O'};
  ASSERT_TRUE(a2test::write_file("bad.woz", bad, sizeof bad));
  open_menu();
  key('\r');
  ASSERT_EQ(a2_menu_page, A2_PAGE_FILES);
  ASSERT_EQ(a2_browse_entries[3].name, "bad.woz");
  a2_menu_sel = 3;
  key('\r');
  key('\r');   // into drive 1
  EXPECT_NE(std::strstr(a2_message, "bad.woz"), nullptr) << a2_message;
  EXPECT_STREQ(A2_DISK_PATH[0], "a.dsk") << "the disk stays";
  ASSERT_NE(A2_DISK[0], nullptr);
  EXPECT_FALSE(a2_drive_dirty(0)) << "and was saved before the new one was tried";
  EXPECT_EQ(a2test::read_file("a.dsk")[0], 0x5A);
}

TEST_F(Media, AChangedDiskIsSavedBeforeItLeaves) {
  args({"-d1", "a.dsk"});
  write_floppy(0, 0x42);
  open_menu();
  key('\r');
  a2_menu_sel = 2;   // b.po replaces a.dsk
  key('\r');
  key('\r');
  EXPECT_EQ(first_byte("a.dsk"), 0x42);
  EXPECT_STREQ(A2_DISK_PATH[0], "b.po");
  EXPECT_FALSE(a2_drive_dirty(0));
}

// Insert and boot: the machine is switched off and on with the disk in
// drive 1; the power-on clears the memory a program held.
TEST_F(Media, InsertAndBootStartsTheMachineAgain) {
  open_menu();
  key('\r');
  a2_menu_sel = 1;   // a.dsk
  key('\r');
  a2_menu_sel = A2_FILEPAGE_BOOT;
  A2_MAIN[0x6000] = 0x5A;
  C02_PC = 0x1234;
  key('\r');
  EXPECT_FALSE(a2_menu_open);
  EXPECT_STREQ(A2_DISK_PATH[0], "a.dsk");
  EXPECT_NE(C02_PC, 0x1234) << "at the reset vector";
  EXPECT_NE(A2_MAIN[0x6000], 0x5A) << "a cold start";
}

TEST_F(Media, MenuButtonGoesBackOnePage) {
  open_menu();
  key('\r');
  key('\r');   // a.dsk's page
  ASSERT_EQ(a2_menu_page, A2_PAGE_FILE);
  key('m');
  EXPECT_EQ(a2_menu_page, A2_PAGE_FILES);
  EXPECT_EQ(a2_menu_sel, 1) << "back on a.dsk";
  key('m');
  EXPECT_TRUE(a2_menu_open);
  EXPECT_EQ(a2_menu_page, A2_PAGE_MAIN);
  EXPECT_EQ(a2_menu_sel, A2_MENU_INSERT);
  key('m');
  EXPECT_FALSE(a2_menu_open);
  EXPECT_EQ(quits, 0) << "the menu button does not quit from the menu";
  // The machine's screen and strip are back, the menu entry selected:
  // inverse M E N U somewhere on the strip.
  const char *menu = "MENU";
  bool found = false;
  for (int x = 0; x + 16 <= 160 && !found; x += 4) {
    bool all4 = true;
    for (int i = 0; i < 4; i++)
      all4 = all4 && cell(a2_wid, x + 4 * i, A2_KEYBOARD_Y) ==
                         (~a2_tinyfont_bitmaps[static_cast<unsigned char>(menu[i]) | 0x80] & 0xFFFFF);
    found = all4;
  }
  EXPECT_TRUE(found) << "inverse MENU on the strip";
}

TEST_F(Media, SwapExchangesTheDrivesWithTheirLayoutsAndWrites) {
  args({"-d1", "a.dsk", "-d2", "c.nib"});
  write_floppy(0, 0x33);
  open_menu();
  a2_menu_sel = A2_MENU_SWAP;
  key('\r');
  EXPECT_FALSE(a2_menu_open);
  EXPECT_STREQ(A2_DISK_PATH[0], "c.nib");
  EXPECT_STREQ(A2_DISK_PATH[1], "a.dsk");
  EXPECT_EQ(A2_DISK_PRODOS_ORDER[0], A2_DISK_LAYOUT_NIB);
  EXPECT_EQ(A2_DISK_PRODOS_ORDER[1], A2_DISK_LAYOUT_DOS);
  EXPECT_FALSE(a2_drive_dirty(0));
  EXPECT_TRUE(a2_drive_dirty(1)) << "the write goes with its disk";
  EXPECT_EQ(A2_DISK[1][0], 0x33);
}

TEST_F(Media, EjectSavesFirstAndEmptiesTheDrive) {
  args({"-d1", "a.dsk", "-d2", "b.po"});
  write_floppy(1, 0x44);
  open_menu();
  a2_menu_sel = A2_MENU_EJECT2;
  key('\r');
  EXPECT_FALSE(a2_drive_loaded(1));
  EXPECT_TRUE(a2_drive_loaded(0));
  EXPECT_EQ(first_byte("b.po"), 0x44);
}

TEST_F(Media, SaveNowPaletteResetAndQuitFromTheMenu) {
  args({"-d1", "a.dsk"});
  write_floppy(0, 0x66);
  open_menu();
  a2_menu_sel = A2_MENU_SAVE;
  key('\r');
  EXPECT_EQ(first_byte("a.dsk"), 0x66);
  EXPECT_STREQ(a2_message, "SAVED");
  a2_menu_sel = A2_MENU_PALETTE;
  key('\r');
  EXPECT_EQ(a2_selected_palette, 1);
  EXPECT_TRUE(a2_menu_open);
  a2_menu_sel = A2_MENU_RESET;
  C02_PC = 0x1234;
  key('\r');
  EXPECT_EQ(C02_PC, 0x1234) << "the first choice only asks";
  EXPECT_NE(std::strstr(a2_message, "RESET THE MACHINE?"), nullptr) << a2_message;
  EXPECT_TRUE(a2_menu_open);
  key('r');   // moving away forgets the question
  key('l');
  key('\r');
  EXPECT_EQ(C02_PC, 0x1234);
  key('\r');
  EXPECT_NE(C02_PC, 0x1234);
  EXPECT_FALSE(a2_menu_open);
  open_menu();
  a2_menu_sel = A2_MENU_QUIT;
  key('\r');
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(quit_status, 0);
  a2_selected_palette = 0;
}

// The media menu's save states: SAVE STATE writes what the drives changed
// and then the machine, beside drive 1's image, in the chosen slot; LOAD
// STATE brings it back and closes the menu; a slot with no state says so.
TEST_F(Media, StateSlotsSaveAndLoadTheMachine) {
  args({"-d1", "a.dsk"});
  write_floppy(0, 0x66);
  open_menu();
  a2_menu_sel = A2_MENU_STATE_SLOT;
  key('\r');
  EXPECT_EQ(a2_menu_state_slot, 2);
  EXPECT_EQ(a2_menu_state_path(), "a.dsk.2.a2s");
  A2_MAIN[0x1234] = 0x5A;
  A2_MAIN[0x2345] = 0x4C;  // JMP $2345: where the machine waits
  A2_MAIN[0x2346] = 0x45;
  A2_MAIN[0x2347] = 0x23;
  C02_PC = 0x2345;
  a2_menu_sel = A2_MENU_STATE_SAVE;
  key('\r');
  EXPECT_NE(std::strstr(a2_message, "STATE SAVED"), nullptr) << a2_message;
  EXPECT_EQ(first_byte("a.dsk"), 0x66) << "the image was written back first";
  A2_MAIN[0x1234] = 0;
  A2_MAIN[0x2345] = 0;
  C02_PC = 0x3456;
  a2_menu_sel = A2_MENU_STATE_LOAD;
  key('\r');
  EXPECT_FALSE(a2_menu_open);
  EXPECT_EQ(A2_MAIN[0x1234], 0x5A);
  EXPECT_EQ(C02_PC, 0x2345);
  open_menu();
  a2_menu_sel = A2_MENU_STATE_SLOT;
  key('\r');  // slot 3: nothing there
  a2_menu_sel = A2_MENU_STATE_LOAD;
  key('\r');
  EXPECT_NE(std::strstr(a2_message, "STATE NOT LOADED"), nullptr) << a2_message;
  EXPECT_TRUE(a2_menu_open);
  a2_menu_state_slot = 1;
}

}  // namespace
