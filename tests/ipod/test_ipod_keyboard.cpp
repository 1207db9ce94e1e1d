// The on-screen keyboard strip and the mapping of the iPod controls.
#include <string>

#include "65c02.h"
#include "a2mmu.h"
#include "ipod_test.h"
#include "menu.h"

namespace {

int quit_status;
int quit_calls;
void record_quit(int status) {
  quit_status = status;
  quit_calls++;
}

class Keyboard : public IpodTest {
 protected:
  void SetUp() override {
    IpodTest::SetUp();
    quit_calls = 0;
    quit_status = -1;
    a2_exit_hook = record_quit;
    A2_KEYBOARD = 0;
    A2_ALTCHAR = 0;
  }
};

TEST_F(Keyboard, ListHoldsTheKeysInWheelOrder) {
  EXPECT_EQ(a2_numchars, 104);
  EXPECT_EQ(a2_charlist[104], 0);
  const std::string want =
      " ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz=+\x1B\x7F\xFF"
      "?!@#$%^&*()[]{}_-<>~`\t\x08\x15\x0B\x0A\x0D\"'1234567890\\/|:;.,";
  ASSERT_EQ(want.size(), 104u);
  for (int i = 0; i < 104; i++)
    EXPECT_EQ(a2_charlist[i], static_cast<unsigned char>(want[i])) << "key " << i;
}

TEST_F(Keyboard, StripIsAWindowAroundTheSelection) {
  struct {
    int pos, first, slot;
  } cases[] = {{0, 0, 0},   {30, 10, 20}, {20, 0, 20}, {84, 64, 20},
               // With the menu entry after the comma the last window starts
               // at key 65: the entry sits in slot 39.
               {85, 65, 20}, {90, 65, 25}, {103, 65, 38}, {104, 65, 39}};
  for (auto &c : cases) {
    a2_keyboard_pos = c.pos;
    fill(a2_bufwid, GR_RGB(255, 0, 255));
    a2_draw_keyboard(a2_bufwid, a2_gc);
    for (int i = 0; i < 40; i++) {
      int key = c.first + i;
      bool sel = i == c.slot;
      // The menu entry: three bars (rows 1111 0000 1111 0000 1111), inverted
      // when selected.
      long want = key == 104 ? (sel ? 0x0F0F0 : 0xF0F0F)
                             : a2_tinyfont_char(a2_kbd_vchar(a2_charlist[key], sel));
      EXPECT_EQ(cell(a2_bufwid, 4 * i, A2_KEYBOARD_Y), want)
          << "position " << c.pos << " slot " << i;
    }
    EXPECT_TRUE(all(a2_bufwid, 0, 0, 160, A2_KEYBOARD_Y, GR_RGB(255, 0, 255)));
  }
}

TEST_F(Keyboard, SelectedKeyIsDrawnInverted) {
  a2_keyboard_pos = 1;   // A, shown in slot 1
  a2_draw_keyboard(a2_bufwid, a2_gc);
  EXPECT_EQ(cell(a2_bufwid, 4, A2_KEYBOARD_Y), 0xDA8AF);   // inverse A
  EXPECT_EQ(cell(a2_bufwid, 8, A2_KEYBOARD_Y), 0x67560);   // normal B
  EXPECT_EQ(cell(a2_bufwid, 0, A2_KEYBOARD_Y), 0);         // space
}

TEST_F(Keyboard, KeyGlyphCodes) {
  struct {
    unsigned char ch, plain, selected;
  } cases[] = {
      {0x0D, 0x0D, 0xCD}, {0x1B, 0x1B, 0xDB}, {0x20, 0xA0, 0x20}, {0x3F, 0xBF, 0x3F},
      {0x41, 0xC1, 0x01}, {0x5F, 0xDF, 0x1F}, {0x61, 0xE1, 0x61}, {0x7F, 0xFF, 0x7F},
      {0xFF, 0x7F, 0xFF},
  };
  for (auto &c : cases) {
    EXPECT_EQ(a2_kbd_vchar(c.ch, 0), c.plain) << std::hex << int(c.ch);
    EXPECT_EQ(a2_kbd_vchar(c.ch, 1), c.selected) << std::hex << int(c.ch);
  }
  // The reset key shows as inverse "?" with the primary set.
  EXPECT_EQ(a2_tinyfont_char(a2_kbd_vchar(0xFF, 0)), a2_tinyfont_bitmaps[0x3F]);
}

// One row per key value: what it does from a given selection.
struct KeyCase {
  const char *what;
  unsigned key;          // key value handed to a2_ipl_keypress
  int pos;               // selection before
  int latch;             // A2_KEYBOARD after (0: nothing typed)
  int pos_after;
  bool reset, quit;
  bool menu = false, paused = false;   // the media menu opened; the machine paused
};

const KeyCase key_cases[] = {
    {"rewind types left arrow", 'w', 5, 0x88, 5, false, false},
    {"fast forward types space", 'f', 5, 0xA0, 5, false, false},
    {"play pauses", 'd', 5, 0, 5, false, false, false, true},
    {"menu opens the media menu", 'm', 5, 0, 5, false, false, true, false},
    {"wheel left", 'l', 5, 0, 4, false, false},
    {"wheel right", 'r', 5, 0, 6, false, false},
    // The wheel reaches the media menu's entry (104) after the comma (103):
    // the ring is one longer than the key list.
    {"wheel left wraps to the menu entry", 'l', 0, 0, 104, false, false},
    {"wheel right from the comma to the menu entry", 'r', 103, 0, 104, false, false},
    {"wheel right wraps", 'r', 104, 0, 0, false, false},
    {"action types A", 13, 1, 0xC1, 1, false, false},
    {"line feed is action", 10, 1, 0xC1, 1, false, false},
    {"action on return", 13, 84, 0x8D, 84, false, false},
    {"action on reset key", 13, 57, 0, 57, true, false},
    {"action on comma", 13, 103, 0xAC, 103, false, false},
    {"other value typed as itself", 'a', 5, 0xE1, 5, false, false},
    {"$83 typed", 0x83, 5, 0x83, 5, false, false},
    {"$8F typed", 0x8F, 5, 0x8F, 5, false, false},
    {"$93 opens the media menu", 0x93, 5, 0, 5, false, false, true, false},
    {"$94 pauses", 0x94, 5, 0, 5, false, false, false, true},
    {"$95 typed", 0x95, 5, 0x95, 5, false, false},
    {"$FE typed", 0xFE, 5, 0xFE, 5, false, false},
    {"$FF resets", 0xFF, 5, 0, 5, true, false},
    {"$00 quits", 0x00, 5, 0, 5, false, true},
    {"$90 moves left", 0x90, 5, 0, 4, false, false},
    {"$92 types the selection", 0x92, 27, 0xE1, 27, false, false},
};

TEST_F(Keyboard, ButtonMapping) {
  for (const KeyCase &c : key_cases) {
    SCOPED_TRACE(c.what);
    GrClose();
    ASSERT_EQ(GrOpen(), 1);
    a2_wid = GrNewWindow(GR_ROOT_WINDOW_ID, 0, 0, 160, 128, 0, A2_BLACK, A2_BLACK);
    a2_gc = GrNewGC();
    a2_keyboard_pos = c.pos;
    A2_KEYBOARD = 0;
    quit_calls = 0;
    C02_PC = 0x1234;
    uint16_t vector = static_cast<uint16_t>(a2_mmu_peek(0xFFFC) | a2_mmu_peek(0xFFFD) << 8);
    ASSERT_NE(vector, 0x1234);
    a2_ipl_keypress(static_cast<unsigned char>(c.key));
    EXPECT_EQ(A2_KEYBOARD, c.latch);
    EXPECT_EQ(a2_keyboard_pos, c.pos_after);
    EXPECT_EQ(C02_PC, c.reset ? vector : 0x1234);
    EXPECT_EQ(quit_calls, c.quit ? 1 : 0);
    EXPECT_EQ(a2_menu_open, c.menu ? 1 : 0);
    EXPECT_EQ(a2_paused, c.paused ? 1 : 0);
    a2_menu_open = 0;
    a2_paused = 0;
    if (c.quit) {
      EXPECT_EQ(quit_status, 0);
      EXPECT_FALSE(nx_headless_is_open()) << "the connection closes before the exit";
    }
  }
}

TEST_F(Keyboard, SelectionMoveRedrawsTheStripOnTheWindow) {
  long copies = nx_headless_window_copies();
  a2_keyboard_pos = 0;
  a2_ipl_keypress('r');
  EXPECT_EQ(cell(a2_wid, 4, A2_KEYBOARD_Y), 0xDA8AF);   // inverse A, at once
  EXPECT_EQ(cell(a2_wid, 0, A2_KEYBOARD_Y), 0);         // space no longer inverted
  EXPECT_EQ(nx_headless_window_copies(), copies) << "no whole frame for a move";
}

TEST_F(Keyboard, PushButtonsPressAndReleaseApart) {
  int *pb[] = {&A2_PB0, &A2_PB1, &A2_PB2};
  for (int i = 0; i < 3; i++) {
    a2_do_keypress(static_cast<unsigned char>(0x80 + i));
    EXPECT_EQ(*pb[i], 1) << i;
  }
  for (int i = 0; i < 3; i++) {
    a2_do_keypress(static_cast<unsigned char>(0x8C + i));
    EXPECT_EQ(*pb[i], 0) << i;
  }
}

TEST_F(Keyboard, PaddleStepsStopAtTheLimits) {
  int *pdl[] = {&A2_PDL0_VALUE, &A2_PDL1_VALUE, &A2_PDL2_VALUE, &A2_PDL3_VALUE};
  struct {
    int before, step, after;   // step: 0 down, 1 up
  } cases[] = {{0, 0, 0}, {255, 1, 255}, {100, 0, 99}, {100, 1, 101}, {1, 0, 0}, {254, 1, 255}};
  for (int n = 0; n < 4; n++)
    for (auto &c : cases) {
      for (int *p : pdl) *p = 50;
      *pdl[n] = c.before;
      a2_do_keypress(static_cast<unsigned char>(0x84 + 2 * n + c.step));
      EXPECT_EQ(*pdl[n], c.after) << "paddle " << n << " from " << c.before;
      for (int m = 0; m < 4; m++) {
        if (m == n) continue;
        EXPECT_EQ(*pdl[m], 50) << "paddle " << m << " untouched";
      }
    }
}

}  // namespace
