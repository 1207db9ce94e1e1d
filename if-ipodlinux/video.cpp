// video.cpp - the Apple II screen scaled onto the iPod's 160 x 128 display.
//
// The 280 x 192 (or 560 x 192) screen fills the top 160 x 120 pixels: a
// text cell becomes 4 x 5 pixels (2 x 5 in 80 columns) drawn with the tiny
// font, a low-resolution byte two blocks of 3 and 2 rows, and of the 192
// high-resolution lines the 120 with line mod 8 in {0, 2, 4, 5, 7} are kept,
// their 140 colour pixels widened to 160 by doubling two in every 14. Mixed
// modes put text rows 20-23 at y 100-119. Rows 120-122 stay black; the
// keyboard strip takes 123-127.
//
// Every frame is rebuilt from emulated memory into the off-screen pixmap
// and copied to the window in one operation, so no half-drawn frame shows.
// Each mode paints the whole 160 x 120 area, so the timed frames
// (a2_do_frame) clear the pixmap only when the mode changes and redraw the
// keyboard strip only when the selection or the character set moved on.
// The whole-screen functions compose their rows in memory and give them to
// the pixmap in one GrArea each, pixel for pixel what the single-cell
// functions (a2_draw_char_40, a2_draw_lr, a2_draw_hr and the rest) draw
// point by point; the keyboard strip uses those.
// Flashing text does not flash: with the primary character set the codes
// $40-$7F draw as the steady inverse glyphs.
#include "video.h"

#include <algorithm>
#include <cstring>

#include "a2colors.h"
#include "a2vars.h"
#include "a2video.h"
#include "font.h"
#include "ifvars.h"
#include "keyboard.h"
#include "media.h"

unsigned char a2_text_buffer[A2_TEXT_BUFFER_SIZE];
unsigned char a2_gr_buffer[A2_TEXT_BUFFER_SIZE];
unsigned char a2_hgr_temp[A2_HGR_TEMP_SIZE];
unsigned char a2_hgr_buffer[A2_HGR_BUFFER_SIZE];

namespace {

constexpr int A2_TEXT_ROWS = A2_SCREEN_TEXT_ROWS;
constexpr int A2_MIXED_FIRST_TEXT_ROW = A2_MIXED_TEXT_ROW;
constexpr int A2_CELL_HEIGHT = 5;
constexpr int A2_HGR_LINES = A2_SCREEN_LINES;
constexpr int A2_HGR_MIXED_LINES = A2_MIXED_GFX_LINES;
constexpr int A2_HGR_LINE_BYTES = 70;   // decoded: two colour pixels a byte
constexpr int A2_HGR_SOURCE_BYTES = 40;

// Source lines dropped to fit 192 lines into 120 rows: 1, 3 and 6 of each 8.
constexpr bool __hgr_line_shown(int line) {
  int m = line & 7;
  return m != 1 && m != 3 && m != 6;
}

// Where decoded byte k of a line lands: colour pixels 2k and 2k + 1 at
// x = 2k + 2k div 7, the second doubled when 2k mod 7 is 5 or 6, so every
// 7 bytes (14 colour pixels) fill 16 screen pixels.
struct hgr_place {
  int x[A2_HGR_LINE_BYTES];
  bool stretch[A2_HGR_LINE_BYTES];
};
constexpr hgr_place __hgr_places() {
  hgr_place t{};
  for (int k = 0; k < A2_HGR_LINE_BYTES; k++) {
    t.x[k] = 2 * k + 2 * k / 7;
    t.stretch[k] = 2 * k % 7 >= 5;
  }
  return t;
}
constexpr hgr_place A2_HGR_PLACE = __hgr_places();
static_assert(A2_HGR_PLACE.x[69] == 157 && A2_HGR_PLACE.stretch[69], "the last byte ends at 159");
constexpr bool __hgr_groups_of_seven() {
  constexpr int x[7] = {0, 2, 4, 6, 9, 11, 13};
  for (int k = 0; k < A2_HGR_LINE_BYTES; k++)
    if (A2_HGR_PLACE.x[k] != 16 * (k / 7) + x[k % 7] ||
        A2_HGR_PLACE.stretch[k] != (k % 7 == 3 || k % 7 == 6))
      return false;
  return true;
}
static_assert(__hgr_groups_of_seven(), "the drawing loop's seven-byte groups");

// One row of a glyph as pixels: 40 columns take the four bits as they are
// (8 leftmost); 80 columns pair them, both lit white, one lit grey.
struct glyph_row {
  GR_COLOR px[4];
};
constexpr glyph_row __glyph_row(int bits) {
  glyph_row r{};
  for (int col = 0; col < 4; col++) r.px[col] = (bits & (8 >> col)) ? A2_WHITE : A2_BLACK;
  return r;
}
constexpr glyph_row A2_GLYPH_ROW[16] = {
    __glyph_row(0),  __glyph_row(1),  __glyph_row(2),  __glyph_row(3),
    __glyph_row(4),  __glyph_row(5),  __glyph_row(6),  __glyph_row(7),
    __glyph_row(8),  __glyph_row(9),  __glyph_row(10), __glyph_row(11),
    __glyph_row(12), __glyph_row(13), __glyph_row(14), __glyph_row(15)};
constexpr GR_COLOR A2_SHADE[4] = {A2_BLACK, A2_GREY, A2_GREY, A2_WHITE};

// Rows of the screen area are composed here and handed to the drawable in
// one GrArea: a frame is some 20000 pixels, and one Nano-X call for each
// (with a foreground change for each) would cost more than emulating the
// 60000 cycles between frames.
GR_COLOR a2_band[A2_SCREEN_HEIGHT * A2_LCD_WIDTH];

void __show_band(GR_WINDOW_ID wid, GR_GC_ID gc, int y, int rows) {
  if (rows > 0) GrArea(wid, gc, 0, y, A2_LCD_WIDTH, rows, a2_band, MWPF_RGB);
}

// What the pixmap holds from the last frame: the mode it was cleared for
// and what its keyboard strip shows (-1: unknown, draw everything).
int a2_frame_mode = -1;
int a2_strip_drawn = -1;

int __strip_state(void) {
  return a2_keyboard_pos | (A2_ALTCHAR ? 0x100 : 0) | (a2_keyboard_orientation ? 0x200 : 0) |
         static_cast<int>((a2_message_serial & 0xFFFFF) << 10);
}

void __draw_mode(GR_WINDOW_ID wid, GR_GC_ID gc, int code);

}  // namespace

