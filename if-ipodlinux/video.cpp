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
// Flashing text does not flash: with the primary character set the codes
// $40-$7F draw as the steady inverse glyphs.
#include "video.h"

#include "a2colors.h"
#include "a2vars.h"
#include "a2video.h"
#include "font.h"
#include "ifvars.h"
#include "keyboard.h"

unsigned char a2_text_buffer[A2_TEXT_BUFFER_SIZE];
unsigned char a2_gr_buffer[A2_TEXT_BUFFER_SIZE];
unsigned char a2_hgr_temp[A2_HGR_TEMP_SIZE];
unsigned char a2_hgr_buffer[A2_HGR_BUFFER_SIZE];

namespace {

// Page codes of the video unit.
constexpr int A2_PAGE1 = 0;
constexpr int A2_PAGE_DOUBLE = 2;   // page 1 of auxiliary and main interleaved

constexpr int A2_TEXT_ROWS = 24;
constexpr int A2_MIXED_FIRST_TEXT_ROW = 20;
constexpr int A2_CELL_HEIGHT = 5;
constexpr int A2_HGR_LINES = 192;
constexpr int A2_HGR_MIXED_LINES = 160;
constexpr int A2_HGR_LINE_BYTES = 70;   // decoded: two colour pixels a byte

// Source lines dropped to fit 192 lines into 120 rows: 1, 3 and 6 of each 8.
constexpr bool __hgr_line_shown(int line) {
  int m = line & 7;
  return m != 1 && m != 3 && m != 6;
}

}  // namespace

void a2_do_draw(void) {
  a2_draw_video(a2_bufwid, a2_gc);
  a2_draw_keyboard(a2_bufwid, a2_gc);
  GrCopyArea(a2_wid, a2_gc, 0, 0, A2_LCD_WIDTH, A2_LCD_HEIGHT, a2_bufwid, 0, 0, GR_MODE_COPY);
}

void a2_draw_video(GR_WINDOW_ID wid, GR_GC_ID gc) {
  int code = a2_video_big_mode();
  GrSetGCForeground(gc, A2_BLACK);
  GrFillRect(wid, gc, 0, 0, A2_LCD_WIDTH, A2_LCD_HEIGHT);
  switch (code) {
    case 0:  // 40-column text, page 1 or 2
    case 1:
      a2_memcpy_text_buffer(a2_text_buffer, code);
      a2_draw_text_buffer(wid, gc, 0, 0);
      break;
    case 2:  // 80-column text
      a2_memcpy_text_buffer(a2_text_buffer, A2_PAGE_DOUBLE);
      a2_draw_text_buffer(wid, gc, 1, 0);
      break;
    case 3:  // mixed low resolution, 40-column text
    case 4:
      a2_memcpy_text_buffer(a2_text_buffer, code - 3);
      a2_memcpy_text_buffer(a2_gr_buffer, code - 3);
      a2_draw_gr_buffer(wid, gc, 0, 1);
      a2_draw_text_buffer(wid, gc, 0, 1);
      break;
    case 5:  // mixed low resolution, 80-column text
      a2_memcpy_text_buffer(a2_text_buffer, A2_PAGE_DOUBLE);
      a2_memcpy_text_buffer(a2_gr_buffer, A2_PAGE1);
      a2_draw_gr_buffer(wid, gc, 0, 1);
      a2_draw_text_buffer(wid, gc, 1, 1);
      break;
    case 6:  // full low resolution
    case 7:
      a2_memcpy_text_buffer(a2_gr_buffer, code - 6);
      a2_draw_gr_buffer(wid, gc, 0, 0);
      break;
    case 8:  // the same as 3, 4, 6 and 7, with annunciator 3 off
    case 9:
      a2_memcpy_text_buffer(a2_text_buffer, code - 8);
      a2_memcpy_text_buffer(a2_gr_buffer, code - 8);
      a2_draw_gr_buffer(wid, gc, 0, 1);
      a2_draw_text_buffer(wid, gc, 0, 1);
      break;
    case 10:
    case 11:
      a2_memcpy_text_buffer(a2_gr_buffer, code - 10);
      a2_draw_gr_buffer(wid, gc, 0, 0);
      break;
    case 12:  // mixed double low resolution
      a2_memcpy_text_buffer(a2_text_buffer, A2_PAGE_DOUBLE);
      a2_memcpy_text_buffer(a2_gr_buffer, A2_PAGE_DOUBLE);
      a2_decode_dlr_buffer(a2_gr_buffer);
      a2_draw_gr_buffer(wid, gc, 1, 1);
      a2_draw_text_buffer(wid, gc, 1, 1);
      break;
    case 13:  // full double low resolution
      a2_memcpy_text_buffer(a2_gr_buffer, A2_PAGE_DOUBLE);
      a2_decode_dlr_buffer(a2_gr_buffer);
      a2_draw_gr_buffer(wid, gc, 1, 0);
      break;
    case 14:  // mixed high resolution, 40-column text
    case 15:
      a2_memcpy_text_buffer(a2_text_buffer, code - 14);
      a2_memcpy_hires_buffer(a2_hgr_temp, code - 14);
      a2_decode_hgr_buffer(a2_hgr_buffer, a2_hgr_temp);
      a2_draw_hgr_buffer(wid, gc, 1);
      a2_draw_text_buffer(wid, gc, 0, 1);
      break;
    case 16:  // mixed high resolution, 80-column text
      a2_memcpy_text_buffer(a2_text_buffer, A2_PAGE_DOUBLE);
      a2_memcpy_hires_buffer(a2_hgr_temp, A2_PAGE1);
      a2_decode_hgr_buffer(a2_hgr_buffer, a2_hgr_temp);
      a2_draw_hgr_buffer(wid, gc, 1);
      a2_draw_text_buffer(wid, gc, 1, 1);
      break;
    case 17:  // full high resolution
    case 18:
      a2_memcpy_hires_buffer(a2_hgr_temp, code - 17);
      a2_decode_hgr_buffer(a2_hgr_buffer, a2_hgr_temp);
      a2_draw_hgr_buffer(wid, gc, 0);
      break;
    case 19:  // mixed double high resolution
      a2_memcpy_text_buffer(a2_text_buffer, A2_PAGE_DOUBLE);
      a2_memcpy_hires_buffer(a2_hgr_buffer, A2_PAGE_DOUBLE);
      a2_decode_dhr_buffer(a2_hgr_buffer, a2_hgr_buffer);
      a2_draw_hgr_buffer(wid, gc, 1);
      a2_draw_text_buffer(wid, gc, 1, 1);
      break;
    case 20:  // full double high resolution
      a2_memcpy_hires_buffer(a2_hgr_buffer, A2_PAGE_DOUBLE);
      a2_decode_dhr_buffer(a2_hgr_buffer, a2_hgr_buffer);
      a2_draw_hgr_buffer(wid, gc, 0);
      break;
    default:
      break;
  }
}

