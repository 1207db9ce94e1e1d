// The zoomed 80-column view: 40 of the 80 columns at the 40-column cell
// size, the window following the cursor (CH plus WNDLFT), a menu choice.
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