void a2_do_draw(void) {
  a2_draw_video(a2_bufwid, a2_gc);
  a2_draw_keyboard(a2_bufwid, a2_gc);
  a2_frame_mode = a2_video_big_mode();
  a2_strip_drawn = __strip_state();
  GrCopyArea(a2_wid, a2_gc, 0, 0, A2_LCD_WIDTH, A2_LCD_HEIGHT, a2_bufwid, 0, 0, GR_MODE_COPY);
}

void a2_do_frame(void) {
  int code = a2_video_big_mode();
  if (code != a2_frame_mode) {
    GrSetGCForeground(a2_gc, A2_BLACK);
    GrFillRect(a2_bufwid, a2_gc, 0, 0, A2_LCD_WIDTH, A2_LCD_HEIGHT);
    a2_frame_mode = code;
    a2_strip_drawn = -1;
  }
  __draw_mode(a2_bufwid, a2_gc, code);
  int strip = __strip_state();
  if (strip != a2_strip_drawn) {
    a2_draw_keyboard(a2_bufwid, a2_gc);
    a2_strip_drawn = strip;
  }
  GrCopyArea(a2_wid, a2_gc, 0, 0, A2_LCD_WIDTH, A2_LCD_HEIGHT, a2_bufwid, 0, 0, GR_MODE_COPY);
}

void a2_frame_invalidate(void) {
  a2_frame_mode = -1;
  a2_strip_drawn = -1;
}

void a2_draw_video(GR_WINDOW_ID wid, GR_GC_ID gc) {
  int code = a2_video_big_mode();
  GrSetGCForeground(gc, A2_BLACK);
  GrFillRect(wid, gc, 0, 0, A2_LCD_WIDTH, A2_LCD_HEIGHT);
  __draw_mode(wid, gc, code);
}

