// The media menu's file browser against real folders: ten thousand files,
// names with spaces and UTF-8, subfolders, entries that cannot be read, a
// long name scrolled while selected.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "a2drives.h"
#include "a2test.h"
#include "browse.h"
#include "ipod_test.h"
#include "media.h"
#include "menu.h"

namespace {

constexpr size_t A2_FLOPPY_BYTES = 143360;

class Browse : public IpodTest {
 protected:
  void SetUp() override {
    IpodTest::SetUp();
    ASSERT_TRUE(dir.ok());
    in_dir.emplace(dir.path());
    ASSERT_TRUE(in_dir->ok());
  }
  void TearDown() override {
    for (int u = 0; u < 4; u++) a2_drive_eject(u);
    a2_menu_open = 0;
    a2_media_start();
    if (in_dir) {
      EXPECT_TRUE(in_dir->leave());
    }
    IpodTest::TearDown();
  }
  static void key(int ch) {
    ASSERT_TRUE(nx_headless_push_key(static_cast<GR_KEY>(ch)));
    int32_t vbl = A2_CLOCK;
    a2_iipod_loop(&vbl, 1);
  }
  static void open_browser() {
    key('m');
    ASSERT_TRUE(a2_menu_open);
    a2_menu_sel = A2_MENU_INSERT;
    key('\r');
    ASSERT_EQ(a2_menu_page, A2_PAGE_FILES);
  }
  // Row r of the list (1-19: the entries shown, from the first) as text
  // read back through the font; O and 0 share a glyph and read as O.
  static std::string row_text(int r) {
    std::string s;
    for (int i = 0; i < 40; i++) {
      long g = cell(a2_wid, 4 * i, 6 * r);
      char c = '#';
      for (int k = 0; k < 0x5F && c == '#'; k++) {
        int ch = 0x20 + (k + 0x21) % 0x5F;
        long plain = a2_tinyfont_bitmaps[ch | 0x80];
        if (g == plain || g == (~plain & 0xFFFFF)) c = static_cast<char>(ch);
      }
      s += c;
    }
    return s;
  }
  a2test::TempDir dir{"ipod_browse"};
  std::optional<a2test::InDir> in_dir;
};

// Ten thousand files, all listed and in order; the wheel turned fast and
// fast forward reach the end in a few hundred presses, the rows follow.
TEST_F(Browse, TenThousandFilesAreAllListedInOrder) {
  ASSERT_EQ(mkdir("many", 0700), 0);
  std::vector<std::string> names;
  for (int i = 0; i < 10000; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "disk%05d.dsk", (i * 7919) % 10000);   // made out of order
    names.push_back(name);
    FILE *f = std::fopen((std::string("many/") + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  std::sort(names.begin(), names.end());
  std::string err;
  ASSERT_TRUE(a2_browse_open("many", err)) << err;
  ASSERT_EQ(a2_browse_entries.size(), 10001u) << "..  and every file";
  for (size_t i = 0; i < names.size(); i++)
    ASSERT_EQ(a2_browse_entries[i + 1].name, names[i]) << i;
  // Through the menu: the browser opens there (the folder is kept).
  open_browser();
  EXPECT_EQ(a2_browse_dir, "many");
  int presses = 0;
  while (a2_menu_sel < 10000 && presses < 1000) {
    ipod_fake_us += 10000;   // a fast turn
    key('r');
    presses++;
  }
  EXPECT_EQ(a2_menu_sel, 10000) << "the last file";
  EXPECT_LT(presses, 1000);
  std::printf("the wheel, turned fast, from the first of 10000 files to the last: %d clicks\n", presses);
  // The last rows of the list show the last names, the last one inverted.
  EXPECT_EQ(row_text(19).substr(0, 13), "diskO9999.dsk");
  EXPECT_EQ(cell(a2_wid, 0, 6 * 19), ~a2_tinyfont_bitmaps['d' | 0x80] & 0xFFFFF);
  EXPECT_EQ(row_text(18).substr(0, 13), "diskO9998.dsk");
  // Rewind goes back a screenful.
  key('w');
  EXPECT_EQ(a2_menu_sel, 10000 - A2_MENU_LIST_ROWS);
}

// Spaces and UTF-8 in names, folders first, unreadable entries listed;
// a folder that cannot be opened says why and the list stays.
TEST_F(Browse, NamesFoldersAndUnreadableEntries) {
  ASSERT_EQ(mkdir("b folder", 0700), 0);
  ASSERT_EQ(mkdir("a folder", 0700), 0);
  ASSERT_TRUE(a2test::write_file("my disk.dsk", a2test::Bytes(A2_FLOPPY_BYTES, 0)));
  ASSERT_TRUE(a2test::write_file("caf\xC3\xA9 \xE2\x98\x95.po", a2test::Bytes(A2_FLOPPY_BYTES, 0)));
  ASSERT_EQ(symlink("nowhere", "broken.dsk"), 0);
  open_browser();
  std::vector<std::string> got;
  for (auto &e : a2_browse_entries) got.push_back(e.name);
  const std::vector<std::string> want = {"..", "a folder", "b folder", "broken.dsk",
                                         "caf\xC3\xA9 \xE2\x98\x95.po", "my disk.dsk"};
  EXPECT_EQ(got, want);
  EXPECT_TRUE(a2_browse_entries[1].dir);
  EXPECT_TRUE(a2_browse_entries[3].unreadable);
  EXPECT_STREQ(a2_browse_kind(4), "PO");
  // The UTF-8 name: one ? for each character the font lacks.
  EXPECT_EQ(a2_browse_printable(a2_browse_entries[4].name), "caf? ?.po");
  a2_menu_draw();
  EXPECT_EQ(row_text(5).substr(0, 9), "caf? ?.po");
  EXPECT_EQ(row_text(5).substr(33, 2), "PO");
  EXPECT_EQ(row_text(2).substr(0, 9), "a folder/");
  EXPECT_EQ(row_text(4).substr(33, 1), "?") << "the unreadable entry";
  // Choosing the unreadable one says so, and nothing else happens.
  a2_menu_sel = 3;
  key('\r');
  EXPECT_EQ(a2_menu_page, A2_PAGE_FILES);
  EXPECT_NE(std::strstr(a2_message, "CANNOT READ broken.dsk"), nullptr) << a2_message;
  // The name with a space goes in and shows in the drive's line.
  a2_menu_sel = 5;
  key('\r');
  key('\r');
  EXPECT_STREQ(A2_DISK_PATH[0], "my disk.dsk");
  // A folder that cannot be read.
  if (geteuid() != 0) {
    ASSERT_EQ(mkdir("locked", 0000), 0);
    open_browser();
    size_t at = 0;
    for (size_t i = 0; i < a2_browse_entries.size(); i++)
      if (a2_browse_entries[i].name == "locked") at = i;
    ASSERT_NE(at, 0u);
    a2_menu_sel = static_cast<int>(at);
    key('\r');
    EXPECT_NE(std::strstr(a2_message, "CANNOT OPEN"), nullptr) << a2_message;
    EXPECT_EQ(a2_browse_dir, ".") << "the list stays";
    ::chmod("locked", 0700);
  }
}

// A name longer than its 32 cells scrolls while it is selected.
TEST_F(Browse, ALongNameScrollsWhenSelected) {
  const std::string name = "a very long name of a disk image, 48 chars.dsk";
  ASSERT_TRUE(a2test::write_file(name, a2test::Bytes(A2_FLOPPY_BYTES, 0)));
  open_browser();
  ASSERT_EQ(a2_menu_sel, 1);
  auto shown = [](std::string t) {
    std::replace(t.begin(), t.end(), '0', 'O');
    return t;
  };
  EXPECT_EQ(row_text(2).substr(0, 32), shown(name.substr(0, 32)));
  // Nothing runs in the menu: each pass waits 100 ms. After 1.5 s and three
  // steps of 150 ms the row starts three characters on.
  int32_t vbl = A2_CLOCK;
  a2_iipod_loop(&vbl, 20);
  EXPECT_EQ(row_text(2).substr(0, 32), shown(name.substr(3, 32))) << row_text(2);
}

// The kinds by content and name: a WOZ file is one by content whatever it
// is called; a text file is no image.
TEST_F(Browse, KindsComeFromContentAndName) {
  a2test::Bytes woz(1024, 0);
  const char magic[] = "WOZ2\xFF\x0A\x0D\x0A";
  std::memcpy(woz.data(), magic, 8);
  ASSERT_TRUE(a2test::write_file("game.bin", woz));
  ASSERT_TRUE(a2test::write_file("notes.txt", a2test::Bytes(143360, 0)));
  ASSERT_TRUE(a2test::write_file("big.hdv", a2test::Bytes(512 * 280, 0)));
  std::string err;
  ASSERT_TRUE(a2_browse_open(".", err));
  std::vector<std::string> kinds;
  for (size_t i = 1; i < a2_browse_entries.size(); i++) kinds.push_back(a2_browse_kind(static_cast<int>(i)));
  const std::vector<std::string> want = {"HD", "WOZ", ""};   // big.hdv, game.bin, notes.txt
  EXPECT_EQ(kinds, want);
}

}  // namespace
