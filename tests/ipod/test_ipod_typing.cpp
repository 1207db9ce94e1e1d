// Typing on the iPod in few presses: scripted button events drive the
// front end while a program in RAM takes every key from the latch into a
// buffer, and each press is counted. The presses come from a planner that
// knows the layout as the README gives it (groups in a ring, each a ring of
// keys keeping its selection, a row of words), not from the front end's
// tables, and the buffer shows the planner's keys arrived in order.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "a2textscreen.h"
#include "a2video.h"
#include "ipod_test.h"
#include "menu.h"

namespace {

// The layout as documented: groups in fast-forward order.
const std::vector<std::string> GROUPS = {
    " ABCDEFGHIJKLMNOPQRSTUVWXYZ\r",
    "0123456789+-*/<>().,:;\"$ \r=",
    " !@#%^&?'[]{}_~`\\|",
    " abcdefghijklmnopqrstuvwxyz",
    "\r\x7F\x08\x15\x0B\x0A\x1B\t",   // RET DEL LEFT RIGHT UP DOWN ESC TAB (then 4 more)
    "",                                // the words
    "",                                // BASIC's keywords
};
const std::vector<std::string> BASIC = {
    "PRINT ", "FOR ",  "TO ",    "NEXT ", "GOTO ", "IF ",   "THEN ",  "INPUT ",
    "GOSUB ", "RETURN", "HOME",  "END",   "REM ",  "STEP ", "DIM ",   "POKE ",
    "PEEK(",  "CHR$(",  "HTAB ", "VTAB ", "GR",    "HGR",   "COLOR=", "TEXT"};
constexpr int NGROUPS = 7;
constexpr int KEYWORDS = 6;
constexpr int SPECIAL_SIZE = 12;
const std::vector<std::string> FIXED_WORDS = {"\r", "CATALOG", "RUN", "LIST",
                                              "LOAD ", "SAVE ", "PR#6", "CALL -151"};
constexpr int WORDS = 5;

int ring(int from, int to, int n) {
  int d = ((to - from) % n + n) % n;
  return std::min(d, n - d);
}

// The program at $0300 copies each key it reads to $2000, $2001, ...
// (X counts them), clearing the strobe after each.
void key_reader(void) {
  const unsigned char prog[] = {
      0xA2, 0x00,         // $0300 LDX #$00
      0xAD, 0x00, 0xC0,   // $0302 LDA $C000
      0x10, 0xFB,         //       BPL $0302
      0x8D, 0x10, 0xC0,   //       STA $C010
      0x9D, 0x00, 0x20,   //       STA $2000,X
      0xE8,               //       INX
      0x4C, 0x02, 0x03};  //       JMP $0302
  std::memcpy(A2_MAIN + 0x300, prog, sizeof prog);
  std::memset(A2_MAIN + 0x2000, 0, 0x100);
  C02_PC = 0x300;
}

std::string typed(void) {
  std::string s;
  for (int i = 0; i < 0x100 && A2_MAIN[0x2000 + i]; i++)
    s += static_cast<char>(A2_MAIN[0x2000 + i] & 0x7F);
  return s;
}

class Typing : public IpodTest {
 protected:
  void SetUp() override {
    IpodTest::SetUp();
    key_reader();
    vbl = A2_CLOCK;
    pos.assign(GROUPS.size(), 0);
    history.clear();
    line.clear();
  }

  // One press: the event through the loop, slowly (no acceleration), and
  // time for the program to take what it was given.
  void press(char button) {
    ASSERT_TRUE(nx_headless_push_key(static_cast<GR_KEY>(button)));
    ipod_fake_us += 200000;
    a2_iipod_loop(&vbl, 40);
    presses++;
  }

  int words_size() const {
    return static_cast<int>(FIXED_WORDS.size() + history.size());
  }
  std::string word(int i) const {
    return i < static_cast<int>(FIXED_WORDS.size()) ? FIXED_WORDS[static_cast<size_t>(i)]
                                                     : history[static_cast<size_t>(i) - FIXED_WORDS.size()];
  }

