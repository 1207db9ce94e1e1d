// A second drawing of the whole display, written from the screen geometry
// alone (pixel by pixel into plain memory), compared with the front end's
// frame for every combination of the display switches: each mode's pages,
// text window, blocks, kept and dropped hires lines and stretched pixels.
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "a2colors.h"
#include "a2mmu.h"
#include "a2video.h"
#include "65c02.h"
#include "ipod_test.h"
#include "menu.h"

namespace {

struct Screen {
  std::vector<GR_COLOR> px = std::vector<GR_COLOR>(160 * 128, A2_BLACK);
  void set(int x, int y, GR_COLOR c) {
    if (x >= 0 && x < 160 && y >= 0 && y < 128) px[y * 160 + x] = c;
  }
};

GR_COLOR colour(int i) {
  long c = a2_color_palette[a2_selected_palette][i];
  return 0xFF000000u + static_cast<GR_COLOR>((c & 0xFF) << 16) +
         static_cast<GR_COLOR>(c & 0xFF00) + static_cast<GR_COLOR>((c >> 16) & 0xFF);
}

// The tiny font as its documentation gives it: sixteen glyph values a line
// for the normal upper case, lower case and MouseText, and the rules by
// which every other screen code follows from those (not the program's
// table: this is the oracle it is checked against).
struct DocLine {
  int first;
  const char *values;
};
constexpr DocLine A2_DOC_FONT[] = {
    {0x80, "25430 25750 67560 34430 65560 76470 74640 34530 57750 72270 72240 56650 44470 77550 57550 25520"},
    {0x90, "65640 25530 65650 36360 72220 55520 55220 55770 52250 52220 71470 32230 42210 62260 25000 00070"},
    {0xA0, "00000 22020 55000 57575 23620 51450 23630 22000 24420 21120 27272 02720 00024 00700 00020 12240"},
    {0xB0, "25520 26270 61270 63160 57110 76160 36520 71220 72520 35310 02020 02024 02420 07070 02120 61020"},
    {0xE0, "42000 06330 46560 03430 13530 02630 12720 03536 46550 20220 20224 45650 22220 06750 06550 02520"},
    {0xF0, "06564 03531 05640 03260 27210 05530 05720 05770 05250 05536 07270 16210 22222 43240 63000 52525"},
    {0x40, "43630 43630 46740 75257 01A40 FE5BF EA0BF F0F0F 04F40 00050 22720 27220 F0000 15F40 EEEEE 04F40"},
    {0x50, "02F20 22720 27220 00F00 8888F 02F20 5A5A5 A5A5A 698F0 0E1F0 11111 27F72 F000F 5D0D5 F151F 88888"},
};

struct DocFont {
  long v[256] = {};
  DocFont() {
    for (const DocLine &l : A2_DOC_FONT) {
      const char *p = l.values;
      for (int i = 0; i < 16; i++) {
        char *end;
        v[l.first + i] = std::strtol(p, &end, 16);
        p = end;
      }
    }
    // $C0-$DF repeat $80-$9F; $00-$3F and $60-$7F are the 20-bit
    // complements of the glyphs $80 above them.
    for (int c = 0xC0; c < 0xE0; c++) v[c] = v[c - 0x40];
    for (int c = 0x00; c < 0x40; c++) v[c] = 0xFFFFF ^ v[c + 0x80];
    for (int c = 0x60; c < 0x80; c++) v[c] = 0xFFFFF ^ v[c + 0x80];
  }
};
const DocFont doc_font;

// The lookup rule: with the primary set, codes below $80 show the glyph of
// their low six bits.
long glyph(unsigned char ch) {
  return (A2_ALTCHAR || ch >= 0x80) ? doc_font.v[ch] : doc_font.v[ch & 0x3F];
}

void cell40(Screen &s, unsigned char ch, int x, int y) {
  long g = glyph(ch);
  for (int row = 0; row < 5; row++)
    for (int col = 0; col < 4; col++)
      s.set(x + col, y + row, (g >> (19 - 4 * row - col)) & 1 ? A2_WHITE : A2_BLACK);
}

void cell80(Screen &s, unsigned char ch, int x, int y) {
  long g = glyph(ch);
  for (int row = 0; row < 5; row++)
    for (int half = 0; half < 2; half++) {
      int lit = ((g >> (19 - 4 * row - 2 * half)) & 1) + ((g >> (18 - 4 * row - 2 * half)) & 1);
      s.set(x + half, y + row, lit == 2 ? A2_WHITE : lit == 1 ? A2_GREY : A2_BLACK);
    }
}

void text(Screen &s, const unsigned char *buf, int dbl, int mixed) {
  int n = dbl ? 80 : 40;
  for (int r = mixed ? 20 : 0; r < 24; r++)
    for (int c = 0; c < n; c++) {
      if (dbl)
        cell80(s, buf[r * n + c], 2 * c, 5 * r);
      else
        cell40(s, buf[r * n + c], 4 * c, 5 * r);
    }
}

void lores(Screen &s, const unsigned char *buf, int dbl, int mixed) {
  int n = dbl ? 80 : 40, w = dbl ? 2 : 4;
  for (int r = 0; r < (mixed ? 20 : 24); r++)
    for (int c = 0; c < n; c++) {
      unsigned char b = buf[r * n + c];
      for (int j = 0; j < 5; j++)
        for (int i = 0; i < w; i++) s.set(w * c + i, 5 * r + j, colour(j < 3 ? b & 15 : b >> 4));
    }
}

void hires(Screen &s, const unsigned char *frame, int mixed) {
  int y = 0;
  for (int line = 0; line < (mixed ? 160 : 192); line++) {
    if (line % 8 == 1 || line % 8 == 3 || line % 8 == 6) continue;
    for (int k = 0; k < 70; k++) {
      unsigned char b = frame[line * 70 + k];
      int x = 2 * k + 2 * k / 7;
      s.set(x, y, colour(b >> 4));
      s.set(x + 1, y, colour(b & 15));
      if (2 * k % 7 == 5 || 2 * k % 7 == 6) s.set(x + 2, y, colour(b & 15));
    }
    y++;
  }
}

// The strip with the letters group selected: a space and A-Z in cells
// 0-26, a blank, RET in cells 28-30 (inverted when selected, entry 27), the
// rest of the 40 blank.
void strip(Screen &s) {
  const std::string letters = " ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  for (int i = 0; i < 40; i++) {
    if (i >= static_cast<int>(letters.size())) {
      const bool ret = i >= 28 && i <= 30, inv = ret && a2_keyboard_pos == 27;
      long g = ret ? a2_tinyfont_bitmaps[static_cast<unsigned char>("RET"[i - 28]) | 0x80] : 0;
      if (inv) g = ~g & 0xFFFFF;
      for (int row = 0; row < 5; row++)
        for (int col = 0; col < 4; col++)
          s.set(4 * i + col, 123 + row, (g >> (4 * (4 - row) + 3 - col)) & 1 ? A2_WHITE : A2_BLACK);
      continue;
    }
    bool inv = i == a2_keyboard_pos;
    unsigned char ch = static_cast<unsigned char>(letters[static_cast<size_t>(i)]);
    unsigned char code;
    if (ch < 0x40) code = inv ? ch : ch + 0x80;
    else code = inv ? ch - 0x40 : ch + 0x80;
    cell40(s, code, 4 * i, 123);
  }
}

