// Drawing the Apple II screen on the 160 x 128 display.
#include <cstring>
#include <vector>

#include "a2video.h"
#include "ipod_test.h"

namespace {

// Checks the drawing code pixel by pixel, against patterns worked out by hand, against a slower
// cell-by-cell drawing, and against a full redraw. Most tests fill the shared text, low or high
// resolution buffer, draw it into a2_bufwid and read that pixmap back. The frame tests set the
// global A2_ switches and emulated memory instead, and read the window. The A2_ switches and the
// buffers are globals, so a test sets what it depends on before it draws.
class Draw : public IpodTest {
 protected:
  // The window as the timed frame just left it must be what a full redraw
  // (a2_do_draw) then shows; reports the first few pixels that differ.
  static void expect_full_redraw_agrees(int step) {
    // The window has to be copied first, because a2_do_draw paints over the very pixels being
    // judged.
    std::vector<GR_COLOR> lean(160 * 128);
    for (int y = 0; y < 128; y++)
      for (int x = 0; x < 160; x++) lean[y * 160 + x] = win(x, y);
    a2_do_draw();
    int bad = 0;
    // Both loops test bad, so the scan ends at the third mismatch and a wholly wrong frame does
    // not report 20480 pixels.
    for (int y = 0; y < 128 && bad < 3; y++)
      for (int x = 0; x < 160 && bad < 3; x++)
        if (lean[y * 160 + x] != win(x, y)) {
          ADD_FAILURE() << "step " << step << ": (" << x << ", " << y << ")";
          bad++;
        }
  }
};

// Fill for the target before a draw. Where the test then expects black, white or grey, a pixel the
// draw left out still shows magenta and fails.
constexpr GR_COLOR MAGENTA = GR_RGB(255, 0, 255);

TEST_F(Draw, RowsBelowTheScreenStayBlackInEveryMode) {
  std::memset(A2_MAIN, 0xFF, sizeof A2_MAIN);
  std::memset(A2_AUX, 0xFF, sizeof A2_AUX);
  // The six switches are the bits of one counter, so 0 to 63 covers each combination once; 5
  // (binary 000101), for example, sets A2_GRAPHICS and A2_HIRES alone.
  for (int bits = 0; bits < 64; bits++) {
    A2_GRAPHICS = bits & 1;
    A2_MIXED = (bits >> 1) & 1;
    A2_HIRES = (bits >> 2) & 1;
    A2_80VIDEO = (bits >> 3) & 1;
    A2_ANN3 = (bits >> 4) & 1;
    A2_PAGE2 = (bits >> 5) & 1;
    // Memory and buffers are all ones, so a row drawn too far down from any source would probably
    // light up rows 120 to 122.
    std::memset(a2_text_buffer, 0xFF, sizeof a2_text_buffer);
    std::memset(a2_gr_buffer, 0xFF, sizeof a2_gr_buffer);
    std::memset(a2_hgr_buffer, 0xFF, sizeof a2_hgr_buffer);
    fill(a2_bufwid, MAGENTA);
    a2_do_draw();
    EXPECT_TRUE(all(a2_wid, 0, 120, 160, 3, A2_BLACK)) << "switch bits " << bits;
  }
}

TEST_F(Draw, FortyColumnCellOfA) {
  std::memset(a2_text_buffer, 0xA0, sizeof a2_text_buffer);
  a2_text_buffer[0] = 0xC1;
  fill(a2_bufwid, MAGENTA);
  a2_draw_text_buffer(a2_bufwid, a2_gc, 0, 0);
  // Pairs of x and y. The glyph is $25750, one hex digit for each of five rows with the 8 bit
  // leftmost: 2 is 0010, which lights x 2, and 5 is 0101, which lights x 1 and 3.
  const int lit[][2] = {{2, 0}, {1, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}, {1, 3}, {3, 3}};
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 4; x++) {
      bool on = false;
      for (auto &p : lit) on |= p[0] == x && p[1] == y;
      EXPECT_EQ(px(x, y), on ? A2_WHITE : A2_BLACK) << "(" << x << ", " << y << ")";
    }
  // The next cell is a space, and the whole 160 x 120 area was painted.
  EXPECT_TRUE(all(a2_bufwid, 4, 0, 4, 5, A2_BLACK));
  EXPECT_TRUE(all(a2_bufwid, 0, 5, 160, 115, A2_BLACK));
}

