// a2e_screen.cpp - screenshots, overlay drawing and the text screen copy.
#include "a2e_screen.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "a2font.h"
#include "a2png.h"
#include "a2render.h"
#include "a2textscreen.h"
#include "a2vars.h"
#include "a2video.h"

namespace a2e {

namespace {

constexpr int MIXED_FIRST_ROW = 20;  // the text window below mixed graphics
constexpr int CELL_W = 7;            // an 80-column cell: one dot per glyph dot
constexpr int CELL_H = 16;           // each glyph row on two scan lines
constexpr int GLYPH_ROWS = 8;
constexpr unsigned char NORMAL_CODE = 0x80;  // screen code of a normal character
// These are the results of a2_video_mode and a2_video_split_mode that screen_text tests for. The
// two numberings differ by one, so a split mode must not be compared with a MODE_ value.
constexpr int MODE_TEXT40 = 0, MODE_TEXT80 = 1;
constexpr int SPLIT_TEXT40 = 1, SPLIT_TEXT80 = 2;

// Clipping happens here, dot by dot, so the drawing helpers may pass positions outside the frame
// and lose only what lies beyond it. rgb is 0xRRGGBB, stored as the bytes R, G, B and an opaque
// alpha.
void put_pixel(uint8_t *rgba, int x, int y, uint32_t rgb) {
  if (x < 0 || y < 0 || x >= A2_RENDER_W || y >= A2_RENDER_H) return;
  uint8_t *p = rgba + (static_cast<size_t>(y) * A2_RENDER_W + x) * 4;
  p[0] = static_cast<uint8_t>(rgb >> 16);
  p[1] = static_cast<uint8_t>(rgb >> 8);
  p[2] = static_cast<uint8_t>(rgb);
  p[3] = 0xFF;
}

void fill(uint8_t *rgba, int x0, int y0, int w, int h, uint32_t rgb) {
  for (int y = y0; y < y0 + h; y++)
    for (int x = x0; x < x0 + w; x++) put_pixel(rgba, x, y, rgb);
}

// Only set dots are drawn, so the caller fills the background first. The mask keeps the index in
// the normal half of the font: 'A' is 0x41 and picks entry 0xC1. Bit 6 of a glyph row is its
// leftmost dot.
void draw_string(uint8_t *rgba, int x, int y, const char *s, uint32_t fg) {
  for (; *s != '\0'; s++, x += CELL_W) {
    const unsigned char c = static_cast<unsigned char>(*s) & 0x7F;
    const A2_CHARACTER_BITMAP &g = A2_DEFAULT_FONT[NORMAL_CODE | c];
    for (int r = 0; r < GLYPH_ROWS; r++)
      for (int d = 0; d < CELL_W; d++)
        if (g.row[r] & (0x40 >> d)) {
          put_pixel(rgba, x + d, y + 2 * r, fg);
          put_pixel(rgba, x + d, y + 2 * r + 1, fg);
        }
  }
}

// Rows first..23 of a text page, trailing blanks cut.
void append_rows(std::string &out, int page, int first) {
  const std::vector<std::string> rows = a2_text_screen_lines(page);
  for (int r = first; r < A2_SCREEN_TEXT_ROWS; r++) {
    std::string line = rows[r];
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    // A blank row still adds its line end, so the rows keep their places in the copied text.
    out += '\n';
  }
}

// The memory the video pages occupy.
constexpr int TEXT_PAGES_START = 0x0400, TEXT_PAGES_END = 0x0C00;
constexpr int HIRES_PAGES_START = 0x2000, HIRES_PAGES_END = 0x6000;

void append(std::vector<uint8_t> &v, const unsigned char *from, int start, int end) {
  v.insert(v.end(), from + start, from + end);
}

}  // namespace

// Builds a snapshot of what the picture depends on and compares it with the last one that
// differed. A true result also stores the new snapshot, so a caller that ignores it won't be told
// of that change again.
bool ScreenWatch::changed(int palette, int flash_on) {
  now_.clear();
  // Both banks and both pages count whatever mode is on, so a write to a hidden page also reports
  // a change. Each bank gives 2048 text bytes and 16384 hires bytes.
  for (const unsigned char *mem : {A2_MAIN, A2_AUX}) {
    append(now_, mem, TEXT_PAGES_START, TEXT_PAGES_END);
    append(now_, mem, HIRES_PAGES_START, HIRES_PAGES_END);
  }
  const unsigned char *font = A2_FONT[0].row;
  now_.insert(now_.end(), font, font + sizeof A2_FONT);
  for (int v : {A2_GRAPHICS, A2_MIXED, A2_PAGE2, A2_HIRES, A2_80VIDEO, A2_ALTCHAR, A2_ANN3, palette,
                flash_on})
    now_.push_back(static_cast<uint8_t>(v));
  if (now_ == last_) return false;
  // The swap hands the old buffer to now_, whose clear() keeps the capacity, so later calls can
  // refill it without allocating.
  last_.swap(now_);
  return true;
}

// The columns are lined up with spaces, which works because draw_string gives each character the
// same width.
const char *const a2e_help_lines[] = {
    "a2e keys",
    "",
    "F1            this help           Pause       pause",
    "F2            power cycle         Ctrl+F2     reset (also Ctrl+Pause)",
    "F3 / Shift+F3 eject drive 1 / 2   F4          reinsert (Shift: drive 2)",
    "F5            swap drives         F6          full screen",
    "F8, ScrollLk  full speed          F9          next palette",
    "PrtScr        screenshot (PNG)    Ctrl+Shift+C copy the text screen",
    "F10           next state slot     F11 / F12   save / load the machine",
    "Shift+Insert, Ctrl+V   paste text into the keyboard",
    "Left Alt      Open Apple (button 0)",
    "Right Alt     Solid Apple (button 1)",
    "Caps Lock     the IIe's CAPS LOCK (on at start)",
    "Click         capture the mouse for a mouse card; F7 lets it go",
    "Backspace, Left  $08   Right $15   Up $0B   Down $0A   Delete $7F",
    "",
    "Drop an image on the window: drive 1 (Shift: drive 2);",
    "hard disk images over 140K go to hard disk unit 1.",
};
const int a2e_help_count = static_cast<int>(sizeof a2e_help_lines / sizeof a2e_help_lines[0]);

// Local time to the second, so two shots within one second get the same name; free_screenshot_name
// tells them apart.
std::string screenshot_name(std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "a2e-%Y%m%d-%H%M%S.png", &tm);
  return buf;
}

