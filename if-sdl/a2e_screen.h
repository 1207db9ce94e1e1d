// a2e_screen.h - what the desktop front end does with the rendered screen
// besides showing it: PNG screenshots, the key overlay and status line drawn
// in the IIe's own font, and the text screen as plain text for the
// clipboard.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace a2e {

// "a2e-YYYYMMDD-HHMMSS.png" in local time.
std::string screenshot_name(std::time_t when);
// The same name in directory dir ("" the working directory), or, when a
// file has it already (two shots within a second), the first of
// "...-2.png" to "...-99.png" that is free; the last tried when none is.
std::string free_screenshot_name(std::time_t when, const std::string &dir = "");

// Writes the 560 x 384 R,G,B,A screen, each dot repeated scale times both
// ways, as an RGB PNG. Never replaces an existing file. err gets the
// reason on failure.
bool write_png(const char *path, const uint8_t *rgba, int scale, std::string &err);

// A box of text lines centred on the screen, 7 x 16 dots a character.
void draw_text_box(uint8_t *rgba, const char *const *lines, int count);
// One line across the bottom of the screen.
void draw_status(uint8_t *rgba, const char *text);

// The text the screen shows, 24 lines of 40 or 80 characters (the four
// lines below graphics in a mixed mode; nothing for full-screen graphics),
// trailing blanks cut, lines ended by '\n'.
std::string screen_text();

// Tells whether anything the renderer draws from has changed since the
// last look: the text pages ($0400-$0BFF) and hires pages ($2000-$5FFF) of
// main and auxiliary memory, the display switches, AN3, the font, the
// palette and the flash phase. A still screen is then neither rendered
// nor uploaded.
class ScreenWatch {
 public:
  bool changed(int palette, int flash_on);

 private:
  std::vector<uint8_t> last_, now_;
};

extern const char *const a2e_help_lines[];
extern const int a2e_help_count;

}  // namespace a2e
