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
// Frames are composed from emulated memory into rows of a2_band, handed to
// the off-screen pixmap with GrArea and copied to the window in one
// operation, so no half-drawn frame shows. A screen row (a text row, or a
// kept hires line) is decoded straight from the page into its 160 pixels:
// no 280-wide decode and no intermediate buffer.
//
// Timed frames (a2_do_frame) redraw only what changed. Each screen row
// keeps the page bytes it was last drawn from; a row whose bytes are the
// same, in the same mode, palette and character set, is already right in
// the pixmap and is skipped, and only the rows that did change are copied
// to the window. The pixmap is cleared only when the mode changes and the
// keyboard strip redrawn only when the selection or the character set
// moved on. a2_do_draw and a2_draw_video draw everything.
//
// The buffer functions (a2_draw_text_buffer and the rest) draw the caller's
// buffers of the video unit's layout, pixel for pixel what the single-cell
// functions (a2_draw_char_40, a2_draw_lr, a2_draw_hr and the rest) draw
// cell by cell; the keyboard strip uses a2_draw_char_40.
// Flashing text does not flash: with the primary character set the codes
// $40-$7F draw as the steady inverse glyphs.
//
// 80-column text is zoomed unless the menu says otherwise: 40 of the 80
// columns, each at the 40-column cell size, the window moved in steps to
// keep the cursor in sight.
#include "video.h"

#include <algorithm>
#include <cstdint>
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

constexpr int A2_ROW = A2_LCD_WIDTH;   // pixels from one row of a2_band to the next
constexpr int A2_TEXT_ROWS = A2_SCREEN_TEXT_ROWS;
constexpr int A2_MIXED_FIRST_TEXT_ROW = A2_MIXED_TEXT_ROW;
constexpr int A2_CELL_HEIGHT = 5;
constexpr int A2_HGR_LINES = A2_SCREEN_LINES;
constexpr int A2_HGR_MIXED_LINES = A2_MIXED_GFX_LINES;
constexpr int A2_HGR_LINE_BYTES = 70;   // decoded: two colour pixels a byte
constexpr int A2_COLS = A2_SCREEN_COLS40;   // bytes of a row in one bank

// Source lines kept to fit 192 lines into 120 rows: 0, 2, 4, 5 and 7 of each
// 8 (1, 3 and 6 are dropped), one screen row each.
constexpr int A2_KEPT_PER_BLOCK = 5;
constexpr int A2_KEPT_LINE[A2_KEPT_PER_BLOCK] = {0, 2, 4, 5, 7};
constexpr bool hgr_line_shown_(int line) {
  int m = line & 7;
  return m != 1 && m != 3 && m != 6;
}
static_assert(A2_HGR_LINES / 8 * A2_KEPT_PER_BLOCK == A2_SCREEN_HEIGHT, "kept lines fill the screen");
constexpr bool kept_lines_agree_() {
  for (int line = 0, k = 0; line < 8; line++) {
    const bool listed = k < A2_KEPT_PER_BLOCK && A2_KEPT_LINE[k] == line;
    if (listed != hgr_line_shown_(line)) return false;
    k += listed ? 1 : 0;
  }
  return true;
}
static_assert(kept_lines_agree_(), "the kept lines are the shown ones");

// Where decoded byte k of a line lands: colour pixels 2k and 2k + 1 at
// x = 2k + 2k div 7, the second doubled when 2k mod 7 is 5 or 6, so every
// 7 bytes (14 colour pixels) fill 16 screen pixels.
struct hgr_place {
  int x[A2_HGR_LINE_BYTES];
  bool stretch[A2_HGR_LINE_BYTES];
};
constexpr hgr_place hgr_places_() {
  hgr_place t{};
  for (int k = 0; k < A2_HGR_LINE_BYTES; k++) {
    t.x[k] = 2 * k + 2 * k / 7;
    t.stretch[k] = 2 * k % 7 >= 5;
  }
  return t;
}
constexpr hgr_place A2_HGR_PLACE = hgr_places_();
static_assert(A2_HGR_PLACE.x[69] == 157 && A2_HGR_PLACE.stretch[69], "the last byte ends at 159");
constexpr bool hgr_groups_of_seven_() {
  constexpr int x[7] = {0, 2, 4, 6, 9, 11, 13};
  for (int k = 0; k < A2_HGR_LINE_BYTES; k++)
    if (A2_HGR_PLACE.x[k] != 16 * (k / 7) + x[k % 7] ||
        A2_HGR_PLACE.stretch[k] != (k % 7 == 3 || k % 7 == 6))
      return false;
  return true;
}
static_assert(hgr_groups_of_seven_(), "the drawing loops' groups of 14 colour pixels");

