// menu.h - the media menu: disks in and out through a file browser, save,
// speed, the 80-column view, the wheel (keys or mouse, with a mouse card),
// reset, palette, quit, on the 160 x 128 display
// in the tiny font, worked with the wheel (move), the action button
// (choose), fast forward and rewind (a page of the file list down and up)
// and the menu button (back). The machine is paused while it is open.
#pragma once

#include <string>

#include "a2vars.h"

// What the main page offers, top to bottom.
enum a2_menu_item {
  A2_MENU_INSERT,
  A2_MENU_EJECT1,
  A2_MENU_EJECT2,
  A2_MENU_EJECT_H1,
  A2_MENU_EJECT_H2,
  A2_MENU_SWAP,
  A2_MENU_SAVE,
  A2_MENU_STATE_SLOT,
  A2_MENU_STATE_SAVE,
  A2_MENU_STATE_LOAD,
  A2_MENU_SPEED,
  A2_MENU_ZOOM,
  A2_MENU_WHEEL,   // shown only with a mouse card in the machine
  A2_MENU_RESET,
  A2_MENU_PALETTE,
  A2_MENU_QUIT,
  A2_MENU_ITEMS
};

// The pages.
enum a2_menu_pages { A2_PAGE_MAIN, A2_PAGE_FILES, A2_PAGE_FILE };

// What the page for one file offers.
enum a2_file_item {
  A2_FILEPAGE_DRIVE1,
  A2_FILEPAGE_DRIVE2,
  A2_FILEPAGE_HARD1,
  A2_FILEPAGE_HARD2,
  A2_FILEPAGE_BOOT,
  A2_FILEPAGE_ITEMS
};

constexpr int A2_MENU_LIST_ROWS = 19;   // file list rows shown at once
constexpr int A2_MENU_NAME_COLUMNS = 32;  // a listed name; a longer one scrolls when selected

extern int a2_menu_open;
extern int a2_menu_page;
extern int a2_menu_sel;
// The file list's selection, kept while the page for one file is shown.
extern int a2_menu_file_sel;
// RESET was chosen once: the next choice of it resets, anything else forgets.
extern int a2_menu_reset_armed;
// The save-state slot, 1 to A2_MENU_STATE_SLOTS: each disk has that many
// states, in files beside drive 1's image (else hard disk 1's) named after
// it, IMAGE.N.a2s; with neither, iipod-state-N.a2s in the working folder.
constexpr int A2_MENU_STATE_SLOTS = 3;
extern int a2_menu_state_slot;
std::string a2_menu_state_path(void);

void a2_menu_show(void);
void a2_menu_close(void);
// One key value from the iPod's controls while the menu is open.
void a2_menu_input(int ch);
// Composes the menu in the pixmap and shows it.
void a2_menu_draw(void);
// Redraws when a long name's scroll has moved on (the loop calls it while
// the menu is open).
void a2_menu_tick(void);