  // The cheapest way to the entry `index` of group g: group steps, then
  // wheel clicks, then action.
  int size(int g) const {
    return g == WORDS ? words_size() : g == KEYWORDS ? static_cast<int>(BASIC.size())
           : g == 4 ? SPECIAL_SIZE : static_cast<int>(GROUPS[static_cast<size_t>(g)].size());
  }
  int cost(int g, int index) const {
    const int n = size(g);
    return ring(group, g, NGROUPS) + ring(pos[static_cast<size_t>(g)], index, n) + 1;
  }
  void go(int g, int index) {
    const int n = size(g);
    const int fwd = ((g - group) % NGROUPS + NGROUPS) % NGROUPS;
    for (int i = 0; i < std::min(fwd, NGROUPS - fwd); i++) press(fwd <= NGROUPS - fwd ? 'f' : 'w');
    group = g;
    int &p = pos[static_cast<size_t>(g)];
    const int right = ((index - p) % n + n) % n;
    for (int i = 0; i < std::min(right, n - right); i++) press(right <= n - right ? 'r' : 'l');
    p = index;
    press('\r');
  }

  // Types text: at each point the longest word of the row that the text
  // goes on with, when that costs less than its keys one by one.
  void type(const std::string &text) {
    size_t at = 0;
    while (at < text.size()) {
      int best_word = -1, best_g = WORDS;
      size_t best_len = 0;
      for (int w = 0; w < words_size(); w++) {
        const std::string s = word(w);
        if (s.size() > best_len && text.compare(at, s.size(), s) == 0) best_word = w, best_len = s.size();
      }
      for (int w = 0; w < static_cast<int>(BASIC.size()); w++) {
        const std::string &s = BASIC[static_cast<size_t>(w)];
        if (s.size() > best_len && text.compare(at, s.size(), s) == 0)
          best_word = w, best_len = s.size(), best_g = KEYWORDS;
      }
      // One key: the cheapest group that has it.
      int key_g = -1, key_i = 0, key_cost = 1 << 20;
      for (int g = 0; g < WORDS; g++) {
        const size_t i = GROUPS[static_cast<size_t>(g)].find(text[at]);
        if (i == std::string::npos) continue;
        if (cost(g, static_cast<int>(i)) < key_cost) key_g = g, key_i = static_cast<int>(i), key_cost = cost(g, static_cast<int>(i));
      }
      if (best_word >= 0 && (best_len > 1 || cost(best_g, best_word) < key_cost)) {
        go(best_g, best_word);
        track(text.substr(at, best_len));
        at += best_len;
        continue;
      }
      ASSERT_GE(key_g, 0) << "no key for " << int(text[at]);
      go(key_g, key_i);
      track(std::string(1, text[at]));
      at++;
    }
  }
  // The lines typed, as the row keeps them: newest first, four at most.
  void track(const std::string &s) {
    for (char c : s) {
      if (c != '\r') {
        line += c;
        continue;
      }
      if (line.empty()) continue;
      history.erase(std::remove(history.begin(), history.end(), line), history.end());
      history.insert(history.begin(), line);
      if (history.size() > 4) history.pop_back();
      line.clear();
    }
  }