// One row of a glyph as pixels: 40 columns take the four bits as they are
// (8 leftmost); 80 columns pair them, both lit white, one lit grey.
struct glyph_row {
  GR_COLOR px[4];
};
struct glyph_half {
  GR_COLOR px[2];
};
constexpr GR_COLOR A2_SHADE[4] = {A2_BLACK, A2_GREY, A2_GREY, A2_WHITE};
struct glyph_tables {
  glyph_row row[16];
  glyph_half half[16];
};
constexpr glyph_tables glyph_tables_() {
  glyph_tables t{};
  for (int bits = 0; bits < 16; bits++) {
    for (int col = 0; col < 4; col++) t.row[bits].px[col] = (bits & (8 >> col)) ? A2_WHITE : A2_BLACK;
    t.half[bits].px[0] = A2_SHADE[bits >> 2];
    t.half[bits].px[1] = A2_SHADE[bits & 3];
  }
  return t;
}
constexpr glyph_tables A2_GLYPH = glyph_tables_();

// Every glyph of the font as its pixels, top row first: a text cell is
// then five row copies, with no bits to pick apart.
struct glyph_pixels {
  GR_COLOR cell40[256][A2_CELL_HEIGHT][4];
  GR_COLOR cell80[256][A2_CELL_HEIGHT][2];
};
constexpr glyph_pixels glyph_pixels_() {
  glyph_pixels t{};
  for (int i = 0; i < 256; i++)
    for (int row = 0; row < A2_CELL_HEIGHT; row++) {
      const int bits = static_cast<int>(a2_tinyfont_bitmaps[i] >> (4 * (A2_CELL_HEIGHT - 1 - row))) & 15;
      for (int col = 0; col < 4; col++) t.cell40[i][row][col] = A2_GLYPH.row[bits].px[col];
      for (int col = 0; col < 2; col++) t.cell80[i][row][col] = A2_GLYPH.half[bits].px[col];
    }
  return t;
}
constexpr glyph_pixels A2_GLYPH_PIXELS = glyph_pixels_();

// Rows of the screen area are composed here, at their own y, and handed to
// the drawable in one GrArea a run: a frame is some 20000 pixels, and one
// Nano-X call for each (with a foreground change for each) would cost more
// than emulating the 17030 cycles between frames.
GR_COLOR a2_band[A2_SCREEN_HEIGHT * A2_ROW];

// Colours of the selected palette in the forms the row decoders index,
// rebuilt when the palette changes.
struct colour_tables {
  GR_COLOR lores[16];        // by colour number
  GR_COLOR rotated[16];      // by an auxiliary nibble (double lores, a double hires run):
                             // the colour number rotated right a bit
  // By hires byte, four pixels each (so a row is one 16-byte copy): the
  // pairs of dots 0-5 in its colour group as p0 p1 p2 p2, the same with the
  // first widened (p0 p0 p1 p2), and the pairs of dots 1-6 (p0 p1 p2 p2).
  GR_COLOR hgr_left[256][4];
  GR_COLOR hgr_left_wide[256][4];
  GR_COLOR hgr_right[256][4];
  GR_COLOR hgr_across[16];     // dot 6 | its group << 1 | next byte's dot 0 << 2 | next group << 3
  GR_COLOR dhr_runs[256][2];   // two double hires runs, the left one in the low nibble
};
colour_tables a2_colours;
int a2_colours_palette = -1;

