// keyboard.cpp - the iPod's five buttons and wheel as Apple II input.
//
// A strip of 40 keys along the bottom of the display (or a column of 25 on
// the right, an orientation nothing selects yet) is a window onto a fixed
// list of 104 keys and, after the last, the entry that opens the media menu
// (menu.cpp); the selected key is drawn inverted and stays in the middle of
// the strip except near the ends of the list. Every control sends
// one action code: a key for the IIe's keyboard latch, a push button press
// or release, a paddle step, a selection move, the media menu, pause, a
// processor reset or quit. By default the menu button opens the media menu
// and play/pause pauses; reset and quit are entries of the menu.
// Push buttons stay down until their release code comes.
#include "keyboard.h"

#include <cstdlib>

#include "65c02.h"
#include "a2main.h"
#include "a2iou.h"
#include "a2mmu.h"
#include "a2vars.h"
#include "font.h"
#include "iipod.h"
#include "ifvars.h"
#include "media.h"
#include "menu.h"
#include "video.h"

const unsigned char a2_charlist[A2_NUMCHARS + 1] = {
    // space, A-Z, a-z
    0x20, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C,
    0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5A, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C,
    0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79,
    // = + escape delete reset, then punctuation
    0x7A, 0x3D, 0x2B, 0x1B, 0x7F, 0xFF, 0x3F, 0x21, 0x40, 0x23, 0x24, 0x25, 0x5E,
    0x26, 0x2A, 0x28, 0x29, 0x5B, 0x5D, 0x7B, 0x7D, 0x5F, 0x2D, 0x3C, 0x3E, 0x7E,
    // ` tab, the four arrows, return, " ', digits
    0x60, 0x09, 0x08, 0x15, 0x0B, 0x0A, 0x0D, 0x22, 0x27, 0x31, 0x32, 0x33, 0x34,
    0x35, 0x36, 0x37, 0x38, 0x39, 0x30, 0x5C, 0x2F, 0x7C, 0x3A, 0x3B, 0x2E, 0x2C,
    0x00};
const int a2_numchars = A2_NUMCHARS;

void (*a2_exit_hook)(int status) = std::exit;

namespace {

// Strip layouts: keys shown, first key's corner, step between keys.
struct strip {
  int n, x, y, dx, dy;
};
constexpr strip A2_STRIP[2] = {
    {40, 0, A2_KEYBOARD_Y, 4, 0},    // horizontal, along the bottom
    {25, A2_LCD_WIDTH - 4, 0, 0, 5},  // vertical, along the right edge
};

constexpr int A2_PADDLE_MAX = 255;
constexpr const char *A2_PAUSED_TEXT = "PAUSED - PLAY/PAUSE RESUMES";

int *const a2_paddles[4] = {&A2_PDL0_VALUE, &A2_PDL1_VALUE, &A2_PDL2_VALUE, &A2_PDL3_VALUE};

// Paddle n one step down or up; a step past 0 or 255 is refused.
void __paddle_step(int n, int up) {
  int v = *a2_paddles[n] + (up ? 1 : -1);
  if (v >= 0 && v <= A2_PADDLE_MAX) *a2_paddles[n] = v;
}

}  // namespace

void a2_ipl_keypress(unsigned char ch) {
  switch (ch) {
    case A2_IPOD_ACTION:
    case A2_IPOD_ACTION_LF: ch = a2_act_key; break;
    case A2_IPOD_PLAY: ch = a2_play_key; break;
    case A2_IPOD_FORWARD: ch = a2_ff_key; break;
    case A2_IPOD_WHEEL_LEFT: ch = a2_wl_key; break;
    case A2_IPOD_MENU: ch = a2_menu_key; break;
    case A2_IPOD_WHEEL_RIGHT: ch = a2_wr_key; break;
    case A2_IPOD_REWIND: ch = a2_rew_key; break;
    default: break;
  }
  a2_do_keypress(ch);
}