TEST_F(Draw, EightyColumnCellOfA) {
  std::memset(a2_text_buffer, 0xA0, sizeof a2_text_buffer);
  a2_text_buffer[0] = 0xC1;
  fill(a2_bufwid, MAGENTA);
  a2_draw_text_buffer(a2_bufwid, a2_gc, 1, 0);
  // Rows 0010 0101 0111 0101 0000, two font columns to a pixel.
  const GR_COLOR B = A2_BLACK, G = A2_GREY, W = A2_WHITE;
  // A pixel is black, grey or white as none, one or both of its two font columns are lit. The
  // third row, 0111, splits into 01 and 11, giving grey and white.
  const GR_COLOR want[5][2] = {{B, G}, {G, G}, {G, W}, {G, G}, {B, B}};
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 2; x++) EXPECT_EQ(px(x, y), want[y][x]) << "(" << x << ", " << y << ")";
  EXPECT_TRUE(all(a2_bufwid, 2, 0, 158, 5, A2_BLACK));
  EXPECT_TRUE(all(a2_bufwid, 0, 5, 160, 115, A2_BLACK));
}

TEST_F(Draw, LastTextCellsSitAtTheBottomRight) {
  std::memset(a2_text_buffer, 0xA0, sizeof a2_text_buffer);
  // Row 23, column 39 is the last of 960 cells. At 4 by 5 pixels a cell it starts at x 156, y 115,
  // and ends in row 119.
  a2_text_buffer[23 * 40 + 39] = 0x20;   // inverse space: every pixel lit
  a2_draw_text_buffer(a2_bufwid, a2_gc, 0, 0);
  EXPECT_TRUE(all(a2_bufwid, 156, 115, 4, 5, A2_WHITE));
  EXPECT_TRUE(all(a2_bufwid, 0, 115, 156, 5, A2_BLACK));
  std::memset(a2_text_buffer, 0xA0, sizeof a2_text_buffer);
  // The same corner with 80 cells to a row: index 1919, two pixels wide, starting at x 158.
  a2_text_buffer[23 * 80 + 79] = 0x20;
  a2_draw_text_buffer(a2_bufwid, a2_gc, 1, 0);
  EXPECT_TRUE(all(a2_bufwid, 158, 115, 2, 5, A2_WHITE));
  EXPECT_TRUE(all(a2_bufwid, 0, 115, 158, 5, A2_BLACK));
}

TEST_F(Draw, GlyphLookupFollowsTheCharacterSet) {
  // Inverse glyphs are the complement of the normal ones cut to 20 bits: ~$25750 & $FFFFF is
  // $DA8AF. Codes $40 to $7F are where the two sets part, so $41 and $61 appear with both values
  // of altchar.
  struct {
    int altchar;
    unsigned char code;
    long glyph;
  } cases[] = {
      {0, 0xC1, 0x25750}, {1, 0xC1, 0x25750},  // normal A in both sets
      {0, 0x01, 0xDA8AF}, {1, 0x01, 0xDA8AF},  // inverse A
      {0, 0x41, 0xDA8AF},                      // flashing A shows as inverse A
      {1, 0x41, 0x43630},                      // MouseText
      {0, 0x60, 0xFFFFF},                      // primary: $60 AND $3F, inverse space
      {1, 0x61, ~0x06330L & 0xFFFFF},          // alternate: inverse a
      {0, 0x61, ~0x22020L & 0xFFFFF},          // primary: $21, inverse !
      {0, 0xE1, 0x06330}, {0, 0x20, 0xFFFFF}, {0, 0xA0, 0},
      {0, 0x7F, ~0x61020L & 0xFFFFF},          // inverse ?
  };
  for (auto &c : cases) {
    A2_ALTCHAR = c.altchar;
    EXPECT_EQ(a2_tinyfont_char(c.code), c.glyph)
        << std::hex << "code " << int(c.code) << " altchar " << c.altchar;
  }
  A2_ALTCHAR = 0;
}