const colour_tables &colours_(void) {
  if (a2_colours_palette == a2_selected_palette) return a2_colours;
  colour_tables &t = a2_colours;
  for (int i = 0; i < 16; i++) {
    t.lores[i] = a2_get_color(i);
    t.rotated[i] = a2_get_color(((i << 1) & 0x0E) | (i >> 3));
  }
  auto dot = [](int b, int n) { return (b >> n) & 1; };
  for (int b = 0; b < 256; b++) {
    GR_COLOR left[3], right[3];
    for (int p = 0; p < 3; p++) {
      left[p] = t.lores[a2_video_hgr_pxl(2 * dot(b, 2 * p) + dot(b, 2 * p + 1), b >> 7)];
      right[p] = t.lores[a2_video_hgr_pxl(2 * dot(b, 2 * p + 1) + dot(b, 2 * p + 2), b >> 7)];
    }
    const GR_COLOR l[4] = {left[0], left[1], left[2], left[2]};
    const GR_COLOR w[4] = {left[0], left[0], left[1], left[2]};
    const GR_COLOR r[4] = {right[0], right[1], right[2], right[2]};
    std::memcpy(t.hgr_left[b], l, sizeof l);
    std::memcpy(t.hgr_left_wide[b], w, sizeof w);
    std::memcpy(t.hgr_right[b], r, sizeof r);
  }
  for (int i = 0; i < 256; i++) {
    t.dhr_runs[i][0] = t.rotated[i & 0x0F];
    t.dhr_runs[i][1] = t.rotated[i >> 4];
  }
  for (int i = 0; i < 16; i++)
    t.hgr_across[i] = t.lores[a2_video_hgr_wrd_pxl(2 * dot(i, 0) + dot(i, 2), dot(i, 1), dot(i, 3))];
  a2_colours_palette = a2_selected_palette;
  return t;
}

// Table pixels to the band, four or two words. GR_COLOR pointers are word
// aligned; said so, the copy is one vector move on a desktop and a
// load-multiple and store-multiple on a 32-bit ARM (a memcpy of unknown
// alignment would be a library call there).
#if defined(__GNUC__)
#define A2_WORDS(p) static_cast<GR_COLOR *>(__builtin_assume_aligned(p, alignof(GR_COLOR)))
#define A2_CWORDS(p) static_cast<const GR_COLOR *>(__builtin_assume_aligned(p, alignof(GR_COLOR)))
#else
#define A2_WORDS(p) (p)
#define A2_CWORDS(p) (p)
#endif
inline void put4_(GR_COLOR *out, const GR_COLOR *p) { std::memcpy(A2_WORDS(out), A2_CWORDS(p), 4 * sizeof(GR_COLOR)); }
inline void put2_(GR_COLOR *out, const GR_COLOR *p) { std::memcpy(A2_WORDS(out), A2_CWORDS(p), 2 * sizeof(GR_COLOR)); }
#undef A2_WORDS
#undef A2_CWORDS

// The font entry of a screen code (a2_tinyfont_char): `low` is $FF with
// the alternate character set, $3F with the primary.
inline unsigned glyph_(unsigned char ch, unsigned low) { return ch >= 0x80 ? ch : ch & low; }
inline unsigned glyph_low_(void) { return A2_ALTCHAR ? 0xFF : 0x3F; }

// One text row of 40 cells into five rows of pixels from out.
void text40_row_(GR_COLOR *out, const unsigned char *codes) {
  const unsigned low = glyph_low_();
  for (int c = 0; c < A2_COLS; c++, out += 4) {
    const GR_COLOR(&g)[A2_CELL_HEIGHT][4] = A2_GLYPH_PIXELS.cell40[glyph_(codes[c], low)];
    for (int row = 0; row < A2_CELL_HEIGHT; row++) put4_(out + row * A2_ROW, g[row]);
  }
}

// 40 of the 80 cells from column `left` at the 40-column size: column 2c
// is aux[c], 2c + 1 main[c].
void text80_zoom_row_(GR_COLOR *out, const unsigned char *aux, const unsigned char *main, int left) {
  unsigned char codes[A2_COLS];
  for (int c = 0; c < A2_COLS; c++) {
    const int col = left + c;
    codes[c] = (col & 1) ? main[col >> 1] : aux[col >> 1];
  }
  text40_row_(out, codes);
}

