// a2textscreen.h - a text page as plain characters, for the headless
// runner's --screen and --until and the desktop's copy to the clipboard.
//
// Reads the page through a2_memcpy_text_buffer (no soft switch is touched)
// and strips each screen code to its character with a2_char_strip_fmt:
// inverse and flashing characters read as normal ones. Which page is shown
// and which rows count (all 24, or the four below mixed graphics) is the
// caller's choice.
#pragma once

#include <string>
#include <vector>

#include "a2video.h"

// The 24 rows of text page `page` (a page code of a2video.h), each 40
// characters, or 80 for page code 2 (auxiliary and main interleaved).
std::vector<std::string> a2_text_screen_lines(int page);

// text with every character that is not printable left out: C0 and C1
// controls, DEL, and bytes that are not UTF-8 (a WOZ META title may hold
// any of them; a window manager must see none).
std::string a2_printable_text(const char *text);