// The frame as the mode table builds it, fetching with the video unit.
Screen reference(int code) {
  static unsigned char t[1920], g[1920], raw[7680], frame[15360];
  Screen s;
  auto fetch_text = [](int page) { a2_memcpy_text_buffer(t, page); };
  auto fetch_lores = [](int page) { a2_memcpy_text_buffer(g, page); };
  auto fetch_hires = [](int page) {
    a2_memcpy_hires_buffer(raw, page);
    a2_decode_hgr_buffer(frame, raw);
  };
  auto fetch_dhr = [] {
    a2_memcpy_hires_buffer(frame, 2);
    a2_decode_dhr_buffer(frame, frame);
  };
  switch (code) {
    case 0: case 1: fetch_text(code); text(s, t, 0, 0); break;
    case 2: fetch_text(2); text(s, t, 1, 0); break;
    case 3: case 4:
      fetch_text(code - 3); fetch_lores(code - 3); lores(s, g, 0, 1); text(s, t, 0, 1); break;
    case 5: fetch_text(2); fetch_lores(0); lores(s, g, 0, 1); text(s, t, 1, 1); break;
    case 6: case 7: fetch_lores(code - 6); lores(s, g, 0, 0); break;
    case 8: case 9:
      fetch_text(code - 8); fetch_lores(code - 8); lores(s, g, 0, 1); text(s, t, 0, 1); break;
    case 10: case 11: fetch_lores(code - 10); lores(s, g, 0, 0); break;
    case 12:
      fetch_text(2); fetch_lores(2); a2_decode_dlr_buffer(g); lores(s, g, 1, 1); text(s, t, 1, 1);
      break;
    case 13: fetch_lores(2); a2_decode_dlr_buffer(g); lores(s, g, 1, 0); break;
    case 14: case 15:
      fetch_text(code - 14); fetch_hires(code - 14); hires(s, frame, 1); text(s, t, 0, 1); break;
    case 16: fetch_text(2); fetch_hires(0); hires(s, frame, 1); text(s, t, 1, 1); break;
    case 17: case 18: fetch_hires(code - 17); hires(s, frame, 0); break;
    case 19: fetch_text(2); fetch_dhr(); hires(s, frame, 1); text(s, t, 1, 1); break;
    case 20: fetch_dhr(); hires(s, frame, 0); break;
  }
  strip(s);
  return s;
}

