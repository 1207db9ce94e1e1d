// a2video.h - video mode resolution, frame extraction and graphics decoding.
//
// Page codes: 0 page 1 of main RAM, 1 page 2 of main RAM, 2 page 1 of
// auxiliary and main RAM interleaved (80-column text, double resolution).
// Colour indices are low-resolution colour numbers 0-15; a decoded frame is
// 192 lines of 70 bytes, two colour pixels a byte, the left one in the high
// nibble. Buffers belong to the caller.
#pragma once

#include <cstdint>

// Page codes, the page argument of the copies below.
constexpr int A2_PAGE_MAIN1 = 0;  // page 1 of main RAM ($0400, $2000)
constexpr int A2_PAGE_MAIN2 = 1;  // page 2 of main RAM ($0800, $4000)
constexpr int A2_PAGE_AUX = 2;    // page 1 of auxiliary and main RAM, bytes interleaved

// Screen geometry: 24 text rows of 40 cells (80 with auxiliary columns), 192
// scan lines; mixed modes show text rows 20-23 below 160 lines of graphics.
constexpr int A2_SCREEN_TEXT_ROWS = 24;
constexpr int A2_SCREEN_COLS40 = 40;
constexpr int A2_SCREEN_COLS80 = 80;
constexpr int A2_SCREEN_LINES = 192;
constexpr int A2_MIXED_TEXT_ROW = 20;
constexpr int A2_MIXED_GFX_LINES = 160;

// What each big-mode code (a2_video_big_mode) shows: the graphics kind and
// its page, and the text's width (0 none) and page. With both present the
// screen is split: graphics above, a four-row text window below.
enum class A2Gfx : unsigned char { none, lores, dlores, hires, dhires };
struct A2VideoLayout {
    A2Gfx gfx;
    int gfx_page;
    int text_cols;
    int text_page;
};
constexpr int A2_BIG_MODES = 21;
inline constexpr A2VideoLayout A2_VIDEO_LAYOUT[A2_BIG_MODES] = {
    {A2Gfx::none, 0, 40, A2_PAGE_MAIN1},                  // 0  text 40, page 1
    {A2Gfx::none, 0, 40, A2_PAGE_MAIN2},                  // 1  text 40, page 2
    {A2Gfx::none, 0, 80, A2_PAGE_AUX},                    // 2  text 80
    {A2Gfx::lores, A2_PAGE_MAIN1, 40, A2_PAGE_MAIN1},     // 3  mixed lores
    {A2Gfx::lores, A2_PAGE_MAIN2, 40, A2_PAGE_MAIN2},     // 4
    {A2Gfx::lores, A2_PAGE_MAIN1, 80, A2_PAGE_AUX},       // 5  mixed lores, 80-column text
    {A2Gfx::lores, A2_PAGE_MAIN1, 0, 0},                  // 6  full lores
    {A2Gfx::lores, A2_PAGE_MAIN2, 0, 0},                  // 7
    {A2Gfx::lores, A2_PAGE_MAIN1, 40, A2_PAGE_MAIN1},     // 8  annunciator 3 off: as 3
    {A2Gfx::lores, A2_PAGE_MAIN2, 40, A2_PAGE_MAIN2},     // 9  as 4
    {A2Gfx::lores, A2_PAGE_MAIN1, 0, 0},                  // 10 as 6
    {A2Gfx::lores, A2_PAGE_MAIN2, 0, 0},                  // 11 as 7
    {A2Gfx::dlores, A2_PAGE_AUX, 80, A2_PAGE_AUX},        // 12 mixed double lores
    {A2Gfx::dlores, A2_PAGE_AUX, 0, 0},                   // 13 full double lores
    {A2Gfx::hires, A2_PAGE_MAIN1, 40, A2_PAGE_MAIN1},     // 14 mixed hires
    {A2Gfx::hires, A2_PAGE_MAIN2, 40, A2_PAGE_MAIN2},     // 15
    {A2Gfx::hires, A2_PAGE_MAIN1, 80, A2_PAGE_AUX},       // 16 mixed hires, 80-column text
    {A2Gfx::hires, A2_PAGE_MAIN1, 0, 0},                  // 17 full hires
    {A2Gfx::hires, A2_PAGE_MAIN2, 0, 0},                  // 18
    {A2Gfx::dhires, A2_PAGE_AUX, 80, A2_PAGE_AUX},        // 19 mixed double hires
    {A2Gfx::dhires, A2_PAGE_AUX, 0, 0},                   // 20 full double hires
};

// The layout of a big-mode code; an unknown code reads as 40-column text.
constexpr const A2VideoLayout &a2_video_layout(int big_mode) {
    return A2_VIDEO_LAYOUT[(big_mode >= 0 && big_mode < A2_BIG_MODES) ? big_mode : 0];
}
// Split into graphics above and a text window below.
constexpr bool a2_video_layout_mixed(const A2VideoLayout &l) { return l.gfx != A2Gfx::none && l.text_cols != 0; }

// Display switches to codes. No side effects; 80STORE and ALTCHAR take no part.
int a2_video_mode(void);        // main area: 0 text40 1 text80 2 lores 3 double lores
                                // 4 lores with AN3 off 5 hires 6 double hires
int a2_video_page(void);        // page code of the main area
int a2_video_split_mode(void);  // mixed-mode text window: 0 none 1 text40 2 text80
int a2_video_split_page(void);  // page code of the text window
int a2_video_big_mode(void);    // the whole screen, codes 0-20

