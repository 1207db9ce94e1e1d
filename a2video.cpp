// a2video.cpp - the IIe's display as a front end needs it.
//
// Emulates: the resolution of the display soft switches (TEXT, MIXED, HIRES,
// PAGE2, 80COL video and annunciator 3) into mode and page codes; the copy
// of the displayed text, low-resolution and high-resolution pages out of
// main and auxiliary RAM in screen order, undoing the interleaved row
// addresses; the decoding of high-resolution and double high-resolution
// bytes into colour indices on a 140-pixel grid, with the colours of the
// pixel pairs that straddle two bytes of different colour groups; the
// nibble rotation of double low-resolution auxiliary bytes; the plain ASCII
// of a screen code.
//
// Also the video scanner's address in each cycle of a frame, which the
// floating bus reads (a2video.h has the rule).
//
// Leaves out: timing of the drawn frame (every frame is taken whole from
// memory), flashing, NTSC artefacts beyond the pair rules, and colour
// across the boundary of a four-byte high-resolution group (each group is
// decoded on its own).
//
// Driven by the front end once per frame: pick the mode with
// a2_video_big_mode (or the four split functions), copy the page into a
// buffer it owns, then decode the buffer. Reads A2_MAIN, A2_AUX and the flags
// of a2vars; writes only the caller's buffers.
#include "a2video.h"

#include <cstdint>
#include <cstring>

#include "a2machine.h"
#include "a2vars.h"

