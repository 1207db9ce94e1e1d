// The zoomed 80-column view: 40 of the 80 columns at the 40-column cell
// size, the window following the cursor (OURCH or CH, plus WNDLFT), a menu
// choice.
#include <cstring>

#include "ipod_test.h"
#include "menu.h"

namespace {

class Zoom : public IpodTest {
 protected:
  void SetUp() override {
    IpodTest::SetUp();
    a2_emulating = 0;
    // 80-column text, page 1: column k of row 0 holds the letter 'A' + k % 26
    // (even columns in auxiliary memory, odd ones in main).
    A2_GRAPHICS = 0;
    A2_80VIDEO = 1;
    A2_PAGE2 = 0;
    std::memset(A2_MAIN + 0x400, 0xA0, 0x400);
    std::memset(A2_AUX + 0x400, 0xA0, 0x400);
    // (One store per bank: GCC 12's -fsanitize=undefined at -O0 misplaces
    // a store through (c ? A2_MAIN : A2_AUX)[0x400 + k / 2].)
    for (int c = 0; c < 40; c++) {
      A2_AUX[0x400 + c] = static_cast<unsigned char>(0xC1 + (2 * c) % 26);
      A2_MAIN[0x400 + c] = static_cast<unsigned char>(0xC1 + (2 * c + 1) % 26);
    }
    A2_AUXZP = 0;
    A2_MAIN[0x20] = 0;   // WNDLFT
    cursor(0);
  }
  void TearDown() override {
    A2_80VIDEO = 0;
    a2_emulating = 1;
    IpodTest::TearDown();
  }
  static void cursor(int column) { A2_MAIN[0x24] = static_cast<unsigned char>(column); }
  // Cell i of the screen's top row holds column `col`: its full-size glyph.
  static ::testing::AssertionResult shows(int i, int col) {
    long want = a2_tinyfont_bitmaps[0xC1 + col % 26];
    long got = cell(a2_wid, 4 * i, 0);
    if (got == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cell " << i << " is " << std::hex << got
                                         << ", not column " << std::dec << col;
  }
};

TEST_F(Zoom, TheCursorOnTheLeftShowsTheFirstFortyColumns) {
  a2_do_frame();
  for (int i = 0; i < 40; i++) EXPECT_TRUE(shows(i, i));
}

// The cursor moving right takes the window along in a step that leaves it
// 8 columns in; at the right edge the window shows columns 40-79.
TEST_F(Zoom, TheWindowFollowsTheCursorInATimedFrame) {
  a2_do_frame();
  cursor(50);
  a2_do_frame();
  EXPECT_EQ(a2_zoom_left, 40);   // 50 - 8 = 42, no further than 40
  for (int i = 0; i < 40; i++) EXPECT_TRUE(shows(i, 40 + i));
  cursor(3);   // a carriage return
  a2_do_frame();
  EXPECT_EQ(a2_zoom_left, 0);
  EXPECT_TRUE(shows(0, 0));
}

// The rule, step by step: a margin of 4 columns at either edge; past it
// the window moves so the cursor sits 8 columns in from the edge it went
// towards (32 from the left when it went left).
TEST_F(Zoom, TheFollowRule) {
  struct {
    int cursor, left;
  } steps[] = {{0, 0},   {35, 0},  {36, 28}, {63, 28}, {64, 40}, {79, 40},
               {44, 40}, {43, 11}, {15, 11}, {14, 0},  {200, 40}, {-5, 0}};
  a2_zoom_left = 0;
  for (auto &s : steps) EXPECT_EQ(a2_zoom_follow(s.cursor), s.left) << "cursor " << s.cursor;
}

// WNDLFT counts: the cursor is CH columns into the window.
TEST_F(Zoom, TheWindowsLeftEdgeCounts) {
  A2_MAIN[0x20] = 40;
  cursor(30);
  a2_do_frame();
  EXPECT_EQ(a2_zoom_left, 40);
}

// With the 80-column firmware the cursor lives in slot 3's screen holes:
// OURCH ($057B), with OLDCH ($047B) the column the firmware last left in
// CH. A real IIe leaves CH behind in 80 columns (CH = OLDCH, stale) and
// moves OURCH; a program stores OURCH or CH to place the next character,
// and the firmware takes the one that moved (OURCH when both did). Holes
// holding no column (the fixture's spaces) mean no such firmware: CH.
TEST_F(Zoom, TheCursorIsOurchWhenTheFirmwareKeepsIt) {
  struct Case {
    const char *what;
    int ch, oldch, ourch, wndlft, left;
  };
  const Case cases[] = {
      {"no firmware: CH", 50, 0xA0, 0xA0, 0, 40},
      {"a real IIe's: OURCH, CH stale", 5, 5, 50, 0, 40},
      {"a real IIe's: a stale CH far right is not followed", 50, 50, 5, 0, 0},
      {"a program stored CH", 50, 5, 5, 0, 40},
      {"a program stored both: OURCH", 5, 50, 60, 0, 40},
      {"all agree", 50, 50, 50, 0, 40},
      {"OURCH counts from the window's edge", 0, 0, 30, 40, 40},
      {"OURCH past 79 is no firmware's", 3, 3, 200, 0, 0},
  };
  for (const Case &c : cases) {
    a2_zoom_left = 0;
    cursor(c.ch);
    A2_MAIN[0x047B] = static_cast<unsigned char>(c.oldch);
    A2_MAIN[0x057B] = static_cast<unsigned char>(c.ourch);
    A2_MAIN[0x20] = static_cast<unsigned char>(c.wndlft);
    a2_do_frame();
    EXPECT_EQ(a2_zoom_left, c.left) << c.what;
  }
}

// The firmware's holes are in main memory whichever zero page is in use.
TEST_F(Zoom, TheHolesAreReadFromMainMemory) {
  A2_AUXZP = 1;
  A2_AUX[0x24] = 5;
  A2_AUX[0x20] = 0;
  A2_MAIN[0x047B] = 5;
  A2_MAIN[0x057B] = 60;
  A2_AUX[0x047B] = 5;
  A2_AUX[0x057B] = 5;
  a2_do_frame();
  EXPECT_EQ(a2_zoom_left, 40);
  A2_AUXZP = 0;
}

// The menu's choice: the whole width at half-size cells.
TEST_F(Zoom, TheMenuChoosesTheWholeWidth) {
  a2_menu_show();
  a2_menu_sel = A2_MENU_ZOOM;
  a2_menu_input('\r');
  EXPECT_EQ(a2_zoom, A2_ZOOM_OFF);
  a2_menu_close();
  a2_do_frame();
  EXPECT_FALSE(shows(1, 1)) << "no longer full size";
  // Whole width: the last cell holds columns 78 and 79 (A and B).
  EXPECT_FALSE(all(a2_wid, 156, 0, 4, 5, A2_BLACK));
  a2_menu_show();
  a2_menu_sel = A2_MENU_ZOOM;
  a2_menu_input('\r');
  EXPECT_EQ(a2_zoom, A2_ZOOM_AUTO);
  a2_menu_close();
  a2_do_frame();
  EXPECT_TRUE(shows(1, 1));
}

}  // namespace