int quits;
void count_quit(int status) { quits += status == 0 ? 1 : 100; }

// The reference draws 80 columns whole; the zoom has its own tests.
class Audit : public IpodTest {
 protected:
  void SetUp() override {
    IpodTest::SetUp();
    a2_zoom = A2_ZOOM_OFF;
  }
  void TearDown() override {
    a2_exit_hook = std::exit;
    if (nx_headless_is_open()) IpodTest::TearDown();
  }
};

TEST_F(Audit, EveryModeMatchesADrawingFromTheGeometry) {
  uint32_t seed = 12345;
  auto rnd = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<unsigned char>(seed >> 16);
  };
  for (size_t i = 0; i < 0x6000; i++) {
    A2_MAIN[i] = rnd();
    A2_AUX[i] = rnd();
  }
  int *sw[] = {&A2_GRAPHICS, &A2_HIRES, &A2_MIXED, &A2_80VIDEO, &A2_PAGE2, &A2_ANN3};
  std::set<int> seen;
  for (int palette : {0, 3})
    for (int alt = 0; alt < 2; alt++)
      for (int bits = 0; bits < 64; bits++) {
        for (int b = 0; b < 6; b++) *sw[b] = (bits >> b) & 1;
        A2_ALTCHAR = alt;
        a2_selected_palette = palette;
        a2_keyboard_pos = (bits * 7 + alt * 13) % 28;
        int code = a2_video_big_mode();
        seen.insert(code);
        Screen want = reference(code);
        a2_do_draw();
        int bad = 0;
        for (int y = 0; y < 128 && bad < 3; y++)
          for (int x = 0; x < 160 && bad < 3; x++)
            if (win(x, y) != want.px[y * 160 + x]) {
              ADD_FAILURE() << "code " << code << " switches " << bits << " altchar " << alt
                            << " palette " << palette << ": (" << x << ", " << y << ") is "
                            << std::hex << win(x, y) << ", not " << want.px[y * 160 + x];
              bad++;
            }
      }
  a2_selected_palette = 0;
  EXPECT_EQ(seen.size(), 21u);
}

// Timed frames redraw only the screen rows whose page bytes changed. After
// a change of any kind, in every mode, the window and the pixmap must show
// what the drawing from the geometry shows, and so must a long run of
// frames with changes of every kind and no whole redraw between them.
struct ModeCase {
  const char *name;
  int graphics, hires, mixed, v80, ann3, page2;
};
constexpr ModeCase A2_MODE_CASES[] = {
    {"text 40 page 1", 0, 0, 0, 0, 1, 0},
    {"text 40 page 2", 0, 0, 0, 0, 1, 1},
    {"text 80", 0, 0, 0, 1, 1, 0},
    {"lores", 1, 0, 0, 0, 1, 0},
    {"lores mixed page 2", 1, 0, 1, 0, 1, 1},
    {"lores mixed, 80-column text", 1, 0, 1, 1, 1, 0},
    {"double lores", 1, 0, 0, 1, 0, 0},
    {"double lores mixed", 1, 0, 1, 1, 0, 0},
    {"hires page 1", 1, 1, 0, 0, 1, 0},
    {"hires page 2", 1, 1, 0, 0, 1, 1},
    {"hires mixed", 1, 1, 1, 0, 1, 0},
    {"hires mixed, 80-column text", 1, 1, 1, 1, 1, 0},
    {"double hires", 1, 1, 0, 1, 0, 0},
    {"double hires mixed", 1, 1, 1, 1, 0, 0},
};