void a2_draw_text_buffer(GR_WINDOW_ID wid, GR_GC_ID gc, int dblwidth, int mixed) {
  int n = dblwidth ? 80 : 40;
  for (int r = mixed ? A2_MIXED_FIRST_TEXT_ROW : 0; r < A2_TEXT_ROWS; r++) {
    const unsigned char *row = a2_text_buffer + r * n;
    for (int c = 0; c < n; c++) {
      if (dblwidth)
        a2_draw_char_80(wid, gc, row[c], 2 * c, A2_CELL_HEIGHT * r);
      else
        a2_draw_char_40(wid, gc, row[c], 4 * c, A2_CELL_HEIGHT * r);
    }
  }
}

void a2_draw_gr_buffer(GR_WINDOW_ID wid, GR_GC_ID gc, int dblwidth, int mixed) {
  int n = dblwidth ? 80 : 40;
  int w = dblwidth ? 2 : 4;
  int rows = mixed ? A2_MIXED_FIRST_TEXT_ROW : A2_TEXT_ROWS;
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < n; c++)
      a2_draw_lr(wid, gc, a2_gr_buffer[r * n + c], w * c, A2_CELL_HEIGHT * r, w);
}

void a2_draw_hgr_buffer(GR_WINDOW_ID wid, GR_GC_ID gc, int mixed) {
  int lines = mixed ? A2_HGR_MIXED_LINES : A2_HGR_LINES;
  int y = 0;
  for (int line = 0; line < lines; line++) {
    if (!__hgr_line_shown(line)) continue;
    const unsigned char *src = a2_hgr_buffer + line * A2_HGR_LINE_BYTES;
    // Byte k covers colour pixels 2k and 2k + 1; every 7 bytes gain 2 screen
    // pixels, the second colour pixel of bytes with 2k mod 7 = 5 or 6 doubled.
    for (int k = 0; k < A2_HGR_LINE_BYTES; k++) {
      int p = 2 * k;
      a2_draw_hr(wid, gc, src[k], p + p / 7, y, p % 7 >= 5);
    }
    y++;
  }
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
  // Two font columns make one pixel: both lit white, one lit grey.
  static constexpr GR_COLOR shade[4] = {A2_BLACK, A2_GREY, A2_GREY, A2_WHITE};
  long g = a2_tinyfont_char(ch);
  for (int row = A2_CELL_HEIGHT - 1; row >= 0; row--) {
    int bits = static_cast<int>(g & 15);
    g >>= 4;
    GrSetGCForeground(gc, shade[bits >> 2]);
    GrPoint(wid, gc, x, y + row);
    GrSetGCForeground(gc, shade[bits & 3]);
    GrPoint(wid, gc, x + 1, y + row);
  }
}
