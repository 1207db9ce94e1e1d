// a2render.cpp - the IIe's screen at full resolution for desktop and
// headless front ends.
//
// Draws: 40- and 80-column text through the 7 x 8 character generator (the
// primary set's flashing codes $40-$7F alternate between inverse and normal
// as the caller asks), low and double low resolution blocks, high and
// double high resolution through the core's decoders at 140 colour pixels a
// line, and the mixed modes (graphics on scan lines 0-159, text rows 20-23
// below). Every colour comes from one of the seven palettes; text is drawn
// in colour 15 on colour 0, so the monochrome palettes tint it too.
//
// Leaves out: NTSC fringing beyond what the decoders give, the colour of
// text in graphics modes, scan-line timing (the frame is taken whole).
//
// Driven once per frame by the front end: a2_render_screen reads the display
// switches through a2_video_big_mode, copies and decodes the page into
// buffers of its own, and writes every pixel of the caller's 560 x 384 RGBA
// buffer. Each of the 192 scan lines is composed once and stored twice.
#include "a2render.h"

#include <cstring>

#include "a2colors.h"
#include "a2font.h"
#include "a2machine.h"
#include "a2vars.h"
#include "a2video.h"

namespace {

constexpr int SCAN_LINES = A2_SCREEN_LINES;
constexpr int MIXED_SPLIT_LINE = A2_MIXED_GFX_LINES;  // first scan line of the text window
constexpr int TEXT_ROWS = A2_SCREEN_TEXT_ROWS;
constexpr int GLYPH_LINES = 8;          // scan lines per text row
constexpr int GLYPH_DOTS = 7;           // dots per character cell
constexpr int COLS40 = A2_SCREEN_COLS40;
constexpr int COLS80 = A2_SCREEN_COLS80;
constexpr int LORES_BLOCK_LINES = 4;    // a low-resolution block is half a cell high
constexpr int FRAME_PIXELS = 140;       // colour pixels a decoded line
constexpr int FRAME_ROW_BYTES = FRAME_PIXELS / 2;
constexpr int FRAME_DOT_WIDTH = A2_RENDER_W / FRAME_PIXELS;  // 4 dots each

constexpr int TEXT80_BYTES = TEXT_ROWS * COLS80;
constexpr int HIRES80_BYTES = SCAN_LINES * COLS80;
constexpr int FRAME_BYTES = SCAN_LINES * FRAME_ROW_BYTES;

constexpr int COLOR_BLACK = 0;
constexpr int COLOR_WHITE = 15;
constexpr unsigned char GLYPH_MASK = 0x7F;  // the seven dots of a glyph row
constexpr unsigned char FLASH_FIRST = 0x40; // primary set: $40-$7F flash
constexpr unsigned char FLASH_END = 0x80;

// About 2 Hz: a quarter second in each phase.
constexpr uint32_t FLASH_HALF_PERIOD = A2_CPU_HZ / 4;

// Frame buffers: the page copies and the decoded colour frame.
unsigned char text_buf[TEXT80_BYTES];
unsigned char gfx_buf[HIRES80_BYTES];
unsigned char frame_buf[FRAME_BYTES];

uint32_t colors[A2_PALETTE_COLORS];  // RGBA pixels of the palette in use
uint32_t line[A2_RENDER_W];          // the scan line being composed

uint32_t rgba_(long rgb) {
    const uint8_t px[4] = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                           static_cast<uint8_t>(rgb), 0xFF};
    uint32_t v;
    std::memcpy(&v, px, sizeof v);
    return v;
}

bool font_empty_() {
    for (const A2_CHARACTER_BITMAP &g : A2_FONT)
        for (unsigned char r : g.row)
            if (r != 0) return false;
    return true;
}

// Scan line y composed in `line` goes to output rows 2y and 2y + 1.
void store_line_(uint8_t *rgba, int y) {
    uint8_t *row = rgba + static_cast<size_t>(y) * 2 * A2_RENDER_W * 4;
    std::memcpy(row, line, sizeof line);
    std::memcpy(row + A2_RENDER_W * 4, line, sizeof line);
}

// One glyph row of a cell, its dots Width pixels wide, bit 6 leftmost.
template <int Width>
inline void glyph_row_(uint32_t *out, unsigned char bits, uint32_t fg, uint32_t bg) {
    for (int d = 0; d < GLYPH_DOTS; d++) {
        const uint32_t c = (bits & (0x40 >> d)) ? fg : bg;
        for (int w = 0; w < Width; w++) *out++ = c;
    }
}