std::string free_screenshot_name(std::time_t when, const std::string &dir) {
  const std::string base = (dir.empty() ? std::string() : dir + "/") + screenshot_name(when);
  std::string name = base;
  struct stat st;
  // A name counts as free when stat fails on it. The number goes in before the four characters of
  // ".png", starting with "-2", and the search stops at "-99".
  for (int n = 2; ::stat(name.c_str(), &st) == 0 && n < 100; n++)
    name = base.substr(0, base.size() - 4) + "-" + std::to_string(n) + ".png";
  return name;
}

bool write_png(const char *path, const uint8_t *rgba, int scale, std::string &err) {
  const A2PngResult r = a2_png_write(path, rgba, scale, A2PngPixels::rgb, A2PngFile::keep);
  if (r.ok()) return true;
  err = std::string(path) + ": " + (r.fault == A2PngFault::flush ? "write failed" : r.why);
  return false;
}

// The box is centred, with a margin of one cell at each side and half a cell above and below the
// text. Eighteen lines make it 18 * 16 + 16 = 304 dots high.
void draw_text_box(uint8_t *rgba, const char *const *lines, int count) {
  size_t longest = 0;
  for (int i = 0; i < count; i++) longest = std::max(longest, std::strlen(lines[i]));
  const int w = static_cast<int>(longest) * CELL_W + 2 * CELL_W;
  const int h = count * CELL_H + CELL_H;
  const int x0 = (A2_RENDER_W - w) / 2, y0 = (A2_RENDER_H - h) / 2;
  // The white rectangle goes first, two dots larger on each side; the dark one then covers its
  // middle and leaves a border.
  fill(rgba, x0 - 2, y0 - 2, w + 4, h + 4, 0xFFFFFF);
  fill(rgba, x0, y0, w, h, 0x101040);
  for (int i = 0; i < count; i++)
    draw_string(rgba, x0 + CELL_W, y0 + CELL_H / 2 + i * CELL_H, lines[i], 0xFFFFFF);
}

void draw_status(uint8_t *rgba, const char *text) {
  const int y0 = A2_RENDER_H - CELL_H;
  fill(rgba, 0, y0, A2_RENDER_W, CELL_H, 0x101040);
  std::string s(text);
  // Eighty cells of 7 dots are 560, one screen width.
  if (s.size() > 80) s.resize(80);
  draw_string(rgba, 0, y0, s.c_str(), 0xFFFF80);
}

std::string screen_text() {
  std::string out;
  const int mode = a2_video_mode();
  if (mode == MODE_TEXT40 || mode == MODE_TEXT80) {
    append_rows(out, a2_video_page(), 0);
    return out;
  }
  // In a graphics mode only the text window of a mixed screen has characters to copy, rows 20 to
  // 23 of the split's own page. Without one the result is an empty string.
  const int split = a2_video_split_mode();
  if (split == SPLIT_TEXT40 || split == SPLIT_TEXT80)
    append_rows(out, a2_video_split_page(), MIXED_FIRST_ROW);
  return out;
}

}  // namespace a2e