// Where text row `row` (0-23) and hires line `line` (0-191) of a page start:
// the row's 40 bytes lie there in A2_MAIN, and for page code 2 also in A2_AUX
// (the even columns of the 80). Page code 1 adds the second page's offset;
// any other code reads page 1.
constexpr uint16_t A2_TEXT_PAGE1 = 0x0400, A2_TEXT_PAGE_SIZE = 0x0400;
constexpr uint16_t A2_HIRES_PAGE1 = 0x2000, A2_HIRES_PAGE_SIZE = 0x2000;
constexpr uint16_t a2_text_row_address(int row, int page) {
    return static_cast<uint16_t>(A2_TEXT_PAGE1 + (row % 8) * 128 + (row / 8) * 40 +
                                 (page == A2_PAGE_MAIN2 ? A2_TEXT_PAGE_SIZE : 0));
}
constexpr uint16_t a2_hires_line_address(int line, int page) {
    return static_cast<uint16_t>(A2_HIRES_PAGE1 + (line % 8) * 0x400 + ((line / 8) % 8) * 0x80 + (line / 64) * 40 +
                                 (page == A2_PAGE_MAIN2 ? A2_HIRES_PAGE_SIZE : 0));
}

// Text or lores page in screen order: 24 rows of 40 bytes (960), or for
// page code 2 of 40 auxiliary/main pairs (1920).
void a2_memcpy_text_buffer(unsigned char *buf, int page);
// Hires page in screen order: 192 lines of 40 bytes (7680), or of 40
// auxiliary/main pairs for page code 2 (15360).
void a2_memcpy_hires_buffer(unsigned char *buf, int page);
// Double lores: rotates the colour nibbles of the auxiliary bytes of a
// 1920-byte page-code-2 text buffer, in place.
void a2_decode_dlr_buffer(unsigned char *buf);
// 7680 hires bytes to a 13440-byte frame; the buffers must not overlap.
void a2_decode_hgr_buffer(unsigned char *dbuf, const unsigned char *sbuf);
// The same for `lines` lines of 40 bytes (70 out each): no colour pixel
// spans two lines, so any line decodes on its own.
void a2_decode_hgr_lines(unsigned char *dbuf, const unsigned char *sbuf, int lines);
// 15360 interleaved double hires bytes to a 13440-byte frame; dbuf may equal sbuf.
void a2_decode_dhr_buffer(unsigned char *dbuf, const unsigned char *sbuf);
// The same for `lines` lines of 80 bytes (70 out each); dbuf may equal sbuf,
// or lie below it.
void a2_decode_dhr_lines(unsigned char *dbuf, const unsigned char *sbuf, int lines);

// Colour of a hires dot pair, bp = 2 x left dot + right dot, cg a colour group.
unsigned char a2_video_hgr_pxl(int bp, int cg);
// A pair straddling two bytes of groups cg1 (left) and cg2 (right).
unsigned char a2_video_hgr_wrd_pxl(int bp, int cg1, int cg2);
// The same from the three-bit field left dot, left group, right dot.
unsigned char a2_video_hgr_wrd_pxl2(int bp, int cg2);
unsigned char a2_video_bit_reverse(unsigned char b);

// ---- The video scanner and the floating bus ---------------------------------
//
// The IIe's video circuit reads display memory in every processor cycle, in
// the blanks too: 65 cycles a line, 262 lines a frame. A read of an address
// nothing drives (an empty slot's $C0n0-$C0nF and $Cn00-$CnFF, $C800-$CFFF
// with no card's ROM selected, the I/O addresses no switch answers) finds
// on the data bus the byte the scanner fetched in that cycle; programs read
// it to find where the beam is.
//
// Frame cycle c (0-17029, 0 the start of display line 0, as the vertical
// blank at $C019 counts frames): line = c / 65, p = c % 65.
// - Horizontal counter H: $00 at p = 0, then $40-$7F for p = 1-64. A display
//   line's 40 bytes are fetched at p = 25-64 (H = $58-$7F); p = 0-24 is the
//   horizontal blank.
// - Vertical counter V: $100 + line for lines 0-255 (the display is
//   $100-$1BF), then $0FA-$0FF for lines 256-261. Its bits are VA, VB, VC
//   (0-2), V0, V1, V2 (3-5), V3, V4 (6-7).
// - Address: A0-A2 = H0-H2; A3-A6 = the low four bits of
//   %1101 + H5H4H3 + V4V3V4V3; A7-A9 = V0-V2. Text and low resolution add
//   A10 for page 1 or A11 for page 2; high resolution adds A10-A12 = VA-VC
//   and A13 for page 1 or A14 for page 2. (The IIe does not put the
//   horizontal blank on A12 as the Apple II does.)
// - High-resolution addressing while graphics and HIRES are on, except with
//   MIXED on in the lines where V4 and V2 are both set (the four-row text
//   window, lines 160-191, and the blank's lines $1E0-$1FF and $0FA-$0FF).
//   Page 2 while PAGE2 is on and 80STORE off.
// - The byte is main memory's: in the 80-column and double modes the
//   scanner fetches the auxiliary byte first and the main one last.
// Unverified on a machine here: the blank's A12 and the main byte in the
// 80-column modes; the address formula itself is the scanner's, checked
// against the row tables of every display line.
//
// The address the scanner reads at frame cycle `frame_cycle` (taken modulo
// a frame) in the mode given.
uint16_t a2_video_scan_address(uint32_t frame_cycle, bool hires, bool mixed, bool page2);
// The byte the scanner reads at that cycle with the display switches as
// they stand.
unsigned char a2_video_floating_byte(uint32_t frame_cycle);

// Plain printable ASCII for a screen code under the current ALTCHAR.
char a2_char_strip_fmt(unsigned char ch);