namespace {

// The layout table of the video unit says what to draw; graphics go first,
// so that a mixed mode's text window covers their bottom rows.
void __draw_mode(GR_WINDOW_ID wid, GR_GC_ID gc, int code) {
  const A2VideoLayout &l = a2_video_layout(code);
  const int mixed = a2_video_layout_mixed(l) ? 1 : 0;
  switch (l.gfx) {
    case A2Gfx::none:
      break;
    case A2Gfx::lores:
      a2_memcpy_text_buffer(a2_gr_buffer, l.gfx_page);
      a2_draw_gr_buffer(wid, gc, 0, mixed);
      break;
    case A2Gfx::dlores:
      a2_memcpy_text_buffer(a2_gr_buffer, l.gfx_page);
      a2_decode_dlr_buffer(a2_gr_buffer);
      a2_draw_gr_buffer(wid, gc, 1, mixed);
      break;
    case A2Gfx::hires:
      // Only the lines the display keeps are decoded.
      a2_memcpy_hires_buffer(a2_hgr_temp, l.gfx_page);
      for (int line = 0; line < A2_HGR_LINES; line++)
        if (__hgr_line_shown(line))
          a2_decode_hgr_lines(a2_hgr_buffer + line * A2_HGR_LINE_BYTES,
                              a2_hgr_temp + line * A2_HGR_SOURCE_BYTES, 1);
      a2_draw_hgr_buffer(wid, gc, mixed);
      break;
    case A2Gfx::dhires:
      // Decoded in place, kept lines only, top down: a decoded line lands
      // on raw lines already decoded or dropped.
      a2_memcpy_hires_buffer(a2_hgr_buffer, l.gfx_page);
      for (int line = 0; line < A2_HGR_LINES; line++)
        if (__hgr_line_shown(line))
          a2_decode_dhr_lines(a2_hgr_buffer + line * A2_HGR_LINE_BYTES,
                              a2_hgr_buffer + line * 2 * A2_HGR_SOURCE_BYTES, 1);
      a2_draw_hgr_buffer(wid, gc, mixed);
      break;
  }
  if (l.text_cols != 0) {
    a2_memcpy_text_buffer(a2_text_buffer, l.text_page);
    a2_draw_text_buffer(wid, gc, l.text_cols == A2_SCREEN_COLS80 ? 1 : 0, mixed);
  }
}

}  // namespace

void a2_draw_text_buffer(GR_WINDOW_ID wid, GR_GC_ID gc, int dblwidth, int mixed) {
  int first = mixed ? A2_MIXED_FIRST_TEXT_ROW : 0;
  int n = dblwidth ? 80 : 40;
  for (int r = first; r < A2_TEXT_ROWS; r++) {
    const unsigned char *text = a2_text_buffer + r * n;
    GR_COLOR *band = a2_band + (r - first) * A2_CELL_HEIGHT * A2_LCD_WIDTH;
    for (int c = 0; c < n; c++) {
      long g = a2_tinyfont_char(text[c]);
      for (int row = A2_CELL_HEIGHT - 1; row >= 0; row--) {
        int bits = static_cast<int>(g & 15);
        g >>= 4;
        GR_COLOR *p = band + row * A2_LCD_WIDTH;
        if (dblwidth) {
          p[2 * c] = A2_SHADE[bits >> 2];
          p[2 * c + 1] = A2_SHADE[bits & 3];
        } else {
          std::memcpy(p + 4 * c, A2_GLYPH_ROW[bits].px, sizeof A2_GLYPH_ROW[bits].px);
        }
      }
    }
  }
  __show_band(wid, gc, first * A2_CELL_HEIGHT, (A2_TEXT_ROWS - first) * A2_CELL_HEIGHT);
}

void a2_draw_gr_buffer(GR_WINDOW_ID wid, GR_GC_ID gc, int dblwidth, int mixed) {
  int n = dblwidth ? 80 : 40;
  int w = dblwidth ? 2 : 4;
  int rows = mixed ? A2_MIXED_FIRST_TEXT_ROW : A2_TEXT_ROWS;
  GR_COLOR colour[16];
  for (int i = 0; i < 16; i++) colour[i] = a2_get_color(i);
  for (int r = 0; r < rows; r++) {
    GR_COLOR *band = a2_band + r * A2_CELL_HEIGHT * A2_LCD_WIDTH;
    for (int c = 0; c < n; c++) {
      // Low nibble: the upper 3 rows of the cell; high nibble: the lower 2.
      unsigned char ch = a2_gr_buffer[r * n + c];
      for (int row = 0; row < A2_CELL_HEIGHT; row++) {
        GR_COLOR k = colour[row < 3 ? ch & 0x0F : ch >> 4];
        std::fill_n(band + row * A2_LCD_WIDTH + w * c, w, k);
      }
    }
  }
  __show_band(wid, gc, 0, rows * A2_CELL_HEIGHT);
}

