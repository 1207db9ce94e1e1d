// menu.cpp - the media menu.
//
// The main page shows what the four units hold (floppy drives 1 and 2,
// hard disk units 1 and 2; a * after a name the machine has changed) and
// the actions. "Insert a disk" opens the file browser (browse.h) in the
// folder it showed last, else drive 1's image's: folders are entered with
// the action button and left through "..", files show their kind and the
// unit they are in, and choosing a file offers the units it can go into
// and "insert and boot" (the machine is switched off and on again with the
// disk in drive 1, or the hard disk in unit 1; the IIe boots slot 7 before
// slot 6). What leaves a unit is saved first when it was written to.
// Rows are 6 pixels apart, 40 cells of the tiny font wide; the bottom row
// holds the last message.
#include "menu.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "65c02.h"
#include "a2mouse.h"
#include "a2main.h"
#include "a2colors.h"
#include "a2drives.h"
#include "a2mmu.h"
#include "a2state.h"
#include "browse.h"
#include "font.h"
#include "ifvars.h"
#include "iipod.h"
#include "media.h"
#include "pace.h"
#include "pointer.h"
#include "video.h"

int a2_menu_open;
int a2_menu_page;
int a2_menu_sel;
int a2_menu_file_sel;
int a2_menu_reset_armed;
int a2_menu_state_slot = 1;

std::string a2_menu_state_path(void) {
  const std::string n = std::to_string(a2_menu_state_slot);
  for (int unit : {A2_UNIT_FLOPPY1, A2_UNIT_HARD1})
    if (a2_drive_loaded(unit)) return std::string(a2_drive_path(unit)) + "." + n + ".a2s";
  return "iipod-state-" + n + ".a2s";
}