TEST_F(Draw, GlyphTableIsDerivedFromTheNormalGlyphs) {
  for (int i = 0; i < 32; i++) EXPECT_EQ(a2_tinyfont_bitmaps[0xC0 + i], a2_tinyfont_bitmaps[0x80 + i]);
  // Codes $00 to $3F must stay the complement of $80 to $BF; the mask drops the high bits that ~
  // sets in a long. The loop from $60 asks the same of $60 to $7F against $E0 to $FF, and leaves
  // out $40 to $5F, which hold no such complement.
  for (int i = 0; i < 64; i++)
    EXPECT_EQ(a2_tinyfont_bitmaps[i], ~a2_tinyfont_bitmaps[0x80 + i] & 0xFFFFF) << i;
  for (int i = 0x60; i < 0x80; i++)
    EXPECT_EQ(a2_tinyfont_bitmaps[i], ~a2_tinyfont_bitmaps[0x80 + i] & 0xFFFFF) << i;
  // Five rows of four pixels use 20 bits, so anything above them would upset comparisons with
  // whole glyph values.
  for (int i = 0; i < 256; i++) EXPECT_EQ(a2_tinyfont_bitmaps[i] & ~0xFFFFFL, 0) << i;
  // Normal upper case leaves the cell's left column dark.
  for (int i = 0x80; i < 0xC0; i++) EXPECT_EQ(a2_tinyfont_bitmaps[i] & 0x88888, 0) << i;
}

TEST_F(Draw, ColourSwapsRedAndBlue) {
  // Colour 9 is the telling case: its outer colour bytes, $1A and $D0, differ, while black and
  // white look the same in either byte order.
  EXPECT_EQ(a2_get_color(9), 0xFF1A6AD0u);
  EXPECT_EQ(a2_get_color(0), A2_BLACK);
  EXPECT_EQ(a2_get_color(15), A2_WHITE);
}

TEST_F(Draw, LowResolutionBlocks) {
  std::memset(a2_gr_buffer, 0, sizeof a2_gr_buffer);
  // The low nibble is the upper block and the high nibble the lower one. A cell is five rows high,
  // so the upper block gets three and the lower two.
  a2_gr_buffer[0] = 0x1F;             // white above, colour 1 below
  a2_gr_buffer[23 * 40 + 39] = 0x9F;
  a2_draw_gr_buffer(a2_bufwid, a2_gc, 0, 0);
  EXPECT_TRUE(all(a2_bufwid, 0, 0, 4, 3, A2_WHITE));
  EXPECT_TRUE(all(a2_bufwid, 0, 3, 4, 2, a2_get_color(1)));
  EXPECT_TRUE(all(a2_bufwid, 4, 0, 4, 5, A2_BLACK));
  EXPECT_TRUE(all(a2_bufwid, 156, 115, 4, 3, A2_WHITE));
  EXPECT_TRUE(all(a2_bufwid, 156, 118, 4, 2, a2_get_color(9)));
  // 80 columns: blocks two pixels wide.
  std::memset(a2_gr_buffer, 0, sizeof a2_gr_buffer);
  // Byte 1 is the second column, at x 2 and 3; the black checks on both sides catch a block drawn
  // four pixels wide.
  a2_gr_buffer[1] = 0xFF;
  a2_gr_buffer[23 * 80 + 79] = 0xFF;
  a2_draw_gr_buffer(a2_bufwid, a2_gc, 1, 0);
  EXPECT_TRUE(all(a2_bufwid, 0, 0, 2, 5, A2_BLACK));
  EXPECT_TRUE(all(a2_bufwid, 2, 0, 2, 5, A2_WHITE));
  EXPECT_TRUE(all(a2_bufwid, 4, 0, 2, 5, A2_BLACK));
  EXPECT_TRUE(all(a2_bufwid, 158, 115, 2, 5, A2_WHITE));
}

TEST_F(Draw, HighResolutionLinesOneThreeAndSixAreNeverShown) {
  std::memset(a2_hgr_buffer, 0, sizeof a2_hgr_buffer);
  // Only the lines that must be dropped are lit, so a single lit pixel in the result means that
  // one of them got through.
  for (int line = 0; line < 192; line++)
    if (line % 8 == 1 || line % 8 == 3 || line % 8 == 6)
      std::memset(a2_hgr_buffer + line * 70, 0xFF, 70);
  fill(a2_bufwid, A2_BLACK);
  a2_draw_hgr_buffer(a2_bufwid, a2_gc, 0);
  EXPECT_TRUE(all(a2_bufwid, 0, 0, 160, 128, A2_BLACK));
}