// Text rows first_row-23 from text_buf, Cols cells a row: 40 columns draw
// each dot two pixels wide, 80 columns one.
template <int Cols>
void draw_text_(uint8_t *rgba, int first_row, int flash_on) {
    constexpr int width = A2_RENDER_W / (Cols * GLYPH_DOTS);
    const uint32_t fg = colors[COLOR_WHITE], bg = colors[COLOR_BLACK];
    // The primary set shows $40-$7F as the inverse glyphs; in their normal
    // phase the dots are turned back.
    const bool flashing_set = !A2_ALTCHAR;
    for (int r = first_row; r < TEXT_ROWS; r++) {
        A2_CHARACTER_BITMAP glyphs[Cols];
        unsigned char flip[Cols];
        const unsigned char *cells = text_buf + r * Cols;
        for (int c = 0; c < Cols; c++) {
            glyphs[c] = a2_get_font_char(cells[c]);
            const bool flashes = flashing_set && cells[c] >= FLASH_FIRST && cells[c] < FLASH_END;
            flip[c] = (flashes && !flash_on) ? GLYPH_MASK : 0;
        }
        for (int g = 0; g < GLYPH_LINES; g++) {
            uint32_t *out = line;
            for (int c = 0; c < Cols; c++) {
                glyph_row_<width>(out, glyphs[c].row[g] ^ flip[c], fg, bg);
                out += GLYPH_DOTS * width;
            }
            store_line_(rgba, r * GLYPH_LINES + g);
        }
    }
}

// Low-resolution blocks on scan lines 0 to end_line - 1: in each cell byte
// the low nibble is the upper block and the high nibble the lower one.
void draw_lores_(uint8_t *rgba, int cols, int end_line) {
    const int width = A2_RENDER_W / cols;  // 14 dots a cell, 7 in double low resolution
    for (int y = 0; y < end_line; y++) {
        const unsigned char *cells = text_buf + (y / GLYPH_LINES) * cols;
        const int shift = ((y % GLYPH_LINES) < LORES_BLOCK_LINES) ? 0 : 4;
        uint32_t *out = line;
        for (int c = 0; c < cols; c++) {
            const uint32_t px = colors[(cells[c] >> shift) & 0x0F];
            for (int w = 0; w < width; w++) *out++ = px;
        }
        store_line_(rgba, y);
    }
}

// A decoded frame: 140 colour pixels a line, the left one in the high nibble.
void draw_frame_(uint8_t *rgba, int end_line) {
    for (int y = 0; y < end_line; y++) {
        const unsigned char *src = frame_buf + y * FRAME_ROW_BYTES;
        uint32_t *out = line;
        for (int b = 0; b < FRAME_ROW_BYTES; b++) {
            const uint32_t left = colors[src[b] >> 4], right = colors[src[b] & 0x0F];
            for (int w = 0; w < FRAME_DOT_WIDTH; w++) *out++ = left;
            for (int w = 0; w < FRAME_DOT_WIDTH; w++) *out++ = right;
        }
        store_line_(rgba, y);
    }
}

} // namespace

void a2_render_color(int palette, int index, uint8_t out[4]) {
    if (palette < 0 || palette >= A2_PALETTE_COUNT) palette = 0;
    const uint32_t v = rgba_(a2_color_palette[palette][index & 0x0F]);
    std::memcpy(out, &v, sizeof v);
}

void a2_render_screen(uint8_t *rgba, int palette, int flash_on) {
    static bool font_checked = false;
    if (!font_checked) {
        if (font_empty_()) a2_load_default_font();
        font_checked = true;
    }
    if (palette < 0 || palette >= A2_PALETTE_COUNT) palette = 0;
    for (int i = 0; i < A2_PALETTE_COLORS; i++) colors[i] = rgba_(a2_color_palette[palette][i]);

    const A2VideoLayout &l = a2_video_layout(a2_video_big_mode());
    const bool mixed = a2_video_layout_mixed(l);
    const int gfx_end = mixed ? MIXED_SPLIT_LINE : SCAN_LINES;

    switch (l.gfx) {
    case A2Gfx::none:
        break;
    case A2Gfx::lores:
        a2_memcpy_text_buffer(text_buf, l.gfx_page);
        draw_lores_(rgba, COLS40, gfx_end);
        break;
    case A2Gfx::dlores:
        a2_memcpy_text_buffer(text_buf, l.gfx_page);
        a2_decode_dlr_buffer(text_buf);
        draw_lores_(rgba, COLS80, gfx_end);
        break;
    case A2Gfx::hires:
        a2_memcpy_hires_buffer(gfx_buf, l.gfx_page);
        a2_decode_hgr_buffer(frame_buf, gfx_buf);
        draw_frame_(rgba, gfx_end);
        break;
    case A2Gfx::dhires:
        a2_memcpy_hires_buffer(gfx_buf, l.gfx_page);
        a2_decode_dhr_buffer(frame_buf, gfx_buf);
        draw_frame_(rgba, gfx_end);
        break;
    }
    if (l.text_cols != 0) {
        a2_memcpy_text_buffer(text_buf, l.text_page);
        const int first_row = mixed ? MIXED_SPLIT_LINE / GLYPH_LINES : 0;
        if (l.text_cols == COLS80) draw_text_<COLS80>(rgba, first_row, flash_on);
        else draw_text_<COLS40>(rgba, first_row, flash_on);
    }
}

int a2_render_flash_phase(int32_t clock) {
    return static_cast<int>((static_cast<uint32_t>(clock) / FLASH_HALF_PERIOD) & 1);
}
