// a2font.cpp - the IIe character generator, 7 x 8 dots a glyph, for front
// ends that draw the text screen at full size.
//
// Emulates: the video ROM's 256 glyphs by screen code, with the primary
// character set (codes $40-$7F flash, given here as the steady inverse
// glyphs $00-$3F) and the alternate set (MouseText at $40-$5F, inverse
// lower case at $60-$7F) as ALTCHAR selects them.
// Leaves out: flashing itself (a front end's timing), and the 80-column
// half-width dots (the front end scales).
// Driven by: a2_load_default_font or a2_load_font once, then
// a2_get_font_char per character cell. A2_FONT is all zeros until loaded.
//
// Glyph rows run top to bottom; in a row bit 6 is the leftmost dot and bit 0
// the rightmost, bit 7 always clear. Letters are five dots wide in bits 5-1.
// The inverse glyphs are not drawn: they are built from the normal ones by
// complementing each row, so the two can never disagree.
#include "a2font.h"

#include <cstdio>
#include <cstdint>
#include <cstring>

#include "a2file.h"
#include "a2vars.h"

namespace {

constexpr int GLYPH_COLS = 7;
constexpr int GLYPH_ROWS = 8;
constexpr unsigned char ROW_DOTS = 0x7F;   // the seven dots of a row
constexpr unsigned char LEFT_DOT = 0x40;
constexpr int FONT_BYTES = 256 * GLYPH_ROWS;
static_assert(sizeof(A2_CHARACTER_BITMAP) == GLYPH_ROWS, "a glyph is eight row bytes");
static_assert(sizeof(A2_FONT) == FONT_BYTES, "a font is 2048 bytes");

// Screen code ranges of the character ROM.
constexpr int CODE_MOUSETEXT = 0x40;  // $40-$5F alternate set: MouseText
constexpr int CODE_INV_LOWER = 0x60;  // $60-$7F alternate set: inverse lower case
constexpr int CODE_NORMAL = 0x80;     // $80-$FF normal glyphs
constexpr int CODE_UPPER_COPY = 0xC0; // $C0-$DF repeat $80-$9F
constexpr int CODE_LOWER = 0xE0;      // $E0-$FF normal lower case
constexpr int PRIMARY_MASK = 0x3F;    // primary set: $00-$7F show as $00-$3F

// Not constexpr: reaching it while building a glyph stops the compile.
inline void malformed_glyph_picture() {}

// One row from a picture of '#' (lit) and '.' (dark), leftmost dot first.
constexpr unsigned char row_bits(const char *s) {
    unsigned char b = 0;
    for (int i = 0; i < GLYPH_COLS; ++i) {
        if (s[i] == '#') b = static_cast<unsigned char>(b | (LEFT_DOT >> i));
        else if (s[i] != '.') malformed_glyph_picture();
    }
    if (s[GLYPH_COLS] != '\0') malformed_glyph_picture();
    return b;
}

constexpr A2_CHARACTER_BITMAP pic(const char *r0, const char *r1, const char *r2, const char *r3,
                                  const char *r4, const char *r5, const char *r6, const char *r7) {
    return {{row_bits(r0), row_bits(r1), row_bits(r2), row_bits(r3), row_bits(r4), row_bits(r5),
             row_bits(r6), row_bits(r7)}};
}

constexpr A2_CHARACTER_BITMAP inverse(const A2_CHARACTER_BITMAP &g) {
    A2_CHARACTER_BITMAP r{};
    for (int i = 0; i < GLYPH_ROWS; ++i) r.row[i] = static_cast<unsigned char>(g.row[i] ^ ROW_DOTS);
    return r;
}

// The glyph pictures: ascii_glyphs[96] ($20-$7F) and mousetext_glyphs[32].
#include "a2font_glyphs.inc"

// The glyph at a screen code: drawn for MouseText and the normal ranges,
// complemented for the inverse ranges.
constexpr A2_CHARACTER_BITMAP default_glyph(int code) {
    if (code >= CODE_MOUSETEXT && code < CODE_INV_LOWER) return mousetext_glyphs[code - CODE_MOUSETEXT];
    if (code < CODE_NORMAL) return inverse(default_glyph(code + CODE_NORMAL));
    if (code >= CODE_UPPER_COPY && code < CODE_LOWER) code -= CODE_UPPER_COPY - CODE_NORMAL;
    // $80-$9F hold @ to _, $A0-$BF space to ?, $E0-$FF ` to delete.
    const int ascii = code < 0xA0 ? code - CODE_NORMAL + 0x40 : code - CODE_NORMAL;
    return ascii_glyphs[ascii - 0x20];
}

constexpr bool same_glyph(const A2_CHARACTER_BITMAP &a, const A2_CHARACTER_BITMAP &b) {
    for (int i = 0; i < GLYPH_ROWS; ++i)
        if (a.row[i] != b.row[i]) return false;
    return true;
}

}  // namespace