TEST_F(Draw, HighResolutionLinesLandOnTheirRows) {
  const int rows[][2] = {{0, 0}, {2, 1}, {4, 2}, {5, 3}, {7, 4}, {8, 5}, {159, 99}, {191, 119}};
  for (auto &r : rows) {
    std::memset(a2_hgr_buffer, 0, sizeof a2_hgr_buffer);
    std::memset(a2_hgr_buffer + r[0] * 70, 0xFF, 70);
    fill(a2_bufwid, A2_BLACK);
    a2_draw_hgr_buffer(a2_bufwid, a2_gc, 0);
    EXPECT_TRUE(all(a2_bufwid, 0, r[1], 160, 1, A2_WHITE)) << "line " << r[0];
    EXPECT_TRUE(all(a2_bufwid, 0, 0, 160, r[1], A2_BLACK)) << "line " << r[0];
    EXPECT_TRUE(all(a2_bufwid, 0, r[1] + 1, 160, 127 - r[1], A2_BLACK)) << "line " << r[0];
  }
}

TEST_F(Draw, TwoOfEveryFourteenColourPixelsAreDoubled) {
  // Colour pixel j gets colour 1 + j mod 3, so neighbours always differ.
  auto colour = [](int j) { return 1 + j % 3; };
  for (int k = 0; k < 70; k++)
    a2_hgr_buffer[k] = static_cast<unsigned char>(colour(2 * k) << 4 | colour(2 * k + 1));
  a2_draw_hgr_buffer(a2_bufwid, a2_gc, 0);
  int x = 0;
  for (int j = 0; j < 140; j++) {
    // Ten groups of 14 colour pixels, each 16 pixels wide after doubling, turn 140 into the full
    // 160.
    int width = (j % 14 == 7 || j % 14 == 13) ? 2 : 1;
    for (int i = 0; i < width; i++, x++)
      EXPECT_EQ(px(x, 0), a2_get_color(colour(j))) << "colour pixel " << j << " at x " << x;
  }
  EXPECT_EQ(x, 160);
  // Fixed positions at the right edge, independent of the running x above: 138 % 14 is 12, a
  // single pixel, and 139 % 14 is 13, a doubled one.
  EXPECT_EQ(px(157, 0), a2_get_color(colour(138)));
  EXPECT_EQ(px(158, 0), a2_get_color(colour(139)));
  EXPECT_EQ(px(159, 0), a2_get_color(colour(139)));
}

TEST_F(Draw, MixedModesSplitAtRowHundred) {
  // Row 100 is the split for all three kinds of buffer: 20 text rows of 5 pixels, or 160 high
  // resolution lines at five rows for every eight.
  std::memset(a2_hgr_buffer, 0xFF, sizeof a2_hgr_buffer);
  fill(a2_bufwid, A2_BLACK);
  a2_draw_hgr_buffer(a2_bufwid, a2_gc, 1);
  EXPECT_TRUE(all(a2_bufwid, 0, 0, 160, 100, A2_WHITE));
  EXPECT_TRUE(all(a2_bufwid, 0, 100, 160, 28, A2_BLACK));

  std::memset(a2_gr_buffer, 0xFF, sizeof a2_gr_buffer);
  fill(a2_bufwid, A2_BLACK);
  a2_draw_gr_buffer(a2_bufwid, a2_gc, 0, 1);
  EXPECT_TRUE(all(a2_bufwid, 0, 0, 160, 100, A2_WHITE));
  EXPECT_TRUE(all(a2_bufwid, 0, 100, 160, 28, A2_BLACK));

  for (int dbl = 0; dbl < 2; dbl++) {
    std::memset(a2_text_buffer, 0x20, sizeof a2_text_buffer);
    fill(a2_bufwid, A2_BLACK);
    // With the mixed flag set, text paints only its last four rows, 100 to 119, and leaves the
    // graphics area above as it was.
    a2_draw_text_buffer(a2_bufwid, a2_gc, dbl, 1);
    EXPECT_TRUE(all(a2_bufwid, 0, 0, 160, 100, A2_BLACK)) << dbl;
    EXPECT_TRUE(all(a2_bufwid, 0, 100, 160, 20, A2_WHITE)) << dbl;
  }
}

