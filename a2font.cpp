// a2font.cpp - placeholder until the character generator lands.
#include "a2font.h"

const A2_CHARACTER_BITMAP A2_DEFAULT_FONT[256] = {};
A2_CHARACTER_BITMAP A2_FONT[256];

void a2_load_default_font(void) {}
void a2_load_font(const char *) {}
A2_CHARACTER_BITMAP a2_get_font_char(unsigned char ch) { return A2_FONT[ch]; }