void a2_draw_hgr_buffer(GR_WINDOW_ID wid, GR_GC_ID gc, int mixed) {
  int lines = mixed ? A2_HGR_MIXED_LINES : A2_HGR_LINES;
  GR_COLOR colour[16];
  for (int i = 0; i < 16; i++) colour[i] = a2_get_color(i);
  int y = 0;
  for (int line = 0; line < lines; line++) {
    if (!__hgr_line_shown(line)) continue;
    const unsigned char *src = a2_hgr_buffer + line * A2_HGR_LINE_BYTES;
    GR_COLOR *out = a2_band + y * A2_LCD_WIDTH;
    // Seven bytes fill 16 pixels: bytes 3 and 6 widen their second pixel
    // (A2_HGR_PLACE, spelt out).
    for (int k = 0; k < A2_HGR_LINE_BYTES; k += 7, src += 7, out += 16) {
      out[0] = colour[src[0] >> 4];
      out[1] = colour[src[0] & 0x0F];
      out[2] = colour[src[1] >> 4];
      out[3] = colour[src[1] & 0x0F];
      out[4] = colour[src[2] >> 4];
      out[5] = colour[src[2] & 0x0F];
      out[6] = colour[src[3] >> 4];
      out[7] = out[8] = colour[src[3] & 0x0F];
      out[9] = colour[src[4] >> 4];
      out[10] = colour[src[4] & 0x0F];
      out[11] = colour[src[5] >> 4];
      out[12] = colour[src[5] & 0x0F];
      out[13] = colour[src[6] >> 4];
      out[14] = out[15] = colour[src[6] & 0x0F];
    }
    y++;
  }
  __show_band(wid, gc, 0, y);
}

void a2_draw_lr(GR_WINDOW_ID wid, GR_GC_ID gc, unsigned char ch, int x, int y, int w) {
  // The low nibble is the upper block of the text cell's height.
  GrSetGCForeground(gc, a2_get_color(ch & 0x0F));
  GrFillRect(wid, gc, x, y, w, 3);
  GrSetGCForeground(gc, a2_get_color(ch >> 4));
  GrFillRect(wid, gc, x, y + 3, w, 2);
}

void a2_draw_hr(GR_WINDOW_ID wid, GR_GC_ID gc, unsigned char ch, int x, int y, int stretch) {
  GrSetGCForeground(gc, a2_get_color(ch >> 4));
  GrPoint(wid, gc, x, y);
  GrSetGCForeground(gc, a2_get_color(ch & 0x0F));
  GrPoint(wid, gc, x + 1, y);
  if (stretch) GrPoint(wid, gc, x + 2, y);
}

GR_COLOR a2_get_color(int i) {
  // Palettes hold 0xRRGGBB; Nano-X wants red in the low byte.
  unsigned long c = static_cast<unsigned long>(a2_color_palette[a2_selected_palette][i & 0x0F]);
  return GR_RGB(static_cast<unsigned>((c >> 16) & 0xFF), static_cast<unsigned>((c >> 8) & 0xFF),
                static_cast<unsigned>(c & 0xFF));
}

long a2_tinyfont_char(unsigned char ch) {
  // The primary set shows $40-$7F (flashing) as the inverse glyphs $00-$3F.
  if (A2_ALTCHAR || ch >= 0x80) return a2_tinyfont_bitmaps[ch];
  return a2_tinyfont_bitmaps[ch & 0x3F];
}

void a2_draw_char_40(GR_WINDOW_ID wid, GR_GC_ID gc, unsigned char ch, int x, int y) {
  long g = a2_tinyfont_char(ch);
  for (int row = A2_CELL_HEIGHT - 1; row >= 0; row--) {
    int bits = static_cast<int>(g & 15);
    g >>= 4;
    for (int col = 0; col < 4; col++) {
      GrSetGCForeground(gc, (bits & (8 >> col)) ? A2_WHITE : A2_BLACK);
      GrPoint(wid, gc, x + col, y + row);
    }
  }
}

void a2_draw_char_80(GR_WINDOW_ID wid, GR_GC_ID gc, unsigned char ch, int x, int y) {
  long g = a2_tinyfont_char(ch);
  for (int row = A2_CELL_HEIGHT - 1; row >= 0; row--) {
    int bits = static_cast<int>(g & 15);
    g >>= 4;
    GrSetGCForeground(gc, A2_SHADE[bits >> 2]);
    GrPoint(wid, gc, x, y + row);
    GrSetGCForeground(gc, A2_SHADE[bits & 3]);
    GrPoint(wid, gc, x + 1, y + row);
  }
}
