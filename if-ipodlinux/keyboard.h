// keyboard.h - the on-screen keyboard and the mapping of the iPod controls
// onto one-byte action codes.
//
// The keys are in groups, each a ring the wheel turns through: letters,
// digits and the signs BASIC uses, the other punctuation, lower case, the
// special keys (labelled: RET, DEL, the arrows, ESC, TAB, the modifiers and
// MENU), a row of whole words and a row of BASIC's keywords. Fast forward
// and rewind go to the next and previous group; each group keeps its own
// selection. RET is also at the end of the letters and the digits.
#pragma once

#include <cstdint>

#include "nano-X.h"

// The groups, in the order fast forward steps through them (a ring).
enum a2_key_group {
  A2_GROUP_LETTERS,
  A2_GROUP_DIGITS,
  A2_GROUP_PUNCT,
  A2_GROUP_LOWER,
  A2_GROUP_SPECIAL,
  A2_GROUP_WORDS,
  A2_GROUP_BASIC,
  A2_GROUPS
};

// Keys of the special group beyond the IIe's own codes.
constexpr int A2_KEY_CTRL = 0x100;         // the next key with Control
constexpr int A2_KEY_OPEN_APPLE = 0x101;   // push button 0 held for the next key
constexpr int A2_KEY_SOLID_APPLE = 0x102;  // push button 1 held for the next key
constexpr int A2_KEY_MENU = 0x103;         // the media menu

// One key of a group: the code typed and the label shown (null: the
// key's own glyph).
struct a2_key {
  int code;
  const char *label;
};
// Keys of a fixed group (not the words); *n receives the count.
const a2_key *a2_group_keys(int group, int *n);
// Entries in a group now (the words' count changes).
int a2_group_size(int group);

// The word row: the fixed words, the last lines typed (newest first), then
// a few words seen on the text screen, taken when the row is entered.
constexpr int A2_FIXED_WORDS = 8;
constexpr int A2_HISTORY_LINES = 4;
constexpr int A2_SCREEN_WORDS = 6;
constexpr int A2_WORD_MAX = 39;   // a line typed is kept up to this length
extern const char *const a2_fixed_words[A2_FIXED_WORDS];
// BASIC's keywords, most used first; those that take something after them
// end in a space.
constexpr int A2_BASIC_WORDS = 24;
extern const char *const a2_basic_words[A2_BASIC_WORDS];
// Entry i of the word row now; "\r" for RETURN.
const char *a2_word(int i);
// Takes the screen's words again (entering the row does it).
void a2_words_refresh(void);

// The wheel's acceleration: clicks in one direction closer than this are a
// fast turn; after A2_WHEEL_RUN2 of them a click moves 2 entries, after
// A2_WHEEL_RUN4 it moves 4.
constexpr int64_t A2_WHEEL_FAST_US = 60000;
constexpr int A2_WHEEL_RUN2 = 4;
constexpr int A2_WHEEL_RUN4 = 10;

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
constexpr unsigned char A2_ACT_GROUP_NEXT = 0x95;  // the next group of keys
constexpr unsigned char A2_ACT_GROUP_PREV = 0x96;  // the previous group
constexpr unsigned char A2_ACT_RESET = 0xFF;

// Ends the process after quit; tests put their own here.
extern void (*a2_exit_hook)(int status);

// The selected group and, per group, its selection (a2_keyboard_pos is
// the current group's).
extern int a2_keyboard_group;
extern int a2_group_pos[A2_GROUPS];
// Modifiers armed for the next key.
extern int a2_kbd_ctrl, a2_kbd_open_apple, a2_kbd_solid_apple;
// Changes whenever the strip shows something new besides the selection.
extern unsigned a2_keyboard_serial;

// Keys waiting for the machine to take the one before (a word types them
// one at a time, each once the program has read the last); a2_kbd_feed
// hands on the next when the latch is free. a2_kbd_pending is non-zero
// while there is work for it.
extern int a2_kbd_pending;
void a2_kbd_feed(void);
// Forgets the queue, the lines typed and the modifiers (start-up).
void a2_kbd_start(void);
// Text typed into the machine in the order it went (queue or latch); the
// lines typed are taken from it.
void a2_kbd_type(int code);

void a2_ipl_keypress(unsigned char ch);
void a2_do_keypress(unsigned char ch);
void a2_draw_keyboard(GR_WINDOW_ID wid, GR_GC_ID gc);
unsigned char a2_kbd_vchar(unsigned char ch, int inv);