void set_mode(const ModeCase &m) {
  A2_GRAPHICS = m.graphics;
  A2_HIRES = m.hires;
  A2_MIXED = m.mixed;
  A2_80VIDEO = m.v80;
  A2_ANN3 = m.ann3;
  A2_PAGE2 = m.page2;
}

// Addresses by the screen's row rules (written out here, not asked of the
// video unit).
int text_addr(uint32_t r) {
  int row = static_cast<int>(r % 24), col = static_cast<int>((r >> 5) % 40);
  return 0x400 + (row % 8) * 128 + (row / 8) * 40 + col;
}
int hires_addr(uint32_t r) {
  int line = static_cast<int>(r % 192), col = static_cast<int>((r >> 8) % 40);
  return 0x2000 + (line % 8) * 0x400 + (line / 8 % 8) * 0x80 + (line / 64) * 40 + col;
}
unsigned char flip(uint32_t r) { return static_cast<unsigned char>(1 + (r >> 20) % 255); }

struct ChangeCase {
  const char *name;
  void (*apply)(uint32_t r);   // r: where, and what
};
const ChangeCase A2_CHANGE_CASES[] = {
    {"nothing", [](uint32_t) {}},
    {"a text byte of main page 1", [](uint32_t r) { A2_MAIN[text_addr(r)] ^= flip(r); }},
    {"a text byte of main page 2", [](uint32_t r) { A2_MAIN[text_addr(r) + 0x400] ^= flip(r); }},
    {"a text byte of auxiliary page 1", [](uint32_t r) { A2_AUX[text_addr(r)] ^= flip(r); }},
    {"a byte of the text page's screen holes", [](uint32_t r) { A2_MAIN[0x478 + (r % 8) * 0x80] ^= flip(r); }},
    {"a hires byte of main page 1", [](uint32_t r) { A2_MAIN[hires_addr(r)] ^= flip(r); }},
    {"a hires byte of main page 2", [](uint32_t r) { A2_MAIN[hires_addr(r) + 0x2000] ^= flip(r); }},
    {"a hires byte of auxiliary page 1", [](uint32_t r) { A2_AUX[hires_addr(r)] ^= flip(r); }},
    {"the colour group of a hires byte", [](uint32_t r) { A2_MAIN[hires_addr(r)] ^= 0x80; }},
    {"the first and last hires bytes of a line",
     [](uint32_t r) {
       int a = hires_addr(r) - static_cast<int>((r >> 8) % 40);
       A2_MAIN[a] ^= flip(r);
       A2_MAIN[a + 39] ^= flip(r);
       A2_AUX[a] ^= flip(r);
       A2_AUX[a + 39] ^= flip(r);
     }},
    {"a whole hires line of both banks",
     [](uint32_t r) {
       int a = hires_addr(r) - static_cast<int>((r >> 8) % 40);
       for (int c = 0; c < 40; c++) {
         A2_MAIN[a + c] = static_cast<unsigned char>(r >> (c % 24));
         A2_AUX[a + c] = static_cast<unsigned char>(r >> (c % 20));
       }
     }},
    {"PAGE2", [](uint32_t) { A2_PAGE2 = !A2_PAGE2; }},
    {"MIXED", [](uint32_t) { A2_MIXED = !A2_MIXED; }},
    {"TEXT", [](uint32_t) { A2_GRAPHICS = !A2_GRAPHICS; }},
    {"HIRES", [](uint32_t) { A2_HIRES = !A2_HIRES; }},
    {"80-column video", [](uint32_t) { A2_80VIDEO = !A2_80VIDEO; }},
    {"annunciator 3", [](uint32_t) { A2_ANN3 = !A2_ANN3; }},
    {"ALTCHAR", [](uint32_t) { A2_ALTCHAR = !A2_ALTCHAR; }},
    {"palette", [](uint32_t r) { a2_selected_palette = static_cast<int>((a2_selected_palette + 1 + r % 6) % 7); }},
    {"the keyboard selection", [](uint32_t r) { a2_keyboard_pos = static_cast<int>(r % 28); }},
};

class TimedFrames : public Audit {
 protected:
  void TearDown() override {
    A2_ALTCHAR = 0;
    a2_selected_palette = 0;
    Audit::TearDown();
  }
  // Both the window and the pixmap against the drawing from the geometry.
  static ::testing::AssertionResult shows_reference() {
    Screen want = reference(a2_video_big_mode());
    for (GR_DRAW_ID id : {a2_wid, a2_bufwid})
      for (int y = 0; y < 128; y++)
        for (int x = 0; x < 160; x++)
          if (nx_headless_pixel(id, x, y) != want.px[y * 160 + x])
            return ::testing::AssertionFailure()
                   << (id == a2_wid ? "window" : "pixmap") << " (" << x << ", " << y << ") is "
                   << std::hex << nx_headless_pixel(id, x, y) << ", not " << want.px[y * 160 + x]
                   << " in mode " << std::dec << a2_video_big_mode();
    return ::testing::AssertionSuccess();
  }
};