// The whole frame from emulated memory: mixed high resolution with a text
// window of inverse spaces.
TEST_F(Draw, MixedHighResolutionFrameFromMemory) {
  A2_GRAPHICS = A2_MIXED = A2_HIRES = A2_ANN3 = 1;
  A2_80VIDEO = A2_PAGE2 = 0;
  // The remaining checks mean nothing in another mode, so the test stops here if the switches do
  // not select this one.
  ASSERT_EQ(a2_video_big_mode(), 14);
  std::memset(A2_MAIN + 0x400, 0x20, 0x400);
  std::memset(A2_MAIN + 0x2000, 0x00, 0x2000);
  a2_do_draw();
  EXPECT_TRUE(all(a2_wid, 0, 0, 160, 100, A2_BLACK));
  EXPECT_TRUE(all(a2_wid, 0, 100, 160, 20, A2_WHITE));
  EXPECT_TRUE(all(a2_wid, 0, 120, 160, 3, A2_BLACK));
}

}  // namespace

namespace {

// The whole-screen functions compose rows in memory; the single-cell ones
// draw cell by cell. Both must give the same pixels.
class DrawAlike : public IpodTest {
 protected:
  // The fixed seed gives the same bytes on every run, so a failure can be repeated. Text cells
  // count upwards instead, so that the 960 cells of a full 40-column screen take in all 256
  // character codes.
  void SetUp() override {
    IpodTest::SetUp();
    ref = GrNewPixmap(160, 128, nullptr);
    ASSERT_NE(ref, 0u);
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return static_cast<unsigned char>(seed >> 16);
    };
    for (auto &b : a2_gr_buffer) b = next();
    for (auto &b : a2_hgr_buffer) b = next();
    for (int i = 0; i < A2_TEXT_BUFFER_SIZE; i++) a2_text_buffer[i] = static_cast<unsigned char>(i);
  }
  ::testing::AssertionResult same() {
    // Compares all 128 rows, including those below the drawn area, so a function that paints
    // outside its part is caught too.
    for (int y = 0; y < 128; y++)
      for (int x = 0; x < 160; x++)
        if (px(x, y) != nx_headless_pixel(ref, x, y))
          return ::testing::AssertionFailure() << "differs at (" << x << ", " << y << ")";
    return ::testing::AssertionSuccess();
  }
  // Both pixmaps start from the same colour, so parts that neither way of drawing touches compare
  // equal.
  void clear() {
    fill(a2_bufwid, MAGENTA);
    fill(ref, MAGENTA);
  }
  GR_PIXMAP_ID ref = 0;
};

TEST_F(DrawAlike, Text) {
  for (int alt = 0; alt < 2; alt++)
    for (int dbl = 0; dbl < 2; dbl++)
      for (int mixed = 0; mixed < 2; mixed++) {
        A2_ALTCHAR = alt;
        clear();
        a2_draw_text_buffer(a2_bufwid, a2_gc, dbl, mixed);
        int n = dbl ? 80 : 40;
        // In mixed mode the text starts at row 20 but keeps its place, y = 5 * 20 = 100, and its
        // index in the buffer.
        for (int r = mixed ? 20 : 0; r < 24; r++)
          for (int c = 0; c < n; c++) {
            if (dbl)
              a2_draw_char_80(ref, a2_gc, a2_text_buffer[r * n + c], 2 * c, 5 * r);
            else
              a2_draw_char_40(ref, a2_gc, a2_text_buffer[r * n + c], 4 * c, 5 * r);
          }
        EXPECT_TRUE(same()) << "altchar " << alt << " 80 columns " << dbl << " mixed " << mixed;
      }
  // The loop ends with the alternate set chosen, and the switch is a global that would stay that
  // way.
  A2_ALTCHAR = 0;
}

TEST_F(DrawAlike, LowResolution) {
  for (int dbl = 0; dbl < 2; dbl++)
    for (int mixed = 0; mixed < 2; mixed++) {
      clear();
      a2_draw_gr_buffer(a2_bufwid, a2_gc, dbl, mixed);
      int n = dbl ? 80 : 40, w = dbl ? 2 : 4;
      for (int r = 0; r < (mixed ? 20 : 24); r++)
        for (int c = 0; c < n; c++) a2_draw_lr(ref, a2_gc, a2_gr_buffer[r * n + c], w * c, 5 * r, w);
      EXPECT_TRUE(same()) << "80 columns " << dbl << " mixed " << mixed;
    }
}