// 80 cells: column 2c from aux[c], 2c + 1 from main[c].
void text80_row_(GR_COLOR *out, const unsigned char *aux, const unsigned char *main) {
  const unsigned low = glyph_low_();
  for (int c = 0; c < A2_COLS; c++, out += 4) {
    const GR_COLOR(&a)[A2_CELL_HEIGHT][2] = A2_GLYPH_PIXELS.cell80[glyph_(aux[c], low)];
    const GR_COLOR(&m)[A2_CELL_HEIGHT][2] = A2_GLYPH_PIXELS.cell80[glyph_(main[c], low)];
    for (int row = 0; row < A2_CELL_HEIGHT; row++) {
      put2_(out + row * A2_ROW, a[row]);
      put2_(out + row * A2_ROW + 2, m[row]);
    }
  }
}

// A lores row's five pixel rows: the upper block's row composed and copied
// twice, the lower block's once.
void lores_fill_(GR_COLOR *out) {
  std::memcpy(out + A2_ROW, out, A2_ROW * sizeof(GR_COLOR));
  std::memcpy(out + 2 * A2_ROW, out, A2_ROW * sizeof(GR_COLOR));
  std::memcpy(out + 4 * A2_ROW, out + 3 * A2_ROW, A2_ROW * sizeof(GR_COLOR));
}

// 40 bytes, blocks four pixels wide: the low nibble above, the high below.
void lores40_row_(GR_COLOR *out, const unsigned char *src, const GR_COLOR *colour) {
  GR_COLOR *top = out, *bottom = out + 3 * A2_ROW;
  for (int c = 0; c < A2_COLS; c++, top += 4, bottom += 4) {
    const GR_COLOR t = colour[src[c] & 0x0F], b = colour[src[c] >> 4];
    top[0] = top[1] = top[2] = top[3] = t;
    bottom[0] = bottom[1] = bottom[2] = bottom[3] = b;
  }
  lores_fill_(out);
}

// 80 bytes, blocks two pixels wide, aux[c] then main[c].
void lores80_row_(GR_COLOR *out, const unsigned char *aux, const unsigned char *main,
                   const GR_COLOR *aux_colour, const GR_COLOR *main_colour) {
  GR_COLOR *top = out, *bottom = out + 3 * A2_ROW;
  for (int c = 0; c < A2_COLS; c++, top += 4, bottom += 4) {
    top[0] = top[1] = aux_colour[aux[c] & 0x0F];
    bottom[0] = bottom[1] = aux_colour[aux[c] >> 4];
    top[2] = top[3] = main_colour[main[c] & 0x0F];
    bottom[2] = bottom[3] = main_colour[main[c] >> 4];
  }
  lores_fill_(out);
}

// A hires line's 40 bytes into 160 pixels. Four bytes (28 dots) are 14
// colour pixels and 16 screen pixels: the pairs inside bytes from the
// tables, the two pairs across a byte boundary (dots 6 and 0) from their
// own, colour pixels 7 and 13 doubled. Each byte's four table pixels are
// stored whole, left to right, the extra one overwritten by the next store.
void hgr_line_(GR_COLOR *out, const unsigned char *src, const colour_tables &t) {
  for (int c = 0; c < A2_COLS; c += 4, src += 4, out += 16) {
    const unsigned b0 = src[0], b1 = src[1], b2 = src[2], b3 = src[3];
    put4_(out, t.hgr_left[b0]);           // 0-2
    out[3] = t.hgr_across[(b0 >> 6) | (b1 & 1) << 2 | (b1 >> 4 & 8)];
    put4_(out + 4, t.hgr_right[b1]);      // 4-6
    put4_(out + 7, t.hgr_left_wide[b2]);  // 7, 7, 8, 9
    out[11] = t.hgr_across[(b2 >> 6) | (b3 & 1) << 2 | (b3 >> 4 & 8)];
    put4_(out + 12, t.hgr_right[b3]);     // 11, 12, 13, 13
  }
}

