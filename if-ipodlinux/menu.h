// menu.h - the media menu: disks in and out, save, speed, reset, palette, quit,
// on the 160 x 128 display in the tiny font, worked with the wheel (move),
// the action button (choose) and the menu button (back). The machine is
// paused while it is open.
#pragma once

#include "a2vars.h"

constexpr int A2_MENU_FILES_MAX = 64;    // image files listed from one directory
// A listed path fits a drive's path field; longer ones are left out.
constexpr int A2_MENU_PATH_MAX = A2_PATH_MAX;

// What the main page offers, top to bottom.
enum a2_menu_item {
  A2_MENU_INSERT1,
  A2_MENU_INSERT2,
  A2_MENU_EJECT1,
  A2_MENU_EJECT2,
  A2_MENU_SWAP,
  A2_MENU_SAVE,
  A2_MENU_SPEED,
  A2_MENU_RESET,
  A2_MENU_PALETTE,
  A2_MENU_QUIT,
  A2_MENU_ITEMS
};

extern int a2_menu_open;
// 0 the main page, 1 or 2 the file list for that drive.
extern int a2_menu_page;
extern int a2_menu_sel;
// RESET was chosen once: the next choice of it resets, anything else forgets.
extern int a2_menu_reset_armed;
extern int a2_menu_nfiles;
extern char a2_menu_files[A2_MENU_FILES_MAX][A2_MENU_PATH_MAX];

void a2_menu_show(void);
void a2_menu_close(void);
// One key value from the iPod's controls while the menu is open.
void a2_menu_input(int ch);
// Composes the menu in the pixmap and shows it.
void a2_menu_draw(void);
// The image files of a directory, sorted by name, into a2_menu_files.
int a2_menu_list(const char *dir);
// Which unit a file goes to when chosen for drive 1 or 2 (drive2 0 or 1):
// hard disk images (.hdv) to the hard disk unit of that number.
int a2_menu_unit_for(const char *path, int drive2);