namespace {

constexpr int A2_MENU_ROW = 6;         // pixels from one row to the next
constexpr int A2_MENU_COLUMNS = 40;
constexpr int A2_MENU_MESSAGE_Y = A2_LCD_HEIGHT - 5;
constexpr int A2_PALETTES = A2_PALETTE_COUNT;
constexpr int A2_MENU_FIRST_ITEM_ROW = 5;   // rows 0-3 name the units
// Every row is needed when the WHEEL entry shows: no blank under the units.
constexpr int A2_MENU_FULL_FIRST_ROW = 4;
constexpr int A2_FILEPAGE_FIRST_ROW = 3;

constexpr const char *A2_MENU_TEXT[A2_MENU_ITEMS] = {
    "INSERT A DISK...", "EJECT DRIVE 1", "EJECT DRIVE 2", "EJECT HARD DISK 1",
    "EJECT HARD DISK 2", "SWAP DRIVES 1 AND 2", "SAVE NOW", "STATE SLOT: ", "SAVE STATE", "LOAD STATE",
    "SPEED: ", "80 COLUMNS: ", "WHEEL: ",
    "RESET...", "PALETTE", "QUIT"};
constexpr const char *A2_FILEPAGE_TEXT[A2_FILEPAGE_ITEMS] = {
    "INSERT IN DRIVE 1", "INSERT IN DRIVE 2", "INSERT AS HARD DISK 1", "INSERT AS HARD DISK 2",
    "INSERT AND BOOT"};
constexpr const char *A2_UNIT_TAG[A2_UNITS] = {"D1", "D2", "H1", "H2"};
constexpr int A2_FILEPAGE_UNIT[4] = {A2_UNIT_FLOPPY1, A2_UNIT_FLOPPY2, A2_UNIT_HARD1, A2_UNIT_HARD2};

// The wheel in the file list: further per click the longer it turns fast
// (1, then 4 from the 4th fast click, 16 from the 12th, 64 from the 24th).
constexpr int64_t A2_MENU_FAST_US = 60000;
int64_t a2_menu_wheel_us;
int a2_menu_wheel_dir, a2_menu_wheel_run;
int64_t a2_menu_sel_ms;   // when the selection last moved (a long name's scroll)
int a2_menu_scroll_drawn;

// One cell: the normal glyph of a printable character, or its complement.
void cell_(int x, int y, char c, bool inv) {
  unsigned char ch = static_cast<unsigned char>(c);
  if (ch < 0x20 || ch >= 0x7F) ch = '?';
  long g = a2_tinyfont_bitmaps[ch | 0x80];
  if (inv) g = ~g & 0xFFFFF;
  for (int row = 4; row >= 0; row--, g >>= 4)
    for (int col = 0; col < 4; col++) {
      GrSetGCForeground(a2_gc, (g & (8 >> col)) ? A2_WHITE : A2_BLACK);
      GrPoint(a2_bufwid, a2_gc, x + col, y + row);
    }
}

// A row of text from cell 0, the rest of the row blank (inverse blank for
// the selected row, so the bar runs across the display).
void row_(int y, const char *text, bool inv) {
  int i = 0;
  for (; text[i] && i < A2_MENU_COLUMNS; i++) cell_(4 * i, y, text[i], inv);
  for (; i < A2_MENU_COLUMNS; i++) cell_(4 * i, y, ' ', inv);
}

std::string base_(const char *path) {
  const char *slash = std::strrchr(path, '/');
  return a2_browse_printable(slash ? slash + 1 : path);
}

std::string unit_line_(int unit) {
  std::string line = std::string(A2_UNIT_TAG[unit]) + ": ";
  if (!a2_drive_loaded(unit)) return line + "(EMPTY)";
  return line + base_(a2_drive_path(unit)) + (a2_drive_dirty(unit) ? " *" : "");
}

int64_t now_ms_(void) { return a2_pace_clock() / 1000; }

// The WHEEL entry only where there is a mouse to point with.
bool shown_(int item) { return item != A2_MENU_WHEEL || a2_mouse_installed(); }

int list_size_(void) {
  switch (a2_menu_page) {
    case A2_PAGE_FILES: return static_cast<int>(a2_browse_entries.size());
    case A2_PAGE_FILE: return A2_FILEPAGE_ITEMS;
    default: return A2_MENU_ITEMS;
  }
}

void select_(int sel) {
  a2_menu_sel = sel;
  a2_menu_sel_ms = now_ms_();
  a2_menu_scroll_drawn = 0;
}

int wheel_step_(int dir) {
  if (a2_menu_page != A2_PAGE_FILES) return 1;
  const int64_t now = a2_pace_clock();
  const bool fast = dir == a2_menu_wheel_dir && now - a2_menu_wheel_us < A2_MENU_FAST_US;
  a2_menu_wheel_run = fast ? a2_menu_wheel_run + 1 : 0;
  a2_menu_wheel_dir = dir;
  a2_menu_wheel_us = now;
  return a2_menu_wheel_run >= 24 ? 64 : a2_menu_wheel_run >= 12 ? 16 : a2_menu_wheel_run >= 4 ? 4 : 1;
}

void open_folder_(const std::string &dir) {
  std::string err;
  if (!a2_browse_open(dir, err)) {
    a2_media_message(("CANNOT OPEN " + a2_browse_printable(dir) + ": " + err).c_str());
    return;
  }
  a2_menu_page = A2_PAGE_FILES;
  select_(a2_browse_entries.size() > 1 && a2_browse_entries[0].name == ".." ? 1 : 0);
}

bool hard_kind_(int i) { return std::strcmp(a2_browse_kind(i), "HD") == 0; }

void choose_entry_(void) {
  const int i = a2_menu_sel;
  if (i < 0 || i >= static_cast<int>(a2_browse_entries.size())) return;
  const a2_browse_entry &e = a2_browse_entries[static_cast<size_t>(i)];
  if (e.dir) {
    open_folder_(a2_browse_child(i));
    return;
  }
  if (e.unreadable) {
    a2_media_message(("CANNOT READ " + a2_browse_printable(e.name)).c_str());
    return;
  }
  a2_menu_file_sel = i;
  a2_menu_page = A2_PAGE_FILE;
  // The unit its kind goes to first.
  select_(hard_kind_(i) ? A2_FILEPAGE_HARD1 : A2_FILEPAGE_DRIVE1);
}

void choose_file_action_(void) {
  const int i = a2_menu_file_sel;
  const std::string path = a2_browse_path(i);
  const bool boot = a2_menu_sel == A2_FILEPAGE_BOOT;
  const int unit = boot ? (hard_kind_(i) ? A2_UNIT_HARD1 : A2_UNIT_FLOPPY1) : A2_FILEPAGE_UNIT[a2_menu_sel];
  if (!a2_media_insert(unit, path.c_str())) return;   // the message says why
  if (boot) a2_iipod_power_cycle();
  a2_menu_close();
}

void choose_(void) {
  char line[A2_MESSAGE_MAX + 1];
  switch (a2_menu_sel) {
    case A2_MENU_INSERT:
      open_folder_(a2_browse_start_dir());
      return;
    case A2_MENU_EJECT1:
    case A2_MENU_EJECT2:
    case A2_MENU_EJECT_H1:
    case A2_MENU_EJECT_H2: {
      const int unit = A2_FILEPAGE_UNIT[a2_menu_sel - A2_MENU_EJECT1];
      if (!a2_drive_loaded(unit)) {
        a2_media_message("NOTHING TO EJECT");
        return;
      }
      if (a2_media_eject(unit)) a2_menu_close();
      return;
    }
    case A2_MENU_SWAP:
      a2_media_swap();
      a2_menu_close();
      return;
    case A2_MENU_SAVE:
      if (a2_read_only) a2_media_message("READ-ONLY (-RO): NOTHING SAVED");
      else if (a2_media_save_all()) a2_media_message("SAVED");
      return;
    case A2_MENU_STATE_SLOT:
      a2_menu_state_slot = a2_menu_state_slot % A2_MENU_STATE_SLOTS + 1;
      return;
    case A2_MENU_STATE_SAVE: {
      // The images first: a state names them by their files' content.
      if (!a2_read_only && !a2_media_save_all()) return;   // the message says why
      const std::string path = a2_menu_state_path();
      if (a2_state_save(path.c_str())) a2_media_message(("STATE SAVED: " + base_(path.c_str())).c_str());
      else a2_media_message((std::string("STATE NOT SAVED: ") + a2_state_error()).c_str());
      return;
    }
    case A2_MENU_STATE_LOAD: {
      const std::string path = a2_menu_state_path();
      if (a2_state_load(path.c_str())) {
        a2_menu_close();
        return;
      }
      a2_media_message((std::string("STATE NOT LOADED: ") + a2_state_error()).c_str());
      return;
    }
    case A2_MENU_SPEED:
      a2_speed = (a2_speed + 1) % A2_SPEED_CHOICES;
      a2_pace_restart();
      return;
    case A2_MENU_ZOOM:
      a2_zoom = (a2_zoom + 1) % A2_ZOOM_CHOICES;
      return;
    case A2_MENU_WHEEL:
      a2_wheel_next();
      return;
    case A2_MENU_RESET:
      // A reset loses what a program holds in memory: it asks first.
      if (!a2_menu_reset_armed) {
        a2_menu_reset_armed = 1;
        a2_media_message("RESET THE MACHINE? SELECT AGAIN");
        return;
      }
      a2_menu_reset_armed = 0;
      a2_reset();
      a2_menu_close();
      return;
    case A2_MENU_PALETTE:
      a2_selected_palette = (a2_selected_palette + 1) % A2_PALETTES;
      std::snprintf(line, sizeof line, "PALETTE %d", a2_selected_palette + 1);
      a2_media_message(line);
      return;
    case A2_MENU_QUIT:
      a2_media_quit();   // leaves, or asks once more through the message
      return;
    default:
      return;
  }
}

// A file list row: the name (scrolled when selected and long), a / after
// a folder, then the kind and the unit at the right.
std::string entry_line_(int i, bool sel) {
  const a2_browse_entry &e = a2_browse_entries[static_cast<size_t>(i)];
  std::string name = a2_browse_printable(e.name) + (e.dir && e.name != ".." ? "/" : "");
  if (sel) {
    const int off = a2_scroll_offset(static_cast<int>(name.size()), A2_MENU_NAME_COLUMNS,
                                     now_ms_() - a2_menu_sel_ms);
    name = name.substr(static_cast<size_t>(off));
  }
  if (name.size() > A2_MENU_NAME_COLUMNS) name.resize(A2_MENU_NAME_COLUMNS);
  name.resize(A2_MENU_NAME_COLUMNS, ' ');
  char tags[9];
  const int unit = a2_browse_unit_of(i);
  std::snprintf(tags, sizeof tags, " %-3s %-2s", e.unreadable ? "?" : a2_browse_kind(i),
                unit >= 0 ? A2_UNIT_TAG[unit] : "");
  return name + tags;
}

}  // namespace