// A double hires line, bytes aux[c] and main[c] alternating: each 28 dots
// (four bytes) are seven runs of four, one colour pixel each, taken two
// runs to a lookup; colour pixels 7 and 13 doubled.
void dhr_line_(GR_COLOR *out, const unsigned char *aux, const unsigned char *main,
                const colour_tables &t) {
  for (int c = 0; c < A2_COLS; c += 4, out += 16) {
    const uint32_t q = uint32_t(aux[c] & 0x7F) | uint32_t(main[c] & 0x7F) << 7 |
                       uint32_t(aux[c + 1] & 0x7F) << 14 | uint32_t(main[c + 1] & 0x7F) << 21;
    const uint32_t r = uint32_t(aux[c + 2] & 0x7F) | uint32_t(main[c + 2] & 0x7F) << 7 |
                       uint32_t(aux[c + 3] & 0x7F) << 14 | uint32_t(main[c + 3] & 0x7F) << 21;
    put2_(out, t.dhr_runs[q & 0xFF]);
    put2_(out + 2, t.dhr_runs[q >> 8 & 0xFF]);
    put2_(out + 4, t.dhr_runs[q >> 16 & 0xFF]);
    out[6] = t.rotated[q >> 24];
    out[7] = out[8] = t.rotated[r & 0x0F];
    put2_(out + 9, t.dhr_runs[r >> 4 & 0xFF]);
    put2_(out + 11, t.dhr_runs[r >> 12 & 0xFF]);
    put2_(out + 13, t.dhr_runs[r >> 20]);
    out[15] = out[14];
  }
}

// Finished rows of a2_band go to the drawable a run of neighbours at a
// time; lo and hi bound every row sent (and any other row marked).
struct band_out {
  GR_WINDOW_ID wid;
  GR_GC_ID gc;
  int start = -1, end = -1;   // the run still open
  int lo = A2_LCD_HEIGHT, hi = 0;
  void mark(int y0, int y1) {
    lo = std::min(lo, y0);
    hi = std::max(hi, y1);
  }
  void add(int y, int rows) {
    if (start >= 0 && y != end) flush();
    if (start < 0) start = y;
    end = y + rows;
  }
  void flush() {
    if (start < 0) return;
    GrArea(wid, gc, 0, start, A2_LCD_WIDTH, end - start, a2_band + start * A2_ROW, MWPF_RGB);
    mark(start, end);
    start = end = -1;
  }
};

// The page bytes each screen row was last drawn from, aux then main for
// the 80-wide modes, and what the rows were drawn for (mode and palette,
// mode and character set; -1: nothing known).
constexpr int A2_SOURCE_ROW = 2 * A2_COLS;
struct frame_cache {
  int gfx_key = -1, text_key = -1;
  unsigned char gfx[A2_SCREEN_HEIGHT][A2_SOURCE_ROW];   // a lores row, or a kept hires line
  unsigned char text[A2_TEXT_ROWS][A2_SOURCE_ROW];
};
frame_cache a2_cache;

// Whether a row's bytes differ from those kept (or `all`); keeps the new.
bool changed_(unsigned char *kept, const unsigned char *src, bool all) {
  if (!all && std::memcmp(kept, src, A2_COLS) == 0) return false;
  std::memcpy(kept, src, A2_COLS);
  return true;
}
bool changed80_(unsigned char *kept, uint16_t addr, bool all) {
  const bool aux = changed_(kept, A2_AUX + addr, all);
  return changed_(kept + A2_COLS, A2_MAIN + addr, all) || aux;
}

// The cursor's column of the 80, counted from the window's left edge
// (WNDLFT). The 80-column firmware keeps it in slot 3's screen hole OURCH
// (main page), as the IIe's does, where CH may be left behind; OLDCH holds
// the column it last left, so a program's store shows as OURCH or CH no
// longer OLDCH, and OURCH wins as the firmware's output has it. Holes that
// hold no column (0-79) mean no 80-column firmware: CH alone.
constexpr uint16_t A2_ZP_WNDLFT = 0x20, A2_ZP_CH = 0x24;
constexpr uint16_t A2_OLDCH = 0x047B, A2_OURCH = 0x057B;
int cursor_column_(void) {
  const unsigned char *zp = A2_AUXZP ? A2_AUX : A2_MAIN;
  const int ch = zp[A2_ZP_CH], ourch = A2_MAIN[A2_OURCH], oldch = A2_MAIN[A2_OLDCH];
  int col = ch;
  if (ourch < A2_SCREEN_COLS80 && oldch < A2_SCREEN_COLS80 && (ourch != oldch || ch == oldch)) col = ourch;
  return col + zp[A2_ZP_WNDLFT];
}

