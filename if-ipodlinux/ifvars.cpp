// ifvars.cpp - storage for the front end's state (see ifvars.h).
#include "ifvars.h"

GR_GC_ID a2_gc;
GR_WINDOW_ID a2_wid;
GR_WINDOW_ID a2_bufwid;
GR_TIMER_ID a2_tid;

int a2_emulating;
int a2_selected_palette;
int a2_keyboard_orientation;
int a2_keyboard_pos;

unsigned char a2_rew_key;
unsigned char a2_menu_key;
unsigned char a2_play_key;
unsigned char a2_ff_key;
unsigned char a2_wl_key;
unsigned char a2_wr_key;
unsigned char a2_act_key;