void a2_menu_show(void) {
  a2_pointer_key(A2_IPOD_ACTION, false);   // a held mouse button goes up
  a2_menu_open = 1;
  a2_menu_page = A2_PAGE_MAIN;
  a2_menu_reset_armed = 0;
  select_(0);
  a2_media_clear_message();
  a2_menu_draw();
}

void a2_menu_close(void) {
  a2_menu_open = 0;
  a2_menu_page = A2_PAGE_MAIN;
  a2_frame_invalidate();
  a2_do_draw();
}

void a2_menu_input(int ch) {
  const int n = list_size_();
  switch (ch) {
    case A2_IPOD_WHEEL_LEFT:
    case A2_IPOD_WHEEL_RIGHT: {
      a2_menu_reset_armed = 0;
      if (n == 0) break;
      const int dir = ch == A2_IPOD_WHEEL_LEFT ? -1 : 1;
      const int step = wheel_step_(dir);
      int sel = a2_menu_sel + dir * step;
      // A long step stops at the ends; a single one wraps round.
      if (step > 1) sel = sel < 0 ? 0 : sel >= n ? n - 1 : sel;
      else sel = (sel % n + n) % n;
      if (a2_menu_page == A2_PAGE_MAIN && !shown_(sel)) sel = ((sel + dir) % n + n) % n;
      select_(sel);
      break;
    }
    case A2_IPOD_FORWARD:
    case A2_IPOD_REWIND:
      if (a2_menu_page != A2_PAGE_FILES || n == 0) break;
      {
        int sel = a2_menu_sel + (ch == A2_IPOD_FORWARD ? A2_MENU_LIST_ROWS : -A2_MENU_LIST_ROWS);
        select_(sel < 0 ? 0 : sel >= n ? n - 1 : sel);
      }
      break;
    case A2_IPOD_ACTION:
    case A2_IPOD_ACTION_LF: {
      a2_media_clear_message();
      const bool on_reset = a2_menu_page == A2_PAGE_MAIN && a2_menu_sel == A2_MENU_RESET;
      const bool on_quit = a2_menu_page == A2_PAGE_MAIN && a2_menu_sel == A2_MENU_QUIT;
      if (!on_reset) a2_menu_reset_armed = 0;
      if (a2_menu_page == A2_PAGE_FILES) choose_entry_();
      else if (a2_menu_page == A2_PAGE_FILE) choose_file_action_();
      else choose_();
      if (!on_quit) a2_media_disarm();
      break;
    }
    case A2_IPOD_MENU:
      a2_media_disarm();
      a2_menu_reset_armed = 0;
      if (a2_menu_page == A2_PAGE_FILE) {
        a2_menu_page = A2_PAGE_FILES;
        select_(a2_menu_file_sel);
      } else if (a2_menu_page == A2_PAGE_FILES) {
        a2_menu_page = A2_PAGE_MAIN;
        select_(A2_MENU_INSERT);
      } else {
        a2_menu_close();
      }
      break;
    default:
      return;
  }
  if (a2_menu_open) a2_menu_draw();
}