// The layout table of the video unit says what to draw; graphics go first,
// so that a mixed mode's text window covers their bottom rows. Rows whose
// bytes are unchanged since they were drawn for the same key are skipped
// unless `all`.
void compose_(band_out &out, int code, bool all) {
  const A2VideoLayout &l = a2_video_layout(code);
  const bool mixed = a2_video_layout_mixed(l);
  if (l.gfx != A2Gfx::none) {
    const colour_tables &t = colours_();
    const int key = code | a2_selected_palette << 8;
    const bool redo = all || key != a2_cache.gfx_key;
    a2_cache.gfx_key = key;
    if (l.gfx == A2Gfx::lores || l.gfx == A2Gfx::dlores) {
      const int rows = mixed ? A2_MIXED_FIRST_TEXT_ROW : A2_TEXT_ROWS;
      for (int r = 0; r < rows; r++) {
        const uint16_t addr = a2_text_row_address(r, l.gfx_page);
        unsigned char *k = a2_cache.gfx[r];
        GR_COLOR *px = a2_band + r * A2_CELL_HEIGHT * A2_ROW;
        if (l.gfx == A2Gfx::dlores) {
          if (!changed80_(k, addr, redo)) continue;
          lores80_row_(px, k, k + A2_COLS, t.rotated, t.lores);
        } else {
          if (!changed_(k, A2_MAIN + addr, redo)) continue;
          lores40_row_(px, k, t.lores);
        }
        out.add(r * A2_CELL_HEIGHT, A2_CELL_HEIGHT);
      }
    } else {
      const int blocks = (mixed ? A2_HGR_MIXED_LINES : A2_HGR_LINES) / 8;
      for (int b = 0; b < blocks; b++)
        for (int i = 0; i < A2_KEPT_PER_BLOCK; i++) {
          const int y = b * A2_KEPT_PER_BLOCK + i;
          const uint16_t addr = a2_hires_line_address(8 * b + A2_KEPT_LINE[i], l.gfx_page);
          unsigned char *k = a2_cache.gfx[y];
          if (l.gfx == A2Gfx::dhires) {
            if (!changed80_(k, addr, redo)) continue;
            dhr_line_(a2_band + y * A2_ROW, k, k + A2_COLS, t);
          } else {
            if (!changed_(k, A2_MAIN + addr, redo)) continue;
            hgr_line_(a2_band + y * A2_ROW, k, t);
          }
          out.add(y, 1);
        }
    }
  }
  if (l.text_cols != 0) {
    const bool wide = l.text_cols == A2_SCREEN_COLS80;
    const bool zoom = wide && a2_zoom == A2_ZOOM_AUTO;
    if (zoom) a2_zoom_follow(cursor_column_());
    const int key = code | (A2_ALTCHAR ? 0x100 : 0) | (zoom ? (0x200 | a2_zoom_left << 10) : 0);
    const bool redo = all || key != a2_cache.text_key;
    a2_cache.text_key = key;
    for (int r = mixed ? A2_MIXED_FIRST_TEXT_ROW : 0; r < A2_TEXT_ROWS; r++) {
      const uint16_t addr = a2_text_row_address(r, l.text_page);
      unsigned char *k = a2_cache.text[r];
      GR_COLOR *px = a2_band + r * A2_CELL_HEIGHT * A2_ROW;
      if (wide) {
        if (!changed80_(k, addr, redo)) continue;
        if (zoom) text80_zoom_row_(px, k, k + A2_COLS, a2_zoom_left);
        else text80_row_(px, k, k + A2_COLS);
      } else {
        if (!changed_(k, A2_MAIN + addr, redo)) continue;
        text40_row_(px, k);
      }
      out.add(r * A2_CELL_HEIGHT, A2_CELL_HEIGHT);
    }
  }
  out.flush();
}