TEST_F(DrawAlike, HighResolution) {
  for (int mixed = 0; mixed < 2; mixed++) {
    clear();
    a2_draw_hgr_buffer(a2_bufwid, a2_gc, mixed);
    // Counts rows on the display, not lines: the continue below skips the increment for dropped
    // lines, so 192 lines give 120 rows and 160 give 100.
    int y = 0;
    for (int line = 0; line < (mixed ? 160 : 192); line++) {
      if (line % 8 == 1 || line % 8 == 3 || line % 8 == 6) continue;
      // Byte k holds colour pixels 2k and 2k + 1, and x gains one for every seven colour pixels
      // before it. The last argument asks for the second pixel to be doubled: k = 3 starts at x 6
      // with 6 % 7 >= 5, covers x 6 to 8, and k = 4 follows at 8 + 1 = 9.
      for (int k = 0; k < 70; k++)
        a2_draw_hr(ref, a2_gc, a2_hgr_buffer[line * 70 + k], 2 * k + 2 * k / 7, y, 2 * k % 7 >= 5);
      y++;
    }
    EXPECT_TRUE(same()) << "mixed " << mixed;
  }
}

}  // namespace

namespace {

// Timed frames reuse what the pixmap holds (cleared on a mode change, the
// strip redrawn when it changes); each must still show what a full redraw
// shows, through mode changes, selection moves and character-set flips.
TEST_F(Draw, TimedFramesShowWhatAFullRedrawShows) {
  uint32_t seed = 99;
  auto rnd = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  // Covers the text page at $0400 and high resolution memory from $2000 to $5FFF. Each bank gets
  // its own random bytes, so taking a byte from the wrong bank is likely to show.
  for (size_t i = 0; i < 0x6000; i++) {
    A2_MAIN[i] = static_cast<unsigned char>(rnd());
    A2_AUX[i] = static_cast<unsigned char>(rnd());
  }
  for (int step = 0; step < 200; step++) {
    unsigned r = rnd();
    // The switches change only when bit 0 is set; in other steps the mode carries on, which is
    // when a timed frame can reuse what it has.
    if (r & 1) {
      A2_GRAPHICS = (r >> 1) & 1;
      A2_HIRES = (r >> 2) & 1;
      A2_MIXED = (r >> 3) & 1;
      A2_80VIDEO = (r >> 4) & 1;
      A2_ANN3 = (r >> 5) & 1;
    }
    // 28 is the size of the letter group, so the position stays within 0 to 27.
    if (r & 0x40) a2_keyboard_pos = static_cast<int>((r >> 7) % 28);
    if (r & 0x8000) A2_ALTCHAR = !A2_ALTCHAR;
    if (r & 0x10000) A2_MAIN[0x400 + (r >> 17) % 0x400] ^= 0x55;
    a2_do_frame();
    expect_full_redraw_agrees(step);
    if (r & 0x20000) a2_do_frame();   // two timed frames in a row as well
  }
  // An odd number of flips would leave the alternate set switched on after the test.
  A2_ALTCHAR = 0;
}

}  // namespace

namespace {

// The column strip lies over the right edge of the screen rows: timed
// frames that redraw changed rows must draw it again over them, and turning
// it back to the bottom strip must give the screen its edge back.
TEST_F(Draw, ColumnStripStaysOverRedrawnRows) {
  uint32_t seed = 31;
  auto rnd = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (size_t i = 0; i < 0x6000; i++) A2_MAIN[i] = static_cast<unsigned char>(rnd());
  A2_GRAPHICS = A2_HIRES = A2_ANN3 = 1;
  A2_MIXED = A2_80VIDEO = A2_PAGE2 = 0;
  for (int step = 0; step < 40; step++) {
    // Steps 0 to 29 use the column strip and 30 to 39 the bottom one, so step 30 is where the
    // covered right edge must come back.
    a2_keyboard_orientation = step < 30 ? 1 : 0;
    // Flips bytes of the high resolution page, so that a few scattered rows change between frames;
    // an address hit twice gets its old value back.
    for (int n = 0; n < 50; n++) A2_MAIN[0x2000 + rnd() % 0x2000] ^= 0xFF;
    // Toggles at steps 3, 10, 17, 24, 31 and 38, so changes between graphics and text happen under
    // both strip positions.
    if (step % 7 == 3) A2_GRAPHICS = !A2_GRAPHICS;
    a2_do_frame();
    expect_full_redraw_agrees(step);
    a2_do_frame();   // and a timed frame after the whole one
  }
  a2_keyboard_orientation = 0;
}

}  // namespace