void a2_do_keypress(unsigned char ch) {
  if (ch != A2_ACT_QUIT) a2_media_disarm();
  switch (ch) {
    case A2_ACT_QUIT:
      // Saves what the machine wrote first; a failed save asks once more.
      a2_media_quit();
      break;
    case 0x80:
    case 0x81:
    case 0x82:
      a2_pb_down(ch & 3);
      break;
    case 0x84: case 0x85: case 0x86: case 0x87:
    case 0x88: case 0x89: case 0x8A: case 0x8B:
      __paddle_step((ch - A2_ACT_PDL0_DOWN) >> 1, ch & 1);
      break;
    case 0x8C:
    case 0x8D:
    case 0x8E:
      a2_pb_up(ch & 3);
      break;
    case A2_ACT_SEL_LEFT:
      a2_keyboard_pos = a2_keyboard_pos == 0 ? A2_KEYBOARD_POSITIONS - 1 : a2_keyboard_pos - 1;
      a2_draw_keyboard(a2_wid, a2_gc);
      break;
    case A2_ACT_SEL_RIGHT:
      a2_keyboard_pos = (a2_keyboard_pos + 1) % A2_KEYBOARD_POSITIONS;
      a2_draw_keyboard(a2_wid, a2_gc);
      break;
    case A2_ACT_TYPE_SELECTED:
      if (a2_keyboard_pos == A2_KEYBOARD_MENU_POS) {
        a2_menu_show();
        break;
      }
      // No key of the list is $00 or $80-$FE, so this goes one level deep.
      a2_do_keypress(a2_charlist[a2_keyboard_pos]);
      break;
    case A2_ACT_MENU:
      a2_menu_show();
      break;
    case A2_ACT_PAUSE:
      a2_paused = !a2_paused;
      a2_message_serial++;   // the frames redraw the strip
      a2_draw_keyboard(a2_wid, a2_gc);
      break;
    case A2_ACT_RESET:
      a2_reset();
      break;
    default:  // $01-$7F, $83, $8F, $95-$FE: a key for the latch
      a2_key_down(static_cast<char>(ch));
      break;
  }
}

namespace {

// A glyph's 4 x 5 pixels, as a2_draw_char_40 paints them.
void __draw_glyph(GR_WINDOW_ID wid, GR_GC_ID gc, long g, int x, int y) {
  for (int row = 4; row >= 0; row--, g >>= 4)
    for (int col = 0; col < 4; col++) {
      GrSetGCForeground(gc, (g & (8 >> col)) ? A2_WHITE : A2_BLACK);
      GrPoint(wid, gc, x + col, y + row);
    }
}

// A message takes the strip's place until the next key: the normal glyphs
// of its characters.
void __draw_message(GR_WINDOW_ID wid, GR_GC_ID gc, const strip &k, const char *text) {
  int x = k.x, y = k.y;
  bool ended = false;
  for (int i = 0; i < k.n; i++) {
    unsigned char c = ended ? 0 : static_cast<unsigned char>(text[i]);
    if (c == 0) ended = true;
    if (c < 0x20 || c >= 0x7F) c = ' ';
    __draw_glyph(wid, gc, a2_tinyfont_bitmaps[c | 0x80], x, y);
    x += k.dx;
    y += k.dy;
  }
}

}  // namespace

void a2_draw_keyboard(GR_WINDOW_ID wid, GR_GC_ID gc) {
  const strip &k = A2_STRIP[a2_keyboard_orientation ? 1 : 0];
  if (a2_message[0] || a2_paused) {
    __draw_message(wid, gc, k, a2_message[0] ? a2_message + a2_message_offset : A2_PAUSED_TEXT);
    return;
  }
  int s = a2_keyboard_pos - k.n / 2;
  if (s < 0) s = 0;
  if (s > A2_KEYBOARD_POSITIONS - k.n) s = A2_KEYBOARD_POSITIONS - k.n;
  int x = k.x, y = k.y;
  for (int i = 0; i < k.n; i++) {
    bool sel = s + i == a2_keyboard_pos;
    if (s + i == A2_KEYBOARD_MENU_POS)
      __draw_glyph(wid, gc, sel ? ~A2_KEYBOARD_MENU_GLYPH & 0xFFFFF : A2_KEYBOARD_MENU_GLYPH, x, y);
    else
      a2_draw_char_40(wid, gc, a2_kbd_vchar(a2_charlist[s + i], sel), x, y);
    x += k.dx;
    y += k.dy;
  }
}

unsigned char a2_kbd_vchar(unsigned char ch, int inv) {
  // Not selected: the normal glyph of the key; selected: its inverse.
  if (ch < 0x20) return inv ? ch + 0xC0 : ch;
  if (ch < 0x40) return inv ? ch : ch + 0x80;
  if (ch < 0x60) return inv ? ch - 0x40 : ch + 0x80;
  if (ch < 0x80) return inv ? ch : ch + 0x80;
  return inv ? ch : ch - 0x80;
}