// What the pixmap holds from the last frame: the layout (mode and strip
// orientation) it was cleared for and what its keyboard strip shows (-1:
// unknown, draw everything).
int a2_frame_mode = -1;
int a2_strip_drawn = -1;

int frame_layout_(int code) { return code | (a2_keyboard_orientation ? 0x100 : 0); }

int strip_state_(void) {
  // Both serials only grow, so their sum changes whenever either does.
  return a2_keyboard_pos | (A2_ALTCHAR ? 0x100 : 0) | (a2_keyboard_orientation ? 0x200 : 0) |
         static_cast<int>(((a2_message_serial + a2_keyboard_serial) & 0xFFFFF) << 10);
}

// Every mode paints all of the screen area: only the rows below it need
// clearing for a whole frame.
void clear_(GR_WINDOW_ID wid, GR_GC_ID gc) {
  GrSetGCForeground(gc, A2_BLACK);
  GrFillRect(wid, gc, 0, A2_SCREEN_HEIGHT, A2_LCD_WIDTH, A2_LCD_HEIGHT - A2_SCREEN_HEIGHT);
}

// The pixmap's rows lo to hi - 1 to the window. A frame in which nothing
// changed still sends its first row, so that every frame reaches the window.
void show_(int lo, int hi) {
  if (hi <= lo) lo = 0, hi = 1;
  GrCopyArea(a2_wid, a2_gc, 0, lo, A2_LCD_WIDTH, hi - lo, a2_bufwid, 0, lo, GR_MODE_COPY);
}

// An interleaved 80-wide buffer row (aux, main, aux, ...) as its two banks,
// aux in bank[0..39], main in bank[40..79], as the row drawers take them.
void split_banks_(const unsigned char *row, unsigned char *bank) {
  for (int c = 0; c < A2_COLS; c++) {
    bank[c] = row[2 * c];
    bank[A2_COLS + c] = row[2 * c + 1];
  }
}

}  // namespace

const char *const a2_zoom_names[A2_ZOOM_CHOICES] = {"ZOOMED, FOLLOWS CURSOR", "WHOLE WIDTH"};
int a2_zoom;
int a2_zoom_left;

int a2_zoom_follow(int cursor) {
  constexpr int margin = 4;     // columns kept in sight past the cursor
  constexpr int shown = A2_COLS;
  constexpr int last_left = A2_SCREEN_COLS80 - shown;
  if (cursor < 0) cursor = 0;
  if (cursor >= A2_SCREEN_COLS80) cursor = A2_SCREEN_COLS80 - 1;
  if (cursor < a2_zoom_left + margin) a2_zoom_left = cursor - (shown - 2 * margin);
  else if (cursor >= a2_zoom_left + shown - margin) a2_zoom_left = cursor - 2 * margin;
  if (a2_zoom_left < 0) a2_zoom_left = 0;
  if (a2_zoom_left > last_left) a2_zoom_left = last_left;
  return a2_zoom_left;
}

void a2_do_draw(void) {
  a2_draw_video(a2_bufwid, a2_gc);
  a2_draw_keyboard(a2_bufwid, a2_gc);
  a2_strip_drawn = strip_state_();
  GrCopyArea(a2_wid, a2_gc, 0, 0, A2_LCD_WIDTH, A2_LCD_HEIGHT, a2_bufwid, 0, 0, GR_MODE_COPY);
}

void a2_do_frame(void) {
  const int code = a2_video_big_mode();
  band_out out{a2_bufwid, a2_gc};
  bool all = false;
  if (frame_layout_(code) != a2_frame_mode) {
    clear_(a2_bufwid, a2_gc);
    a2_frame_mode = frame_layout_(code);
    a2_strip_drawn = -1;
    out.mark(0, A2_LCD_HEIGHT);
    all = true;
  }
  compose_(out, code, all);
  // The column strip lies over the screen's rows: drawn every frame.
  const int strip = strip_state_();
  if (strip != a2_strip_drawn || a2_keyboard_orientation) {
    a2_draw_keyboard(a2_bufwid, a2_gc);
    a2_strip_drawn = strip;
    out.mark(a2_keyboard_orientation ? 0 : A2_KEYBOARD_Y, A2_LCD_HEIGHT);
  }
  show_(out.lo, out.hi);
}