TEST_F(TimedFrames, EveryKindOfChangeInEveryModeShowsWhatADrawingFromScratchShows) {
  uint32_t seed = 4242;
  auto rnd = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8 ^ seed << 13;
  };
  static unsigned char main0[0x6000], aux0[0x6000];
  for (size_t i = 0; i < sizeof main0; i++) {
    main0[i] = static_cast<unsigned char>(rnd());
    aux0[i] = static_cast<unsigned char>(rnd());
  }
  for (const ModeCase &m : A2_MODE_CASES)
    for (const ChangeCase &c : A2_CHANGE_CASES) {
      std::memcpy(A2_MAIN, main0, sizeof main0);
      std::memcpy(A2_AUX, aux0, sizeof aux0);
      set_mode(m);
      A2_ALTCHAR = 0;
      a2_selected_palette = 0;
      a2_keyboard_pos = 24;
      a2_do_frame();
      a2_do_frame();   // the rows are known now
      for (int rep = 0; rep < 3; rep++) {
        c.apply(rnd());
        a2_do_frame();
        EXPECT_TRUE(shows_reference()) << m.name << ", then " << c.name << " (" << rep + 1 << ")";
      }
    }
}

TEST_F(TimedFrames, ALongRunOfChangesNeverDrawnFromScratch) {
  uint32_t seed = 777;
  auto rnd = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8 ^ seed << 13;
  };
  for (size_t i = 0; i < 0x6000; i++) {
    A2_MAIN[i] = static_cast<unsigned char>(rnd());
    A2_AUX[i] = static_cast<unsigned char>(rnd());
  }
  set_mode(A2_MODE_CASES[0]);
  a2_do_frame();
  constexpr int CHANGES = sizeof A2_CHANGE_CASES / sizeof A2_CHANGE_CASES[0];
  for (int step = 0; step < 400; step++) {
    uint32_t r = rnd();
    // Mostly page bytes, now and then a switch; sometimes several at once.
    int n = 1 + static_cast<int>(r % 3);
    std::string what;
    for (int i = 0; i < n; i++) {
      uint32_t k = rnd();
      const ChangeCase &c = A2_CHANGE_CASES[k % 4 == 0 ? k % CHANGES : 1 + k % 10];
      c.apply(rnd());
      what += std::string(c.name) + "; ";
    }
    a2_do_frame();
    ASSERT_TRUE(shows_reference()) << "step " << step << ": " << what;
  }
}

