// ifvars.h - the iPod front end's state: the Nano-X window, off-screen
// pixmap and graphics context, the settings fixed at start-up, the
// on-screen keyboard's selection and the action code each iPod control sends.
// All start at 0; main gives them their start values once the machine is up.
#pragma once

#include "nano-X.h"

// The iPod's display, and the part of it that shows the Apple II screen.
constexpr int A2_LCD_WIDTH = 160;
constexpr int A2_LCD_HEIGHT = 128;
constexpr int A2_SCREEN_HEIGHT = 120;      // rows 120-122 stay black
constexpr int A2_KEYBOARD_Y = 123;         // the strip of keys, rows 123-127

constexpr GR_COLOR A2_BLACK = 0xFF000000;
constexpr GR_COLOR A2_WHITE = 0xFFFFFFFF;
constexpr GR_COLOR A2_GREY = 0xFFA0A0A0;

// Events the window asks for: exposure, button down and up, mouse position,
// key down and up (the action button held as the mouse button) and timer.
constexpr GR_EVENT_MASK A2_EVENT_MASK = 0x20038E;
static_assert(A2_EVENT_MASK == (GR_EVENT_MASK_EXPOSURE | GR_EVENT_MASK_BUTTON_DOWN |
                                GR_EVENT_MASK_BUTTON_UP | GR_EVENT_MASK_MOUSE_POSITION |
                                GR_EVENT_MASK_KEY_DOWN | GR_EVENT_MASK_KEY_UP | GR_EVENT_MASK_TIMER),
              "one mask bit per event type handled");

// Key values of the iPod controls, as Nano-X delivers them.
constexpr int A2_IPOD_REWIND = 'w';
constexpr int A2_IPOD_MENU = 'm';
constexpr int A2_IPOD_PLAY = 'd';
constexpr int A2_IPOD_FORWARD = 'f';
constexpr int A2_IPOD_WHEEL_LEFT = 'l';
constexpr int A2_IPOD_WHEEL_RIGHT = 'r';
constexpr int A2_IPOD_ACTION = '\r';
constexpr int A2_IPOD_ACTION_LF = '\n';

// Default action codes of the controls.
constexpr unsigned char A2_DEFAULT_REW_KEY = 0x96;   // the previous group of keys
constexpr unsigned char A2_DEFAULT_MENU_KEY = 0x93;  // the media menu
constexpr unsigned char A2_DEFAULT_PLAY_KEY = 0x94;  // pause and resume
constexpr unsigned char A2_DEFAULT_FF_KEY = 0x95;    // the next group of keys
constexpr unsigned char A2_DEFAULT_WL_KEY = 0x90;    // selection left
constexpr unsigned char A2_DEFAULT_WR_KEY = 0x91;    // selection right
constexpr unsigned char A2_DEFAULT_ACT_KEY = 0x92;   // type the selected key

extern GR_GC_ID a2_gc;
extern GR_WINDOW_ID a2_wid;
extern GR_WINDOW_ID a2_bufwid;
extern GR_TIMER_ID a2_tid;

extern int a2_emulating;
extern int a2_selected_palette;
extern int a2_keyboard_orientation;
extern int a2_keyboard_pos;

extern unsigned char a2_rew_key;
extern unsigned char a2_menu_key;
extern unsigned char a2_play_key;
extern unsigned char a2_ff_key;
extern unsigned char a2_wl_key;
extern unsigned char a2_wr_key;
extern unsigned char a2_act_key;
