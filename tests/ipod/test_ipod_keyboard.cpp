// The on-screen keyboard strip and the mapping of the iPod controls.
#include <string>

#include "65c02.h"
#include "a2mmu.h"
#include "ipod_test.h"
#include "menu.h"

namespace {

// Both records are written through a2_exit_hook. record_quit returns where a real exit would not,
// so a test goes on after a quit and can look at what it left behind.
int quit_status;
int quit_calls;
void record_quit(int status) {
  quit_status = status;
  quit_calls++;
}

class Keyboard : public IpodTest {
 protected:
  // The base set-up runs first, and this adds what the key tests read. A quit_status of -1 can't
  // be mistaken for the 0 a normal quit passes.
  void SetUp() override {
    IpodTest::SetUp();
    quit_calls = 0;
    quit_status = -1;
    a2_exit_hook = record_quit;
    A2_KEYBOARD = 0;
    A2_ALTCHAR = 0;
  }
};

// Each group's keys in the order the wheel meets them.
TEST_F(Keyboard, GroupsHoldTheKeysInWheelOrder) {
  const std::string want[] = {
      " ABCDEFGHIJKLMNOPQRSTUVWXYZ\x0D",
      "0123456789+-*/<>().,:;\"$ \x0D=",
      " !@#%^&?'[]{}_~`\\|",
      " abcdefghijklmnopqrstuvwxyz",
      "\x0D\x7F\x08\x15\x0B\x0A\x1B\x09",
  };
  for (int g = 0; g < 5; g++) {
    int n = 0;
    const a2_key *keys = a2_group_keys(g, &n);
    std::string got;
    for (int i = 0; i < n; i++)
      if (keys[i].code < 0x100) got += static_cast<char>(keys[i].code);
    EXPECT_EQ(got, want[g]) << "group " << g;
  }
  // After the special keys' codes: the modifiers and the menu, labelled.
  int n = 0;
  const a2_key *keys = a2_group_keys(A2_GROUP_SPECIAL, &n);
  ASSERT_EQ(n, 12);
  const char *labels[] = {"RET", "DEL", "LEFT", "RIGHT", "UP", "DOWN", "ESC", "TAB",
                          "CTRL", "OPEN-APPLE", "SOLID-APPLE", "MENU"};
  for (int i = 0; i < n; i++) EXPECT_STREQ(keys[i].label, labels[i]) << i;
  EXPECT_EQ(keys[8].code, A2_KEY_CTRL);
  EXPECT_EQ(keys[10].code, A2_KEY_SOLID_APPLE);
  EXPECT_EQ(keys[11].code, A2_KEY_MENU);
}

// The strip as cells of text, read back through the font: '*' marks the
// selected entry's cells (drawn inverted), '?' a cell no glyph matches.
std::string strip_text(std::string *selected = nullptr) {
  std::string text, sel;
  for (int i = 0; i < 40; i++) {
    long g = IpodTest::cell(a2_wid, 4 * i, A2_KEYBOARD_Y);
    char c = '?';
    bool inv = false;
    // Letters first: O and 0 share a glyph.
    for (int k = 0; k < 0x5F && c == '?'; k++) {
      int ch = 0x20 + (k + 0x21) % 0x5F;
      long plain = a2_tinyfont_bitmaps[ch | 0x80];
      if (g == plain) c = static_cast<char>(ch);
      else if (g == (~plain & 0xFFFFF)) c = static_cast<char>(ch), inv = true;
    }
    text += c;
    if (inv) sel += c;
  }
  if (selected) *selected = sel;
  return text;
}

// The letters from the left, then RET as a label after a blank.
TEST_F(Keyboard, LetterGroupFillsTheStripFromTheLeft) {
  for (int pos : {0, 1, 26, 27}) {
    a2_keyboard_pos = pos;
    fill(a2_bufwid, GR_RGB(255, 0, 255));
    a2_draw_keyboard(a2_bufwid, a2_gc);
    for (int i = 0; i < 40; i++) {
      const std::string letters = " ABCDEFGHIJKLMNOPQRSTUVWXYZ";
      long want = i < 27 ? a2_tinyfont_char(a2_kbd_vchar(static_cast<unsigned char>(letters[i]), i == pos))
                         : 0;
      if (i >= 28 && i <= 30) {
        want = a2_tinyfont_bitmaps[static_cast<unsigned char>("RET"[i - 28]) | 0x80];
        if (pos == 27) want = ~want & 0xFFFFF;
      }
      EXPECT_EQ(cell(a2_bufwid, 4 * i, A2_KEYBOARD_Y), want) << "position " << pos << " cell " << i;
    }
    EXPECT_TRUE(all(a2_bufwid, 0, 0, 160, A2_KEYBOARD_Y, GR_RGB(255, 0, 255)));
  }
}

// Labels for the special keys, the selected one inverted, the row scrolled
// so that it stays in sight; MENU is a word of its own, not a glyph.
TEST_F(Keyboard, SpecialKeysAreLabelledAndScrollIntoSight) {
  a2_keyboard_group = A2_GROUP_SPECIAL;
  struct {
    int pos;
    const char *text, *sel;
  } cases[] = {
      {0, "RET DEL LEFT RIGHT UP DOWN ESC TAB CTRL ", "RET"},
      {4, "RET DEL LEFT RIGHT UP DOWN ESC TAB CTRL ", "UP"},
      {11, "CTRL OPEN-APPLE SOLID-APPLE MENU       ", "MENU"},
  };
  for (auto &c : cases) {
    a2_keyboard_pos = c.pos;
    a2_draw_keyboard(a2_wid, a2_gc);
    std::string sel;
    std::string text = strip_text(&sel);
    EXPECT_EQ(sel, c.sel) << c.pos;
    if (c.pos == 11) {
      // The end of the row is in sight, MENU at its end.
      EXPECT_NE(text.find("SOLID-APPLE MENU"), std::string::npos) << text;
    } else {
      EXPECT_EQ(text, c.text) << c.pos;
    }
  }
}

// Fast forward and rewind step round the groups; each keeps its selection.
TEST_F(Keyboard, GroupsStepRoundAndKeepTheirSelection) {
  a2_ipl_keypress('r');   // letters: A
  a2_ipl_keypress('f');
  EXPECT_EQ(a2_keyboard_group, A2_GROUP_DIGITS);
  EXPECT_EQ(a2_keyboard_pos, 0);
  EXPECT_EQ(strip_text().substr(1, 9), "123456789");   // 0 reads as O
  a2_ipl_keypress('w');
  EXPECT_EQ(a2_keyboard_group, A2_GROUP_LETTERS);
  EXPECT_EQ(a2_keyboard_pos, 1) << "A again";
  a2_ipl_keypress('w');
  EXPECT_EQ(a2_keyboard_group, A2_GROUP_BASIC) << "the ring wraps";
  std::string sel;
  std::string text = strip_text(&sel);
  EXPECT_EQ(text.rfind("PRINT FOR TO NEXT GOTO IF THEN", 0), 0u) << text;
  EXPECT_EQ(sel, "PRINT");
  a2_ipl_keypress('w');
  EXPECT_EQ(a2_keyboard_group, A2_GROUP_WORDS);
  text = strip_text(&sel);
  EXPECT_EQ(text.rfind("RETURN CATALOG RUN LIST LOAD SAVE PR#6", 0), 0u) << text;
  EXPECT_EQ(sel, "RETURN");
  for (int i = 0; i < A2_GROUPS; i++) a2_ipl_keypress('f');
  EXPECT_EQ(a2_keyboard_group, A2_GROUP_WORDS) << "once round";
  a2_ipl_keypress('w');
  EXPECT_EQ(a2_keyboard_group, A2_GROUP_SPECIAL);
}

TEST_F(Keyboard, SelectedKeyIsDrawnInverted) {
  // Below position 20 the window starts at key 0, so key 1 is at x 4 and B, key 2, at x 8. The
  // inverse pattern is the normal A, 0x25750, with all 20 bits flipped.
  a2_keyboard_pos = 1;   // A, shown in slot 1
  a2_draw_keyboard(a2_bufwid, a2_gc);
  EXPECT_EQ(cell(a2_bufwid, 4, A2_KEYBOARD_Y), 0xDA8AF);   // inverse A
  EXPECT_EQ(cell(a2_bufwid, 8, A2_KEYBOARD_Y), 0x67560);   // normal B
  EXPECT_EQ(cell(a2_bufwid, 0, A2_KEYBOARD_Y), 0);         // space
}

TEST_F(Keyboard, KeyGlyphCodes) {
  // Plain glyphs set bit 7, except that control codes stay as they are and 0xFF drops to 0x7F.
  // Selected ones depend on the range: 0x0D gains 0xC0, 0x41 loses 0x40, and 0x20, 0x3F and 0x61
  // are unchanged.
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

// One row per key value: what it does from a selection in the letters.
struct KeyCase {
  const char *what;
  unsigned key;          // key value handed to a2_ipl_keypress
  int pos;               // selection before
  int latch;             // A2_KEYBOARD after (0: nothing typed)
  int pos_after;
  bool reset, quit;
  bool menu = false, paused = false;   // the media menu opened; the machine paused
  int group_after = A2_GROUP_LETTERS;
};

const KeyCase key_cases[] = {
    {"rewind: the previous group", 'w', 5, 0, 0, false, false, false, false, A2_GROUP_BASIC},
    {"fast forward: the next group", 'f', 5, 0, 0, false, false, false, false, A2_GROUP_DIGITS},
    {"play pauses", 'd', 5, 0, 5, false, false, false, true},
    {"menu opens the media menu", 'm', 5, 0, 5, false, false, true, false},
    {"wheel left", 'l', 5, 0, 4, false, false},
    {"wheel right", 'r', 5, 0, 6, false, false},
    {"wheel left wraps round the group", 'l', 0, 0, 27, false, false},
    {"wheel right wraps", 'r', 27, 0, 0, false, false},
    {"action on RET", 13, 27, 0x8D, 27, false, false},
    {"action types A", 13, 1, 0xC1, 1, false, false},
    {"line feed is action", 10, 1, 0xC1, 1, false, false},
    {"action on space", 13, 0, 0xA0, 0, false, false},
    {"action on Z", 13, 26, 0xDA, 26, false, false},
    {"other value typed as itself", 'a', 5, 0xE1, 5, false, false},
    {"$83 typed", 0x83, 5, 0x83, 5, false, false},
    {"$8F typed", 0x8F, 5, 0x8F, 5, false, false},
    {"$93 opens the media menu", 0x93, 5, 0, 5, false, false, true, false},
    {"$94 pauses", 0x94, 5, 0, 5, false, false, false, true},
    {"$97 typed", 0x97, 5, 0x97, 5, false, false},
    {"$FE typed", 0xFE, 5, 0xFE, 5, false, false},
    {"$FF resets", 0xFF, 5, 0, 5, true, false},
    {"$00 quits", 0x00, 5, 0, 5, false, true},
    {"$90 moves left", 0x90, 5, 0, 4, false, false},
    {"$92 types the selection", 0x92, 20, 0xD4, 20, false, false},
};

TEST_F(Keyboard, ButtonMapping) {
  for (const KeyCase &c : key_cases) {
    SCOPED_TRACE(c.what);
    GrClose();
    ASSERT_EQ(GrOpen(), 1);
    a2_wid = GrNewWindow(GR_ROOT_WINDOW_ID, 0, 0, 160, 128, 0, A2_BLACK, A2_BLACK);
    a2_gc = GrNewGC();
    a2_kbd_start();
    a2_keyboard_pos = a2_group_pos[A2_GROUP_LETTERS] = c.pos;
    A2_KEYBOARD = 0;
    quit_calls = 0;
    C02_PC = 0x1234;
    uint16_t vector = static_cast<uint16_t>(a2_mmu_peek(0xFFFC) | a2_mmu_peek(0xFFFD) << 8);
    ASSERT_NE(vector, 0x1234);
    a2_ipl_keypress(static_cast<unsigned char>(c.key));
    EXPECT_EQ(A2_KEYBOARD, c.latch);
    EXPECT_EQ(a2_keyboard_pos, c.pos_after);
    EXPECT_EQ(a2_keyboard_group, c.group_after);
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
  // The count is taken before the key, so the last check can show that the strip was drawn
  // straight on the window and not by copying the buffer.
  long copies = nx_headless_window_copies();
  a2_keyboard_pos = 0;
  a2_ipl_keypress('r');
  EXPECT_EQ(cell(a2_wid, 4, A2_KEYBOARD_Y), 0xDA8AF);   // inverse A, at once
  EXPECT_EQ(cell(a2_wid, 0, A2_KEYBOARD_Y), 0);         // space no longer inverted
  EXPECT_EQ(nx_headless_window_copies(), copies) << "no whole frame for a move";
}

TEST_F(Keyboard, PushButtonsPressAndReleaseApart) {
  // Press codes are 0x80 to 0x82 and release codes 0x8C to 0x8E, in the same button order. All
  // three are down before the first is let go.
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
      // Every paddle starts from 50, so a step that reaches the wrong one shows up in the inner
      // loop.
      for (int *p : pdl) *p = 50;
      *pdl[n] = c.before;
      // Each paddle has a pair of codes, down then up: paddle 2 up is 0x84 + 4 + 1 = 0x89. The
      // four pairs fill 0x84 to 0x8B, just below the button releases.
      a2_do_keypress(static_cast<unsigned char>(0x84 + 2 * n + c.step));
      EXPECT_EQ(*pdl[n], c.after) << "paddle " << n << " from " << c.before;
      for (int m = 0; m < 4; m++) {
        if (m == n) continue;
        EXPECT_EQ(*pdl[m], 50) << "paddle " << m << " untouched";
      }
    }
}

}  // namespace