  int32_t vbl = 0;
  int presses = 0;
  int group = 0;
  std::vector<int> pos;
  std::vector<std::string> history;
  std::string line;
};

TEST_F(Typing, CatalogAndReturnInAtMostSixPresses) {
  type("CATALOG\r");
  EXPECT_EQ(typed(), "CATALOG\r");
  EXPECT_LE(presses, 6);
  RecordProperty("presses", presses);
  std::printf("CATALOG and Return: %d presses\n", presses);
}

TEST_F(Typing, AThreeLineProgramAndRunInAtMost150Presses) {
  const std::string program = "10 FOR I=1 TO 10\r20 PRINT I\r30 NEXT I\rRUN\r";
  type(program);
  EXPECT_EQ(typed(), program);
  EXPECT_LE(presses, 150);
  RecordProperty("presses", presses);
  std::printf("the three-line program and RUN: %d presses\n", presses);
}

// Any key from any state, the selection of every group as far as it can
// be from the key: at most 20 presses, and the key is what arrives.
TEST_F(Typing, AnyKeyInAtMostTwentyPressesFromAnywhere) {
  std::string all;
  for (int g = 0; g < WORDS; g++)
    for (char c : GROUPS[static_cast<size_t>(g)])
      if (all.find(c) == std::string::npos) all += c;
  int worst = 0;
  std::string worst_what;
  for (char c : all) {
    for (int g0 = 0; g0 < NGROUPS; g0++) {
      // Every group's selection opposite the key (or its first entry).
      a2_kbd_start();
      std::memset(A2_MAIN + 0x2000, 0, 0x100);
      C02_PC = 0x300;
      group = g0;
      for (int g = 0; g < NGROUPS; g++) {
        const int n = size(g);
        const size_t i = g < WORDS ? GROUPS[static_cast<size_t>(g)].find(c) : std::string::npos;
        pos[static_cast<size_t>(g)] = i == std::string::npos ? 0 : static_cast<int>((i + n / 2) % n);
        a2_group_pos[g] = pos[static_cast<size_t>(g)];
      }
      history.clear();
      a2_keyboard_group = g0;
      a2_keyboard_pos = a2_group_pos[g0];
      presses = 0;
      type(std::string(1, c));
      ASSERT_EQ(typed(), std::string(1, c)) << "key " << int(c) << " from group " << g0;
      if (presses > worst) worst = presses, worst_what = "key " + std::to_string(int(c)) + " from group " + std::to_string(g0);
    }
  }
  EXPECT_LE(worst, 20) << worst_what;
  RecordProperty("worst", worst);
  std::printf("any key: at most %d presses (%s)\n", worst, worst_what.c_str());
}

// A word goes in one key at a time, each once the program has read the
// one before, however slowly it reads.
TEST_F(Typing, AWordWaitsForASlowReader) {
  // The reader again, with a delay of about 2000 cycles after each key.
  const unsigned char slow[] = {
      0xA2, 0x00,                     // $0300 LDX #$00
      0xAD, 0x00, 0xC0, 0x10, 0xFB,   // $0302 LDA $C000 / BPL
      0x8D, 0x10, 0xC0,               //       STA $C010
      0x9D, 0x00, 0x20, 0xE8,         //       STA $2000,X / INX
      0xA0, 0x00, 0x88, 0xD0, 0xFD,   //       LDY #0 / DEY / BNE
      0x4C, 0x02, 0x03};              //       JMP $0302
  std::memcpy(A2_MAIN + 0x300, slow, sizeof slow);
  C02_PC = 0x300;
  a2_keyboard_group = A2_GROUP_WORDS;
  a2_keyboard_pos = 7;   // CALL -151
  a2_do_keypress(A2_ACT_TYPE_SELECTED);
  EXPECT_NE(a2_kbd_pending, 0);
  a2_iipod_loop(&vbl, 400);
  EXPECT_EQ(typed(), "CALL -151");
  EXPECT_EQ(a2_kbd_pending, 0);
}

// The lines typed come back in the row, newest first; typing one types it.
TEST_F(Typing, LinesTypedComeBackAsWords) {
  type("10 HOME\r");
  type("20 END\r");
  EXPECT_STREQ(a2_word(A2_FIXED_WORDS), "20 END");
  EXPECT_STREQ(a2_word(A2_FIXED_WORDS + 1), "10 HOME");
  EXPECT_EQ(a2_group_size(A2_GROUP_WORDS), A2_FIXED_WORDS + 2);
  std::memset(A2_MAIN + 0x2000, 0, 0x100);
  C02_PC = 0x300;
  a2_keyboard_group = group = A2_GROUP_WORDS;
  a2_keyboard_pos = pos[A2_GROUP_WORDS] = A2_FIXED_WORDS + 1;
  a2_do_keypress(A2_ACT_TYPE_SELECTED);
  a2_iipod_loop(&vbl, 200);
  EXPECT_EQ(typed(), "10 HOME");
  track("10 HOME");
  // A correction with DEL or the left arrow is kept out of the line.
  type("\rPRX\x08INT\r");
  EXPECT_STREQ(a2_word(A2_FIXED_WORDS), "PRINT") << typed();
}

// Words on the text screen join the row when it is entered: three or more
// characters, starting with a letter, not already in the row, the lowest
// rows first.
TEST_F(Typing, WordsOnTheScreenJoinTheRow) {
  A2_GRAPHICS = A2_80VIDEO = A2_PAGE2 = 0;
  std::memset(A2_MAIN + 0x400, 0xA0, 0x400);
  auto put = [](int row, const char *text) {
    const int base = 0x400 + (row % 8) * 0x80 + (row / 8) * 0x28;
    for (int i = 0; text[i]; i++) A2_MAIN[base + i] = static_cast<unsigned char>(text[i] | 0x80);
  };
  put(1, "A 002 HELLO");
  put(2, "B 007 STARTUP  CATALOG  GO");
  a2_keyboard_group = A2_GROUP_LETTERS;
  a2_do_keypress(A2_ACT_GROUP_PREV);   // BASIC's keywords
  a2_do_keypress(A2_ACT_GROUP_PREV);   // into the words
  ASSERT_EQ(a2_keyboard_group, A2_GROUP_WORDS);
  ASSERT_EQ(a2_group_size(A2_GROUP_WORDS), A2_FIXED_WORDS + 2);
  EXPECT_STREQ(a2_word(A2_FIXED_WORDS), "STARTUP");
  EXPECT_STREQ(a2_word(A2_FIXED_WORDS + 1), "HELLO");
}

// Ctrl-C: CTRL among the special keys, then C; the strip says CTRL while
// it waits.
TEST_F(Typing, CtrlAppliesToTheNextKey) {
  a2_keyboard_group = A2_GROUP_SPECIAL;
  a2_keyboard_pos = 8;   // CTRL
  a2_do_keypress(A2_ACT_TYPE_SELECTED);
  EXPECT_EQ(a2_kbd_ctrl, 1);
  EXPECT_EQ(cell(a2_wid, 4 * 39, A2_KEYBOARD_Y), ~a2_tinyfont_bitmaps['L' | 0x80] & 0xFFFFF)
      << "CTRL at the end of the strip";
  for (int i = 0; i < 3; i++) a2_do_keypress(A2_ACT_GROUP_NEXT);   // words, BASIC, letters
  a2_keyboard_pos = 3;                 // C
  a2_do_keypress(A2_ACT_TYPE_SELECTED);
  a2_iipod_loop(&vbl, 20);
  EXPECT_EQ(typed(), "\x03");
  EXPECT_EQ(a2_kbd_ctrl, 0);
}

// Solid-Apple is push button 1, held from its choice until the program has
// read the next key; Open-Apple likewise push button 0.
TEST_F(Typing, TheApplesAreHeldUntilTheNextKeyIsRead) {
  a2_emulating = 0;   // nothing reads the latch yet
  a2_keyboard_group = A2_GROUP_SPECIAL;
  a2_keyboard_pos = 10;   // SOLID-APPLE
  a2_do_keypress(A2_ACT_TYPE_SELECTED);
  a2_keyboard_pos = 9;    // OPEN-APPLE
  a2_do_keypress(A2_ACT_TYPE_SELECTED);
  EXPECT_EQ(A2_PB1, 1);
  EXPECT_EQ(A2_PB0, 1);
  a2_keyboard_pos = 0;    // RET
  a2_do_keypress(A2_ACT_TYPE_SELECTED);
  a2_iipod_loop(&vbl, 20);
  EXPECT_EQ(A2_PB1, 1) << "the key is not read yet";
  a2_emulating = 1;
  a2_iipod_loop(&vbl, 20);
  EXPECT_EQ(typed(), "\r");
  EXPECT_EQ(A2_PB1, 0);
  EXPECT_EQ(A2_PB0, 0);
  EXPECT_EQ(a2_kbd_solid_apple, 0);
}

// Clicks closer than 60 ms one way move further: 1 for the first four of
// a run, then 2, then 4 from the tenth fast one; a slow click starts over.
TEST_F(Typing, AFastWheelMovesFurther) {
  struct {
    int64_t gap_us;
    int clicks, want;
  } cases[] = {
      {100000, 12, 12},
      {10000, 12, 1 + 3 * 1 + 6 * 2 + 2 * 4},   // the run counts from the 2nd click
  };
  for (auto &c : cases) {
    a2_kbd_start();
    a2_keyboard_group = A2_GROUP_DIGITS;
    a2_keyboard_pos = 0;
    int moved = 0;
    for (int i = 0; i < c.clicks; i++) {
      ipod_fake_us += c.gap_us;
      int before = a2_keyboard_pos;
      a2_do_keypress(A2_ACT_SEL_RIGHT);
      moved += ((a2_keyboard_pos - before) % 26 + 26) % 26;
    }
    EXPECT_EQ(moved, c.want) << "clicks " << c.gap_us << " us apart";
  }
}

// The same presses into the project's own firmware: from the monitor's
// prompt, Control-B and Return enter BASIC, which takes the program, lists
// nothing and runs it: 1 to 10 on the screen.
class BasicTyping : public Typing {
 protected:
  void SetUp() override {
    Typing::SetUp();
    a2_iipod_power_cycle();   // the firmware's cold start, no disk
    vbl = A2_CLOCK;
  }
  static std::vector<std::string> screen() { return a2_text_screen_lines(A2_PAGE_MAIN1); }
  static bool shows(const std::string &text) {
    for (const std::string &row : screen())
      if (row.find(text) != std::string::npos) return true;
    return false;
  }
  void run_until(const std::string &text, int frames) {
    for (int i = 0; i < frames && !shows(text); i++) {
      ipod_fake_us += 20000;
      a2_iipod_loop(&vbl, 20);
    }
  }
};

TEST_F(BasicTyping, TheProgramRunsInTheFirmwaresBasic) {
  run_until("*", 200);
  if (!shows("*")) GTEST_SKIP() << "no monitor prompt: the firmware is not beside the tests";
  // Control-B: CTRL among the special keys, then B.
  go(4, 8);
  type("B\r");
  run_until("]", 100);
  ASSERT_TRUE(shows("]")) << "BASIC's prompt";
  presses = 0;
  type("10 FOR I=1 TO 10\r20 PRINT I\r30 NEXT I\rRUN\r");
  run_until("never shown", 60);   // a second for the program to run
  const std::vector<std::string> rows = screen();
  size_t run = rows.size();
  for (size_t r = 0; r < rows.size(); r++)
    if (rows[r].rfind("]RUN", 0) == 0) run = r;
  ASSERT_LT(run + 10, rows.size()) << "RUN and ten lines after it";
  for (int i = 1; i <= 10; i++) {
    std::string row = rows[run + static_cast<size_t>(i)];
    row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(row, std::to_string(i)) << "line " << i;
  }
  EXPECT_LE(presses, 150);
  std::printf("the program into the firmware's BASIC and RUN: %d presses\n", presses);
}

}  // namespace