namespace {

constexpr int PAGE_1 = A2_PAGE_MAIN1;
constexpr int PAGE_2 = A2_PAGE_MAIN2;
constexpr int PAGE_AUX = A2_PAGE_AUX;

// Text and low-resolution screen: 24 rows of 40 cells from $0400 (page 2 $0800).
constexpr int TEXT_ROWS = A2_SCREEN_TEXT_ROWS;
constexpr int TEXT_COLS = A2_SCREEN_COLS40;

// High-resolution screen: 192 lines of 40 bytes from $2000 (page 2 $4000).
constexpr int HGR_LINES = A2_SCREEN_LINES;
constexpr int HGR_COLS = A2_SCREEN_COLS40;

// Decoded frame: 70 bytes a line, two colour pixels a byte.
constexpr int FRAME_LINE = 70;
constexpr int FRAME_SIZE = HGR_LINES * FRAME_LINE;

// A high-resolution group is four bytes (28 dots, 14 colour pixels); a
// double high-resolution group is eight (56 dots, 14 colour pixels). Either
// gives seven frame bytes.
constexpr int HGR_GROUP = 4;
constexpr int DHR_GROUP = 8;
constexpr int GROUP_OUT = 7;
constexpr int HGR_GROUPS = HGR_LINES * HGR_COLS / HGR_GROUP;
constexpr int DHR_GROUPS = HGR_LINES * HGR_COLS * 2 / DHR_GROUP;
static_assert(HGR_GROUPS * GROUP_OUT == FRAME_SIZE, "hires groups fill the frame");
static_assert(DHR_GROUPS * GROUP_OUT == FRAME_SIZE, "double hires groups fill the frame");

// Bits 0-6 of a hi-res byte: seven dots, bit 0 leftmost; bit 7 picks the
// byte's colour group.
constexpr unsigned char DOTS = 0x7F;

// Colour numbers.
enum : unsigned char {
    BLACK = 0, MAGENTA = 1, DARK_BLUE = 2, PURPLE = 3, LIGHT_BLUE = 7, BROWN = 8,
    ORANGE = 9, MEDIUM_BLUE = 6, LIGHT_GREEN = 12, YELLOW = 13, AQUAMARINE = 14, WHITE = 15
};

// A dot pair within one byte, by pair value (2 x left + right) and group.
constexpr unsigned char pixels[2][4] = {
    {BLACK, LIGHT_GREEN, PURPLE, WHITE},
    {BLACK, ORANGE, MEDIUM_BLUE, WHITE},
};

// A dot pair across two bytes of different groups, by the left byte's group.
constexpr unsigned char weird_pixels[2][4] = {
    {BLACK, YELLOW, LIGHT_BLUE, MAGENTA},
    {BLACK, AQUAMARINE, DARK_BLUE, BROWN},
};

// Nibble reversal.
constexpr unsigned char nibble_rev[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

constexpr unsigned char bit_reverse(unsigned char b) {
    return static_cast<unsigned char>(nibble_rev[b & 15] * 16 + nibble_rev[b >> 4]);
}

constexpr unsigned char hgr_pxl(int bp, int cg) { return pixels[cg != 0][bp & 3]; }

constexpr unsigned char hgr_wrd_pxl(int bp, int cg1, int cg2) {
    const int g1 = cg1 != 0, g2 = cg2 != 0;
    return (g1 == g2 || (bp & 3) == 0) ? hgr_pxl(bp, g1) : weird_pixels[g1][bp & 3];
}

// field: left dot, the left byte's group bit, right dot.
constexpr unsigned char hgr_wrd_pxl2(int field, int cg2) {
    return hgr_wrd_pxl(((field >> 1) & 2) | (field & 1), (field >> 1) & 1, cg2 != 0);
}

// Whole-byte bit reversal, built from the nibble table.
struct ByteTable {
    unsigned char v[256];
};
constexpr ByteTable make_bit_reverse() {
    ByteTable t{};
    for (int b = 0; b < 256; ++b) t.v[b] = bit_reverse(static_cast<unsigned char>(b));
    return t;
}
constexpr ByteTable bit_rev = make_bit_reverse();

// Three pairs inside one byte, read from its reversed form: index bits 5-0
// are the six dots, leftmost in bit 5; bit 6 is the group. Value: three
// colour nibbles, leftmost pair highest.
struct TripleTable {
    uint16_t v[128];
};
constexpr TripleTable make_triples() {
    TripleTable t{};
    for (int i = 0; i < 128; ++i) {
        const int g = i >> 6;
        t.v[i] = static_cast<uint16_t>(hgr_pxl((i >> 4) & 3, g) << 8 | hgr_pxl((i >> 2) & 3, g) << 4 |
                                       hgr_pxl(i & 3, g));
    }
    return t;
}
constexpr TripleTable triples = make_triples();

// Straddling pair by its three-bit field and the right byte's group (bit 3).
constexpr ByteTable make_straddles() {
    ByteTable t{};
    for (int i = 0; i < 16; ++i) t.v[i] = hgr_wrd_pxl2(i & 7, i >> 3);
    return t;
}
constexpr ByteTable straddles = make_straddles();

// Rows of 40 bytes, from main RAM, or interleaved auxiliary then main.
template <uint16_t (*row_addr)(int, int)>
void copy_rows(unsigned char *buf, int rows, int page) {
    if (page == PAGE_AUX) {
        for (int r = 0; r < rows; ++r) {
            const unsigned char *aux = A2_AUX + row_addr(r, page);
            const unsigned char *mn = A2_MAIN + row_addr(r, page);
            for (int c = 0; c < TEXT_COLS; ++c) {
                *buf++ = aux[c];
                *buf++ = mn[c];
            }
        }
        return;
    }
    // An unknown page code shows page 1 rather than reading past the page.
    for (int r = 0; r < rows; ++r, buf += TEXT_COLS) std::memcpy(buf, A2_MAIN + row_addr(r, page), TEXT_COLS);
}

// Seven frame bytes from fourteen colour nibbles, seven in each 28-bit half,
// leftmost pixel highest. 32-bit halves keep this cheap on a 32-bit host.
inline void put_group(unsigned char *out, uint32_t left, uint32_t right) {
    out[0] = static_cast<unsigned char>(left >> 20);
    out[1] = static_cast<unsigned char>(left >> 12);
    out[2] = static_cast<unsigned char>(left >> 4);
    out[3] = static_cast<unsigned char>(left << 4 | right >> 24);
    out[4] = static_cast<unsigned char>(right >> 16);
    out[5] = static_cast<unsigned char>(right >> 8);
    out[6] = static_cast<unsigned char>(right);
}

// Double hires: 28 dots of four bytes, dot 0 in bit 0, make seven runs of
// four, each an aligned nibble (run 0 lowest), rotated left one bit within
// it to give its colour.
inline uint32_t dhr_half(const unsigned char *b) {
    constexpr uint32_t LOW_BITS = 0x1111111u;
    const uint32_t q = uint32_t(b[0] & DOTS) | uint32_t(b[1] & DOTS) << 7 | uint32_t(b[2] & DOTS) << 14 |
                       uint32_t(b[3] & DOTS) << 21;
    return ((q << 1) & ~LOW_BITS) | ((q >> 3) & LOW_BITS);
}

// Swaps the nibbles of each byte: two runs, lowest first, become one frame
// byte with the left run in the high nibble.
constexpr uint32_t nibble_swap(uint32_t x) { return ((x & 0x0F0F0F0Fu) << 4) | ((x >> 4) & 0x0F0F0F0Fu); }

// Big-mode codes of low resolution by [annunciator 3 off][mixed][source],
// source 0 page 1, 1 page 2, 2 80-column video.
constexpr unsigned char lores_big[2][2][3] = {
    {{6, 7, 6}, {3, 4, 5}},
    {{10, 11, 13}, {8, 9, 12}},
};
// High resolution, annunciator 3 on or 80-column video off: by [mixed][source].
constexpr unsigned char hires_big[2][3] = {{17, 18, 17}, {14, 15, 16}};
constexpr int DHR_MIXED = 19, DHR_FULL = 20;

}  // namespace

int a2_video_mode(void) {
    const bool v80 = A2_80VIDEO != 0, ann3 = A2_ANN3 != 0;
    if (!A2_GRAPHICS) return v80 ? 1 : 0;
    const bool dbl = !ann3 && v80;  // annunciator 3 off with 80-column video: double resolution
    if (A2_HIRES) return dbl ? 6 : 5;
    if (ann3) return 2;
    return v80 ? 3 : 4;
}

int a2_video_page(void) {
    if (!A2_80VIDEO) return A2_PAGE2 ? PAGE_2 : PAGE_1;
    return (A2_ANN3 && A2_GRAPHICS) ? PAGE_1 : PAGE_AUX;
}

int a2_video_split_mode(void) {
    if (!A2_GRAPHICS || !A2_MIXED) return 0;
    return A2_80VIDEO ? 2 : 1;
}

int a2_video_split_page(void) {
    if (A2_80VIDEO) return PAGE_AUX;
    return A2_PAGE2 ? PAGE_2 : PAGE_1;
}

int a2_video_big_mode(void) {
    // 80-column video overrides PAGE2 everywhere.
    const int src = A2_80VIDEO ? 2 : (A2_PAGE2 ? 1 : 0);
    const int mixed = A2_MIXED != 0;
    if (!A2_GRAPHICS) return src;
    if (A2_HIRES) {
        if (A2_80VIDEO && !A2_ANN3) return mixed ? DHR_MIXED : DHR_FULL;
        return hires_big[mixed][src];
    }
    return lores_big[A2_ANN3 == 0][mixed][src];
}

void a2_memcpy_text_buffer(unsigned char *buf, int page) {
    copy_rows<a2_text_row_address>(buf, TEXT_ROWS, page);
}

void a2_memcpy_hires_buffer(unsigned char *buf, int page) {
    copy_rows<a2_hires_line_address>(buf, HGR_LINES, page);
}

void a2_decode_dlr_buffer(unsigned char *buf) {
    // Auxiliary colours are the main colour numbers rotated right a bit in
    // each nibble; rotate them back left.
    for (int i = 0; i < TEXT_ROWS * TEXT_COLS * 2; i += 2) {
        const unsigned b = buf[i];
        buf[i] = static_cast<unsigned char>(((b << 1) & 0xEE) | ((b >> 3) & 0x11));
    }
}

void a2_decode_hgr_buffer(unsigned char *dbuf, const unsigned char *sbuf) {
    a2_decode_hgr_lines(dbuf, sbuf, HGR_LINES);
}

void a2_decode_hgr_lines(unsigned char *dbuf, const unsigned char *sbuf, int lines) {
    static_assert(HGR_COLS % HGR_GROUP == 0, "no group spans two lines");
    const int groups = lines * HGR_COLS / HGR_GROUP;
    for (int n = 0; n < groups; ++n, sbuf += HGR_GROUP, dbuf += GROUP_OUT) {
        // Reversed and packed, the word runs from dot p0 in bit 31 to p27 in
        // bit 1, each byte's group bit just behind its seven dots.
        const uint32_t w = uint32_t{bit_rev.v[sbuf[0]]} << 24 | uint32_t{bit_rev.v[sbuf[1]]} << 16 |
                           uint32_t{bit_rev.v[sbuf[2]]} << 8 | bit_rev.v[sbuf[3]];
        const uint32_t a = triples.v[((w >> 26) & 0x3F) | ((w >> 18) & 0x40)];  // p0-p5
        const uint32_t s1 = straddles.v[((w >> 23) & 7) | ((w >> 13) & 8)];     // p6, p7
        const uint32_t b = triples.v[((w >> 17) & 0x3F) | ((w >> 10) & 0x40)];  // p8-p13
        const uint32_t c = triples.v[((w >> 10) & 0x3F) | ((w >> 2) & 0x40)];   // p14-p19
        const uint32_t s2 = straddles.v[((w >> 7) & 7) | ((w << 3) & 8)];       // p20, p21
        const uint32_t d = triples.v[((w >> 1) & 0x3F) | ((w << 6) & 0x40)];    // p22-p27
        put_group(dbuf, a << 16 | s1 << 12 | b, c << 16 | s2 << 12 | d);
    }
}

void a2_decode_dhr_buffer(unsigned char *dbuf, const unsigned char *sbuf) {
    a2_decode_dhr_lines(dbuf, sbuf, HGR_LINES);
}

void a2_decode_dhr_lines(unsigned char *dbuf, const unsigned char *sbuf, int lines) {
    static_assert(HGR_COLS * 2 % DHR_GROUP == 0, "no group spans two lines");
    const int groups = lines * HGR_COLS * 2 / DHR_GROUP;
    for (int n = 0; n < groups; ++n, sbuf += DHR_GROUP, dbuf += GROUP_OUT) {
        // All eight source bytes are read before any of the seven frame bytes
        // is written, and frame byte 7n + 6 lies below source byte 8(n + 1):
        // safe in place.
        const uint32_t lo = dhr_half(sbuf), hi = dhr_half(sbuf + 4);  // runs 0-6, 7-13
        const uint32_t first = nibble_swap(lo), last = nibble_swap(hi >> 4);
        dbuf[0] = static_cast<unsigned char>(first);
        dbuf[1] = static_cast<unsigned char>(first >> 8);
        dbuf[2] = static_cast<unsigned char>(first >> 16);
        dbuf[3] = static_cast<unsigned char>(((lo >> 20) & 0xF0) | (hi & 0x0F));  // runs 6 and 7
        dbuf[4] = static_cast<unsigned char>(last);
        dbuf[5] = static_cast<unsigned char>(last >> 8);
        dbuf[6] = static_cast<unsigned char>(last >> 16);
    }
}

unsigned char a2_video_hgr_pxl(int bp, int cg) { return hgr_pxl(bp, cg); }
unsigned char a2_video_hgr_wrd_pxl(int bp, int cg1, int cg2) { return hgr_wrd_pxl(bp, cg1, cg2); }
unsigned char a2_video_hgr_wrd_pxl2(int bp, int cg2) { return hgr_wrd_pxl2(bp, cg2); }
unsigned char a2_video_bit_reverse(unsigned char b) { return bit_reverse(b); }

char a2_char_strip_fmt(unsigned char ch) {
    constexpr unsigned char HASH = '#', QUESTION = '?';
    unsigned char r;
    switch (ch >> 5) {
    case 0: r = static_cast<unsigned char>(ch + 0x40); break;  // inverse @ A-Z [ \ ] ^ _
    case 1: r = ch; break;                                     // inverse space, punctuation, digits
    case 2: r = A2_ALTCHAR ? QUESTION : ch; break;             // MouseText, or flashing upper case
    case 3:                                                    // inverse lower case, or flashing
        if (A2_ALTCHAR) r = ch == 0x7F ? HASH : ch;
        else r = static_cast<unsigned char>(ch - 0x40);
        break;
    case 4: r = static_cast<unsigned char>(ch - 0x40); break;  // normal upper case
    default: r = ch == 0xFF ? HASH : static_cast<unsigned char>(ch - 0x80); break;
    }
    return static_cast<char>(r);
}

// ---- The video scanner ------------------------------------------------------

namespace {

constexpr unsigned H_BLANK_START = 0x00;   // H at the line's first cycle
constexpr unsigned H_COUNT_BASE = 0x3F;    // H = $40 + (p - 1) after it
constexpr unsigned V_DISPLAY_FIRST = 0x100;
constexpr unsigned V_WRAP_LINE = 256;      // lines 256-261 count $0FA-$0FF
constexpr unsigned V_AFTER_WRAP = 0x0FA;
constexpr unsigned SUM_BIAS = 0x0D;        // %1101
constexpr unsigned V2_BIT = 5, V4_BIT = 7;  // both set: the mixed modes' text window
constexpr uint16_t TEXT_PAGE1 = 0x0400, TEXT_PAGE2 = 0x0800;
constexpr uint16_t HIRES_PAGE1 = 0x2000, HIRES_PAGE2 = 0x4000;

}  // namespace

uint16_t a2_video_scan_address(uint32_t frame_cycle, bool hires, bool mixed, bool page2) {
    const uint32_t c = frame_cycle % A2_VIDEO_FRAME_CYCLES;
    const unsigned line = c / A2_CYCLES_PER_LINE;
    const unsigned p = c % A2_CYCLES_PER_LINE;
    const unsigned h = p ? H_COUNT_BASE + p : H_BLANK_START;
    const unsigned v = line < V_WRAP_LINE ? V_DISPLAY_FIRST + line : V_AFTER_WRAP + (line - V_WRAP_LINE);
    const unsigned v43 = (v >> 6) & 3;
    const unsigned sum = (SUM_BIAS + ((h >> 3) & 7) + (v43 << 2 | v43)) & 0x0F;
    unsigned a = (h & 7) | sum << 3 | ((v >> 3) & 7) << 7;
    const bool text_window = mixed && ((v >> V2_BIT) & (v >> V4_BIT) & 1);
    if (hires && !text_window)
        a |= (v & 7) << 10 | (page2 ? HIRES_PAGE2 : HIRES_PAGE1);
    else
        a |= page2 ? TEXT_PAGE2 : TEXT_PAGE1;
    return static_cast<uint16_t>(a);
}

unsigned char a2_video_floating_byte(uint32_t frame_cycle) {
    const bool page2 = A2_PAGE2 && !A2_80STORE;
    return A2_MAIN[a2_video_scan_address(frame_cycle, A2_GRAPHICS && A2_HIRES, A2_MIXED != 0, page2)];
}