void a2_frame_invalidate(void) {
  a2_frame_mode = -1;
  a2_strip_drawn = -1;
  a2_cache.gfx_key = a2_cache.text_key = -1;
}

void a2_draw_video(GR_WINDOW_ID wid, GR_GC_ID gc) {
  const int code = a2_video_big_mode();
  clear_(wid, gc);
  band_out out{wid, gc};
  compose_(out, code, true);
  // Drawn into the pixmap, the rows' bytes are what it holds.
  if (wid == a2_bufwid) {
    a2_frame_mode = frame_layout_(code);
    a2_strip_drawn = -1;
  } else {
    a2_frame_invalidate();
  }
}

// The buffer functions draw into a2_band as well and may draw into the
// pixmap: the next timed frame starts afresh.

void a2_draw_text_buffer(GR_WINDOW_ID wid, GR_GC_ID gc, int dblwidth, int mixed) {
  a2_frame_invalidate();
  const int first = mixed ? A2_MIXED_FIRST_TEXT_ROW : 0;
  for (int r = first; r < A2_TEXT_ROWS; r++) {
    GR_COLOR *px = a2_band + r * A2_CELL_HEIGHT * A2_ROW;
    if (dblwidth) {
      // Interleaved aux, main: split into the two banks the row takes.
      unsigned char bank[A2_SOURCE_ROW];
      split_banks_(a2_text_buffer + r * A2_SOURCE_ROW, bank);
      text80_row_(px, bank, bank + A2_COLS);
    } else {
      text40_row_(px, a2_text_buffer + r * A2_COLS);
    }
  }
  band_out out{wid, gc};
  out.add(first * A2_CELL_HEIGHT, (A2_TEXT_ROWS - first) * A2_CELL_HEIGHT);
  out.flush();
}

void a2_draw_gr_buffer(GR_WINDOW_ID wid, GR_GC_ID gc, int dblwidth, int mixed) {
  a2_frame_invalidate();
  const colour_tables &t = colours_();
  const int rows = mixed ? A2_MIXED_FIRST_TEXT_ROW : A2_TEXT_ROWS;
  for (int r = 0; r < rows; r++) {
    GR_COLOR *px = a2_band + r * A2_CELL_HEIGHT * A2_ROW;
    if (dblwidth) {
      // The buffer's aux bytes are decoded already: one colour table.
      unsigned char bank[A2_SOURCE_ROW];
      split_banks_(a2_gr_buffer + r * A2_SOURCE_ROW, bank);
      lores80_row_(px, bank, bank + A2_COLS, t.lores, t.lores);
    } else {
      lores40_row_(px, a2_gr_buffer + r * A2_COLS, t.lores);
    }
  }
  band_out out{wid, gc};
  out.add(0, rows * A2_CELL_HEIGHT);
  out.flush();
}

void a2_draw_hgr_buffer(GR_WINDOW_ID wid, GR_GC_ID gc, int mixed) {
  a2_frame_invalidate();
  const int lines = mixed ? A2_HGR_MIXED_LINES : A2_HGR_LINES;
  const GR_COLOR *colour = colours_().lores;
  int y = 0;
  for (int line = 0; line < lines; line++) {
    if (!hgr_line_shown_(line)) continue;
    const unsigned char *src = a2_hgr_buffer + line * A2_HGR_LINE_BYTES;
    GR_COLOR *out = a2_band + y * A2_ROW;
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
  band_out out{wid, gc};
  if (y > 0) out.add(0, y);
  out.flush();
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
  // The cell's 20 pixels in one GrArea, not one Nano-X call each: the
  // keyboard strip is 40 of these. The foreground is left as a pixel-by-
  // pixel drawing would leave it, at the top row's last pixel.
  GR_COLOR cell[A2_CELL_HEIGHT][4];
  std::memcpy(cell, A2_GLYPH_PIXELS.cell40[glyph_(ch, glyph_low_())], sizeof cell);
  GrArea(wid, gc, x, y, 4, A2_CELL_HEIGHT, cell, MWPF_RGB);
  GrSetGCForeground(gc, cell[0][3]);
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