// Every one of the 256 action codes, from a selection in the middle of the
// list, against the action table: what reaches the latch, the push buttons,
// the paddles, the selection, the processor and the connection.
TEST_F(Audit, EveryActionCodeDoesWhatTheTableSays) {
  a2_exit_hook = count_quit;
  int *pb[3] = {&A2_PB0, &A2_PB1, &A2_PB2};
  int *pdl[4] = {&A2_PDL0_VALUE, &A2_PDL1_VALUE, &A2_PDL2_VALUE, &A2_PDL3_VALUE};
  uint16_t vector = static_cast<uint16_t>(a2_mmu_peek(0xFFFC) | a2_mmu_peek(0xFFFD) << 8);
  ASSERT_NE(vector, 0x1234);
  for (int code = 0; code < 256; code++) {
    SCOPED_TRACE(code);
    if (!nx_headless_is_open()) Audit::SetUp();
    a2_exit_hook = count_quit;
    quits = 0;
    A2_KEYBOARD = 0;
    for (int *p : pb) *p = code >= 0x8C ? 1 : 0;
    for (int *p : pdl) *p = 100;
    a2_kbd_start();
    a2_keyboard_pos = a2_group_pos[A2_GROUP_LETTERS] = 24;   // 'X'
    C02_PC = 0x1234;
    a2_do_keypress(static_cast<unsigned char>(code));

    int latch = 0, pos = 24, button = -1, button_to = 0, paddle = -1, paddle_to = 100;
    int group = A2_GROUP_LETTERS;
    bool reset = false, quit = false, menu = false, paused = false;
    if (code == 0x00) quit = true;
    else if (code == 0x93) menu = true;
    else if (code == 0x94) paused = true;
    else if (code == 0x95) group = A2_GROUP_DIGITS, pos = 0;
    else if (code == 0x96) group = A2_GROUP_BASIC, pos = 0;
    else if (code <= 0x7F || code == 0x83 || code == 0x8F || (code >= 0x97 && code <= 0xFE))
      latch = (code & 0x7F) | 0x80;
    else if (code <= 0x82) button = code & 3, button_to = 1;
    else if (code <= 0x8B) paddle = (code - 0x84) / 2, paddle_to = code & 1 ? 101 : 99;
    else if (code <= 0x8E) button = code & 3, button_to = 0;
    else if (code == 0x90) pos = 23;
    else if (code == 0x91) pos = 25;
    else if (code == 0x92) latch = 0xD8;   // the selected X typed
    else reset = true;

    EXPECT_EQ(A2_KEYBOARD, latch);
    EXPECT_EQ(a2_keyboard_group, group);
    EXPECT_EQ(a2_keyboard_pos, pos);
    EXPECT_EQ(C02_PC, reset ? vector : 0x1234);
    EXPECT_EQ(quits, quit ? 1 : 0);
    EXPECT_EQ(nx_headless_is_open(), quit ? 0 : 1);
    EXPECT_EQ(a2_menu_open, menu ? 1 : 0);
    EXPECT_EQ(a2_paused, paused ? 1 : 0);
    a2_menu_open = 0;
    a2_paused = 0;
    for (int b = 0; b < 3; b++)
      EXPECT_EQ(*pb[b], b == button ? button_to : (code >= 0x8C ? 1 : 0)) << "button " << b;
    for (int n = 0; n < 4; n++)
      EXPECT_EQ(*pdl[n], n == paddle ? paddle_to : 100) << "paddle " << n;
  }
}

// The controls send their key variables, whatever those hold; every other
// key value is its own action code.
TEST_F(Audit, EveryKeyValueMapsThroughItsVariable) {
  unsigned char *vars[] = {&a2_act_key, &a2_play_key, &a2_ff_key, &a2_wl_key,
                           &a2_menu_key, &a2_wr_key, &a2_rew_key};
  const int values[] = {13, 'd', 'f', 'l', 'm', 'r', 'w'};
  for (int i = 0; i < 7; i++) *vars[i] = static_cast<unsigned char>(0x31 + i);
  for (int v = 1; v < 256; v++) {
    bool typed = v <= 0x7F || v == 0x83 || v == 0x8F || (v >= 0x97 && v <= 0xFE);
    int want = typed ? (v | 0x80) : v == 0x92 ? 0xD8 : 0;   // $92: the selected X
    for (int i = 0; i < 7; i++)
      if (v == values[i] || (i == 0 && v == 10)) want = (0x31 + i) | 0x80;
    A2_KEYBOARD = 0;
    A2_PB0 = A2_PB1 = A2_PB2 = 0;
    a2_kbd_start();
    a2_keyboard_pos = a2_group_pos[A2_GROUP_LETTERS] = 24;
    a2_ipl_keypress(static_cast<unsigned char>(v));
    EXPECT_EQ(A2_KEYBOARD, want) << "key value " << v;
    a2_menu_open = 0;
    a2_paused = 0;
  }
  a2_start_state();
}

// The program's glyph table against the documented one, code by code, and
// a few glyphs against their pictures.
TEST(TinyFont, EveryGlyphIsTheDocumentedOne) {
  for (int c = 0; c < 256; c++)
    EXPECT_EQ(a2_tinyfont_bitmaps[c], doc_font.v[c]) << std::hex << "code " << c;
  struct {
    int code;
    const char *rows;   // five rows of four pixels, # lit
  } pictures[] = {
      {0xC1, "..#. .#.# .### .#.# ...."},   // A
      {0x01, "##.# #.#. #... #.#. ####"},   // inverse A
      {0xB0, "..#. .#.# .#.# ..#. ...."},   // 0
      {0xE7, ".... ..## .#.# ..## .##."},   // g, its tail in the last row
      {0x47, "#### .... #### .... ####"},   // MouseText: three bars
  };
  for (auto &p : pictures) {
    long g = 0;
    for (const char *r = p.rows; *r; r++)
      if (*r != ' ') g = g << 1 | (*r == '#');
    EXPECT_EQ(doc_font.v[p.code], g) << std::hex << "code " << p.code;
  }
}

}  // namespace