#define A2_G4(n) default_glyph(n), default_glyph(n + 1), default_glyph(n + 2), default_glyph(n + 3)
#define A2_G16(n) A2_G4(n), A2_G4(n + 4), A2_G4(n + 8), A2_G4(n + 12)
#define A2_G64(n) A2_G16(n), A2_G16(n + 16), A2_G16(n + 32), A2_G16(n + 48)
constexpr A2_CHARACTER_BITMAP A2_DEFAULT_FONT[256] = {A2_G64(0), A2_G64(64), A2_G64(128), A2_G64(192)};
#undef A2_G64
#undef A2_G16
#undef A2_G4

namespace {

constexpr bool bit7_clear_everywhere() {
    for (const A2_CHARACTER_BITMAP &g : A2_DEFAULT_FONT)
        for (unsigned char r : g.row)
            if (r & ~ROW_DOTS) return false;
    return true;
}
static_assert(bit7_clear_everywhere(), "no glyph row uses bit 7");
static_assert(same_glyph(A2_DEFAULT_FONT[0xC1], A2_CHARACTER_BITMAP{{0x08, 0x14, 0x22, 0x22, 0x3E, 0x22, 0x22, 0x00}}),
              "A");
static_assert(same_glyph(A2_DEFAULT_FONT[0xE7], A2_CHARACTER_BITMAP{{0x00, 0x00, 0x1C, 0x22, 0x22, 0x1E, 0x02, 0x1C}}),
              "g");
static_assert(same_glyph(A2_DEFAULT_FONT[0x48], A2_CHARACTER_BITMAP{{0x08, 0x10, 0x20, 0x7F, 0x20, 0x10, 0x08, 0x00}}),
              "MouseText left arrow");
static_assert(same_glyph(A2_DEFAULT_FONT[0xFF], A2_CHARACTER_BITMAP{{0x00, 0x2A, 0x14, 0x2A, 0x14, 0x2A, 0x00, 0x00}}),
              "delete");

}  // namespace

A2_CHARACTER_BITMAP A2_FONT[256];

void a2_load_default_font(void) { std::memcpy(A2_FONT, A2_DEFAULT_FONT, sizeof A2_FONT); }

void a2_load_font(const char *fn) {
    if (!fn) return;
    a2_file_ptr f(a2_file_open_input(fn, 0, UINT64_MAX));
    if (!f) return;  // no file, or no regular one: the current font stays
    // A short file replaces only the glyph bytes it holds (fread stores no
    // byte it did not read); anything past 256 glyphs is left unread. Read
    // in place: a 2 KB buffer is too much for the iPod's stack.
    std::fread(A2_FONT, 1, FONT_BYTES, f.get());
}

A2_CHARACTER_BITMAP a2_get_font_char(unsigned char ch) {
    // The primary set has no MouseText and shows $40-$7F (flashing on the
    // IIe) as the inverse glyphs $00-$3F.
    const bool direct = A2_ALTCHAR || ch >= CODE_NORMAL;
    return A2_FONT[direct ? ch : (ch & PRIMARY_MASK)];
}
