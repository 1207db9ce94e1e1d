// keyboard.h - the on-screen keyboard and the mapping of the iPod controls
// onto one-byte action codes.
#pragma once

#include "nano-X.h"

constexpr int A2_NUMCHARS = 104;

// The keys in the order the wheel steps through them, then a zero byte.
extern const unsigned char a2_charlist[A2_NUMCHARS + 1];
extern const int a2_numchars;
// The wheel also reaches one entry after the last key: the media menu.
constexpr int A2_KEYBOARD_MENU_POS = A2_NUMCHARS;
constexpr int A2_KEYBOARD_POSITIONS = A2_NUMCHARS + 1;
// Its glyph: three bars, inverted when selected.
constexpr long A2_KEYBOARD_MENU_GLYPH = 0xF0F0F;

// Action codes.
constexpr unsigned char A2_ACT_QUIT = 0x00;
constexpr unsigned char A2_ACT_PB_DOWN = 0x80;     // $80-$82: push button 0-2 pressed
constexpr unsigned char A2_ACT_PDL0_DOWN = 0x84;   // $84-$8B: paddle 0-3 down, up
constexpr unsigned char A2_ACT_PB_UP = 0x8C;       // $8C-$8E: push button 0-2 released
constexpr unsigned char A2_ACT_SEL_LEFT = 0x90;
constexpr unsigned char A2_ACT_SEL_RIGHT = 0x91;
constexpr unsigned char A2_ACT_TYPE_SELECTED = 0x92;
constexpr unsigned char A2_ACT_MENU = 0x93;        // open the media menu
constexpr unsigned char A2_ACT_PAUSE = 0x94;       // pause, or resume
constexpr unsigned char A2_ACT_RESET = 0xFF;

// Ends the process after quit; tests put their own here.
extern void (*a2_exit_hook)(int status);

void a2_ipl_keypress(unsigned char ch);
void a2_do_keypress(unsigned char ch);
void a2_draw_keyboard(GR_WINDOW_ID wid, GR_GC_ID gc);
unsigned char a2_kbd_vchar(unsigned char ch, int inv);
