// a2font.h - the 7 x 8 character generator for front ends.
//
// A glyph is eight row bytes, top row first; bit 6 is the leftmost dot and
// bit 0 the rightmost. Fonts are indexed by screen code; a font file is the
// 2048 bytes of 256 glyphs with no header.
#pragma once

struct A2_CHARACTER_BITMAP {
    unsigned char row[8];  // row[0] top; bit 6 leftmost pixel, bit 0 rightmost
};

extern const A2_CHARACTER_BITMAP A2_DEFAULT_FONT[256];  // the built-in IIe font
extern A2_CHARACTER_BITMAP A2_FONT[256];                // current font; zero until loaded

void a2_load_default_font(void);
// Reads up to 2048 bytes of fn over A2_FONT; a missing file changes nothing,
// a short one only the bytes it holds.
void a2_load_font(const char *fn);
// Glyph for a screen code: ALTCHAR on or codes $80 and up index A2_FONT
// directly, the primary set maps $00-$7F to the inverse glyphs $00-$3F.
A2_CHARACTER_BITMAP a2_get_font_char(unsigned char ch);