void a2_menu_tick(void) {
  if (!a2_menu_open || a2_menu_page != A2_PAGE_FILES) return;
  const int i = a2_menu_sel;
  if (i < 0 || i >= static_cast<int>(a2_browse_entries.size())) return;
  const int len = static_cast<int>(a2_browse_printable(a2_browse_entries[static_cast<size_t>(i)].name).size()) + 1;
  const int off = a2_scroll_offset(len, A2_MENU_NAME_COLUMNS, now_ms_() - a2_menu_sel_ms);
  if (off == a2_menu_scroll_drawn) return;
  a2_menu_scroll_drawn = off;
  a2_menu_draw();
}

void a2_menu_draw(void) {
  GrSetGCForeground(a2_gc, A2_BLACK);
  GrFillRect(a2_bufwid, a2_gc, 0, 0, A2_LCD_WIDTH, A2_LCD_HEIGHT);
  std::string line;
  if (a2_menu_page == A2_PAGE_MAIN) {
    for (int u = 0; u < A2_UNITS; u++) row_(u * A2_MENU_ROW, unit_line_(u).c_str(), false);
    int row = shown_(A2_MENU_WHEEL) ? A2_MENU_FULL_FIRST_ROW : A2_MENU_FIRST_ITEM_ROW;
    for (int i = 0; i < A2_MENU_ITEMS; i++) {
      if (!shown_(i)) continue;
      line = A2_MENU_TEXT[i];
      if (i == A2_MENU_WHEEL) line += a2_wheel_names[a2_wheel_mode];
      if (i == A2_MENU_SPEED) line += a2_speed_names[a2_speed];
      if (i == A2_MENU_STATE_SLOT) line += std::to_string(a2_menu_state_slot);
      if (i == A2_MENU_ZOOM) line += a2_zoom_names[a2_zoom];
      row_(row++ * A2_MENU_ROW, line.c_str(), i == a2_menu_sel);
    }
  } else if (a2_menu_page == A2_PAGE_FILES) {
    // The folder: its end, where the names differ.
    line = a2_browse_printable(a2_browse_shown_dir());
    if (line.size() > A2_MENU_COLUMNS) line = "..." + line.substr(line.size() - (A2_MENU_COLUMNS - 3));
    row_(0, line.c_str(), false);
    a2_browse_note_units();
    const int n = static_cast<int>(a2_browse_entries.size());
    int first = a2_menu_sel - A2_MENU_LIST_ROWS / 2;
    if (first > n - A2_MENU_LIST_ROWS) first = n - A2_MENU_LIST_ROWS;
    if (first < 0) first = 0;
    for (int i = 0; i < A2_MENU_LIST_ROWS && first + i < n; i++)
      row_((1 + i) * A2_MENU_ROW, entry_line_(first + i, first + i == a2_menu_sel).c_str(),
            first + i == a2_menu_sel);
  } else {
    const int i = a2_menu_file_sel;
    line = a2_browse_printable(a2_browse_entries[static_cast<size_t>(i)].name);
    row_(0, line.c_str(), false);
    const char *kind = a2_browse_kind(i);
    line = std::string("KIND: ") + (*kind ? kind : "NOT A DISK IMAGE");
    row_(A2_MENU_ROW, line.c_str(), false);
    for (int k = 0; k < A2_FILEPAGE_ITEMS; k++)
      row_((A2_FILEPAGE_FIRST_ROW + k) * A2_MENU_ROW, A2_FILEPAGE_TEXT[k], k == a2_menu_sel);
  }
  if (a2_message[0]) row_(A2_MENU_MESSAGE_Y, a2_message + a2_message_offset, false);
  GrCopyArea(a2_wid, a2_gc, 0, 0, A2_LCD_WIDTH, A2_LCD_HEIGHT, a2_bufwid, 0, 0, GR_MODE_COPY);
}
