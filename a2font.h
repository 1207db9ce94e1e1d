// a2font.h - the 7 x 8 character generator for front ends.
#pragma once

struct A2_CHARACTER_BITMAP {
    unsigned char row[8];  // row[0] top; bit 6 leftmost pixel, bit 0 rightmost
};

extern const A2_CHARACTER_BITMAP A2_DEFAULT_FONT[256];
extern A2_CHARACTER_BITMAP A2_FONT[256];

void a2_load_default_font(void);
void a2_load_font(const char *fn);
A2_CHARACTER_BITMAP a2_get_font_char(unsigned char ch);
